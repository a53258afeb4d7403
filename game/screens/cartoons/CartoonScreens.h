#pragma once
// Puts the cartoon screens in place: the root controller's cartoon screen (VIEW_CARTOONS) and its playlist request
// at activation, which goes to the catalogue.

void installCartoonScreens();
