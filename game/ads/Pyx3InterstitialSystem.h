#pragma once
// Pyx3InterstitialSystem: the game's side of the house interstitials, as plain functions. It hands the game's ad
// events to the interstitial policy, shows the once-per-session interstitial over the map after it loads, and
// reports interstitials shown and pressed on the event bus. Main thread only.

#include <functional>

class BaseBanner;
class BaseElement;
class Button;
class InterstitialBannerDelegate;

class Pyx3InterstitialSystem {
public:
    enum LogEvent : int { LOG_SHOWN = 0, LOG_PRESSED = 1 };
    static constexpr const char* AFTERLOAD_NAME = "afterload_interstitial";

    // An ad event for the policy; a session start also opens the session's after-load attempt.
    static void event(int adEvent);
    // A session began: the after-load attempt may run again.
    static void onSessionStart();
    // A session began and no after-load attempt ran since (the map asks before it tries).
    static bool sessionStarted();
    // One attempt per session: over view, the after-load interstitial system's banner when the caps, the network
    // (or the offline allowance) and a launch other than the first allow it.
    static void tryToShowAfterloadInterstitial(BaseElement* view, InterstitialBannerDelegate* delegate);
    // The interstitial's buttons as the game draws them: a long dark button with the banner's text at the bottom, a
    // close button with a cross at the top right (its touch area a little larger). Autoreleased.
    static Button* makeActionButton(BaseBanner* banner);
    static Button* makeCloseButton();
    // Opens the banner's link when it has one.
    static void openLink(BaseBanner* banner);
    // Posts Events::AdShown (LOG_SHOWN) or Events::AdPressed (LOG_PRESSED) for an interstitial at location.
    static void logInterstitialEvent(BaseBanner* banner, int event, int location);
};
