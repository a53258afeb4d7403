/*
 * Steps through a list of banners as a ring, passing over those that an optional filter refuses or
 * whose picture is not valid. One private test makes that decision for stepping, for counting what
 * can be shown and for a change of filter. A new configuration first replaces the banners, then
 * informs the delegate, and after that may change the session count and record a forced banner by
 * id, which is looked up again on request.
 */
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"

#include "kaframework/ios/KaString.h"

#include <string>

CurtainBannerSystem* CurtainBannerSystem::initWithLocation(int curtainLocation) {
    initWithTypeLocation(BANNER_TYPE_CURTAIN, curtainLocation);
    currentIndex = 0;
    forcedCampaignId = -1;
    forcedBannerId = -1;
    curtainSessions = 1;
    return this;
}

void CurtainBannerSystem::onNewSession() {
    forcedShown = false;
}

bool CurtainBannerSystem::canShow(int index) const {
    if (!banners || index < 0 || index >= banners->count()) {
        return false;
    }
    BaseBanner* banner = banners->objectAt(index);
    // An unset filter accepts every banner. The filter runs before the picture check, so a refused
    // banner costs no check.
    return banner && (!filter_ || filter_(banner)) && banner->checkValid();
}

bool CurtainBannerSystem::hasBannersToShow() const {
    for (int i = 0; banners && i < banners->count(); ++i) {
        if (canShow(i)) {
            return true;
        }
    }
    return false;
}

bool CurtainBannerSystem::canChangeBanner() const {
    int shown = 0;
    // The second showable banner settles the answer, so the remaining pictures are not checked.
    for (int i = 0; banners && i < banners->count() && shown < 2; ++i) {
        shown += canShow(i) ? 1 : 0;
    }
    return shown >= 2;
}

void CurtainBannerSystem::step(int direction) {
    int count = banners ? banners->count() : 0;
    if (count == 0) {
        return;
    }
    // An index outside the present list, as after a shorter configuration, starts again from 0.
    int start = currentIndex >= 0 && currentIndex < count ? currentIndex : 0;
    int index = start;
    do {
        // Adding count keeps the remainder from going negative: with three banners, a step back
        // from 0 gives (0 - 1 + 3) % 3 = 2. Returning to start ends the loop, so a list with
        // nothing to show is walked just once.
        index = (index + direction + count) % count;
    } while (index != start && !canShow(index));
    currentIndex = index;
}

void CurtainBannerSystem::showNextBanner() {
    step(1);
}

void CurtainBannerSystem::showPrevBanner() {
    step(-1);
}

void CurtainBannerSystem::setFilter(Filter f) {
    filter_ = std::move(f);
    if (banners && currentIndex >= 0 && currentIndex < banners->count() && !canShow(currentIndex)) {
        showNextBanner();
    }
}

BaseBanner* CurtainBannerSystem::currentBanner() const {
    return banners && currentIndex >= 0 && currentIndex < banners->count() ? banners->objectAt(currentIndex) : nullptr;
}

void CurtainBannerSystem::cacheWithConfiguration(const BannerConfiguration::Document& config) {
    BaseBannerSystem::cacheWithConfiguration(config);
    if (delegate) {
        delegate->bannerSystemUpdated(canChangeBanner());
    }
    if (std::optional<int> sessions = config.intChild("bms_game_parameter_curtain_sessions")) {
        curtainSessions = *sessions;
    }
    std::optional<std::string> forced = config.textChild("forceshow");
    if (!forced) {
        return;
    }
    // The first match in the order of the banners wins, whatever the order of the ids in the list.
    for (BaseBanner* banner : *banners) {
        if (banner && BannerConfiguration::listContains(*forced, std::to_string(banner->id).c_str())) {
            forcedBannerId = banner->id;
            forcedCampaignId = config.forceShowId;
            return;
        }
    }
}

BaseBanner* CurtainBannerSystem::getForcedBanner() {
    if (forcedCampaignId == -1 || forcedBannerId == -1) {
        return nullptr;
    }
    for (BaseBanner* banner : *banners) {
        if (banner && banner->id == forcedBannerId && banner->checkValid()) {
            banner->forced = true;
            return banner;
        }
    }
    return nullptr;
}
