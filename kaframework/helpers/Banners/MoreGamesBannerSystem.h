#pragma once
// MoreGamesBannerSystem: the more-games grid's banners in ascending weight. Pyx2BannerSystemListener: hands every
// configuration (its plain values) to a function and keeps no banners. Main thread only.

#include "kaframework/helpers/Banners/BaseBanner.h"

#include <functional>

class MoreGamesBannerSystem : public BaseBannerSystem {
public:
    // Type more-games at location.
    MoreGamesBannerSystem* initWithLocation(int location);
    const char* className() const override { return "MoreGamesBannerSystem"; }

    // Banners sorted by weight, equal weights in document order.
    void cacheWithConfiguration(const BannerConfiguration::Document& config) override;
    // At least one banner has a valid picture.
    bool hasBannersToShow() const override;
};

class Pyx2BannerSystemListener : public BaseBannerSystem {
public:
    using Listener = std::function<void(const BannerConfiguration::Document& config)>;

    // Type and location of the listener.
    Pyx2BannerSystemListener* initWithListener(Listener listener);
    const char* className() const override { return "Pyx2BannerSystemListener"; }

    void cacheWithConfiguration(const BannerConfiguration::Document& config) override;

    Listener listener;
};
