#pragma once
// GameBanners: the game's set-up of the banner systems, as the root controller asks for it: the interstitial
// policy, the table of banner systems registered at start-up (curtains of the result screen, the pause menu and the
// map's stand; the configuration listener; the between-levels and after-load interstitials with their first caps;
// the more-games shelf), and the configuration fetch. Main thread.

#include <functional>
#include <string>
#include <vector>

namespace BannerConfiguration {
struct Document;
}

namespace GameBanners {

// One row of the start-up table.
struct SystemRow {
    int type;
    int location;
};
// The systems in the order they are registered (the configuration listener is the row of type 6).
const std::vector<SystemRow>& systemTable();

void createInterstitialLogic();
// Registers the table's systems with the manager (made on first use), which sends appName with its requests.
void registerBannerSystems(const std::string& appName,
                           std::function<void(const BannerConfiguration::Document&)> configurationListener);
void fetchBannerConfiguration();

} // namespace GameBanners
