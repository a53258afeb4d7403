#include "game/analytics/AnalyticsSupervisor.h"

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Helpers/iphone/FileLogger.h"
#include "game/analytics/AnalyticsEvent.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"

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

// BRIX_OFFLINE=1, or no configuration service to reach.
bool offline() {
    const char* forced = std::getenv("BRIX_OFFLINE");
    return (forced && std::strcmp(forced, "1") == 0) ||
           KaNative::ServiceSettings::baseAddress(KaNative::ServiceSettings::Service::Configuration).empty();
}

// This platform has no push service: the app is never registered for remote notifications.
bool registeredForRemoteNotifications() {
    return false;
}

int packsUnlocked() {
    int count = 0;
    for (int pack = 0; pack < static_cast<int>(GameMetainfo::defaultInfo().packs.size()); ++pack) {
        if (pack == 0 || StateHelper::getPackStatus(pack) != 0) {
            ++count;
        }
    }
    return count;
}

std::string utf8(const KaString* value) {
    return value ? value->getUtf8() : std::string();
}

// The 36 global parameters, read afresh: the player's state at the moment of the event.
void setGlobalParameters(Json::Value& d) {
    using Int = Json::Int64;
    const Json::Value values[AnalyticsSupervisor::GLOBAL_PARAMETER_COUNT] = {
        Configuration::STORE_NAME,
        "paid",
        Int(0),
        Int(SecureProps::SS_STARDUST.get()),
        Int(Preferences::intOfInstance(Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED)),
        Int(0),
        Int(CommonProps::COMMON_COUNT_ENERGY_ZERO.get()),
        Int(Preferences::intOfInstance(Pyx2Preferences::PREFS_USER_AGE)),
        Int(CommonProps::COMMON_HINTS_USED_ANALYTICS.get()),
        Int(CommonProps::COMMON_HINTS_BOUGHT.get()),
        Int(SecureProps::SS_HINTS.get()),
        Int(offline() ? 1 : 0),
        utf8(Device::getUDID()),
        CommonProps::COMMON_COHORT_DAY.get(),
        Int(CommonProps::COMMON_COHORT_DAY_NUMBER.get()),
        Int(CommonProps::COMMON_COHORT_YEAR.get()),
        CommonProps::COMMON_START_VERSION.get(),
        CommonProps::COMMON_MEDIA_SOURCE.get(),
        Int(registeredForRemoteNotifications() ? 1 : 0),
        Configuration::instance()->id,
        Int(0),
        Int(CommonProps::COMMON_SESSION_NUMBER.get()),
        Int(CommonProps::COMMON_DAYS_PLAYED.get()),
        levelsWon(),
        Int(0),
        Int(StateHelper::getTotalLevelsWon()),
        Int(CommonProps::COMMON_MONEY_SPENT.get()),
        Int(CommonProps::COMMON_NUMBER_OF_PURCHASES.get()),
        Int(CommonProps::COMMON_HARD_PURCHASE_COUNT.get()),
        Int(CommonProps::COMMON_STARDUST_USED.get()),
        Int(CommonProps::COMMON_TOTAL_HARD_GOT.get()),
        Int(CommonProps::COMMON_FREE_HARD_GOT.get()),
        Int(CommonProps::COMMON_PAID_HARD_GOT.get()),
        Int(CommonProps::COMMON_CURRENT_FREE_HARD.get()),
        Int(CommonProps::COMMON_CURRENT_PAID_HARD.get()),
        utf8(KaNative::ApplicationFunctionality::getVersion(false)),
    };
    for (int i = 0; i < AnalyticsSupervisor::GLOBAL_PARAMETER_COUNT; ++i) {
        d[AnalyticsSupervisor::GLOBAL_PARAMETERS[i]] = values[i];
    }
}

// An event parameter as the services take it: a text or a number; anything else is not sent.
bool serviceValue(const KaObject* value, Json::Value& out) {
    if (!value) {
        return false;
    }
    const char* kind = value->className();
    if (std::strcmp(kind, "KaNumber") == 0) {
        const auto* n = static_cast<const KaNumber*>(value);
        out = n->isDouble() ? Json::Value(n->doubleValue()) : Json::Value(Json::Int64(n->int64Value()));
        return true;
    }
    if (std::strcmp(kind, "KaString") == 0) {
        out = static_cast<const KaString*>(value)->getUtf8();
        return true;
    }
    return false;
}

// The event's own parameters with text keys, in the dictionary's order (newest first).
std::vector<std::pair<std::string, Json::Value>> ownParameters(const KaDictionary* params) {
    std::vector<std::pair<std::string, Json::Value>> own;
    for (KaDictionary::KeyValuePair* p = params ? params->head : nullptr; p; p = p->next) {
        Json::Value value;
        if (p->key && p->key->valueTag == VALUE_TAG_STRING && serviceValue(p->value, value)) {
            own.emplace_back(static_cast<const KaString*>(p->key)->getUtf8(), std::move(value));
        }
    }
    return own;
}

} // namespace

AnalyticsSupervisor* AnalyticsSupervisor::instance() {
    static AnalyticsSupervisor* shared = static_cast<AnalyticsSupervisor*>(kaAlloc<AnalyticsSupervisor>()->init());
    return shared;
}

void AnalyticsSupervisor::log(const AnalyticsEvent* event, AnalyticsSupervisorDelegate*) {
    log(event, [](KaDictionary*) {});
}

void AnalyticsSupervisor::log(const AnalyticsEvent* event, const std::function<void(KaDictionary*)>& filler) {
    if (!event) {
        return;
    }
    KaDictionary* own = kaAlloc<KaDictionary>()->init();
    filler(own);
    collectGlobalParametersAndLogEvent(event, own);
    release(own);
    FileLogger::log(event->name->getUtf8().c_str());
}

void AnalyticsSupervisor::collectGlobalParametersAndLogEvent(const AnalyticsEvent* event,
                                                             const KaDictionary* eventParams) {
    const std::vector<std::pair<std::string, Json::Value>> own = ownParameters(eventParams);
    if (event->flags & AnalyticsEvent::SECOND_SERVICE) {
        Json::Value g(Json::objectValue);
        setGlobalParameters(g);
        // One of the event's own named like a global replaces it.
        for (const auto& [key, value] : own) {
            g[key] = value;
        }
        g["packs_unlocked"] = Json::Int64(packsUnlocked());
        g["tablet"] = Json::Int64(Device::isIPad() ? 1 : 0);
        AnalyticsEvents::logEventWithValues(event->name, std::move(g), AnalyticsEvent::SECOND_SERVICE);
    }
    if (event->flags & AnalyticsEvent::FIRST_SERVICE) {
        Json::Value f(Json::objectValue);
        f["levels_won"] = levelsWon();
        // Newest first: the parameters set last are the ones that fit.
        for (const auto& [key, value] : own) {
            if (f.size() > FIRST_SERVICE_EVENT_PARAMETERS) {
                break;
            }
            f[key] = value;
        }
        AnalyticsEvents::logEventWithValues(event->name, std::move(f), AnalyticsEvent::FIRST_SERVICE);
    }
}
