#pragma once
// GameServices: what the application object and the root controller ask of the subsystems that are built apart
// from the screens: analytics and sessions, the interstitial logic, the banner systems and their configuration, the
// sponsorship manager, the cartoon catalogue, the store with its ad-removal observer, the achievement notices and
// the install attribution. Each of those subsystems fills its part of one implementation and installs it; until
// then DefaultGameServices stands in and answers as a game without those subsystems does. The analytics part (the
// services, the processor, the session helper and the attribution) is the game's own in every implementation: this base
// does it. Main thread only.

#include "common/classes/EventBus/EventBus.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace BannerConfiguration {
struct Document;
}

class GameServices {
public:
    // The installed services, else the default ones (made on first use).
    static GameServices* instance();
    // Installs the services (null: the default ones again). A process-wide hook.
    static void install(std::unique_ptr<GameServices> services);

    virtual ~GameServices() = default;

    // The root controller's init, in its order. startAnalytics starts both analytics services with the app version
    // and their credentials, then sets the flag that lets analytics events out.
    virtual void startAnalytics(const std::string& version, const std::string& firstServiceKey,
                                const std::string& secondServiceToken);
    // The interstitial policy, the banner systems and their configuration are the game's own in every
    // implementation: this base does them.
    virtual void createInterstitialLogic();
    // Replaces a previous processor.
    virtual void createAnalyticsProcessor();
    // Replaces a previous helper. It counts this run's session on Events::Launch, which the controller posts next.
    virtual void createSessionHelper();
    virtual void installAchievementNotifications() = 0;
    // The store model and its ad-removal observer.
    virtual void setupStore() = 0;

    // The root controller's activation, in its order. The listener gets every banner configuration.
    virtual void registerBannerSystems(std::function<void(const BannerConfiguration::Document&)> configurationListener);
    virtual void fetchBannerConfiguration();
    virtual void requestPlaylists() = 0;
    // What requestPlaylists does once the cartoon catalogue is installed (every implementation calls it); a
    // process-wide hook.
    static std::function<void()> playlistRequester;

    // The application object: the attribution set-up at its creation, a launch report at every activation.
    virtual void setupAttribution();
    virtual void reportAppLaunch();
    // Whether the store may be opened (the return-sale reminder is kept only then).
    virtual bool isStoreEnabled() = 0;
};

// The game's own parts (analytics, interstitial logic, banner systems) as the base does them; no store (it cannot be
// opened), no achievement notices, and the playlists asked for only once the cartoon catalogue is installed.
class DefaultGameServices : public GameServices {
public:
    void installAchievementNotifications() override {}
    void setupStore() override {}
    void requestPlaylists() override {
        if (playlistRequester) {
            playlistRequester();
        }
    }
    bool isStoreEnabled() override { return false; }
};

// The analytics credentials are settings (BRIX_ANALYTICS_KEY, BRIX_ANALYTICS_TOKEN), with the built-in values as
// their defaults.
namespace AnalyticsCredentials {
std::string firstServiceKey();
std::string secondServiceToken();
} // namespace AnalyticsCredentials
