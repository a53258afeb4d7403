#pragma once
// Installs the store's screens into the hooks that wait for them: the store model's busy overlay, thanks animation,
// messages and texts; the product request of the configuration; the map HUD's and the pause screen's store
// buttons, the map's sale badge, the unlock panel's way into the store, the map's disable-ads offer and energy
// popup, the level's store for a hint and its power-up animation; and the game services' store (enabled, made at
// the root controller's init). The program's main calls it.

void installStore();
