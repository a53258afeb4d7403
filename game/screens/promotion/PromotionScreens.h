#pragma once
// The promotions' hooks into the screens that place them: the map's sponsorship element, bonus and more-games
// shelf, the cross-promotion stand, and the store's sponsor offer. Called once by main (and by tests).

void installPromotionScreens();

#include <string>

// A link of the game's own scheme: when it is the partner's signed bonus link, the map bonus is taken and the
// sponsor's chest on the screen shown now is built again (taken). False, with one log line, for any other link.
bool openBonusLink(const std::string& link);
