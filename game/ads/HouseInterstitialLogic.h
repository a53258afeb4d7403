#pragma once
// The interstitial policy: at the game's ad events it decides whether a house interstitial (a banner of the
// between-levels interstitial system) is shown now. It counts the events since the last house interstitial or
// watched video in a preference, and asks the won levels, the banner server's parameters, the interstitial caps,
// the ad removal and the root controller's mode. The screens fill in Game (what is active, how to ask the level's
// screen for the interstitial); until they do, nothing is shown. One object for the process, made by the root
// controller; main thread only.

#include "common/classes/EventBus/EventBus.h"

#include <functional>
#include <memory>

namespace ExtInterstitial {

// The ad events, as their senders number them.
enum AdEvent : int {
    AD_EVENT_MENU_SHOWN = 0,
    AD_EVENT_PAUSE_BUTTON = 1,
    // The first and last events that count.
    AD_EVENT_FIRST_COUNTED = 4,
    AD_EVENT_RESULT_ACTION = 6,
    AD_EVENT_HUD_ACTION = 8,
    AD_EVENT_PAUSE_ACTION = 9,
    AD_EVENT_LEVEL_LOST = 10,
    AD_EVENT_LAST_COUNTED = 10,
    AD_EVENT_SESSION_START = 11,
};

// Answers of adInterstitialStatus.
enum AdStatus : int { AD_STATUS_SHOW_HOUSE = 5, AD_STATUS_NONE = 6 };

// The policy interface.
class AdLogic {
public:
    virtual ~AdLogic() = default;
    virtual int adInterstitialStatus(int adEvent) = 0;
    virtual void disableAds() {}
    virtual void interstitialShown() {}
    // Asks the level's screen to show a house interstitial (callers do so when the status said to).
    virtual void showHouseInterstitial() = 0;
    virtual void onVideoShown(float watched) {}
    virtual void onInterstitialPressed(int kind) {}
};

} // namespace ExtInterstitial

class HouseInterstitialLogic : public ExtInterstitial::AdLogic {
public:
    // Interstitial events between two house interstitials, and levels won before the first, without a parameter.
    static constexpr int DEFAULT_INTERVAL = 5;
    static constexpr int DEFAULT_WON_LEVELS = 7;
    // The root controller's mode of normal play.
    static constexpr int APP_MODE_NORMAL = 1;

    // What the policy asks of the screens; empty members answer "not in normal play" and "nothing active".
    struct Game {
        std::function<int()> appMode;
        // The level's screen is the deepest active view of the root.
        std::function<bool()> gameScreenActive;
        // Hides the bottom banner and asks the level's screen to show the house interstitial.
        std::function<void()> requestHouseInterstitial;
        // The number of won levels (StateHelper's count unless a test sets another).
        std::function<int()> levelsWon;
    };

    // The process's policy (null before the root controller makes it).
    static HouseInterstitialLogic* instance();
    // Makes the policy (replacing one) and subscribes its two bus handlers for the process.
    static HouseInterstitialLogic* create();
    // The counting preference: events since the last house interstitial or watched video.
    static constexpr const char* EVENTS_WITHOUT_ADS = "PREFS_CROSSPROMO_INTERSTITIAL_EVENTS_WITHOUT_ADS";
    static int eventsWithoutAds();
    static void setEventsWithoutAds(int count);

    int adInterstitialStatus(int adEvent) override;
    void showHouseInterstitial() override;

    Game game;

private:
    void onVideoAdWatched(int type);
    void onSessionStart();

    SubscriptionHandle videoSubscription_;
    SubscriptionHandle sessionSubscription_;
};
