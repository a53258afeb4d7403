/*
 * Passes banner calls on to a list of ad providers, and keeps the record of the latest
 * rewarded-video request. getBanner asks the providers in the order they were added and remembers
 * the first that answers; show, hide and fetchBanner then go to that one alone, so getBanner has
 * to come before show. While none is remembered, fetchBanner goes to every provider, and show and
 * hide do nothing.
 */
#include "game/ads/NativeAdsMgr.h"

#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/BaseElement.h"

namespace {

std::unique_ptr<NativeAdsMgr>& nativeAds() {
    static std::unique_ptr<NativeAdsMgr> manager;
    return manager;
}

std::unique_ptr<ExternalAdsPresenter>& presenter() {
    static std::unique_ptr<ExternalAdsPresenter> record;
    return record;
}

constexpr int DISAPPEAR_TIMELINE = 1;

} // namespace

void NativeAd::timelineFinished(Timeline* timeline) {
    // Ends of other timelines are ignored; the element is only marked here, not taken out of its
    // parent.
    BaseElement* element = timeline ? timeline->element.get() : nullptr;
    if (element && element->getTimeline(DISAPPEAR_TIMELINE) == timeline) {
        element->markedForRemoval = true;
    }
}

NativeAdsMgr* NativeAdsMgr::instance() {
    if (!nativeAds()) {
        nativeAds() = std::make_unique<NativeAdsMgr>();
    }
    return nativeAds().get();
}

BaseElement* NativeAdsMgr::getBanner() {
    // Forgotten before the search, so that when no provider answers, show and hide do not reach
    // the earlier one.
    current_ = nullptr;
    for (const std::shared_ptr<NativeAd>& provider : providers_) {
        BaseElement* banner = provider->getBanner();
        if (!banner) {
            continue;
        }
        banner->setAnchors(BOTTOM | RIGHT);
        // Half of what scaling removes: a width of 100 at scaleX 0.5 gives 100 * 0.5 / 2 = 25.
        banner->x = banner->width * (1.0f - banner->scaleX) / 2.0f;
        banner->y = banner->height * (1.0f - banner->scaleY) / 2.0f;
        current_ = provider.get();
        return banner;
    }
    return nullptr;
}

void NativeAdsMgr::fetchBanner() {
    if (current_) {
        current_->fetchBanner();
        return;
    }
    for (const std::shared_ptr<NativeAd>& provider : providers_) {
        provider->fetchBanner();
    }
}

bool NativeAdsMgr::hasOffer() const {
    for (const std::shared_ptr<NativeAd>& provider : providers_) {
        if (provider->hasOffer()) {
            return true;
        }
    }
    return false;
}

void NativeAdsMgr::show() {
    if (current_) {
        current_->show();
    }
}

void NativeAdsMgr::hide() {
    if (current_) {
        current_->hide();
    }
}

void NativeAdsMgr::addProvider(std::shared_ptr<NativeAd> provider) {
    if (provider) {
        providers_.push_back(std::move(provider));
    }
}

void NativeAdsMgr::removeAllProviders() {
    providers_.clear();
    // current_ is a bare pointer into the list just cleared and could dangle if kept.
    current_ = nullptr;
}

ExternalAdsPresenter* ExternalAdsPresenter::instance() {
    if (!presenter()) {
        presenter() = std::make_unique<ExternalAdsPresenter>();
    }
    return presenter().get();
}

void ExternalAdsPresenter::showAds(ExternalAdsPresenterDelegate* client, int,
                                   const ExternalAdsPresenterDelegate::RewardParams& rewardParams) {
    // The fields are filled in before the delegate is called, so it can already read the request
    // from the presenter.
    delegate = client;
    // Both clients ask for a rewarded video.
    kind = KIND_REWARDED_VIDEO;
    showing = true;
    reward = rewardParams;
    if (delegate) {
        delegate->onExternalAdsPreShow(this, {0, KIND_REWARDED_VIDEO, 0.0f, reward});
    }
}

PROCESS_HOOK_RESET(ProcessHook::NativeAds, [] {
    nativeAds().reset();
    presenter().reset();
})
