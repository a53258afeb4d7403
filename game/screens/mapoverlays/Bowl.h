#pragma once
// Bowl: the reward bowl on the world map's side panel, drawn from the bowl's element tree over BowlRules: a start
// button while empty, the countdown while cooking, the reward and a collect button while full. The countdown is
// saved every kSavePeriod of frame time, when the app goes to the background and when the bowl goes. Made by the
// map through MapView::hooks (installMapOverlays); main thread only. A rewarded video shown for the bowl (it
// starts none itself) shortens the countdown once fully watched.

#include "common/classes/EventBus/EventBus.h"
#include "game/ads/NativeAdsMgr.h"
#include "game/screens/mapoverlays/BowlRules.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"

#include <vector>

class AnimatedButtonEx;
class FlashAnimation;

class Bowl : public BaseElement, public TimelineDelegate, public ExternalAdsPresenterDelegate {
public:
    // The plain bowl's tree; a sponsor's bowl has its own (SponsorshipManager::bowlTree).
    static constexpr int kTree = 22;
    static constexpr int kStartText = 589;
    static constexpr int kCollectText = 590;
    static constexpr int kOfflineText = 106;
    static constexpr int kBoilSound = 213;
    static constexpr int kStartSound = 285;
    static constexpr int kCollectSound = 284;
    static constexpr int kHintsIcon = quadId(131, 14);
    static constexpr int kPotionsIcon = quadId(131, 15);
    static constexpr int kStardustIcon = quadId(131, 16);
    static constexpr float kSavePeriod = 60;
    // A video counts as watched from this share on; below it, or on an error, a notice with one close button.
    static constexpr float kWatchedShare = 0.95f;
    static constexpr int kVideoNotWatchedText = 625;
    static constexpr int kVideoNoticeButton = 210;
    // Timelines of the tree: idle empty, starting, cooking, filling, full, emptying.
    enum Scene { EMPTY_IDLE = 0, STARTING = 1, COOKING = 2, FILLING = 3, FULL_IDLE = 4, EMPTYING = 5 };

    static Bowl* create();

    Bowl* init() override;
    void dealloc() override;
    const char* className() const override { return "Bowl"; }
    void update(float dt) override;
    void timelineFinished(Timeline* t) override;
    void onError(ExternalAdsPresenter* presenter, const Params& params) override;
    void onExternalAdsPreShow(ExternalAdsPresenter* presenter, const Params& params) override;
    void onExternalAdsPostShow(ExternalAdsPresenter* presenter, const Params& params) override;

    // The state's timeline, sound and button.
    void setAnimationAndButton();
    // The chosen reward's icon and amount; an unknown reward empties the bowl.
    void composeRewardView();
    void forceFull();
    // The two buttons' presses.
    void startPressed();
    void collectPressed();

    BowlRules rules;
    float boilVolume = 1;
    FlashAnimation* animation = nullptr; // child
    AnimatedButtonEx* button = nullptr;  // in the tree's "_bowl_button", or null while cooking
    BaseElement* timeText = nullptr;     // in the tree's "_time"
    bool collecting = false;
    std::vector<SubscriptionHandle> subscriptions;

private:
    BaseElement* part(const char* name);
    // A one-shot scene; its end shows the state's own timeline and button.
    void playOnce(int scene);
    // The video notice, on the next frame (the presenter may still be unwinding).
    void scheduleVideoNotice();
};
