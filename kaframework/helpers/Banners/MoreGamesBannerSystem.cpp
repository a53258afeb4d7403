/*
 * Both classes fix their type and location in an init method and then act when a configuration
 * arrives: one lets the base class build the banners and puts them in order, the other passes the
 * configuration straight to its function.
 */
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"

#include <algorithm>
#include <vector>

MoreGamesBannerSystem* MoreGamesBannerSystem::initWithLocation(int gridLocation) {
    initWithTypeLocation(BANNER_TYPE_MORE_GAMES, gridLocation);
    return this;
}

void MoreGamesBannerSystem::cacheWithConfiguration(const BannerConfiguration::Document& config) {
    BaseBannerSystem::cacheWithConfiguration(config);
    std::vector<BaseBanner*> sorted(banners->begin(), banners->end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BaseBanner* a, const BaseBanner* b) { return a->weight < b->weight; });
    KaArray<BaseBanner>* ordered = kaAlloc<KaArray<BaseBanner>>()->init();
    for (BaseBanner* banner : sorted) {
        ordered->addObject(banner);
    }
    // The new array is filled before the old one goes, because sorted holds bare pointers that
    // keep no banner alive.
    releaseAndNull(banners);
    banners = ordered;
}

bool MoreGamesBannerSystem::hasBannersToShow() const {
    for (BaseBanner* banner : *banners) {
        if (banner && banner->checkValid()) {
            return true;
        }
    }
    return false;
}

Pyx2BannerSystemListener* Pyx2BannerSystemListener::initWithListener(Listener configurationListener) {
    initWithTypeLocation(BANNER_TYPE_LISTENER, BANNER_LOCATION_LISTENER);
    listener = std::move(configurationListener);
    return this;
}

void Pyx2BannerSystemListener::cacheWithConfiguration(const BannerConfiguration::Document& config) {
    // Calling an empty std::function would throw, so without a listener the configuration is
    // dropped.
    if (listener) {
        listener(config);
    }
}
