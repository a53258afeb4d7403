#pragma once
// Installs the unlock panel, the end-game popup and the boss presentation into the world map's hooks; the program's
// main calls it.

void installMapOverlays();
