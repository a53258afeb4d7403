#pragma once
// BrixAnalyticsProcessor: turns the game's notifications on the event bus (sessions, screens, level results,
// purchases, currency, cartoons, ads, sponsorship) into analytics events with their own parameters, each sent through
// the supervisor. It also keeps the purchase and energy counters that the global parameters report, and links
// stardust bought with money to what it is spent on next: the products bought since the last spend are reported
// once, with that spend's reason, or with "none" when the session ends first.
// The root controller makes one for the run (GameAnalytics::createProcessor); its subscriptions end with it, so a
// processor that replaces another never hears an event twice. All state is in the preferences store. Main thread.
// Also here: the ad event record's parameters and its builder, which the banner code posts ad events with.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"

#include <functional>
#include <string>
#include <vector>

class KaDictionary;

class AnalyticsProcessor {
public:
    virtual ~AnalyticsProcessor() = default;
};

class BrixAnalyticsProcessor : public AnalyticsProcessor {
public:
    // Subscribes one handler per event type it reports, and to the energy popup's and the rewarded video's events,
    // which it reports nothing for.
    explicit BrixAnalyticsProcessor(EventBusImplementation::EventBus& bus);

    // The key of the text preference holding the current sponsorship's id.
    static constexpr const char* SPONSORSHIP_ID_KEY = "SPONSORSHIP_ID";
    // The running sponsorship's id, read when an event is sent; the sponsorship layer installs it (empty: the
    // stored id). A process-wide hook.
    static std::function<std::string()>& sponsorshipIdSource();

private:
    std::vector<SubscriptionHandle> subscriptions_;
};

// Adds, in this order, "level" and "pack" (each unless -1), "banner_id" ("ad" for 0, "default" for -1, else the
// number as text), "ad_type" and "location" (their names), "forced" (unless -1) and "game_name" (unless null).
void fillAdEventParams(const AdEventInfo& info, KaDictionary* params);

// Builds an ad event (Events::AdShown or Events::AdPressed) from a record the poster fills completely: -1, or null for
// the game name, in the fields it does not use.
template <class E>
class AdEventBuilder {
public:
    AdEventInfo info;
    E build() const {
        E event;
        static_cast<AdEventInfo&>(event) = info;
        return event;
    }
};
