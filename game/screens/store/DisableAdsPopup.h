#pragma once
// Ad removal: the offer popup shown after the player's first interstitial, and the observer that closes every open
// offer once the store credits the purchase. The buy button goes through the store model; the banners themselves
// are switched off by the store's application-wide observer. Main thread only.

#include "common/classes/Local/Store/Store.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/QuadHelpers.h"

#include <vector>

class Pyx3Popup;

enum class DisableAdsPopupKind : int { AfterFirstInterstitial = 0 };

class DisableAdsPopup {
public:
    static constexpr int kPicture = quadId(147, 0);
    static constexpr int kText = 626;
    static constexpr int kButtonText = 627;
    static constexpr float kPictureHeight = 250;

    // Autoreleased, not shown; the caller shows it.
    static Pyx3Popup* create(DisableAdsPopupKind kind);
    // The buy button's press: the popup tracked until ad removal is credited, then the purchase.
    static void buy(Pyx3Popup* popup);
};

// Tracks the offers whose buy button was pressed; closes them all when ad removal is credited.
class DisableAdsObserver : public StoreObserver {
public:
    // Made on first use, kept for the process (emptied by a reset of the process hooks).
    static DisableAdsObserver& instance();
    void onDisableAdsPurchased() override;

    void track(Pyx3Popup* popup);
    std::vector<utility::shared<Pyx3Popup>> popups;
};
