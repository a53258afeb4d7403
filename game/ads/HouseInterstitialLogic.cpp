/*
 * Decides whether an ad event may bring up a house interstitial, working from a stored count of
 * events. A caller passes its event to adInterstitialStatus and, on AD_STATUS_SHOW_HOUSE, calls
 * showHouseInterstitial, which forwards the request through the callbacks in game. The count rises
 * with each event in the counted range, whatever the answer, and a watched video other than the
 * autoplay kind sets it to zero. create must run first, as instance returns null until then.
 */
#include "game/ads/HouseInterstitialLogic.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/ads/Pyx3InterstitialSystem.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

namespace {

std::unique_ptr<HouseInterstitialLogic>& policy() {
    static std::unique_ptr<HouseInterstitialLogic> logic;
    return logic;
}

KaString* eventsKey() {
    return KaString::createWithAscii(HouseInterstitialLogic::EVENTS_WITHOUT_ADS);
}

// A parameter of the banner server when it is positive, else the fallback.
int positiveParameter(BannerConfiguration::GameParameter parameter, int fallback) {
    // Zero counts as unset too: a value of 0, or the -1 used when no manager exists, gives the
    // fallback.
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    int value = manager ? manager->gameParameter(parameter) : -1;
    return value > 0 ? value : fallback;
}

// Rewarded videos restart the interval; the autoplay kind does not.
constexpr int VIDEO_KIND_AUTOPLAY = 1;

} // namespace

HouseInterstitialLogic* HouseInterstitialLogic::instance() {
    return policy().get();
}

HouseInterstitialLogic* HouseInterstitialLogic::create() {
    policy() = std::make_unique<HouseInterstitialLogic>();
    HouseInterstitialLogic* logic = policy().get();
    logic->game.levelsWon = [] { return StateHelper::getTotalLevelsWon(); };
    // Both handlers capture the bare pointer, so they must not run once the policy is replaced or
    // reset; their subscription handles are members of the same object.
    logic->videoSubscription_ = sharedEventBus().subscribe<Events::VideoAdWatched>(
        [logic](Events::VideoAdWatched e) { logic->onVideoAdWatched(e.type); });
    logic->sessionSubscription_ =
        sharedEventBus().subscribe<Events::SessionStart>([logic](Events::SessionStart) { logic->onSessionStart(); });
    return logic;
}

// Without a Preferences instance the count reads as 0 and writes are dropped, so each counted
// event then sees a count of 1.
int HouseInterstitialLogic::eventsWithoutAds() {
    return Preferences::instance ? Preferences::instance->getIntForKey(eventsKey()) : 0;
}

void HouseInterstitialLogic::setEventsWithoutAds(int count) {
    if (Preferences::instance) {
        Preferences::instance->setIntForKey(count, eventsKey(), false);
    }
}

int HouseInterstitialLogic::adInterstitialStatus(int adEvent) {
    using namespace ExtInterstitial;
    // Menu (0), pause button (1) and session start (11) fall outside 4 to 10 and leave the count
    // alone.
    if (adEvent < AD_EVENT_FIRST_COUNTED || adEvent > AD_EVENT_LAST_COUNTED) {
        return AD_STATUS_NONE;
    }
    int interval = positiveParameter(BannerConfiguration::SHOW_CROSS_PROMO_INTERVAL, DEFAULT_INTERVAL);
    // Counted before the checks below, so events add up even while no banner can show. With an
    // interval of 5 and a stored 3, this event makes 4 and is refused, the next makes 5 and may
    // pass; a show answer does not reset the count here.
    int count = eventsWithoutAds() + 1;
    setEventsWithoutAds(count);
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    auto* system = static_cast<InterstitialBannerSystem*>(
        manager ? manager->getBannerSystemWithTypeLocation(BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_BETWEEN_LEVELS)
                : nullptr);
    if (!system || !system->canShow()) {
        return AD_STATUS_NONE;
    }
    if (Preferences::instance && Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_AD_DISABLED)) {
        return AD_STATUS_NONE;
    }
    int after = positiveParameter(BannerConfiguration::SHOW_CROSS_PROMO_AFTER, DEFAULT_WON_LEVELS);
    // An empty levelsWon counts as 0, which is refused whatever the parameter, because after is at
    // least 1.
    if ((game.levelsWon ? game.levelsWon() : 0) < after) {
        return AD_STATUS_NONE;
    }
    if (count < interval) {
        return AD_STATUS_NONE;
    }
    if (!game.appMode || game.appMode() != APP_MODE_NORMAL) {
        return AD_STATUS_NONE;
    }
    return AD_STATUS_SHOW_HOUSE;
}

void HouseInterstitialLogic::showHouseInterstitial() {
    if (game.gameScreenActive && game.gameScreenActive() && game.requestHouseInterstitial) {
        game.requestHouseInterstitial();
    }
}

void HouseInterstitialLogic::onVideoAdWatched(int type) {
    if (type != VIDEO_KIND_AUTOPLAY) {
        setEventsWithoutAds(0);
    }
}

void HouseInterstitialLogic::onSessionStart() {
    Pyx3InterstitialSystem::onSessionStart();
    if (adInterstitialStatus(ExtInterstitial::AD_EVENT_SESSION_START) == ExtInterstitial::AD_STATUS_SHOW_HOUSE) {
        showHouseInterstitial();
    }
    if (Preferences::instance) {
        Preferences::instance->incrementAdSessionNumber();
    }
    if (BannerSystemManager* manager = BannerSystemManager::existingInstance()) {
        manager->onNewSession();
    }
}

PROCESS_HOOK_RESET(ProcessHook::InterstitialPolicy, [] { policy().reset(); })
