/*
 * Keeps the process's single services object and supplies the base class's analytics and banner
 * work by forwarding to GameAnalytics and GameBanners. Callers go through instance, which makes
 * the default implementation when none is installed; install swaps the object, and the reset hook
 * at the end drops it together with the playlist callback.
 */
#include "game/screens/root/GameServices.h"

#include "game/ads/GameBanners.h"
#include "game/analytics/GameAnalytics.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/screens/root/BrixApplication.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/ios/ProcessHooks.h"

#include <cstdlib>

namespace {

// The holder is a local static, so it is built on first use, even by another file's static
// initialiser. It is returned by reference so that callers can replace its content.
std::unique_ptr<GameServices>& installed() {
    static std::unique_ptr<GameServices> services;
    return services;
}

// A variable that is set but empty counts as unset and yields the fallback.
std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

} // namespace

GameServices* GameServices::instance() {
    if (!installed()) {
        installed() = std::make_unique<DefaultGameServices>();
    }
    // Ownership stays with the holder. A later install or a process reset destroys this object, so
    // the pointer should not be kept across either.
    return installed().get();
}

void GameServices::install(std::unique_ptr<GameServices> services) {
    installed() = std::move(services);
}

void GameServices::startAnalytics(const std::string& version, const std::string& firstServiceKey,
                                  const std::string& secondServiceToken) {
    GameAnalytics::startServices(version, firstServiceKey, secondServiceToken);
}

void GameServices::createAnalyticsProcessor() {
    GameAnalytics::createProcessor();
}

void GameServices::createSessionHelper() {
    GameAnalytics::createSessionHelper();
}

void GameServices::setupAttribution() {
    GameAnalytics::setupAttribution();
}

void GameServices::reportAppLaunch() {
    GameAnalytics::reportAppLaunch();
}

void GameServices::createInterstitialLogic() {
    GameBanners::createInterstitialLogic();
}

void GameServices::registerBannerSystems(
    std::function<void(const BannerConfiguration::Document&)> configurationListener) {
    GameBanners::registerBannerSystems(BrixApplication::appName(), std::move(configurationListener));
    // The sponsorship system closes the table; it lives above the banner layer (it builds the sponsor's pieces).
    BannerSystemManager::sharedInstance()->addBannerSystem(SponsorshipManager::instance());
}

void GameServices::fetchBannerConfiguration() {
    GameBanners::fetchBannerConfiguration();
}

namespace AnalyticsCredentials {

std::string firstServiceKey() {
    return setting("BRIX_ANALYTICS_KEY", "K7QW2MXR9TLB4VNG8HCJ");
}

std::string secondServiceToken() {
    return setting("BRIX_ANALYTICS_TOKEN", "d41a9c07e2f35b6840c9ae17f06b2d9c");
}

} // namespace AnalyticsCredentials

std::function<void()> GameServices::playlistRequester;

// The playlist callback is a separate static and would survive dropping the services, so it is
// cleared as well. The next call to instance builds fresh defaults.
PROCESS_HOOK_RESET(ProcessHook::GameServices, [] {
    installed().reset();
    GameServices::playlistRequester = nullptr;
})
