#pragma once
// CurtainBannerSystem: the rotating promotion banners of one place (result screen, pause menu, map stand). It walks
// its banners forwards and backwards, skipping those without a valid picture or refused by its filter, and may
// name one banner of a forced campaign. Main thread only.

#include "kaframework/helpers/Banners/BaseBanner.h"

#include <functional>

// Told when the system took a new configuration. No virtual destructor: the system never owns it.
class CurtainBannerSystemDelegate {
public:
    virtual void bannerSystemUpdated(bool canChangeBanner) = 0;

protected:
    ~CurtainBannerSystemDelegate() = default;
};

class CurtainBannerSystem : public BaseBannerSystem {
public:
    using Filter = std::function<bool(BaseBanner*)>;

    // Type curtain at location; index 0, no forced banner, one curtain session.
    CurtainBannerSystem* initWithLocation(int location);
    const char* className() const override { return "CurtainBannerSystem"; }

    void onNewSession() override;
    void cacheWithConfiguration(const BannerConfiguration::Document& config) override;
    // At least one banner can be shown.
    bool hasBannersToShow() const override;
    // At least two can.
    bool canChangeBanner() const;
    // From the current index, forwards (or backwards) to the next banner that can be shown; the index stays when
    // none can.
    void showNextBanner();
    void showPrevBanner();
    // Keeps f; when the current banner no longer passes, moves on to the next that does.
    void setFilter(Filter f);
    // The forced campaign's banner with a valid picture (marked forced), or null.
    BaseBanner* getForcedBanner();
    // The banner at the current index, or null.
    BaseBanner* currentBanner() const;

    int forcedCampaignId = -1;
    int forcedBannerId = -1;
    int currentIndex = 0;
    // Ad sessions between the curtain opening by itself ("bms_game_parameter_curtain_sessions").
    int curtainSessions = 1;
    // The curtain opened by itself for the forced campaign in this ad session.
    bool forcedShown = false;
    // Not retained.
    CurtainBannerSystemDelegate* delegate = nullptr;

private:
    bool canShow(int index) const;
    void step(int direction);

    Filter filter_;
};
