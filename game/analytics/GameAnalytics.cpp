/*
 * Keeps the analytics objects in function-local statics, made on first use, and connects them to
 * the shared bus, the services and the attribution client. The processor and the session helper
 * sit in replaceable slots, while the proxy and the consumer stay at one address. The reset hook
 * at the end empties the slots and detaches the proxy.
 */
#include "game/analytics/GameAnalytics.h"

#include "common/classes/EventBus/EventBus.h"
#include "game/analytics/AnalyticsEvent.h"
#include "game/analytics/AnalyticsProcessor.h"
#include "game/analytics/AttributionConsumer.h"
#include "game/analytics/SessionHelper.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/helpers/Analytics/InstallAttribution.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

#include <memory>

namespace GameAnalytics {
namespace {

std::unique_ptr<AnalyticsProcessor>& processorSlot() {
    static std::unique_ptr<AnalyticsProcessor> processor;
    return processor;
}

std::unique_ptr<SessionHelper>& sessionHelperSlot() {
    static std::unique_ptr<SessionHelper> helper;
    return helper;
}

AttributionDelegateProxy& proxy() {
    static AttributionDelegateProxy made;
    return made;
}

} // namespace

void startServices(const std::string& version, const std::string& firstServiceKey,
                   const std::string& secondServiceToken) {
    AnalyticsServices::startFirst(version, firstServiceKey);
    Json::Value properties(Json::objectValue);
    properties["app"] = APP_NAME;
    properties["version"] = version;
    AnalyticsServices::startSecond(secondServiceToken, properties);
    // Comes last, so that no event is let out before both services have been started.
    AnalyticsEvents::setStarted(true);
}

void createProcessor() {
    // The old one's subscriptions end before the new one's begin.
    processorSlot().reset();
    processorSlot() = std::make_unique<BrixAnalyticsProcessor>(sharedEventBus());
}

void createSessionHelper() {
    // Assignment alone would build the new helper while the old one is still subscribed, because
    // the right-hand side is evaluated first.
    sessionHelperSlot().reset();
    sessionHelperSlot() = std::make_unique<iOSSessionHelper>(sharedEventBus());
}

void setupAttribution() {
    InstallAttributionImpl* client = InstallAttribution::sharedInstance()->impl();
    client->setDeveloperKey(ATTRIBUTION_DEVELOPER_KEY);
    client->setAppId(KaString::format("%1", static_cast<int>(KaBuildConfig::SELF_APP))->getUtf8());
    // The proxy gets its consumer before the client gets the proxy, so an answer finds the
    // consumer in place from the start.
    proxy().setDelegate(&attributionConsumer());
    client->setDelegate(&proxy());
}

void reportAppLaunch() {
    InstallAttribution::sharedInstance()->impl()->trackAppLaunch();
}

AnalyticsProcessor* processor() {
    // Null until createProcessor has run, and again after the reset hook.
    return processorSlot().get();
}

SessionHelper* sessionHelper() {
    return sessionHelperSlot().get();
}

AttributionConsumer& attributionConsumer() {
    static AttributionConsumer consumer;
    return consumer;
}

} // namespace GameAnalytics

// Events are shut off before the objects behind them go. The proxy is only detached, since the
// client was given its address. The sponsorship source is static, so it outlives the processor and
// is cleared separately.
PROCESS_HOOK_RESET(ProcessHook::Analytics, [] {
    AnalyticsEvents::setStarted(false);
    GameAnalytics::processorSlot().reset();
    GameAnalytics::sessionHelperSlot().reset();
    GameAnalytics::proxy().setDelegate(nullptr);
    BrixAnalyticsProcessor::sponsorshipIdSource() = nullptr;
})
