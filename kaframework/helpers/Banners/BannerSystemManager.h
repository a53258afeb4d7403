#pragma once
// BannerSystemManager: the process-wide owner of the banner server's configuration. It keeps the registered banner
// systems by (type, location), asks the server for a configuration ("feeder/csp"), keeps the last one that
// announced a change in "banner_config.xml" under the caches folder, downloads the banner pictures one at a time
// ("feeder/images") up to a bound on their total bytes, and deletes at once those the new configuration no longer
// uses. It also keeps the game
// parameters the interstitial rules and the bottom banners read. With the banner server offline (no address) it
// sends nothing and serves the cached configuration. A configuration (an answer, or the cached copy at start) is
// parsed and read on the configuration worker and lands as plain values through the main-thread queue, where
// applying it walks no XML. Made on first use on the main thread; main thread only.

#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/net/Loader.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BaseBannerSystem;

class BannerSystemManager : public KaObject, public LoaderDelegate {
public:
    // The storage version of the banner files; files of another version are deleted at start.
    static constexpr int STORAGE_VERSION = 4;
    static constexpr const char* CONFIG_FILE = "banner_config.xml";
    // The more-games shelf takes the more-games system rather than a curtain one.
    static constexpr bool MORE_GAMES_USES_OWN_TYPE = true;
    // The protocol version sent as "fv".
    static constexpr int PROTOCOL_VERSION = 3;

    // The loader of the configuration: its answer's bytes go to answered as they came, unparsed (the manager
    // hands them to the configuration worker).
    class CustomLoader : public Loader, public LoaderDelegate {
    public:
        static CustomLoader* newLoader();
        const char* className() const override { return "BannerSystemManager::CustomLoader"; }
        // GET, with this loader as its own delegate.
        void load(const KaString* url);
        void loaderFinished(KaData* data, KaString* url, bool ok) override;
        std::function<void(KaData* data, bool ok)> answered;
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
    // A configuration read on the worker lands: a fresh answer, or the cached copy at start (fromCache); null when
    // it failed, was refused or is not XML. Cheap: it copies plain values.
    void configurationRead(std::shared_ptr<const BannerConfiguration::Document> config, bool fromCache);
    // A picture's answer.
    void loaderFinished(KaData* data, KaString* url, bool ok) override;

    // Retains system under its (type, location), replacing one registered there; hands it the current
    // configuration at once.
    void addBannerSystem(BaseBannerSystem* system);
    // Borrowed, or null.
    BaseBannerSystem* getBannerSystemWithTypeLocation(int type, int location) const;
    // config is an answer that announces a change.
    static bool updateNeeded(const BannerConfiguration::Document* config);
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
    // A configuration of this manager is being read on the worker (its landing not yet delivered).
    bool isReading() const { return reading_ > 0; }
    // Borrowed: the configuration in force, or null.
    const BannerConfiguration::Document* configuration() const { return config_.get(); }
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
    void apply(std::shared_ptr<const BannerConfiguration::Document> config, bool fromCache);
    void fetchImage();
    void loadCachedConfiguration();
    // A fresh answer's bytes to the worker; a configuration that announces a change is cached there as it came.
    void configurationAnswered(KaData* data, bool ok);
    // Hands work to the configuration worker; its document lands in configurationRead while this manager lives.
    void readOnWorker(std::function<std::shared_ptr<const BannerConfiguration::Document>()> read, bool fromCache);

    std::vector<std::pair<std::pair<int, int>, BaseBannerSystem*>> registry_;
    bool busy_ = false;
    CustomLoader* loader_ = nullptr;
    std::shared_ptr<const BannerConfiguration::Document> config_;
    // Reads handed to the worker and not yet landed.
    int reading_ = 0;
    // Main thread: a landing finds this manager only while it lives.
    std::shared_ptr<BannerSystemManager*> alive_;
    std::string savedHash_;
    std::vector<std::string> appList_;
    std::deque<int> fetchQueue_;
    std::vector<int> storedImages_;
    std::array<int, BannerConfiguration::GAME_PARAMETER_COUNT> parameters_{};
};
