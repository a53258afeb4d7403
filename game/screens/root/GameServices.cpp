#include "game/screens/root/GameServices.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "kaframework/ios/ProcessHooks.h"

#include <cstdlib>
#include <ctime>

namespace {

std::unique_ptr<GameServices>& installed() {
    static std::unique_ptr<GameServices> services;
    return services;
}

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

void startSession() {
    CommonProps::COMMON_SESSION_NUMBER.set(CommonProps::COMMON_SESSION_NUMBER.get() + 1);
    CommonProps::COMMON_LAST_SESSION_START.set(static_cast<int>(std::time(nullptr)));
}

} // namespace

GameServices* GameServices::instance() {
    if (!installed()) {
        installed() = std::make_unique<RecordingGameServices>();
    }
    return installed().get();
}

void GameServices::install(std::unique_ptr<GameServices> services) {
    installed() = std::move(services);
}

void RecordingGameServices::startAnalytics(const std::string& version, const std::string& firstServiceKey,
                                           const std::string& secondServiceToken) {
    calls.push_back("startAnalytics");
    analyticsStarted = true;
}

void RecordingGameServices::createSessionHelper() {
    calls.push_back("createSessionHelper");
    launch_ = sharedEventBus().subscribe<Events::Launch>([](Events::Launch) { startSession(); });
    foreground_ =
        sharedEventBus().subscribe<Events::WillEnterForeground>([](Events::WillEnterForeground) { startSession(); });
}

void RecordingGameServices::registerBannerSystems(std::function<void(XMLNode*)> configurationListener) {
    calls.push_back("registerBannerSystems");
    bannerConfigurationListener = std::move(configurationListener);
}

namespace AnalyticsCredentials {

std::string firstServiceKey() {
    return setting("BRIX_ANALYTICS_KEY", "K7QW2MXR9TLB4VNG8HCJ");
}

std::string secondServiceToken() {
    return setting("BRIX_ANALYTICS_TOKEN", "d41a9c07e2f35b6840c9ae17f06b2d9c");
}

} // namespace AnalyticsCredentials

PROCESS_HOOK_RESET(ProcessHook::GameServices, [] { installed().reset(); })
