/*
 * Drives the bottom banner from two sides: bannerEvent turns numbered events into show, hide,
 * invalidate and request calls, and updateTimers does so as time passes. showBanner tries the
 * first loaded kind in nextBannerType's order and otherwise calls requestBanner; a pending request
 * holds back both. currentType is the kind shown or last tried, wanted records that a screen asked
 * for a banner, and showAgain carries that wish over a temporary hide. Hiding moves currentType
 * into previousType, so code that needs the current kind must use it before the hide.
 */
#include "game/ads/Pyx3BannerController.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/ads/NativeAdsMgr.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/View.h"

namespace {

constexpr int DISAPPEAR = 1;
constexpr const char* TO_REMOVE_NAME = "NATIVE_BANNER_TO_REMOVE";
// Analytics payload values.
constexpr int AD_TYPE_NATIVE = 1;
constexpr int AD_LOCATION_RESULT = 2;
constexpr int AD_LOCATION_PAUSE = 3;
constexpr int NETWORK_WIFI = 1;

bool adsRemoved() {
    return Preferences::instance && Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_AD_DISABLED);
}

} // namespace

Pyx3BannerController* Pyx3BannerController::init() {
    BannerController::init();
    levelsWon = [] { return StateHelper::getTotalLevelsWon(); };
    // With ads removed, init stops here: no kinds are added, and bannerEvent and updateTimers
    // return at once because disabled is set.
    disabled = adsRemoved();
    if (disabled) {
        return this;
    }
    inactive = false;
    requestPending = false;
    reachabilityAtStart = BannerSystemManager::reachability();
    nativeBannerView = nullptr;
    ownBannerView = nullptr;
    showAgain = false;
    graphicsReady = true;
    ownKindRequested = true;
    addBanner(BANNER_OWN_FIRST, true);
    addBanner(BANNER_NATIVE, false);
    addBanner(BANNER_OWN_SECOND, true);
    // A timer at its limit is idle, since updateTimers advances only timers below theirs. Both
    // start idle; showBanner starts the rotation by setting its timer to 0.
    rotationTimer = ROTATION_TIME;
    retryTimer = RETRY_TIME;
    return this;
}

void Pyx3BannerController::dealloc() {
    // The view is borrowed, so it is detached from the screen-size manager and the pointer
    // dropped, without removing the element.
    if (nativeBannerView) {
        ScreenSizeMgr::detach(nativeBannerView);
    }
    nativeBannerView = nullptr;
    ownBannerView = nullptr;
    BannerController::dealloc();
}

bool Pyx3BannerController::reachedFirstLevel() const {
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    int threshold = manager ? manager->gameParameter(BannerConfiguration::AD_BOTTOM_BANNERS_FIRST_LEVEL) : -1;
    // Only -1 means unset here, so a parameter of 0 is kept and lets banners start with no level
    // won. With the default of 3, two won levels are refused and three accepted.
    if (threshold == -1) {
        threshold = DEFAULT_FIRST_LEVEL;
    }
    return (levelsWon ? levelsWon() : 0) >= threshold;
}

// The chain ends after the second own kind; BANNER_NONE is what stops the loop in showBanner.
int Pyx3BannerController::nextBannerType(int type) {
    switch (type) {
    case BANNER_OWN_FIRST:
        return BANNER_NATIVE;
    case BANNER_NATIVE:
        return BANNER_OWN_SECOND;
    default:
        return BANNER_NONE;
    }
}

void Pyx3BannerController::showBanner() {
    if (!reachedFirstLevel()) {
        return;
    }
    // Recorded before the pending check, so the wish is kept for StoreOpened and TimersRestarted
    // even when nothing can be shown now.
    wanted = true;
    if (requestPending) {
        return;
    }
    for (int type = BANNER_OWN_FIRST; type != BANNER_NONE; type = nextBannerType(type)) {
        if (getIsBannerLoaded(type)) {
            // Restarted only when idle: a banner hidden at 12 seconds and shown again goes on from
            // there instead of getting a full 30 seconds.
            if (rotationTimer >= ROTATION_TIME) {
                rotationTimer = 0;
            }
            tryShowBanner(type);
            return;
        }
    }
    requestBanner(BANNER_OWN_FIRST);
}

void Pyx3BannerController::requestBanner(int type) {
    if (requestPending || !reachedFirstLevel()) {
        return;
    }
    requestPending = true;
    // Putting both timers at their limits stops them, so neither asks for another banner while
    // this request is pending.
    rotationTimer = ROTATION_TIME;
    retryTimer = RETRY_TIME;
    if (type == BANNER_OWN_FIRST || type == BANNER_OWN_SECOND) {
        ownKindRequested = true;
    } else if (type == BANNER_NATIVE) {
        NativeAdsMgr::instance()->fetchBanner();
    }
}

bool Pyx3BannerController::tryShowBanner(int type) {
    // Both types are updated before any view is looked for, so after a false return currentType
    // still names the kind that was tried.
    previousType = currentType;
    currentType = type;
    if (type == BANNER_NONE) {
        return true;
    }
    if (type != BANNER_NATIVE) {
        return false;
    }
    KaF::Application* app = KaF::Application::existingInstance();
    View* root = app ? app->rootView : nullptr;
    // The banner goes into the active view when there is one, otherwise straight into the root.
    BaseElement* parent = root && root->getActiveView() ? root->getActiveView() : root;
    if (!parent) {
        return false;
    }
    BaseElement* banner = NativeAdsMgr::instance()->getBanner();
    if (!banner) {
        return false;
    }
    parent->addChild(banner);
    ScreenSizeMgr::attach(banner, ScreenSizeMgr::BOTTOM | ScreenSizeMgr::RIGHT);
    if (banner->getTimelinesCount() > 0) {
        banner->playTimeline(0);
    }
    nativeBannerView = banner;
    NativeAdsMgr::instance()->show();
    postAdEvent(false);
    return true;
}

void Pyx3BannerController::postAdEvent(bool pressed) {
    AdEventInfo info;
    info.level = Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_LEVEL);
    info.pack = Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_PACK);
    info.bannerId = 0;
    info.adType = AD_TYPE_NATIVE;
    // The location follows the latest PauseShown or ResultShown event, as those are what set
    // onResultScreen.
    info.location = onResultScreen ? AD_LOCATION_RESULT : AD_LOCATION_PAUSE;
    info.forced = -1;
    if (pressed) {
        Events::AdPressed e;
        // Copies the shared payload into the event's AdEventInfo part, so pressed and shown events
        // carry the same fields.
        static_cast<AdEventInfo&>(e) = info;
        sharedEventBus().post(e);
    } else {
        Events::AdShown e;
        static_cast<AdEventInfo&>(e) = info;
        sharedEventBus().post(e);
    }
}

void Pyx3BannerController::hideCurrentBanner(bool removeAtOnce, bool) {
    if (currentType == BANNER_OWN_FIRST || currentType == BANNER_OWN_SECOND) {
        auto found = banners.find(currentType);
        if (found != banners.end() && found->second.hasOwnView && ownBannerView) {
            ScreenSizeMgr::detach(ownBannerView);
            if (removeAtOnce) {
                ownBannerView->markedForRemoval = true;
            } else {
                ownBannerView->playTimeline(DISAPPEAR);
            }
            ownBannerView = nullptr;
        }
    } else if (currentType == BANNER_NATIVE && nativeBannerView) {
        KaKeepAlive alive(nativeBannerView);
        // Running timelines are stopped first, so that an appearing animation does not go on
        // beside the disappearing one.
        nativeBannerView->stopAllTimelines();
        ScreenSizeMgr::detach(nativeBannerView);
        if (removeAtOnce) {
            nativeBannerView->markedForRemoval = true;
        } else {
            nativeBannerView->setName(KaString::createWithAscii(TO_REMOVE_NAME));
            // The disappear animation is timeline 1, so it exists only with two or more timelines.
            // With fewer, no animation end would mark the element, and it is marked at once.
            if (nativeBannerView->getTimelinesCount() < 2) {
                nativeBannerView->markedForRemoval = true;
            } else {
                nativeBannerView->playTimeline(DISAPPEAR);
            }
        }
        // Cleared even if the element is still animating out; timelineFinished finds it through
        // the timeline, not through this pointer.
        nativeBannerView = nullptr;
        NativeAdsMgr::instance()->hide();
    }
    // A banner hidden at 12 seconds is kept and its rotation runs on; one hidden at 20 is
    // invalidated and the timer goes idle at 30. An already idle timer, at 30, also counts as
    // stale.
    if (currentType >= BANNER_OWN_FIRST && currentType <= BANNER_OWN_SECOND && rotationTimer > STALE_TIME) {
        rotationTimer = ROTATION_TIME;
        retryTimer = RETRY_TIME;
        invalidateBanner(currentType);
    }
    // Kept so that a rotation ending while nothing is shown can still invalidate the kind that was
    // hidden.
    previousType = currentType;
    currentType = BANNER_NONE;
}

void Pyx3BannerController::timelineFinished(Timeline* timeline) {
    BaseElement* element = timeline ? timeline->element.get() : nullptr;
    if (element && element->getTimeline(DISAPPEAR) == timeline) {
        element->markedForRemoval = true;
    }
}

void Pyx3BannerController::disableBanners() {
    // Has to come before the hide, which resets currentType to BANNER_NONE.
    invalidateBanner(currentType);
    showAgain = false;
    retryTimer = RETRY_TIME;
    hideCurrentBanner(true, true);
    wanted = false;
    previousType = BANNER_NONE;
    hideCurrentBanner(false, true);
    disabled = true;
    if (Preferences::instance) {
        // Stored so that the next init finds ads removed and starts disabled.
        Preferences::instance->setBooleanForKey(true, Pyx2Preferences::PREFS_AD_DISABLED, false);
    }
}

// Clears both wanted and showAgain; a caller that means to bring the banner back must save wanted
// first and set showAgain afterwards.
void Pyx3BannerController::hideAndForgetWish(bool removeAtOnce) {
    showAgain = false;
    retryTimer = RETRY_TIME;
    hideCurrentBanner(removeAtOnce, true);
    wanted = false;
}

void Pyx3BannerController::updateTimers(float dt) {
    if (disabled || timersStopped) {
        return;
    }
    if (rotationTimer < ROTATION_TIME) {
        rotationTimer += dt;
        if (rotationTimer >= ROTATION_TIME) {
            // At the limit a shown kind is invalidated and a new request made; with nothing shown,
            // only the last hidden kind is invalidated. For example, 29.9 plus a step of 0.2
            // crosses 30 and does this once, as the timer is then idle.
            if (currentType != BANNER_NONE) {
                invalidateBanner(currentType);
                requestBanner(BANNER_OWN_FIRST);
            } else {
                invalidateBanner(previousType);
            }
        }
    }
    if (retryTimer < RETRY_TIME) {
        retryTimer += dt;
        if (retryTimer >= RETRY_TIME && wanted) {
            requestBanner(BANNER_OWN_FIRST);
        }
    }
}

void Pyx3BannerController::bannerEvent(int event) {
    if (disabled || event < 0 || event > LAST_EVENT) {
        return;
    }
    switch (event) {
    case PauseShown:
        onResultScreen = false;
        // While inactive the wish is not recorded either, because wanted is set inside showBanner.
        if (!inactive) {
            showBanner();
        }
        break;
    case PauseButton:
    case ResultButton:
    case PauseExit:
        hideAndForgetWish(true);
        break;
    case ResultShown:
        onResultScreen = true;
        showBanner();
        break;
    // The test below lets through one of these two events for the whole run, since it uses the
    // reachability read in init. With 1, CandyEaten gives true == true and passes, while fifteen
    // seconds of play gives true == false; with other values it is the reverse.
    case LevelPlayedFifteenSeconds:
    case CandyEaten:
        // Off Wi-Fi a fresh banner is asked for during play, on Wi-Fi only once the level is won.
        if ((reachabilityAtStart == NETWORK_WIFI) == (event == CandyEaten)) {
            for (int type : {BANNER_OWN_FIRST, BANNER_NATIVE, BANNER_OWN_SECOND}) {
                invalidateBanner(type);
            }
            requestBanner(BANNER_OWN_FIRST);
        }
        break;
    case BannerTapped:
        postAdEvent(true);
        break;
    case RebindingStarted:
        graphicsReady = false;
        break;
    case RebindingDone:
        graphicsReady = true;
        inactive = false;
        // Replays StoreClosed to bring back a banner that was hidden when the application became
        // inactive.
        bannerEvent(StoreClosed);
        break;
    case WillResignActive:
        inactive = true;
        invalidateBanner(BANNER_NATIVE);
        bannerEvent(StoreOpened);
        break;
    case BecameActive:
        inactive = false;
        // If rebinding is still under way, showAgain is left set and RebindingDone does the
        // showing.
        if (graphicsReady) {
            bannerEvent(StoreClosed);
        }
        break;
    case HideKeepingWish:
    case StoreOpened: {
        // Read before hideAndForgetWish clears it. StoreOpened removes the banner at once, while
        // HideKeepingWish lets it animate out.
        bool keep = wanted;
        hideAndForgetWish(event == StoreOpened);
        showAgain = keep;
        break;
    }
    case StoreClosed:
        if (showAgain) {
            // Cleared first, so one temporary hide leads to at most one new show.
            showAgain = false;
            showBanner();
        }
        break;
    case HideAndForget:
        invalidateBanner(currentType);
        hideAndForgetWish(false);
        previousType = BANNER_NONE;
        break;
    case TimersRestarted:
        timersStopped = false;
        invalidateBanner(BANNER_OWN_FIRST);
        previousType = BANNER_NONE;
        if (wanted) {
            showBanner();
        }
        break;
    default:
        break;
    }
}
