#pragma once
// EnergyPopup: tells the player the hero is too hungry to play and offers a refill for stardust (the store opens on
// its stardust tab when the stardust is short) or a rewarded video. The pack page makes and shows it when the
// hungry hero is tapped. Autoreleased; owned by the screen it is shown on; main thread only.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "game/ads/NativeAdsMgr.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/Pyx3Popup.h"

class AnimatedButtonEx;
class CountdownElement;
class FlashAnimation;
class ProgressElement;

class EnergyPopup : public Pyx3Popup, public ExternalAdsPresenterDelegate {
public:
    static constexpr int kAtlas = 97;
    static constexpr int kIconAtlas = 119;
    static constexpr int kEnergyTree = 8;
    static constexpr int kCounterTree = 17;
    static constexpr int kDustIcon = quadId(kIconAtlas, 5);
    static constexpr int kTitleText = 614;
    static constexpr int kRefillText = 615;
    static constexpr int kWatchText = 588;
    static constexpr int kVideoFailedText = 625;
    static constexpr int kOkText = 210;
    static constexpr int kOpenSound = 243;
    static constexpr int kRefillSounds[2] = {316, 308};
    static constexpr float kWatchRefresh = 0.5f;

    static EnergyPopup* allocAndAutorelease();
    const char* className() const override { return "EnergyPopup"; }
    void dealloc() override;

    EnergyPopup* init() override;
    void show() override;
    void close() override;
    void updateValues(Events::EnergyChanged::Reason reason);
    // The refill button's press.
    void refill();

    void onError(ExternalAdsPresenter* presenter, const Params& params) override;
    void onExternalAdsPreShow(ExternalAdsPresenter* presenter, const Params& params) override;
    void onExternalAdsPostShow(ExternalAdsPresenter* presenter, const Params& params) override;

    BaseElement* stardustCounter = nullptr; // part of the tree
    AnimatedButtonEx* watchButton = nullptr;
    AnimatedButtonEx* refillButton = nullptr;
    FlashAnimation* energyAnimation = nullptr;
    ProgressElement* poolBar = nullptr;
    CountdownElement* countdown = nullptr;
    BaseElement* countdownPlate = nullptr;
    bool closing = false;
    bool countdownFlagged = false;
    int refillPrice = 0;
    SubscriptionHandle dustChanged;
    SubscriptionHandle energyChanged;

private:
    void dimWatchButton();
    void showVideoFailed();
};
