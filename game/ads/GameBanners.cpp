/*
 * Turns a fixed table of type and location pairs into banner system objects and hands them to the
 * shared BannerSystemManager. Registration walks the table in order, builds each row's system
 * through one switch on its type, and gives the manager the application name first. The
 * configuration fetch goes to that same manager, so a fetch made before registration would find
 * neither the name nor these systems set.
 */
#include "game/ads/GameBanners.h"

#include "game/ads/HouseInterstitialLogic.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"

namespace GameBanners {
namespace {

// The interstitials' caps until a configuration names its own.
constexpr InterstitialBannerSystem::Caps FIRST_CAPS{2, 4, -1, -1, -1, 1};

// The caller owns the returned object and must release it. A type without a case gives nullptr, so
// a new kind of row needs a case here before it has any effect.
BaseBannerSystem* makeSystem(const SystemRow& row,
                             std::function<void(const BannerConfiguration::Document&)>& listener) {
    switch (row.type) {
    case BANNER_TYPE_CURTAIN:
        return kaAlloc<CurtainBannerSystem>()->initWithLocation(row.location);
    case BANNER_TYPE_INTERSTITIAL:
        return kaAlloc<InterstitialBannerSystem>()->initWithLocationCaps(row.location, FIRST_CAPS);
    case BANNER_TYPE_MORE_GAMES:
        return kaAlloc<MoreGamesBannerSystem>()->initWithLocation(row.location);
    case BANNER_TYPE_LISTENER:
        return kaAlloc<Pyx2BannerSystemListener>()->initWithListener(listener);
    default:
        return nullptr;
    }
}

} // namespace

// Built on the first call and kept for the process, so the returned reference stays valid. A
// location alone doesn't identify a row: the between-levels one has both a curtain and an
// interstitial.
const std::vector<SystemRow>& systemTable() {
    // The sponsorship system (type 4 at its own location) closes the table from the game's services, above this
    // layer.
    static const std::vector<SystemRow> table = {
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_BETWEEN_LEVELS},
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_PAUSE_MENU},
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_MAP_POP_UP},
        {BANNER_TYPE_LISTENER, BANNER_LOCATION_LISTENER},
        {BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_BETWEEN_LEVELS},
        {BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_AFTER_LOAD},
        {BANNER_TYPE_MORE_GAMES, BANNER_LOCATION_MAIN_MENU},
    };
    return table;
}

void createInterstitialLogic() {
    HouseInterstitialLogic::create();
}

void registerBannerSystems(const std::string& appName,
                           std::function<void(const BannerConfiguration::Document&)> configurationListener) {
    BannerSystemManager* manager = BannerSystemManager::sharedInstance();
    manager->appName = appName;
    for (const SystemRow& row : systemTable()) {
        if (BaseBannerSystem* system = makeSystem(row, configurationListener)) {
            manager->addBannerSystem(system);
            // Gives up the reference that came from kaAlloc, so the loop must not use the system
            // after this.
            release(system);
        }
    }
}

void fetchBannerConfiguration() {
    BannerSystemManager::sharedInstance()->fetchXml();
}

} // namespace GameBanners
