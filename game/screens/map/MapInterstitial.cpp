/*
 * Forwards the banner's events and button requests to Pyx3InterstitialSystem, tagging the log
 * entries with the after-load location, and asks MapView's hooks first whether a session's attempt
 * is due and how to make it. An installed hook replaces the system's own call rather than adding
 * to it.
 */
#include "game/screens/map/MapInterstitial.h"

#include "game/ads/Pyx3InterstitialSystem.h"
#include "game/screens/map/MapView.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"

MapInterstitialOwner& MapInterstitialOwner::shared() {
    // A function-local static is built on the first call and kept until exit, so the delegate
    // pointer passed in tryToShow does not dangle when a map goes.
    static MapInterstitialOwner owner;
    return owner;
}

void MapInterstitialOwner::interstitialActionPressed(BaseBanner* banner) {
    Pyx3InterstitialSystem::openLink(banner);
    Pyx3InterstitialSystem::logInterstitialEvent(banner, Pyx3InterstitialSystem::LOG_PRESSED,
                                                 BANNER_LOCATION_AFTER_LOAD);
}

void MapInterstitialOwner::interstitialOpened(BaseBanner* banner) {
    Pyx3InterstitialSystem::logInterstitialEvent(banner, Pyx3InterstitialSystem::LOG_SHOWN, BANNER_LOCATION_AFTER_LOAD);
}

Button* MapInterstitialOwner::provideActionButton(BaseBanner* banner) {
    return Pyx3InterstitialSystem::makeActionButton(banner);
}

Button* MapInterstitialOwner::provideCloseButton(BaseBanner*) {
    return Pyx3InterstitialSystem::makeCloseButton();
}

namespace MapInterstitial {

bool due() {
    if (MapView::hooks.takeSessionStarted) {
        return MapView::hooks.takeSessionStarted();
    }
    return Pyx3InterstitialSystem::sessionStarted();
}

void tryToShow(MapView* map) {
    if (MapView::hooks.tryAfterloadInterstitial) {
        MapView::hooks.tryAfterloadInterstitial(map);
        return;
    }
    Pyx3InterstitialSystem::tryToShowAfterloadInterstitial(map, &MapInterstitialOwner::shared());
}

} // namespace MapInterstitial
