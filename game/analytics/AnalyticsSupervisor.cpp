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

// The keys the supervisor sets itself, made once.
KaString* keyNamed(const char* name) {
    return kaAlloc<KaString>()->initWithAscii(name, -1);
}

KaString* const kLevelsWon = keyNamed("levels_won");
KaString* const kPacksUnlocked = keyNamed("packs_unlocked");
KaString* const kTablet = keyNamed("tablet");

KaString* globalKey(int index) {
    static KaString* const* keys = [] {
        static KaString* made[AnalyticsSupervisor::GLOBAL_PARAMETER_COUNT];
        for (int i = 0; i < AnalyticsSupervisor::GLOBAL_PARAMETER_COUNT; ++i) {
            made[i] = keyNamed(AnalyticsSupervisor::GLOBAL_PARAMETERS[i]);
        }
        return made;
    }();
    return keys[index];
}

KaString* text(const std::string& value) {
    return KaString::createWithUtf8(value.data(), static_cast<int>(value.size()));
}

KaNumber* number(int64_t value) {
    return KaNumber::createWithInt64(value);
}

int intPreference(const KaString* key) {
    Preferences* p = Preferences::instance;
    return p ? p->getIntForKey(key) : 0;
}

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

// The 36 global parameters, in their order.
void setGlobalParameters(KaDictionary* d) {
    KaString* udid = Device::getUDID();
    KaObject* const values[AnalyticsSupervisor::GLOBAL_PARAMETER_COUNT] = {
        text(Configuration::STORE_NAME),
        text("paid"),
        number(0),
        number(SecureProps::SS_STARDUST.get()),
        number(intPreference(Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED)),
        number(0),
        number(CommonProps::COMMON_COUNT_ENERGY_ZERO.get()),
        number(intPreference(Pyx2Preferences::PREFS_USER_AGE)),
        number(CommonProps::COMMON_HINTS_USED_ANALYTICS.get()),
        number(CommonProps::COMMON_HINTS_BOUGHT.get()),
        number(SecureProps::SS_HINTS.get()),
        number(offline() ? 1 : 0),
        udid ? static_cast<KaObject*>(udid) : text(""),
        text(CommonProps::COMMON_COHORT_DAY.get()),
        number(CommonProps::COMMON_COHORT_DAY_NUMBER.get()),
        number(CommonProps::COMMON_COHORT_YEAR.get()),
        text(CommonProps::COMMON_START_VERSION.get()),
        text(CommonProps::COMMON_MEDIA_SOURCE.get()),
        number(registeredForRemoteNotifications() ? 1 : 0),
        text(Configuration::instance()->id),
        number(0),
        number(CommonProps::COMMON_SESSION_NUMBER.get()),
        number(CommonProps::COMMON_DAYS_PLAYED.get()),
        text(levelsWon()),
        number(0),
        number(StateHelper::getTotalLevelsWon()),
        number(CommonProps::COMMON_MONEY_SPENT.get()),
        number(CommonProps::COMMON_NUMBER_OF_PURCHASES.get()),
        number(CommonProps::COMMON_HARD_PURCHASE_COUNT.get()),
        number(CommonProps::COMMON_STARDUST_USED.get()),
        number(CommonProps::COMMON_TOTAL_HARD_GOT.get()),
        number(CommonProps::COMMON_FREE_HARD_GOT.get()),
        number(CommonProps::COMMON_PAID_HARD_GOT.get()),
        number(CommonProps::COMMON_CURRENT_FREE_HARD.get()),
        number(CommonProps::COMMON_CURRENT_PAID_HARD.get()),
        KaNative::ApplicationFunctionality::getVersion(false),
    };
    for (int i = 0; i < AnalyticsSupervisor::GLOBAL_PARAMETER_COUNT; ++i) {
        d->setObjectforKey(values[i], globalKey(i));
    }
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
    if (event->flags & AnalyticsEvent::SECOND_SERVICE) {
        KaDictionary* g = kaAlloc<KaDictionary>()->init();
        setGlobalParameters(g);
        // The event's own, oldest first, so that they keep their order; one named like a global replaces it.
        for (KaDictionary::KeyValuePair* p = eventParams->tail; p; p = p->previous) {
            g->setObjectforKey(p->value, p->key);
        }
        g->setObjectforKey(number(packsUnlocked()), kPacksUnlocked);
        g->setObjectforKey(number(Device::isIPad() ? 1 : 0), kTablet);
        AnalyticsEvents::logEventWithParams(event->name, g, AnalyticsEvent::SECOND_SERVICE);
        release(g);
    }
    if (event->flags & AnalyticsEvent::FIRST_SERVICE) {
        KaDictionary* f = kaAlloc<KaDictionary>()->init();
        f->setObjectforKey(text(levelsWon()), kLevelsWon);
        // Newest first: the parameters set last are the ones that fit.
        for (KaDictionary::KeyValuePair* p = eventParams->head; p; p = p->next) {
            if (f->count() > FIRST_SERVICE_EVENT_PARAMETERS) {
                break;
            }
            f->setObjectforKey(p->value, p->key);
        }
        AnalyticsEvents::logEventWithParams(event->name, f, AnalyticsEvent::FIRST_SERVICE);
        release(f);
    }
}
