/*
 * Keeps the record of known banner kinds and their loaded marks; marking an unknown kind changes
 * no record.
 */
#include "kaframework/core/BannerController.h"

BannerController* BannerController::init() {
    KaObject::init();
    disabled = true;
    return this;
}

void BannerController::disableBanners() {
    hideCurrentBanner(false, true);
    disabled = true;
}

void BannerController::setBannerLoaded(int type) {
    if (auto found = banners.find(type); found != banners.end()) {
        found->second.notLoaded = false;
    }
}

void BannerController::setBannerNotLoaded(int type) {
    invalidateBanner(type);
}

bool BannerController::getIsBannerLoaded(int type) {
    auto found = banners.find(type);
    return found != banners.end() && !found->second.notLoaded;
}

// The previous kind is compared outside the lookup, so it is forgotten even when it has no record.
void BannerController::invalidateBanner(int type) {
    if (auto found = banners.find(type); found != banners.end()) {
        found->second.notLoaded = true;
    }
    if (type == previousType) {
        previousType = BANNER_NONE;
    }
}

// emplace leaves an existing record alone, so adding a kind twice keeps its loaded mark.
void BannerController::addBanner(int type, bool hasOwnView) {
    banners.emplace(type, BannerRecord{type, true, hasOwnView});
}
