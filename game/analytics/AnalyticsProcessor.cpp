/*
 * Listens on the event bus and turns each notification into an analytics event: a handler fills a
 * parameter list through Params, and send hands the list to the supervisor. Some handlers also
 * update counters in CommonProps, and they do so before sending where the supervisor's global
 * parameters should already include the change. Purchases and spends post PurchaseReason back onto
 * the same bus, where another handler here reports it. The order in which a handler sets its
 * parameters matters, because the supervisor reads the list from the end and cuts it off for the
 * first service.
 */
#include "game/analytics/AnalyticsProcessor.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "game/analytics/AnalyticsEvent.h"
#include "game/analytics/AnalyticsSupervisor.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"

#include <functional>
#include <iterator>
#include <string>

namespace {

namespace E = AnalyticsEvents;

// The event's own parameters, in the order they are set. Booleans go out as 0 or 1, a missing text as "".
class Params {
public:
    // Holds only a reference, so the list must outlive this object; both users declare the list
    // just before it in the same scope.
    explicit Params(AnalyticsParameters& list) : list_(list) {}
    Params& number(const char* key, int64_t value) {
        list_.push_back(AnalyticsParameter::integer(key, value));
        return *this;
    }
    Params& flag(const char* key, bool value) { return number(key, value ? 1 : 0); }
    Params& text(const char* key, std::string value) {
        list_.push_back(AnalyticsParameter::text(key, std::move(value)));
        return *this;
    }
    Params& text(const char* key, const utility::shared<KaString>& value) {
        return text(key, value ? value->getUtf8() : std::string());
    }

private:
    AnalyticsParameters& list_;
};

void send(const AnalyticsEvent& event) {
    AnalyticsSupervisor::instance()->log(&event);
}

// fill runs before this returns, which is why the handlers can capture their event by reference.
// The reserve is only a starting capacity, and a longer list still goes to the supervisor whole.
void send(const AnalyticsEvent& event, const std::function<void(Params&)>& fill) {
    AnalyticsParameters own;
    own.reserve(AnalyticsSupervisor::FIRST_SERVICE_EVENT_PARAMETERS);
    Params params(own);
    fill(params);
    AnalyticsSupervisor::instance()->log(&event, own);
}

void add(const Prop<int>& counter, int amount) {
    counter.set(counter.get() + amount);
}

// The current sponsorship's id, "0" without one.
std::string sponsorshipId() {
    std::string text;
    // An installed source has the last word: if it returns an empty text the result is "0", and
    // the stored preference is not tried. Without a source, a missing preferences store or a
    // missing key also ends as "0".
    if (const std::function<std::string()>& source = BrixAnalyticsProcessor::sponsorshipIdSource()) {
        text = source();
    } else {
        static const KaString* const key =
            kaAlloc<KaString>()->initWithAscii(BrixAnalyticsProcessor::SPONSORSHIP_ID_KEY, -1);
        KaString* id = Preferences::instance ? Preferences::instance->getStringForKey(key) : nullptr;
        text = id ? id->getUtf8() : std::string();
    }
    return text.empty() ? "0" : text;
}

std::string textOf(const utility::shared<KaString>& value) {
    return value ? value->getUtf8() : std::string();
}

// The sponsorship events: the current sponsorship's id, then what the event says.
void sponsorship(const AnalyticsEvent& event, const char* key, const std::string& value) {
    // The id is set first, so if the first service's limit cuts the list, the event's own value is
    // kept ahead of it.
    send(event, [&](Params& p) { p.text("sponsorship_id", sponsorshipId()).text(key, value); });
}

// Stardust products bought since the last report go out once, with reason.
void reportPendingPacks(EventBusImplementation::EventBus& bus, const std::string& reason) {
    // With nothing pending no event is posted, and the two props are simply cleared again.
    // Otherwise both are read into the event before the reset below, which must stay after the
    // post or the report would be empty.
    const int count = CommonProps::COMMON_NUMBER_OF_BOUGHT_PACKS.get();
    if (count != 0) {
        bus.post(Events::PurchaseReason(reason, CommonProps::COMMON_PURCHASED_PACKS.get(), count));
    }
    CommonProps::COMMON_PURCHASED_PACKS.set("");
    CommonProps::COMMON_NUMBER_OF_BOUGHT_PACKS.set(0);
}

void purchaseBookkeeping(EventBusImplementation::EventBus& bus, const Events::Purchase& e) {
    add(CommonProps::COMMON_MONEY_SPENT, e.dollars);
    add(CommonProps::COMMON_NUMBER_OF_PURCHASES, 1);
    // Hints bought with money have their use already, so they are reported at once as one pack
    // with reason "hint" and never join the pending list. Other products wait there for the next
    // spend or the session's end.
    if (e.source == "hint") {
        add(CommonProps::COMMON_HINTS_BOUGHT, e.amount);
        bus.post(Events::PurchaseReason("hint", e.productId, 1));
        return;
    }
    // The count tells whether a comma is needed, so it may only go up after the text is extended.
    // Buying "a" and then "b" gives "a" with count 1, then "a,b" with count 2; raising the count
    // first would start the list with a comma.
    if (CommonProps::COMMON_NUMBER_OF_BOUGHT_PACKS.get() != 0) {
        CommonProps::COMMON_PURCHASED_PACKS += ",";
    }
    CommonProps::COMMON_PURCHASED_PACKS += e.productId;
    add(CommonProps::COMMON_NUMBER_OF_BOUGHT_PACKS, 1);
}

// The three level results share their parameters but the reason and the result.
template <class Result>
void levelCompleted(const Result& e, const char* reason, int result) {
    // Lost and restarted levels go out under this event as well; reason tells them apart, and only
    // a win passes a result other than a fixed 0. Result can be any event type with alreadyWon,
    // hintUsed and ropesCut.
    send(E::GAME_LEVEL_COMPLETED, [&](Params& p) {
        p.flag("already_won", e.alreadyWon)
            .flag("hint", e.hintUsed)
            .text("reason", reason)
            .number("result", result)
            .number("ropes_cut", e.ropesCut);
    });
}

const char* adTypeName(int type) {
    // The position in the table is the type number, so names may be added at the end but not
    // reordered. Type 5 gives "interstitial"; -1 and 7 fall outside and give "unknown".
    static const char* const names[] = {"unknown", "native",       "direct",   "regular",
                                        "curtain", "interstitial", "moregames"};
    return type >= 0 && type < static_cast<int>(std::size(names)) ? names[type] : names[0];
}

const char* adLocationName(int location) {
    static const char* const names[] = {"unknown", "map", "levwonscr", "pausemenu", "between_levels"};
    return location >= 0 && location < static_cast<int>(std::size(names)) ? names[location] : names[0];
}

void adEventParams(const AdEventInfo& info, Params& p) {
    // A record with level -1, pack 3, banner 12, type 5, location 1, forced -1 and no game name
    // yields pack 3, banner_id "12", ad_type "interstitial" and location "map". The pack number
    // goes out as given, without the 1 that the map event adds.
    if (info.level != -1) {
        p.number("level", info.level);
    }
    if (info.pack != -1) {
        p.number("pack", info.pack);
    }
    p.text("banner_id", info.bannerId == 0    ? std::string("ad")
                        : info.bannerId == -1 ? std::string("default")
                                              : std::to_string(info.bannerId));
    p.text("ad_type", adTypeName(info.adType));
    p.text("location", adLocationName(info.location));
    if (info.forced != -1) {
        p.number("forced", info.forced);
    }
    if (info.gameName) {
        p.text("game_name", info.gameName);
    }
}

} // namespace

void fillAdEventParams(const AdEventInfo& info, KaDictionary* params) {
    AnalyticsParameters list;
    Params p(list);
    adEventParams(info, p);
    for (const AnalyticsParameter& a : list) {
        // Params adds only texts and integers, so whatever is not a text can be read as an integer
        // here. A new kind of parameter in adEventParams would need its own branch.
        KaObject* value = a.kind == AnalyticsParameter::Kind::Text
                              ? static_cast<KaObject*>(
                                    KaString::createWithUtf8(a.textValue.data(), static_cast<int>(a.textValue.size())))
                              : KaNumber::createWithInt64(a.integerValue);
        params->setObjectforKey(value, KaString::createWithAscii(a.key()));
    }
}

BrixAnalyticsProcessor::BrixAnalyticsProcessor(EventBusImplementation::EventBus& bus) {
    // Event is deduced from the std::function type, so each handler below is wrapped in
    // std::function; a bare lambda would not match. The handle is kept in subscriptions_, which
    // ties the subscription to this object's lifetime.
    auto on = [this, &bus]<class Event>(std::function<void(Event)> handler) {
        subscriptions_.push_back(bus.subscribe<Event>(std::move(handler)));
    };
    using namespace Events;

    // Sessions and configuration.
    on(std::function([](SessionStart e) {
        if (e.sessionNumber == 1) {
            send(E::LAUNCH_FIRST_TIME);
        }
        // The first session has no earlier finish to measure from, so it reports 0. Later ones
        // subtract the stored finish: a start at 5000 after a finish at 4400 gives 600. The stored
        // value must still be the previous session's when this runs.
        const int offline = e.sessionNumber == 1 ? 0 : e.startTime - CommonProps::COMMON_LAST_SESSION_FINISH.get();
        send(E::LAUNCH_SESSION_STARTED, [&](Params& p) { p.number("time_offline", offline); });
    }));
    on(std::function([&bus](SessionFinish e) {
        const int length = e.endTime - CommonProps::COMMON_LAST_SESSION_START.get();
        send(E::LAUNCH_SESSION_COMPLETED, [&](Params& p) { p.number("session_time", length); });
        // Packs not followed by a spend are closed here, so they are not credited to a spend in
        // the next session.
        reportPendingPacks(bus, "none");
    }));
    on(std::function([](ConfigurationUpdated e) {
        if (e.fromServer && e.hashChanged) {
            send(E::LAUNCH_CONFIG_GAINED);
        }
    }));
    on(std::function([](SourceTracked) { send(E::LAUNCH_SOURCE_TRACKED); }));

    // The map and the reward bowl.
    on(std::function(
        [](MapViewActivated e) { send(E::MAP_SCREEN_SHOWN, [&](Params& p) { p.number("pack", e.pack + 1); }); }));
    on(std::function([](CrossstandShown) { send(E::MAP_CROSSSTAND_SHOWN); }));
    on(std::function([](CrossstandPressed) { send(E::MAP_CROSSSTAND_PRESSED); }));
    on(std::function([](BowlShown) { send(E::CAULDRON_SCREEN_SHOWN); }));
    on(std::function([](BowlLaunched) { send(E::CAULDRON_BOILING_STARTED); }));
    on(std::function([](BowlGiftCollected e) {
        send(E::CAULDRON_GIFT_COLLECTED,
             [&](Params& p) { p.number("times_collected", e.timesCollected).text("type", e.rewardType); });
    }));

    // The level.
    on(std::function(
        [](Transformation e) { send(E::GAME_GOBBO_TRANSFORMED, [&](Params& p) { p.text("creature", e.creature); }); }));
    on(std::function([](LevelWon e) { levelCompleted(e, "won", e.stars); }));
    on(std::function([](LevelLose e) { levelCompleted(e, "lose", 0); }));
    // A restart ends the running attempt, so it is reported as a completed level with result 0;
    // byHint changes only the reason.
    on(std::function([](LevelRestartedByPlayer e) { levelCompleted(e, e.byHint ? "hint" : "restart", 0); }));
    on(std::function([](Start e) {
        // The first start of a level view and a hint replay come as restarts.
        if (e.reason == "start") {
            send(E::GAME_LEVEL_STARTED,
                 [&](Params& p) { p.flag("already_won", e.alreadyWon).text("reason", "start"); });
        }
    }));
    // Unlike Start, a Restart is reported whatever its reason, and that reason goes out unchanged.
    on(std::function([](Restart e) {
        send(E::GAME_LEVEL_STARTED, [&](Params& p) { p.flag("already_won", e.alreadyWon).text("reason", e.reason); });
    }));
    on(std::function([](PauseButtonPressed) { send(E::GAME_MENUBT_PRESSED); }));

    // The store and the wallet.
    on(std::function([](StoreShown e) {
        send(E::SHOP_SCREEN_SHOWN, [&](Params& p) {
            p.text("screen", e.screen).text("from", e.from);
            // Takes the id carried by the event, not sponsorshipId(). The null case is written out
            // because the shared text overload would send "" where "0" is wanted.
            p.text("sponsorship_id", e.sponsorshipId ? e.sponsorshipId->getUtf8() : std::string("0"));
        });
    }));
    on(std::function([&bus](Purchase e) {
        // Runs before the send so that the global parameters already count this purchase: with 5
        // spent so far and a price of 3, the event goes out with money_spent 8.
        purchaseBookkeeping(bus, e);
        send(E::SHOP_PURCHASE_ADDED, [&](Params& p) {
            p.number("value", e.amount)
                .flag("sale", e.saleActive)
                .number("price", e.dollars)
                .text("pack", e.productId)
                .text("type", e.source);
        });
    }));
    // Receives what the purchase helpers above post. The pack text is one product id for a hint,
    // or the comma-joined list with its count for pending packs.
    on(std::function([](PurchaseReason e) {
        send(E::SHOP_PURCHASE_REASON, [&](Params& p) {
            p.text("reason", e.reason).text("pack", e.pack).number("number_of_packs", e.numberOfPacks);
        });
    }));
    on(std::function([](SoftPurchase e) {
        // Hints bought with game currency share the counter with those bought for money, and are
        // added before the send so that hints_bought includes them.
        if (textOf(e.type) == "hint") {
            add(CommonProps::COMMON_HINTS_BOUGHT, e.value);
        }
        send(E::SHOP_SOFTPURCHASE_ADDED, [&](Params& p) {
            p.number("value", e.value).flag("sale", e.sale).number("price", e.price).text("type", e.type);
        });
    }));
    on(std::function([](HardCurrencyGained e) {
        send(E::CURRENCY_HARD_GAINED, [&](Params& p) { p.number("value", e.amount).text("reason", e.source); });
    }));
    on(std::function([&bus](HardCurrencySpent e) {
        // The spend is sent first, then the packs that paid for it. With "a,b" pending, a spend
        // whose source is "hint" is followed by one PurchaseReason with reason "hint", pack "a,b"
        // and 2 packs; the next spend finds nothing pending.
        send(E::CURRENCY_HARD_SPENT, [&](Params& p) { p.number("value", e.amount).text("reason", e.source); });
        reportPendingPacks(bus, textOf(e.source));
    }));
    on(std::function([](HardCurrencyLack e) {
        send(E::CURRENCY_HARD_LACK, [&](Params& p) { p.number("value", e.missing).text("reason", e.source); });
    }));
    on(std::function([](EnergyChanged e) {
        // Only flagged changes raise the counter behind energy_zero; no event of its own is sent.
        if (e.flag) {
            add(CommonProps::COMMON_COUNT_ENERGY_ZERO, 1);
        }
    }));
    on(std::function([](EnergyPopupShown) {}));
    on(std::function([](EnergyPopupClosed) {}));
    on(std::function([](EnergyRestored) {}));

    // Cartoons.
    on(std::function([](CartoonScreenShown e) {
        send(E::CARTOONSEL_SCREEN_SHOWN, [&](Params& p) { p.text("screen", e.screen).number("playlist", e.playlist); });
    }));
    on(std::function([](CartoonPressed e) {
        send(E::CARTOONSEL_CARTOON_PRESSED, [&](Params& p) { p.number("cartoon_id", e.cartoonId); });
    }));
    on(std::function([](CartoonStarted e) {
        send(E::CARTOONSEL_CARTOON_SHOWN, [&](Params& p) { p.number("cartoon_id", e.cartoonId); });
    }));
    on(std::function([](CartoonHide e) {
        send(E::CARTOONSEL_CARTOON_HIDE, [&](Params& p) {
            p.number("cartoon_id", e.cartoonId).number("cartoons_watched_session", e.cartoonsWatched);
        });
    }));
    on(std::function([](CartoonScreenExit) { send(E::CARTOONSEL_CARTOON_EXIT); }));

    // Ads and sponsorship.
    on(std::function([](AdShown e) { send(E::ADS_AD_SHOWN, [&](Params& p) { adEventParams(e, p); }); }));
    // AdPressed converts to AdEventInfo just as AdShown does, so both carry the same parameters
    // and differ only in the event they are sent under.
    on(std::function([](AdPressed e) { send(E::ADS_AD_PRESSED, [&](Params& p) { adEventParams(e, p); }); }));
    on(std::function([](VideoAdWatched) {}));
    on(std::function(
        [](SponsorshipGiftAdded e) { sponsorship(E::SPONSORSHIP_GIFT_ADDED, "type", e.hint ? "hint" : "dust"); }));
    on(std::function([](SponsorshipBannerPressed e) {
        sponsorship(E::SPONSORSHIP_BANNER_PRESSED, "location", textOf(e.location));
    }));
    on(std::function(
        [](SponsorshipBannerShown e) { sponsorship(E::SPONSORSHIP_BANNER_SHOWN, "location", textOf(e.location)); }));
    on(std::function(
        [](SponsorshipStandPressed e) { sponsorship(E::SPONSORSHIP_STAND_PRESSED, "state", textOf(e.state)); }));
    on(std::function(
        [](SponsorshipStandShown e) { sponsorship(E::SPONSORSHIP_STAND_SHOWN, "state", textOf(e.state)); }));
}

// Returns the hook itself by reference, so assigning to the result installs a source and assigning
// an empty function goes back to the stored id. The static is made on the first call and does not
// depend on a processor existing.
std::function<std::string()>& BrixAnalyticsProcessor::sponsorshipIdSource() {
    static std::function<std::string()> source;
    return source;
}
