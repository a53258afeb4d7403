#pragma once
// The promotions' hooks into the screens that place them: the map's sponsorship element, bonus and more-games
// shelf, the cross-promotion stand, and the store's sponsor offer. Called once by main (and by tests).

void installPromotionScreens();
