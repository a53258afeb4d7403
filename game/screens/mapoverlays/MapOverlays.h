#pragma once
// Installs the unlock panel and the end-game popup into the world map's hooks; the program's main calls it.

void installMapOverlays();
