#pragma once
// InterstitialBannerSystem: the full-screen house interstitials of one place, drawn by weight under frequency caps.
// The session count is one per process for every interstitial system; the day, week, month and lifetime counts and
// the period starts are preferences they share. The clock and the random source are hooks (tests fix them).
// Main thread only.

#include "kaframework/helpers/Banners/BaseBanner.h"

#include <cstdint>
#include <functional>

class InterstitialBannerSystem : public BaseBannerSystem {
public:
    // Caps: -1 = none.
    struct Caps {
        int perSession = -1;
        int perDay = -1;
        int perWeek = -1;
        int perMonth = -1;
        int perLifetime = -1;
        // Read from the configuration; nothing uses it.
        int sessions = -1;
    };

    static constexpr float DAY_SECONDS = 86400.0f;
    static constexpr float WEEK_SECONDS = 604800.0f;
    // Thirty weeks, as the counters have always been kept.
    static constexpr float MONTH_SECONDS = 18144000.0f;

    InterstitialBannerSystem* initWithLocationCaps(int location, const Caps& caps);
    const char* className() const override { return "InterstitialBannerSystem"; }

    void cacheWithConfiguration(const BannerConfiguration::Document& config) override;
    // Starts a new day, week or month period when the last one is over.
    void recalculateShowCounts();
    // No cap reached (day, session, week, month, lifetime).
    bool canShow() const;
    // A banner drawn by weight under the caps, counted as handed out; null when capped, without banners, or when
    // the drawn banner's picture is not valid.
    BaseBanner* getBannerToShow();

    Caps caps;

    // Banners handed out by every interstitial system since start.
    static int sessionShows;
    // Unix time in seconds (the system clock unless a test sets one).
    static std::function<double()> clock;
    // A uniform 32-bit number.
    static std::function<uint32_t()> random;
};
