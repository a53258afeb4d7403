#pragma once
// BannerSystemManager: the process-wide owner of the banner server's configuration. It keeps the registered banner
// systems by (type, location), asks the server for a configuration ("feeder/csp"), keeps the last one that
// announced a change in "banner_config.xml" under the caches folder, downloads the banner pictures one at a time
// ("feeder/images") up to a bound on their total bytes, and deletes at once those the new configuration no longer
// uses. It also keeps the game
// parameters the interstitial rules and the bottom banners read. With the banner server offline (no address) it
// sends nothing and serves the cached configuration. Made on first use on the main thread; main thread only.

#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/net/XMLDomLoader.h"

#include <array>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BaseBannerSystem;

class BannerSystemManager : public KaObject, public LoaderDelegate, public XMLDomLoaderDelegate {
public:
    // The storage version of the banner files; files of another version are deleted at start.
    static constexpr int STORAGE_VERSION = 4;
    static constexpr const char* CONFIG_FILE = "banner_config.xml";
    // The more-games shelf takes the more-games system rather than a curtain one.
    static constexpr bool MORE_GAMES_USES_OWN_TYPE = true;
    // The protocol version sent as "fv".
    static constexpr int PROTOCOL_VERSION = 3;

    // The XML loader that keeps an answer's bytes while its tree is handed on, so they can be cached as they came.
    class CustomLoader : public XMLDomLoader {
    public:
        static CustomLoader* newLoader();
        const char* className() const override { return "BannerSystemManager::CustomLoader"; }
        void loaderFinished(KaData* data, KaString* url, bool ok) override;
        // Borrowed, only during the configuration callback.
        KaData* answerBytes = nullptr;
    };

    // Made and initialised on first use.
    static BannerSystemManager* sharedInstance();
    // Whether one exists (the shell's hooks ask without making one).
    static BannerSystemManager* existingInstance();

    // Clears outdated files, sets the defaults and applies the cached configuration.
    BannerSystemManager* init() override;
    void dealloc() override;
    const char* className() const override { return "BannerSystemManager"; }

    // Every registered system starts a new ad session.
    virtual void onNewSession();
    // A configuration: a fresh answer, or the cached file (url = its path).
    void xmlLoaderFinished(XMLNode* root, KaString* url, bool ok) override;
    // A picture's answer.
    void loaderFinished(KaData* data, KaString* url, bool ok) override;

    // Retains system under its (type, location), replacing one registered there; hands it the current
    // configuration at once.
    void addBannerSystem(BaseBannerSystem* system);
    // Borrowed, or null.
    BaseBannerSystem* getBannerSystemWithTypeLocation(int type, int location) const;
    // root is an answer that announces a change.
    static bool updateNeeded(XMLNode* root);
    // Starts a configuration fetch unless offline or one is running.
    void fetchXml();
    // Hands the configuration to every registered system.
    void recacheAll();
    // The configuration's "hash" becomes the one sent with the next request.
    void saveXmlHash();
    std::set<int> getPendingRemovingImages() const;
    void setPendingRemovingImages(const std::set<int>& ids);

    // The configuration request for the current state (also what fetchXml sends); "" when offline.
    std::string configurationRequest();
    // The network status as the request reports it: 0 none (the banner server offline), 1 a network.
    static int reachability();

    int gameParameter(BannerConfiguration::GameParameter parameter) const { return parameters_[parameter]; }
    bool showOfflineCrossPromo() const { return parameters_[BannerConfiguration::SHOW_OFFLINE_CROSSPROMO] != 0; }
    bool isBusy() const { return busy_; }
    // Borrowed: the configuration in force, or null.
    XMLNode* configuration() const { return config_; }
    const std::vector<int>& storedImages() const { return storedImages_; }
    const std::deque<int>& fetchQueue() const { return fetchQueue_; }
    // Bytes of the stored pictures on disk (at most MAX_CACHE_BYTES).
    size_t cacheBytes() const;

    // Seconds before a request gives up.
    float requestTimeout = 60.0f;
    // The application's short name, sent as "app" (the game sets its own).
    std::string appName = "pyx_m";
    // Which of the maker's apps are installed (the default provider unless a test sets another).
    std::unique_ptr<KaNative::ApplicationFunctionality::InstalledAppsProvider> installedApps;
    bool hideSocialNetworks = false;
    bool hideCoppaPopup = false;
    bool coppaAnswerReceived = false;

private:
    void apply(XMLNode* root, bool fromCache);
    void fetchImage();
    void loadCachedConfiguration();

    std::vector<std::pair<std::pair<int, int>, BaseBannerSystem*>> registry_;
    bool busy_ = false;
    CustomLoader* loader_ = nullptr;
    XMLNode* config_ = nullptr;
    std::string savedHash_;
    std::vector<std::string> appList_;
    std::deque<int> fetchQueue_;
    std::vector<int> storedImages_;
    std::array<int, BannerConfiguration::GAME_PARAMETER_COUNT> parameters_{};
};
