#pragma once
// Installs the unlock panel, the end-game popup, the bowl with its tutorial and the boss presentation into the
// world map's hooks; the program's main calls it.

void installMapOverlays();
