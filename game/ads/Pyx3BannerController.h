#pragma once
// Pyx3BannerController: the game's banner controller. It decides when the bottom banner is requested, shown,
// hidden and rotated from the numbered banner events of the screens, the level and the application, and from a
// rotation timer (30 s) and a retry timer (5 s) that the root controller advances. Banners of kind 2 come from the
// native-ad providers; kinds 1 and 3 have no view in this game. It stays disabled once ads are removed. A request,
// once made, stays pending for the rest of the run (no provider answers it). Main thread only.

#include "kaframework/core/BannerController.h"
#include "kaframework/visual/Timeline.h"

#include <functional>

class BaseElement;

class Pyx3BannerController : public BannerController, public TimelineDelegate {
public:
    static constexpr float ROTATION_TIME = 30.0f;
    static constexpr float RETRY_TIME = 5.0f;
    // The rotation timer past which a hidden banner counts as stale.
    static constexpr float STALE_TIME = 15.0f;
    // Won levels before bottom banners start, without a parameter.
    static constexpr int DEFAULT_FIRST_LEVEL = 3;

    // Disabled when ads were removed; else the three kinds, none loaded, the timers at their limits.
    Pyx3BannerController* init() override;
    void dealloc() override;
    const char* className() const override { return "Pyx3BannerController"; }

    void bannerEvent(int event) override;
    void disableBanners() override;
    void hideCurrentBanner(bool removeAtOnce, bool animated) override;
    int nextBannerType(int type) override;
    bool tryShowBanner(int type) override;
    void requestBanner(int type) override;
    void updateTimers(float dt) override;
    void timelineFinished(Timeline* timeline) override;
    // Shows the first loaded kind, else asks for one.
    void showBanner();

    // Borrowed; the native banner on screen.
    BaseElement* nativeBannerView = nullptr;
    // Borrowed; the view of kinds 1 and 3 (never set in this game).
    BaseElement* ownBannerView = nullptr;
    bool inactive = false;
    bool requestPending = false;
    bool showAgain = false;
    bool graphicsReady = false;
    bool ownKindRequested = false;
    bool timersStopped = false;
    float rotationTimer = 0;
    float retryTimer = 0;
    bool onResultScreen = false;
    // The number of won levels (StateHelper's count unless a test sets another).
    std::function<int()> levelsWon;

private:
    bool reachedFirstLevel() const;
    void hideAndForgetWish(bool removeAtOnce);
    void postAdEvent(bool pressed);
};
