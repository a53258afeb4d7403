/*
 * Connects ad events to the house policy and puts the after-load interstitial on a view, at most
 * once per session start. onSessionStart re-arms that attempt through process-wide flags, and
 * tryToShowAfterloadInterstitial uses it up whether or not a banner appears. The remaining methods
 * serve an interstitial on screen: they make its action and close buttons, open its link and post
 * its shown and pressed events to the bus.
 */
#include "game/ads/Pyx3InterstitialSystem.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/ads/HouseInterstitialLogic.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

namespace {

struct Flags {
    // True from a session start until the next after-load attempt.
    bool sessionStarted = false;
    // Starts false, so an attempt made before any session start is allowed too.
    bool afterLoadTried = false;
};

Flags& flags() {
    static Flags f;
    return f;
}

// The ad locations of the analytics payload.
constexpr int AD_LOCATION_UNKNOWN = 0;
constexpr int AD_LOCATION_MAP = 1;
constexpr int AD_LOCATION_BETWEEN_LEVELS = 4;
constexpr int AD_TYPE_INTERSTITIAL = 5;

// The close button's cross, and how far around it the button takes touches.
constexpr int QUAD_CLOSE_CROSS = quadId(91, 17);
constexpr float CLOSE_TOUCH_MARGIN = 15.0f;

int storedInt(const KaString* key) {
    return Preferences::instance ? Preferences::instance->getIntForKey(key) : 0;
}

} // namespace

void Pyx3InterstitialSystem::onSessionStart() {
    flags().afterLoadTried = false;
    flags().sessionStarted = true;
}

bool Pyx3InterstitialSystem::sessionStarted() {
    return flags().sessionStarted;
}

void Pyx3InterstitialSystem::event(int adEvent) {
    // The flags are re-armed before the policy is asked, and also when no policy exists yet.
    if (adEvent == ExtInterstitial::AD_EVENT_SESSION_START) {
        onSessionStart();
    }
    HouseInterstitialLogic* policy = HouseInterstitialLogic::instance();
    if (policy && policy->adInterstitialStatus(adEvent) == ExtInterstitial::AD_STATUS_SHOW_HOUSE) {
        policy->showHouseInterstitial();
    }
}

void Pyx3InterstitialSystem::tryToShowAfterloadInterstitial(BaseElement* view, InterstitialBannerDelegate* delegate) {
    if (flags().afterLoadTried) {
        return;
    }
    // Set before the checks below, so an attempt they refuse is not repeated until the next
    // session start.
    flags().afterLoadTried = true;
    flags().sessionStarted = false;
    // The name given at the end of this method is what this check finds, which keeps a view from
    // getting a second interstitial.
    if (!view || view->getChildWithName(KaString::createWithAscii(AFTERLOAD_NAME))) {
        return;
    }
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    // With reachability 0, the manager has to allow cross promotion offline.
    if (!manager || (BannerSystemManager::reachability() == 0 && !manager->showOfflineCrossPromo())) {
        return;
    }
    // A times-played count of 1 gets no interstitial, and neither does a missing Preferences
    // instance, where the count cannot be read.
    if (!Preferences::instance || Preferences::instance->getTimesPlayed() == 1) {
        return;
    }
    auto* system = static_cast<InterstitialBannerSystem*>(
        manager->getBannerSystemWithTypeLocation(BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_AFTER_LOAD));
    BaseBanner* banner = system ? system->getBannerToShow() : nullptr;
    if (!banner) {
        return;
    }
    InterstitialBanner* interstitial =
        InterstitialBanner::allocAndAutorelease()->initWithBannerAndDelegate(banner, delegate);
    if (!interstitial) {
        return;
    }
    // Added with a bitwise or, so touch flags already set are kept.
    interstitial->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    view->addChild(interstitial);
    interstitial->setName(KaString::createWithAscii(AFTERLOAD_NAME));
}

Button* Pyx3InterstitialSystem::makeActionButton(BaseBanner* banner) {
    KaString* text = banner ? banner->getString() : nullptr;
    // A banner without text, or no banner at all, still gets a button, with an empty label.
    AnimatedButtonEx* button = BH::createButton(BH::LONG_DARK, text ? text : KaString::createWithAscii(""));
    if (button) {
        button->x = 0;
        button->y = SCREEN_OFFSET.y - button->height;
    }
    return button;
}

Button* Pyx3InterstitialSystem::makeCloseButton() {
    AnimatedButtonEx* button = BH::createButton(BH::CLOSE, Image::createWithQuad(QUAD_CLOSE_CROSS));
    if (button) {
        const float w = button->width;
        // Both offsets come from the width: a button 60 wide gets x = -19.8 and, with a screen
        // offset of 0, y = 19.8. A larger vertical offset lowers this y, whereas it raises the
        // action button's.
        button->x = -0.33f * w;
        button->y = 0.33f * w - SCREEN_OFFSET.y;
        button->setTouchIncreaseLeftRightTopBottom(CLOSE_TOUCH_MARGIN, CLOSE_TOUCH_MARGIN, CLOSE_TOUCH_MARGIN,
                                                   CLOSE_TOUCH_MARGIN);
    }
    return button;
}

void Pyx3InterstitialSystem::openLink(BaseBanner* banner) {
    // A null banner or an empty address opens nothing.
    if (banner && !banner->url.empty()) {
        utility::openURL(KaString::createWithUtf8(banner->url.c_str()));
    }
}

void Pyx3InterstitialSystem::logInterstitialEvent(BaseBanner* banner, int event, int location) {
    AdEventInfo info;
    // Level and pack are filled in between levels, only the pack after loading; for other
    // locations both keep their AdEventInfo defaults.
    if (location == BANNER_LOCATION_BETWEEN_LEVELS) {
        info.level = storedInt(Pyx2Preferences::PREFS_CURRENT_LEVEL);
        info.pack = storedInt(Pyx2Preferences::PREFS_CURRENT_PACK);
        info.location = AD_LOCATION_BETWEEN_LEVELS;
    } else if (location == BANNER_LOCATION_AFTER_LOAD) {
        info.pack = storedInt(Pyx2Preferences::PREFS_CURRENT_PACK);
        info.location = AD_LOCATION_MAP;
    } else {
        info.location = AD_LOCATION_UNKNOWN;
    }
    // Without a banner the event is still posted, with id 0.
    info.bannerId = banner ? banner->id : 0;
    info.adType = AD_TYPE_INTERSTITIAL;
    info.forced = -1;
    // An event value other than LOG_SHOWN and LOG_PRESSED posts nothing.
    if (event == LOG_SHOWN) {
        Events::AdShown shown;
        static_cast<AdEventInfo&>(shown) = info;
        sharedEventBus().post(shown);
    } else if (event == LOG_PRESSED) {
        Events::AdPressed pressed;
        static_cast<AdEventInfo&>(pressed) = info;
        sharedEventBus().post(pressed);
    }
}

// Assigning a fresh Flags restores both defaults, which also makes the after-load attempt
// available again.
PROCESS_HOOK_RESET(ProcessHook::InterstitialFlags, [] { flags() = Flags{}; })
