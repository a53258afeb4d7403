#pragma once
// NativeAd: a native-ad provider (an outside ad network). NativeAdsMgr: the providers in order, asked for a banner
// in turn; it remembers which one gave the banner on screen. The game registers no provider: the banner
// controller's native kind then never has a banner. ExternalAdsPresenter: the bridge through which the reward bowl
// and the energy popup ask for a rewarded video; with no video service it only announces the show. Main thread.

#include "kaframework/visual/Timeline.h"

#include <cstdint>
#include <memory>
#include <vector>

class BaseElement;

class NativeAd : public TimelineDelegate {
public:
    // Removes a banner whose disappear timeline (1) ended.
    void timelineFinished(Timeline* timeline) override;
    // Borrowed, or null: the provider's banner element (its timeline 1 is its disappear animation when it has two).
    virtual BaseElement* getBanner() = 0;
    virtual void fetchBanner() = 0;
    virtual bool hasOffer() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
};

class NativeAdsMgr : public NativeAd {
public:
    static NativeAdsMgr* instance();

    // The first provider's banner, anchored bottom right and offset by half the size its scale takes away.
    BaseElement* getBanner() override;
    void fetchBanner() override;
    bool hasOffer() const override;
    void show() override;
    void hide() override;

    // Providers are kept for the process (tests add their own).
    void addProvider(std::shared_ptr<NativeAd> provider);
    void removeAllProviders();

private:
    std::vector<std::shared_ptr<NativeAd>> providers_;
    NativeAd* current_ = nullptr;
};

class ExternalAdsPresenter;

// The rewarded-video clients (the reward bowl, the energy popup).
class ExternalAdsPresenterDelegate {
public:
    struct RewardParams {
        int32_t first = 0;
        int32_t second = 0;
    };
    struct Params {
        int32_t unused = 0;
        // 2: a rewarded video.
        int32_t kind = 0;
        float watched = 0.0f;
        RewardParams reward;
    };
    virtual ~ExternalAdsPresenterDelegate() = default;
    virtual void onError(ExternalAdsPresenter* presenter, const Params& params) {}
    virtual void onExternalAdsPreShow(ExternalAdsPresenter* presenter, const Params& params) {}
    virtual void onExternalAdsPostShow(ExternalAdsPresenter* presenter, const Params& params) {}
};

class ExternalAdsPresenter {
public:
    static constexpr int32_t KIND_REWARDED_VIDEO = 2;

    static ExternalAdsPresenter* instance();
    // Keeps the request and tells the delegate (not retained) that the show begins, before returning.
    void showAds(ExternalAdsPresenterDelegate* delegate, int kind,
                 const ExternalAdsPresenterDelegate::RewardParams& reward);

    ExternalAdsPresenterDelegate* delegate = nullptr;
    int kind = 0;
    bool showing = false;
    ExternalAdsPresenterDelegate::RewardParams reward;
};
