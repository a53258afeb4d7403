#include "game/analytics/AnalyticsSupervisor.h"

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Helpers/iphone/FileLogger.h"
#include "common/classes/Local/Store/Store.h"
#include "game/analytics/AnalyticsEvent.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

const char* const AnalyticsSupervisor::GLOBAL_PARAMETERS[GLOBAL_PARAMETER_COUNT] = {
    "market",
    "game_type",
    "ads_off",
    "current_hard",
    "cartoons_watched",
    "video_ads_watched",
    "energy_zero",
    "age",
    "hints_used",
    "hints_bought",
    "hints_left",
    "offline",
    "uuid",
    "cohort_day",
    "cohort_day_number",
    "cohort_year_number",
    "start_version",
    "media_source",
    "push_enabled",
    "config_number",
    "facebook_connected",
    "session",
    "days_after_install",
    "levels_won",
    "energy",
    "levels_completed",
    "money_spent",
    "number_of_purchases",
    "number_of_hard_purchases",
    "total_hard_spent",
    "total_hard_got",
    "free_hard_got",
    "paid_hard_got",
    "current_free_hard",
    "current_paid_hard",
    "version",
};

namespace {

// The furthest level won, 1-based pack and level joined by "_".
std::string levelsWon() {
    return std::to_string(CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.get()) + "_" +
           std::to_string(CommonProps::COMMON_MAX_COMPLETED_LEVEL.get());
}

// The network monitor reports the internet out of reach (a missing service address is no such report).
bool offline() {
    return !Store::isReachable();
}

// This platform has no push service: the app is never registered for remote notifications.
bool registeredForRemoteNotifications() {
    return false;
}

// The pack status keys, made once: formatting them afresh for every event was a third of what an event cost.
KaString* packStatusKeyOf(int pack) {
    static std::vector<utility::shared<KaString>> keys;
    while (static_cast<int>(keys.size()) <= pack) {
        keys.emplace_back(StateHelper::packStatusKey(static_cast<int>(keys.size())));
    }
    return keys[pack].get();
}

int packsUnlocked() {
    Preferences* preferences = Preferences::instance;
    int count = 0;
    for (int pack = 0; pack < static_cast<int>(GameMetainfo::defaultInfo().packs.size()); ++pack) {
        if (pack == 0 || (preferences && preferences->getIntForKey(packStatusKeyOf(pack)) != 0)) {
            ++count;
        }
    }
    return count;
}

std::string utf8(const KaString* value) {
    return value ? value->getUtf8() : std::string();
}

// The 36 global parameters, read afresh: the player's state at the moment of the event.
void setGlobalParameters(AnalyticsParameters& d) {
    using P = AnalyticsParameter;
    const char* const* name = AnalyticsSupervisor::GLOBAL_PARAMETERS;
    d.push_back(P::text(name[0], Configuration::STORE_NAME));
    d.push_back(P::text(name[1], "paid"));
    d.push_back(P::integer(name[2], 0));
    d.push_back(P::integer(name[3], SecureProps::SS_STARDUST.get()));
    d.push_back(P::integer(name[4], Preferences::intOfInstance(Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED)));
    d.push_back(P::integer(name[5], 0));
    d.push_back(P::integer(name[6], CommonProps::COMMON_COUNT_ENERGY_ZERO.get()));
    d.push_back(P::integer(name[7], Preferences::intOfInstance(Pyx2Preferences::PREFS_USER_AGE)));
    d.push_back(P::integer(name[8], CommonProps::COMMON_HINTS_USED_ANALYTICS.get()));
    d.push_back(P::integer(name[9], CommonProps::COMMON_HINTS_BOUGHT.get()));
    d.push_back(P::integer(name[10], SecureProps::SS_HINTS.get()));
    d.push_back(P::integer(name[11], offline() ? 1 : 0));
    d.push_back(P::text(name[12], utf8(Device::getUDID())));
    d.push_back(P::text(name[13], CommonProps::COMMON_COHORT_DAY.get()));
    d.push_back(P::integer(name[14], CommonProps::COMMON_COHORT_DAY_NUMBER.get()));
    d.push_back(P::integer(name[15], CommonProps::COMMON_COHORT_YEAR.get()));
    d.push_back(P::text(name[16], CommonProps::COMMON_START_VERSION.get()));
    d.push_back(P::text(name[17], CommonProps::COMMON_MEDIA_SOURCE.get()));
    d.push_back(P::integer(name[18], registeredForRemoteNotifications() ? 1 : 0));
    d.push_back(P::text(name[19], Configuration::instance()->id));
    d.push_back(P::integer(name[20], 0));
    d.push_back(P::integer(name[21], CommonProps::COMMON_SESSION_NUMBER.get()));
    d.push_back(P::integer(name[22], CommonProps::COMMON_DAYS_PLAYED.get()));
    d.push_back(P::text(name[23], levelsWon()));
    d.push_back(P::integer(name[24], 0));
    d.push_back(P::integer(name[25], StateHelper::getTotalLevelsWon()));
    d.push_back(P::integer(name[26], CommonProps::COMMON_MONEY_SPENT.get()));
    d.push_back(P::integer(name[27], CommonProps::COMMON_NUMBER_OF_PURCHASES.get()));
    d.push_back(P::integer(name[28], CommonProps::COMMON_HARD_PURCHASE_COUNT.get()));
    d.push_back(P::integer(name[29], CommonProps::COMMON_STARDUST_USED.get()));
    d.push_back(P::integer(name[30], CommonProps::COMMON_TOTAL_HARD_GOT.get()));
    d.push_back(P::integer(name[31], CommonProps::COMMON_FREE_HARD_GOT.get()));
    d.push_back(P::integer(name[32], CommonProps::COMMON_PAID_HARD_GOT.get()));
    d.push_back(P::integer(name[33], CommonProps::COMMON_CURRENT_FREE_HARD.get()));
    d.push_back(P::integer(name[34], CommonProps::COMMON_CURRENT_PAID_HARD.get()));
    d.push_back(P::text(name[35], utf8(KaNative::ApplicationFunctionality::getVersion(false))));
}

// An event parameter as the services take it: a text or a number; anything else is not sent.
bool serviceValue(const KaObject* value, AnalyticsParameter& out) {
    if (!value) {
        return false;
    }
    const char* kind = value->className();
    if (std::strcmp(kind, "KaNumber") == 0) {
        const auto* n = static_cast<const KaNumber*>(value);
        if (n->isDouble()) {
            out.kind = AnalyticsParameter::Kind::Real;
            out.realValue = n->doubleValue();
        } else {
            out.kind = AnalyticsParameter::Kind::Integer;
            out.integerValue = n->int64Value();
        }
        return true;
    }
    if (std::strcmp(kind, "KaString") == 0) {
        out.kind = AnalyticsParameter::Kind::Text;
        out.textValue = static_cast<const KaString*>(value)->getUtf8();
        return true;
    }
    return false;
}

// The event's own parameters with text keys, in the dictionary's order (newest first).
AnalyticsParameters ownParameters(const KaDictionary* params) {
    AnalyticsParameters own;
    for (KaDictionary::KeyValuePair* p = params ? params->head : nullptr; p; p = p->next) {
        AnalyticsParameter value;
        if (p->key && p->key->valueTag == VALUE_TAG_STRING && serviceValue(p->value, value)) {
            own.push_back(AnalyticsParameter::named(static_cast<const KaString*>(p->key)->getUtf8(), std::move(value)));
        }
    }
    return own;
}

// A text as it comes out of an engine string: strict UTF-8 unchanged (ASCII, the usual case, is not decoded),
// anything else decoded and encoded again as the engine does.
std::string serviceText(std::string text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return Unicode::utf32ToUtf8(Unicode::decodeUtf8(text.data(), text.size()));
        }
    }
    return text;
}

// A list in the order it was set, as the dictionary would hold it: newest first, a name set again only where it was
// set last.
AnalyticsParameters newestFirst(const AnalyticsParameters& setInOrder) {
    AnalyticsParameters own;
    own.reserve(setInOrder.size());
    for (auto p = setInOrder.rbegin(); p != setInOrder.rend(); ++p) {
        const bool setLater =
            std::any_of(own.begin(), own.end(), [&p](const AnalyticsParameter& q) { return q.hasKey(p->key()); });
        if (!setLater) {
            own.push_back(*p);
            if (own.back().kind == AnalyticsParameter::Kind::Text) {
                own.back().textValue = serviceText(std::move(own.back().textValue));
            }
        }
    }
    return own;
}

// Builds each selected service's parameters from the event's own, newest first, and sends them.
void routeEvent(const AnalyticsEvent* event, const AnalyticsParameters& own) {
    if (event->flags & AnalyticsEvent::SECOND_SERVICE) {
        AnalyticsParameters g;
        g.reserve(AnalyticsSupervisor::GLOBAL_PARAMETER_COUNT + own.size() + 2);
        setGlobalParameters(g);
        // Set after the globals: one of the event's own named like a global replaces it.
        g.insert(g.end(), own.begin(), own.end());
        g.push_back(AnalyticsParameter::integer("packs_unlocked", packsUnlocked()));
        g.push_back(AnalyticsParameter::integer("tablet", Device::isIPad() ? 1 : 0));
        AnalyticsEvents::logEventWithParameters(event->text, std::move(g), AnalyticsEvent::SECOND_SERVICE);
    }
    if (event->flags & AnalyticsEvent::FIRST_SERVICE) {
        AnalyticsParameters f;
        f.reserve(AnalyticsSupervisor::FIRST_SERVICE_EVENT_PARAMETERS + 1);
        f.push_back(AnalyticsParameter::text("levels_won", levelsWon()));
        // Newest first: the parameters set last are the ones that fit. A name already there takes the older value,
        // as the object the services get would.
        for (const AnalyticsParameter& p : own) {
            if (f.size() > AnalyticsSupervisor::FIRST_SERVICE_EVENT_PARAMETERS) {
                break;
            }
            auto same =
                std::find_if(f.begin(), f.end(), [&p](const AnalyticsParameter& q) { return q.hasKey(p.key()); });
            if (same != f.end()) {
                *same = p;
            } else {
                f.push_back(p);
            }
        }
        AnalyticsEvents::logEventWithParameters(event->text, std::move(f), AnalyticsEvent::FIRST_SERVICE);
    }
}

} // namespace

AnalyticsSupervisor* AnalyticsSupervisor::instance() {
    static AnalyticsSupervisor* shared = static_cast<AnalyticsSupervisor*>(kaAlloc<AnalyticsSupervisor>()->init());
    return shared;
}

void AnalyticsSupervisor::log(const AnalyticsEvent* event, AnalyticsSupervisorDelegate*) {
    log(event, AnalyticsParameters{});
}

void AnalyticsSupervisor::log(const AnalyticsEvent* event, const std::function<void(KaDictionary*)>& filler) {
    if (!event) {
        return;
    }
    KaDictionary* own = kaAlloc<KaDictionary>()->init();
    filler(own);
    collectGlobalParametersAndLogEvent(event, own);
    release(own);
    FileLogger::log(event->text);
}

void AnalyticsSupervisor::log(const AnalyticsEvent* event, const AnalyticsParameters& own) {
    if (!event) {
        return;
    }
    if (AnalyticsEvents::isStarted()) {
        routeEvent(event, newestFirst(own));
    }
    FileLogger::log(event->text);
}

void AnalyticsSupervisor::collectGlobalParametersAndLogEvent(const AnalyticsEvent* event,
                                                             const KaDictionary* eventParams) {
    routeEvent(event, ownParameters(eventParams));
}
