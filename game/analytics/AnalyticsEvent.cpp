/*
 * Builds the event constants when the program loads and passes logged events on to the two
 * services behind AnalyticsServices. Each logging call ends in routeToServices, which picks the
 * services from the low two bits of the mask it is handed, not from the event's own flags; the
 * supervisor turns those flags into masks. One switch, started, guards the whole path: while it is
 * off, events are dropped and not kept for later.
 */
#include "game/analytics/AnalyticsEvent.h"

#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"

namespace {

// Both services, and the bits nothing reads.
constexpr uint32_t kEverywhere = 31;
// The supervisor tests the second service's bit before it collects the global parameters, so an
// event with this value skips that work too.
constexpr uint32_t kFirstOnly = AnalyticsEvent::FIRST_SERVICE;

// The literal serves twice: wrapped in a KaString, and kept as a plain pointer in text. The
// pointer is stored as it is, so name must last as long as the event; a temporary buffer would
// leave text dangling.
AnalyticsEvent declare(const char* name, uint32_t flags) {
    return AnalyticsEvent{kaAlloc<KaString>()->initWithAscii(name, -1), flags, name};
}

bool started = false;

} // namespace

namespace AnalyticsEvents {

// These are built by code that runs at load, in this order within the file. A static initializer
// in another source file may run earlier and would then read a null name and text.
const AnalyticsEvent LAUNCH_FIRST_TIME = declare("LAUNCH_FIRST_TIME", kEverywhere);
const AnalyticsEvent LAUNCH_SESSION_STARTED = declare("LAUNCH_SESSION_STARTED", kEverywhere);
const AnalyticsEvent LAUNCH_SESSION_COMPLETED = declare("LAUNCH_SESSION_COMPLETED", kEverywhere);
const AnalyticsEvent LAUNCH_CONFIG_GAINED = declare("LAUNCH_CONFIG_GAINED", kEverywhere);
const AnalyticsEvent LAUNCH_SOURCE_TRACKED = declare("LAUNCH_SOURCE_TRACKED", kEverywhere);
const AnalyticsEvent MAP_SCREEN_SHOWN = declare("MAP_SCREEN_SHOWN", kEverywhere);
const AnalyticsEvent MAP_CROSSSTAND_SHOWN = declare("MAP_CROSSSTAND_SHOWN", kEverywhere);
const AnalyticsEvent MAP_CROSSSTAND_PRESSED = declare("MAP_CROSSSTAND_PRESSED", kEverywhere);
const AnalyticsEvent CAULDRON_SCREEN_SHOWN = declare("CAULDRON_SCREEN_SHOWN", kEverywhere);
const AnalyticsEvent CAULDRON_BOILING_STARTED = declare("CAULDRON_BOILING_STARTED", kEverywhere);
const AnalyticsEvent CAULDRON_GIFT_COLLECTED = declare("CAULDRON_GIFT_COLLECTED", kEverywhere);
const AnalyticsEvent GAME_LEVEL_STARTED = declare("GAME_LEVEL_STARTED", kEverywhere);
const AnalyticsEvent GAME_LEVEL_COMPLETED = declare("GAME_LEVEL_COMPLETED", kEverywhere);
const AnalyticsEvent GAME_MENUBT_PRESSED = declare("GAME_MENUBT_PRESSED", kFirstOnly);
const AnalyticsEvent GAME_GOBBO_TRANSFORMED = declare("GAME_GOBBO_TRANSFORMED", kFirstOnly);
const AnalyticsEvent SHOP_SCREEN_SHOWN = declare("SHOP_SCREEN_SHOWN", kEverywhere);
const AnalyticsEvent SHOP_PURCHASE_ADDED = declare("SHOP_PURCHASE_ADDED", kEverywhere);
const AnalyticsEvent SHOP_PURCHASE_REASON = declare("SHOP_PURCHASE_REASON", kEverywhere);
const AnalyticsEvent SHOP_SOFTPURCHASE_ADDED = declare("SHOP_SOFTPURCHASE_ADDED", kEverywhere);
const AnalyticsEvent CURRENCY_HARD_GAINED = declare("CURRENCY_HARD_GAINED", kEverywhere);
const AnalyticsEvent CURRENCY_HARD_SPENT = declare("CURRENCY_HARD_SPENT", kEverywhere);
const AnalyticsEvent CURRENCY_HARD_LACK = declare("CURRENCY_HARD_LACK", kEverywhere);
const AnalyticsEvent CARTOONSEL_SCREEN_SHOWN = declare("CARTOONSEL_SCREEN_SHOWN", kEverywhere);
const AnalyticsEvent CARTOONSEL_CARTOON_PRESSED = declare("CARTOONSEL_CARTOON_PRESSED", kEverywhere);
const AnalyticsEvent CARTOONSEL_CARTOON_SHOWN = declare("CARTOONSEL_CARTOON_SHOWN", kEverywhere);
const AnalyticsEvent CARTOONSEL_CARTOON_HIDE = declare("CARTOONSEL_CARTOON_HIDE", kEverywhere);
const AnalyticsEvent CARTOONSEL_CARTOON_EXIT = declare("CARTOONSEL_CARTOON_EXIT", kEverywhere);
const AnalyticsEvent SPONSORSHIP_BANNER_SHOWN = declare("SPONSORSHIP_BANNER_SHOWN", kEverywhere);
const AnalyticsEvent SPONSORSHIP_BANNER_PRESSED = declare("SPONSORSHIP_BANNER_PRESSED", kEverywhere);
const AnalyticsEvent SPONSORSHIP_GIFT_ADDED = declare("SPONSORSHIP_GIFT_ADDED", kEverywhere);
const AnalyticsEvent SPONSORSHIP_STAND_SHOWN = declare("SPONSORSHIP_STAND_SHOWN", kEverywhere);
const AnalyticsEvent SPONSORSHIP_STAND_PRESSED = declare("SPONSORSHIP_STAND_PRESSED", kEverywhere);
const AnalyticsEvent ADS_AD_SHOWN = declare("ADS_AD_SHOWN", kEverywhere);
const AnalyticsEvent ADS_AD_PRESSED = declare("ADS_AD_PRESSED", kEverywhere);

const std::array<const AnalyticsEvent*, COUNT>& declared() {
    // COUNT fixes the size: one entry too many does not compile, but a missing one leaves a null
    // pointer at the end. A new event therefore needs its definition, its entry here and a higher
    // COUNT together.
    static const std::array<const AnalyticsEvent*, COUNT> all = {
        &LAUNCH_FIRST_TIME,        &LAUNCH_SESSION_STARTED,     &LAUNCH_SESSION_COMPLETED,
        &LAUNCH_CONFIG_GAINED,     &LAUNCH_SOURCE_TRACKED,      &MAP_SCREEN_SHOWN,
        &MAP_CROSSSTAND_SHOWN,     &MAP_CROSSSTAND_PRESSED,     &CAULDRON_SCREEN_SHOWN,
        &CAULDRON_BOILING_STARTED, &CAULDRON_GIFT_COLLECTED,    &GAME_LEVEL_STARTED,
        &GAME_LEVEL_COMPLETED,     &GAME_MENUBT_PRESSED,        &GAME_GOBBO_TRANSFORMED,
        &SHOP_SCREEN_SHOWN,        &SHOP_PURCHASE_ADDED,        &SHOP_PURCHASE_REASON,
        &SHOP_SOFTPURCHASE_ADDED,  &CURRENCY_HARD_GAINED,       &CURRENCY_HARD_SPENT,
        &CURRENCY_HARD_LACK,       &CARTOONSEL_SCREEN_SHOWN,    &CARTOONSEL_CARTOON_PRESSED,
        &CARTOONSEL_CARTOON_SHOWN, &CARTOONSEL_CARTOON_HIDE,    &CARTOONSEL_CARTOON_EXIT,
        &SPONSORSHIP_BANNER_SHOWN, &SPONSORSHIP_BANNER_PRESSED, &SPONSORSHIP_GIFT_ADDED,
        &SPONSORSHIP_STAND_SHOWN,  &SPONSORSHIP_STAND_PRESSED,  &ADS_AD_SHOWN,
        &ADS_AD_PRESSED,
    };
    return all;
}

void setStarted(bool on) {
    started = on;
}

// The supervisor asks this in its list path before it builds any parameters, so an event logged
// too early costs only its line in the file log.
bool isStarted() {
    return started;
}

namespace {

// Params: a JSON object or a list of parameters, as the services take them.
template <class Params>
void routeToServices(const std::string& text, Params params, int mask) {
    // logEventWithParameters makes no check of its own and relies on this one.
    if (!started) {
        return;
    }
    // params is copied for the first service and moved only into the last call; moving it earlier
    // would leave the second service without parameters. A mask of 31 has both bits and reaches
    // both services, 1 reaches the first alone, and 4 reaches neither.
    if ((mask & AnalyticsEvent::FIRST_SERVICE) && (mask & AnalyticsEvent::SECOND_SERVICE)) {
        AnalyticsServices::record(AnalyticsServices::FIRST, text, params);
        AnalyticsServices::record(AnalyticsServices::SECOND, text, std::move(params));
    } else if (mask & AnalyticsEvent::FIRST_SERVICE) {
        AnalyticsServices::record(AnalyticsServices::FIRST, text, std::move(params));
    } else if (mask & AnalyticsEvent::SECOND_SERVICE) {
        AnalyticsServices::record(AnalyticsServices::SECOND, text, std::move(params));
    }
}

} // namespace

void logEventWithParams(const KaString* name, const KaDictionary* params, int mask) {
    if (!started || !name) {
        return;
    }
    // A null dictionary becomes an empty JSON object, so the services still get an object and not
    // a JSON null. Testing the switch first spares the conversion for an event that would be
    // dropped.
    logEventWithValues(name, params ? params->getNSDictionary() : Json::Value(Json::objectValue), mask);
}

void logEventWithValues(const KaString* name, Json::Value params, int mask) {
    if (started && name) {
        routeToServices(name->getUtf8(), std::move(params), mask);
    }
}

void logEventWithParameters(const std::string& name, AnalyticsParameters params, int mask) {
    routeToServices(name, std::move(params), mask);
}

} // namespace AnalyticsEvents
