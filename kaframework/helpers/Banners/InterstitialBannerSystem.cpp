/*
 * Decides whether an interstitial may be shown now and draws one of its banners at random by
 * weight. Caps belong to each system, while the counts they are compared with are shared: the
 * session's in a static, the others in the preferences. Before the caps are tested, day, week and
 * month counts whose period has run out go back to zero. The stored counts rise only when the
 * drawn banner has a valid picture.
 */
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

#include <chrono>
#include <random>

namespace {

KaString* counterKey(const char* name) {
    return KaString::createWithAscii(name);
}

// The shared counters, in the order the caps are checked after the session's.
constexpr const char* SHOWS_DAY = "KEY_INTERSTITIALS_SHOWS_DAY";
// Stored counts are found by these exact strings, so the spelling has to stay as it is or the
// counts saved so far are lost.
constexpr const char* SHOWS_WEEK = "KER_INTERSTITIALS_SHOWS_WEEK";
constexpr const char* SHOWS_MONTH = "KER_INTERSTITIALS_SHOWS_MONTH";
constexpr const char* SHOWS_LIFETIME = "KER_INTERSTITIALS_SHOWS_LIFETIME";
constexpr const char* LAST_DAY = "KEY_INTERSTITIALS_LAST_DAY";
constexpr const char* LAST_WEEK = "KEY_INTERSTITIALS_LAST_WEEK";
constexpr const char* LAST_MONTH = "KEY_INTERSTITIALS_LAST_MONTH";

int count(const char* name) {
    return Preferences::instance ? Preferences::instance->getIntForKey(counterKey(name)) : 0;
}

bool reached(int cap, int shows) {
    // -1 means no limit, while 0 blocks from the start. With a cap of 3, a count of 2 still passes
    // and a count of 3 does not.
    return cap != -1 && shows >= cap;
}

double systemClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

uint32_t systemRandom() {
    static std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

// A new period starts when the last one began more than length seconds ago.
void restartPeriod(Preferences* p, const char* start, const char* shows, float now, float length) {
    // Periods are measured from their stored start, not from the calendar. With a length of 100
    // and a start of 1000, 1100 is still inside and 1101 begins a new period at 1101.
    if (now - p->getFloatForKey(counterKey(start)) > length) {
        p->setFloatForKey(now, counterKey(start), false);
        p->setIntForKey(0, counterKey(shows), false);
    }
}

} // namespace

int InterstitialBannerSystem::sessionShows = 0;
std::function<double()> InterstitialBannerSystem::clock = systemClock;
std::function<uint32_t()> InterstitialBannerSystem::random = systemRandom;

InterstitialBannerSystem* InterstitialBannerSystem::initWithLocationCaps(int interstitialLocation, const Caps& c) {
    initWithTypeLocation(BANNER_TYPE_INTERSTITIAL, interstitialLocation);
    caps = c;
    return this;
}

void InterstitialBannerSystem::cacheWithConfiguration(const BannerConfiguration::Document& config) {
    BaseBannerSystem::cacheWithConfiguration(config);
    struct Field {
        const char* element;
        int Caps::*cap;
    };
    // Each row ties an element name to the cap it sets, so a further cap needs only a row here and
    // a field in Caps.
    static constexpr Field FIELDS[] = {
        {"bms_game_parameter_interstitials_max_per_session", &Caps::perSession},
        {"bms_game_parameter_interstitials_max_per_day", &Caps::perDay},
        {"bms_game_parameter_interstitials_max_per_week", &Caps::perWeek},
        {"bms_game_parameter_interstitials_max_per_month", &Caps::perMonth},
        {"bms_game_parameter_interstitials_max_per_lifetime", &Caps::perLifetime},
        {"bms_game_parameter_interstitials_sessions", &Caps::sessions},
    };
    for (const Field& field : FIELDS) {
        // A missing element leaves the cap as it was, from the initial caps or an earlier
        // configuration.
        if (std::optional<int> value = config.intChild(field.element)) {
            caps.*field.cap = *value;
        }
    }
    recalculateShowCounts();
}

void InterstitialBannerSystem::recalculateShowCounts() {
    Preferences* p = Preferences::instance;
    if (!p) {
        return;
    }
    float now = static_cast<float>(clock ? clock() : systemClock());
    // The lifetime count has no period and is therefore never restarted here.
    restartPeriod(p, LAST_DAY, SHOWS_DAY, now, DAY_SECONDS);
    restartPeriod(p, LAST_WEEK, SHOWS_WEEK, now, WEEK_SECONDS);
    restartPeriod(p, LAST_MONTH, SHOWS_MONTH, now, MONTH_SECONDS);
}

bool InterstitialBannerSystem::canShow() const {
    return !reached(caps.perDay, count(SHOWS_DAY)) && !reached(caps.perSession, sessionShows) &&
           !reached(caps.perWeek, count(SHOWS_WEEK)) && !reached(caps.perMonth, count(SHOWS_MONTH)) &&
           !reached(caps.perLifetime, count(SHOWS_LIFETIME));
}

BaseBanner* InterstitialBannerSystem::getBannerToShow() {
    // Past this point the list exists and is not empty, which the loops below rely on.
    if (!hasBannersToShow()) {
        return nullptr;
    }
    recalculateShowCounts();
    if (!canShow()) {
        return nullptr;
    }
    ++sessionShows;
    int64_t total = 0;
    for (BaseBanner* banner : *banners) {
        total += banner ? banner->weight : 0;
    }
    uint32_t draw = random ? random() : systemRandom();
    // Dividing by 2 to the power of 32 maps the draw to a fraction from 0 up to 1, then to a point
    // on the line of all weights. With weights 1 and 3 and a draw of 2147483648, r is 2;
    // subtracting 1 leaves 1, subtracting 3 gives -2, so the second banner is drawn.
    float r = static_cast<float>(static_cast<double>(draw) / 4294967296.0 * static_cast<double>(total));
    BaseBanner* drawn = nullptr;
    for (BaseBanner* banner : *banners) {
        if (!banner) {
            continue;
        }
        r -= static_cast<float>(banner->weight);
        if (r <= 0.0f) {
            drawn = banner;
            break;
        }
    }
    // Rounding in the subtractions can leave r just above zero after the last banner, so drawn may
    // still be null.
    if (!drawn || !drawn->checkValid()) {
        return nullptr;
    }
    if (Preferences* p = Preferences::instance) {
        for (const char* name : {SHOWS_DAY, SHOWS_WEEK, SHOWS_MONTH, SHOWS_LIFETIME}) {
            p->setIntForKey(p->getIntForKey(counterKey(name)) + 1, counterKey(name), true);
        }
    }
    return drawn;
}

// The count, clock and random source are static and outlive any one system, so a reset must
// restore them, including a clock or random source that was replaced. Counts in the preferences
// are not touched.
PROCESS_HOOK_RESET(ProcessHook::InterstitialCounters, [] {
    InterstitialBannerSystem::sessionShows = 0;
    InterstitialBannerSystem::clock = systemClock;
    InterstitialBannerSystem::random = systemRandom;
})
