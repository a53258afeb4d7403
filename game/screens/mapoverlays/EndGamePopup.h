#pragma once
// EndGamePopup: the popup shown once after the last level of the game is won. It congratulates (or, with stars
// still missing, shows how many were collected) and, where content for children may be shown, offers the product's
// social page and account. Its frame carries the end-game atlas' decorations. Shown by the map through
// MapView::hooks (installMapOverlays); hides like any popup. Main thread only.

#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/Pyx3Popup.h"

class EndGamePopup : public Pyx3Popup {
public:
    static constexpr int kAtlas = 148;
    // Titles and texts with all stars collected, then without.
    static constexpr int kTitleAll = 604;
    static constexpr int kTitleSome = 605;
    static constexpr int kTextAll = 606;
    static constexpr int kTextSome = 607;
    static constexpr int kSocialText = 608;

    // Autoreleased, filled for the player's stars and shown over the current screen.
    static EndGamePopup* show(bool allStars, bool socialAllowed, int collected, int total);

    const char* className() const override { return "EndGamePopup"; }
    BaseElement* createFrame(float contentHeight, int contentPivotQuad) override;

    // The two buttons' actions: the social page, the social account.
    static void openSocialPage();
    static void openSocialAccount();

    BaseElement* pageButton = nullptr;    // in the content, or null
    BaseElement* accountButton = nullptr; // in the content, or null
};
