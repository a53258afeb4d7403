#pragma once
// The declared analytics events: each a name (the text the services receive) and the services it is routed to, made
// when the program loads and kept for the process. AnalyticsEvents::logEventWithParams hands one event to the
// services once the root controller has started them; the supervisor (AnalyticsSupervisor) is its one caller.
// Main thread only.

#include "kaframework/helpers/Analytics/AnalyticsSink.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <string>

class KaDictionary;
class KaString;

struct AnalyticsEvent {
    // Routing bits: the first service gets "levels_won" and the event's last parameters, the second the player's
    // global parameters with the event's own. The declarations also carry 4, 8 and 16, which nothing reads.
    static constexpr uint32_t FIRST_SERVICE = 1;
    static constexpr uint32_t SECOND_SERVICE = 2;

    KaString* name; // upper case; never released
    uint32_t flags;
    const char* text; // the same name, a literal: what the services and the file log are given
};

namespace AnalyticsEvents {

extern const AnalyticsEvent LAUNCH_FIRST_TIME;
extern const AnalyticsEvent LAUNCH_SESSION_STARTED;
extern const AnalyticsEvent LAUNCH_SESSION_COMPLETED;
extern const AnalyticsEvent LAUNCH_CONFIG_GAINED;
extern const AnalyticsEvent LAUNCH_SOURCE_TRACKED;
extern const AnalyticsEvent MAP_SCREEN_SHOWN;
extern const AnalyticsEvent MAP_CROSSSTAND_SHOWN;
extern const AnalyticsEvent MAP_CROSSSTAND_PRESSED;
extern const AnalyticsEvent CAULDRON_SCREEN_SHOWN;
extern const AnalyticsEvent CAULDRON_BOILING_STARTED;
extern const AnalyticsEvent CAULDRON_GIFT_COLLECTED;
extern const AnalyticsEvent GAME_LEVEL_STARTED;
extern const AnalyticsEvent GAME_LEVEL_COMPLETED;
extern const AnalyticsEvent GAME_MENUBT_PRESSED;
extern const AnalyticsEvent GAME_GOBBO_TRANSFORMED;
extern const AnalyticsEvent SHOP_SCREEN_SHOWN;
extern const AnalyticsEvent SHOP_PURCHASE_ADDED;
extern const AnalyticsEvent SHOP_PURCHASE_REASON;
extern const AnalyticsEvent SHOP_SOFTPURCHASE_ADDED;
extern const AnalyticsEvent CURRENCY_HARD_GAINED;
extern const AnalyticsEvent CURRENCY_HARD_SPENT;
extern const AnalyticsEvent CURRENCY_HARD_LACK;
extern const AnalyticsEvent CARTOONSEL_SCREEN_SHOWN;
extern const AnalyticsEvent CARTOONSEL_CARTOON_PRESSED;
extern const AnalyticsEvent CARTOONSEL_CARTOON_SHOWN;
extern const AnalyticsEvent CARTOONSEL_CARTOON_HIDE;
extern const AnalyticsEvent CARTOONSEL_CARTOON_EXIT;
extern const AnalyticsEvent SPONSORSHIP_BANNER_SHOWN;
extern const AnalyticsEvent SPONSORSHIP_BANNER_PRESSED;
extern const AnalyticsEvent SPONSORSHIP_GIFT_ADDED;
extern const AnalyticsEvent SPONSORSHIP_STAND_SHOWN;
extern const AnalyticsEvent SPONSORSHIP_STAND_PRESSED;
extern const AnalyticsEvent ADS_AD_SHOWN;
extern const AnalyticsEvent ADS_AD_PRESSED;

constexpr int COUNT = 34;
// Every declared event, in declaration order.
const std::array<const AnalyticsEvent*, COUNT>& declared();

// The sender's switch: off at load, on once the root controller has started both services. A process-wide flag.
void setStarted(bool started);
bool isStarted();

// Nothing unless started. Otherwise records the event with params (texts and integers) on the first service for
// mask bit 1, then on the second for mask bit 2. Failures of the services are not seen here.
void logEventWithParams(const KaString* name, const KaDictionary* params, int mask);
// The same with the parameters already as a JSON object.
void logEventWithValues(const KaString* name, Json::Value params, int mask);
// The same with the parameters as a list (put together into an object by the services' worker).
void logEventWithParameters(const std::string& name, AnalyticsParameters params, int mask);

} // namespace AnalyticsEvents
