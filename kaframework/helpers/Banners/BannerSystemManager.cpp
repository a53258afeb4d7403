/*
 * Fetches the banner server's configuration and pictures, keeps them on disk and hands the result
 * to the registered banner systems. A fetch is a chain: fetchXml sends the request,
 * configurationAnswered gives the bytes to the worker, configurationRead lands on the main thread,
 * apply decides which pictures to keep, drop or download, and fetchImage and loaderFinished
 * alternate until fetchQueue_ is empty. The cached copy read in init joins at readOnWorker and is
 * applied without downloads. busy_ blocks a second fetch while one is open. One loader_ serves
 * both kinds of request, so its delegate and limits are set before each.
 */
#include "kaframework/helpers/Banners/BannerSystemManager.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/MainThreadQueue.h" // Required for: read configurations handed back to the frame
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/TaskQueue.h"
#include "kaframework/ios/UriEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

using KaNative::ApplicationFunctionality;

// Holds the reference taken in sharedInstance; the process hook at the end of the file gives it
// back.
BannerSystemManager* shared = nullptr;

constexpr const char* PREFS_BANNERSYSTEM_VERSION = "PREFS_BANNERSYSTEM_VERSION";
constexpr const char* PREFS_PENDING_REMOVING_IMAGES = "PREFS_PENDING_REMOVING_IMAGES";
// Files of the banner systems of every storage version.
constexpr const char* OLD_FILE_PREFIXES[] = {"banners_",     "storedConfig_", "storedBanners_",
                                             "bannerimage_", "config_v3_",    "banner_config"};

KaString* key(const char* name) {
    return KaString::createWithAscii(name);
}

std::string encode(const std::string& text) {
    KaString* encoded = UriEncoding::encode(KaString::createWithUtf8(text.c_str(), static_cast<int>(text.size())));
    return encoded ? encoded->getUtf8() : std::string();
}

std::string text(KaString* value) {
    return value ? value->getUtf8() : std::string();
}

// Names are gathered first and deleted afterwards, so the directory does not change while it is
// being walked. The name is appended straight to directory, which therefore has to end in a
// separator. A directory that cannot be opened gives an empty walk, and a failed delete is
// ignored.
void removeAllFilesWithPrefix(const std::string& directory, const std::string& prefix) {
    std::error_code error;
    std::vector<std::string> doomed;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start: "banners_1" matches
        // "banners_", "old_banners_1" does not.
        if (name.rfind(prefix, 0) == 0) {
            doomed.push_back(name);
        }
    }
    for (const std::string& name : doomed) {
        std::remove((directory + name).c_str());
    }
}

void removeImageFile(int imageId) {
    std::remove(text(BaseBanner::getImagePath(imageId)).c_str());
}

std::string sizeEntry(const char* kind, int width, int height) {
    return std::string(kind) + ":" + std::to_string(width) + "x" + std::to_string(height);
}

// The wanted banner sizes for the resource manager's resolution class and the screen's shape.
std::string wantedSizes() {
    // Stays 1, the class with the smallest sizes, while there is no application or resource
    // manager.
    int resolution = 1;
    if (KaF::Application* app = KaF::Application::existingInstance(); app && app->resourceManager) {
        resolution = app->resourceManager->resolution;
    }
    Vector screen = ScreenSizeMgr::PHYSICAL_SCREEN;
    // The test on x prevents a division by zero and lets an unset screen count as not tall. A
    // 750x1334 screen gives about 1.78 and asks for 640x1136; 1536x2048 gives 1.33 and asks for
    // 768x1024.
    bool tall = screen.x > 0 && screen.y / screen.x >= 1.5555555555555556;
    // The sizes do not all step up at the same class: class 3 already takes the 768x400 curtain
    // and the 150 tile, but still the 640x960 page, which grows from class 4 on.
    int curtainWidth = resolution == 1 ? 320 : resolution == 2 ? 640 : 768;
    int curtainHeight = resolution == 1 ? 200 : 400;
    int tile = resolution == 1 ? 60 : resolution == 2 ? 90 : 150;
    int pageWidth = resolution == 1 ? 320 : resolution <= 3 ? 640 : resolution == 4 ? 1200 : 1536;
    int pageHeight = resolution == 1 ? 480 : resolution <= 3 ? 960 : resolution == 4 ? 1600 : 2048;
    std::vector<std::string> entries = {
        sizeEntry("curtain", curtainWidth, curtainHeight),
        tall ? sizeEntry("interstitial", 640, 1136) : sizeEntry("interstitial", 768, 1024),
        sizeEntry("more_games", tile, tile),
        sizeEntry("daily_gift", pageWidth, pageHeight),
        sizeEntry("sponsorship", pageWidth, pageHeight),
        sizeEntry("mission", pageWidth, pageHeight),
    };
    std::string joined;
    for (const std::string& entry : entries) {
        joined += (joined.empty() ? "" : ",") + entry;
    }
    return joined;
}

// "+0300": the local time's offset from UTC.
std::string timeZoneOffset() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Counted in whole minutes, with the sign split off before dividing so that quotient and
    // remainder are both positive: -12600 seconds is -210 minutes and becomes "-0330".
    long minutes = local.tm_gmtoff / 60;
    char sign = minutes < 0 ? '-' : '+';
    minutes = std::labs(minutes);
    char buffer[8];
    // The remainder by 100 holds the hours to two digits, so sign, four digits and terminator fit
    // the buffer.
    std::snprintf(buffer, sizeof buffer, "%c%02ld%02ld", sign, (minutes / 60) % 100, minutes % 60);
    return buffer;
}

// Configurations are parsed and read here, one at a time, in the order they came: the cached copy at start lands
// before any answer.
task_queue& configurationWorker() {
    static task_queue queue;
    return queue;
}

std::string cachePath() {
    return text(ApplicationFunctionality::getInternalPath(KaString::createWithAscii(BannerSystemManager::CONFIG_FILE)));
}

std::string lowerCase(std::string value) {
    for (char& c : value) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return value;
}

} // namespace

BannerSystemManager::CustomLoader* BannerSystemManager::CustomLoader::newLoader() {
    CustomLoader* loader = kaAlloc<CustomLoader>();
    loader->init();
    return loader;
}

void BannerSystemManager::CustomLoader::load(const KaString* requestUrl) {
    // Set on each load because fetchImage points this same loader at the manager. Without it, a
    // configuration sent after a picture would arrive in BannerSystemManager::loaderFinished.
    delegate = this;
    loadUrl(requestUrl);
}

void BannerSystemManager::CustomLoader::loaderFinished(KaData* data, KaString*, bool ok) {
    // Empty once the manager's dealloc has cleared it; a late answer is then dropped.
    if (answered) {
        answered(data, ok);
    }
}

BannerSystemManager* BannerSystemManager::sharedInstance() {
    if (!shared) {
        // Assigned before init runs, so a call to sharedInstance from within init gets this object
        // instead of making a second one.
        shared = kaAlloc<BannerSystemManager>();
        shared->init();
    }
    return shared;
}

BannerSystemManager* BannerSystemManager::existingInstance() {
    return shared;
}

BannerSystemManager* BannerSystemManager::init() {
    KaObject::init();
    installedApps = std::make_unique<ApplicationFunctionality::DefaultInstalledAppsProvider>();
    // Has to come before loadCachedConfiguration below, because the cached configuration's own
    // file name starts with one of the deleted prefixes. Without Preferences the version cannot be
    // compared and the files stay.
    if (Preferences* p = Preferences::instance;
        p && p->getIntForKey(key(PREFS_BANNERSYSTEM_VERSION)) != STORAGE_VERSION) {
        p->setIntForKey(STORAGE_VERSION, key(PREFS_BANNERSYSTEM_VERSION), true);
        std::string root = text(ApplicationFunctionality::_getInternalRoot());
        for (const char* prefix : OLD_FILE_PREFIXES) {
            removeAllFilesWithPrefix(root, prefix);
        }
    }
    // -1 stands for a parameter no configuration has set yet. Offline cross promotion is the
    // exception and starts switched on.
    parameters_.fill(-1);
    parameters_[BannerConfiguration::SHOW_OFFLINE_CROSSPROMO] = 1;
    loader_ = CustomLoader::newLoader();
    loader_->async = true;
    loader_->timeout = 60.0f;
    // Captures this without holding a reference, so dealloc has to clear it.
    loader_->answered = [this](KaData* data, bool ok) { configurationAnswered(data, ok); };
    // Has to exist before the read below. readOnWorker takes its weak reference from alive_; from
    // an empty one the landing would be dropped and reading_ would never come back down.
    alive_ = std::make_shared<BannerSystemManager*>(this);
    loadCachedConfiguration();
    return this;
}

void BannerSystemManager::dealloc() {
    for (auto& entry : registry_) {
        release(entry.second);
    }
    registry_.clear();
    // From here on, a read still on the worker finds no owner when it lands and does nothing.
    alive_.reset();
    // The loader is cut off from this object before the release, in case another reference keeps
    // it alive long enough to deliver an answer.
    if (loader_) {
        loader_->answered = nullptr;
        if (loader_->delegate == this) {
            loader_->delegate = nullptr;
        }
    }
    releaseAndNull(loader_);
    config_.reset();
    installedApps.reset();
    KaObject::dealloc();
}

void BannerSystemManager::loadCachedConfiguration() {
    readOnWorker(
        [path = cachePath()]() -> std::shared_ptr<const BannerConfiguration::Document> {
            const char* what = "Reading the cached banner configuration";
            if (!KaNative::MainThread::requireOffMainThread(what)) {
                return nullptr;
            }
            std::string bytes;
            KaNative::FileManager::ReadResult read =
                KaNative::FileManager::readFile(path, bytes, BannerConfiguration::MAX_ANSWER_SIZE);
            if (!read) {
                // No file is the normal state before a first configuration has been stored, so
                // that case is not logged.
                if (read.status != KaNative::FileManager::ReadStatus::Missing) {
                    KaLog::warning("Cached banner configuration not used: %s",
                                   read.reason(BannerConfiguration::MAX_ANSWER_SIZE).c_str());
                }
                return nullptr;
            }
            std::shared_ptr<const BannerConfiguration::Document> config = BannerConfiguration::parse(bytes, what);
            if (!config) {
                KaLog::warning("Cached banner configuration is not readable XML: ignored");
            }
            return config;
        },
        true);
}

void BannerSystemManager::configurationAnswered(KaData* data, bool ok) {
    // A failed request ends the fetch here. A successful one leaves busy_ set, and
    // configurationRead or the end of the picture downloads clears it.
    if (!ok || !data) {
        busy_ = false;
        return;
    }
    // The bytes are copied so that the worker needs nothing from data after this call returns.
    // They sit behind a shared pointer, so copying the job does not copy them again. A negative
    // length is treated as empty.
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data->bytes),
                                                     static_cast<size_t>(std::max(data->length, 0)));
    readOnWorker(
        [bytes, path = cachePath()] {
            std::shared_ptr<const BannerConfiguration::Document> config =
                BannerConfiguration::parse(*bytes, "Reading the banner server's configuration");
            // An answer that announces no change must not overwrite the file: configurationRead
            // ignores such a document, so the next start would have no configuration to apply.
            if (updateNeeded(config.get())) {
                // Kept as it came, for the next start.
                KaNative::FileManager::writeBytes(bytes->data(), bytes->size(), path);
            }
            return config;
        },
        false);
}

// Goes from the main thread to the worker and back. read runs on the worker and must not touch the
// manager; owner is merely carried through there and is locked again on the main thread. The lock
// keeps the small pointer holder alive, not the manager, so this relies on dealloc running on the
// main thread too.
void BannerSystemManager::readOnWorker(std::function<std::shared_ptr<const BannerConfiguration::Document>()> read,
                                       bool fromCache) {
    ++reading_;
    std::weak_ptr<BannerSystemManager*> owner = alive_;
    configurationWorker()([read = std::move(read), owner, fromCache] {
        std::shared_ptr<const BannerConfiguration::Document> config = read();
        KaNative::MainThreadQueue::post([owner, config, fromCache] {
            if (std::shared_ptr<BannerSystemManager*> manager = owner.lock()) {
                // Lowered first, so isReading no longer counts this read while configurationRead
                // runs.
                --(*manager)->reading_;
                (*manager)->configurationRead(config, fromCache);
            }
        });
    });
}

void BannerSystemManager::onNewSession() {
    for (auto& entry : registry_) {
        entry.second->onNewSession();
    }
}

void BannerSystemManager::addBannerSystem(BaseBannerSystem* system) {
    if (!system) {
        return;
    }
    std::pair<int, int> where{system->type, system->location};
    // Retained before the old entry is released. Registering the same system twice could otherwise
    // free it in between, if the registry held the last reference.
    retain(system);
    auto found = std::find_if(registry_.begin(), registry_.end(), [&](const auto& e) { return e.first == where; });
    if (found != registry_.end()) {
        release(found->second);
        found->second = system;
    } else {
        registry_.emplace_back(where, system);
    }
    // Without this, a system registered after the configuration landed would stay empty until the
    // next recacheAll. config_ may already be in place while its pictures are still downloading.
    if (updateNeeded(config_.get())) {
        system->cacheWithConfiguration(*config_);
    }
}

BaseBannerSystem* BannerSystemManager::getBannerSystemWithTypeLocation(int type, int location) const {
    for (const auto& entry : registry_) {
        if (entry.first == std::pair<int, int>{type, location}) {
            return entry.second;
        }
    }
    return nullptr;
}

// Null counts as no change, so a failed parse can be passed in directly, and a true result means
// that config may be dereferenced.
bool BannerSystemManager::updateNeeded(const BannerConfiguration::Document* config) {
    return config && config->values.change;
}

int BannerSystemManager::reachability() {
    const char* offline = std::getenv("BRIX_OFFLINE");
    // Exactly "1" forces offline. Any other value, such as "true", leaves the decision to whether
    // a banner address is set.
    if (offline && std::string(offline) == "1") {
        return 0;
    }
    return KaNative::ServiceSettings::baseAddress(KaNative::ServiceSettings::Service::Banner).empty() ? 0 : 1;
}

// Built afresh on each call, so the app list and hash taken from an earlier configuration shape
// the next request.
std::string BannerSystemManager::configurationRequest() {
    std::string endpoint =
        KaNative::ServiceSettings::endpoint(KaNative::ServiceSettings::Service::Banner, "feeder/csp?");
    if (endpoint.empty()) {
        return endpoint;
    }
    std::string language;
    if (Preferences::instance) {
        language = text(Preferences::instance->getStringForKey(Preferences::PREFS_LOCALE));
    }
    // Stays null until a configuration has supplied a list; the provider then receives null rather
    // than an empty array.
    KaArray<KaString>* apps = nullptr;
    if (!appList_.empty()) {
        apps = KaArray<KaString>::create();
        for (const std::string& app : appList_) {
            apps->addObject(KaString::createWithUtf8(app.c_str()));
        }
    }
    std::string sisters;
    if (KaArray<KaString>* installed = installedApps ? installedApps->getInstalledApps(apps) : nullptr) {
        for (KaString* app : *installed) {
            sisters += (sisters.empty() ? "" : ",") + text(app);
        }
    }
    std::string request = endpoint;
    request += "app=" + encode(appName);
    request += "&platform=" + encode(text(Device::PLATFORM_NAME));
    request += "&d=" + encode(wantedSizes());
    request += "&fv=" + std::to_string(PROTOCOL_VERSION);
    request += "&locale=" + encode(lowerCase(Device::getPreferredLanguage()));
    request += "&lang=" + encode(language);
    request += "&store=" + encode("AppleAppStore");
    request += "&osversion=" + encode(text(Device::getSystemVersion()));
    request += "&version=" + encode(text(ApplicationFunctionality::getVersion(false)));
    request += "&tz=" + encode(timeZoneOffset());
    request += "&net=" + std::to_string(reachability());
    request += "&model=" + encode(text(Device::getModel()));
    request += "&carrier=" + text(ApplicationFunctionality::getCarrierId());
    // "0" is sent until saveXmlHash has stored a hash.
    request += "&hash=" + encode(savedHash_.empty() ? std::string("0") : savedHash_);
    request += "&sister_apps=" + sisters;
    return request;
}

void BannerSystemManager::fetchXml() {
    if (reachability() == 0 || busy_) {
        return;
    }
    std::string request = configurationRequest();
    if (request.empty()) {
        return;
    }
    // Raised only once there is a request to send. Raised before the empty check, it would block
    // later fetches, since no answer would come to clear it.
    busy_ = true;
    // Set again for each request: requestTimeout can be changed from outside, and the size limit
    // may still be the one fetchImage set for a picture.
    loader_->timeout = requestTimeout;
    loader_->maxAnswerSize = BannerConfiguration::MAX_ANSWER_SIZE;
    loader_->load(KaString::createWithUtf8(request.c_str(), static_cast<int>(request.size())));
}

void BannerSystemManager::configurationRead(std::shared_ptr<const BannerConfiguration::Document> config,
                                            bool fromCache) {
    if (!updateNeeded(config.get())) {
        // The cached copy lands while a fetch may run: only an answer ends one.
        if (!fromCache) {
            busy_ = false;
        }
        return;
    }
    apply(std::move(config), fromCache);
}

void BannerSystemManager::apply(std::shared_ptr<const BannerConfiguration::Document> config, bool fromCache) {
    // Stored first, because recacheAll and saveXmlHash read config_ and not the argument. The
    // optional values below change a setting only when present; an absent one leaves what an
    // earlier configuration set.
    config_ = std::move(config);
    const BannerConfiguration::Values& values = config_->values;
    if (values.appList) {
        appList_ = *values.appList;
    }
    if (values.hideSocialNetworks) {
        hideSocialNetworks = *values.hideSocialNetworks;
    }
    if (values.hideCoppaPopup) {
        hideCoppaPopup = *values.hideCoppaPopup;
        coppaAnswerReceived = true;
    }
    for (int p = 0; p < BannerConfiguration::GAME_PARAMETER_COUNT; ++p) {
        if (values.parameters[p]) {
            parameters_[p] = *values.parameters[p];
        }
    }
    // Brought down to 0 or 1 whatever number was sent: 5 becomes 1, and with nothing sent the
    // starting 1 remains.
    parameters_[BannerConfiguration::SHOW_OFFLINE_CROSSPROMO] =
        parameters_[BannerConfiguration::SHOW_OFFLINE_CROSSPROMO] != 0 ? 1 : 0;
    // The cached copy goes into force at once. Its picture list is taken as stored without looking
    // for the files, nothing is downloaded, and busy_ is left alone because a fetch may be
    // running.
    if (fromCache) {
        recacheAll();
        saveXmlHash();
        storedImages_ = values.imageIds;
        std::set<int> pending = getPendingRemovingImages();
        if (!pending.empty()) {
            for (int id : pending) {
                removeImageFile(id);
            }
            setPendingRemovingImages({});
        }
        // Checked on the worker before any screen asks: the frame never waits on a banner file.
        for (int id : storedImages_) {
            BaseBanner::requestPictureCheck(id);
        }
        return;
    }
    // Starts with every wanted picture and is then thinned out. With 1, 2 and 3 stored and an
    // answer naming 2, 3 and 4, picture 1 is deleted, 2 and 3 leave the queue if their files
    // exist, and only 4 is downloaded.
    fetchQueue_.assign(values.imageIds.begin(), values.imageIds.end());
    if (!storedImages_.empty()) {
        std::set<int> pending = getPendingRemovingImages();
        std::vector<int> kept;
        for (int id : storedImages_) {
            auto queued = std::find(fetchQueue_.begin(), fetchQueue_.end(), id);
            if (queued == fetchQueue_.end()) {
                // Deleted at once: a server that changes every picture on every answer would otherwise pile them
                // up until the next start. A picture on show stays on its texture.
                removeImageFile(id);
                pending.erase(id);
                continue;
            }
            // The picture is in use again, so a deletion noted earlier must not remove it at the
            // next start.
            pending.erase(id);
            kept.push_back(id);
            // An empty file counts as existing too, so a picture the server answered with no bytes
            // is not requested again while it stays in use.
            if (KaNative::FileManager::fileExists(text(BaseBanner::getImagePath(id)))) {
                fetchQueue_.erase(queued);
            }
        }
        setPendingRemovingImages(pending);
        storedImages_ = kept;
    }
    fetchImage();
}

void BannerSystemManager::fetchImage() {
    // The end of the chain: the systems are handed the new configuration and its hash is taken
    // over after the last picture, and a new fetch becomes possible.
    if (fetchQueue_.empty()) {
        recacheAll();
        saveXmlHash();
        busy_ = false;
        return;
    }
    std::string address = KaNative::ServiceSettings::endpoint(
        KaNative::ServiceSettings::Service::Banner, "feeder/images?id=" + std::to_string(fetchQueue_.front()));
    if (address.empty()) {
        // The server went offline between answers: the fetch ends as a failed picture does.
        return;
    }
    // Takes the loader over from its own load, so that the picture's bytes arrive in
    // loaderFinished below and not in configurationAnswered.
    loader_->delegate = this;
    loader_->timeout = requestTimeout;
    loader_->maxAnswerSize = BannerConfiguration::MAX_IMAGE_SIZE;
    loader_->loadUrl(KaString::createWithUtf8(address.c_str(), static_cast<int>(address.size())));
}

void BannerSystemManager::loaderFinished(KaData* data, KaString*, bool ok) {
    if (!ok || fetchQueue_.empty()) {
        // The fetch stays open until the next start, which applies the cached configuration.
        KaLog::warning("Banner picture %d not downloaded: the banner systems keep their banners until the next start",
                       fetchQueue_.empty() ? -1 : fetchQueue_.front());
        return;
    }
    int id = fetchQueue_.front();
    // Removed before the result is handled, so each pass shortens the queue and the exchange with
    // fetchImage comes to an end.
    fetchQueue_.pop_front();
    std::string path = text(BaseBanner::getImagePath(id));
    const size_t length = data && data->length > 0 ? static_cast<size_t>(data->length) : 0;
    const size_t kept = cacheBytes();
    // id is not in storedImages_ yet, so kept covers the other pictures. Reaching the bound
    // exactly is allowed: against a bound of 10, 7 stored and 3 arriving fit, 7 and 4 do not.
    if (kept + length > BannerConfiguration::MAX_CACHE_BYTES) {
        // Past the cache's bound this picture and the rest of the answer's are left out (not even asked for): their
        // banners count as without a picture.
        KaLog::warning("Banner picture %d (%zu bytes) and %zu more left out: the banner pictures already take %zu of "
                       "%zu bytes",
                       id, length, fetchQueue_.size(), kept, BannerConfiguration::MAX_CACHE_BYTES);
        removeImageFile(id);
        for (int left : fetchQueue_) {
            removeImageFile(left);
        }
        fetchQueue_.clear();
        // With the queue now empty, this call takes the finishing branch, so the fetch still
        // completes without the pictures left out.
        fetchImage();
        return;
    }
    if (length > 0) {
        KaNative::FileManager::writeBytes(data->bytes, length, path);
    } else {
        // An empty answer still leaves a file behind. The picture check finds it invalid, while
        // apply sees that it exists.
        KaNative::FileManager::writeBytes("", 0, path);
    }
    // Asked for after the write, so that the worker has the new file to look at and the systems
    // are less likely to meet an unchecked picture.
    BaseBanner::requestPictureCheck(id);
    storedImages_.push_back(id);
    fetchImage();
}

// Sizes are read from disk on each call, and a file that is missing or cannot be measured adds
// nothing.
size_t BannerSystemManager::cacheBytes() const {
    size_t total = 0;
    for (int id : storedImages_) {
        std::error_code error;
        const auto size = std::filesystem::file_size(text(BaseBanner::getImagePath(id)), error);
        if (!error) {
            total += static_cast<size_t>(size);
        }
    }
    return total;
}

void BannerSystemManager::recacheAll() {
    // Handed out while there is no configuration, so the systems rebuild from an empty document
    // instead of being skipped.
    static const BannerConfiguration::Document none;
    for (auto& entry : registry_) {
        entry.second->cacheWithConfiguration(config_ ? *config_ : none);
    }
}

void BannerSystemManager::saveXmlHash() {
    // A configuration without a hash leaves the previous one in use.
    if (config_ && config_->values.hash) {
        savedHash_ = *config_->values.hash;
    }
}

std::set<int> BannerSystemManager::getPendingRemovingImages() const {
    std::set<int> ids;
    KaString* stored =
        Preferences::instance ? Preferences::instance->getStringForKey(key(PREFS_PENDING_REMOVING_IMAGES)) : nullptr;
    std::string list = text(stored);
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string item = list.substr(start, end - start);
        char* rest = nullptr;
        long id = std::strtol(item.c_str(), &rest, 10);
        // An item counts only if the whole of it is a number within int range. "12,,x7,40" gives
        // 12 and 40: the empty item is skipped, and "x7" leaves unread text behind.
        if (!item.empty() && rest && *rest == '\0' && id >= INT32_MIN && id <= INT32_MAX) {
            ids.insert(static_cast<int>(id));
        }
        start = end + 1;
    }
    return ids;
}

void BannerSystemManager::setPendingRemovingImages(const std::set<int>& ids) {
    std::string list;
    // The set runs in ascending order without duplicates, so 12 and 7 are stored as "7,12", the
    // form getPendingRemovingImages reads back.
    for (int id : ids) {
        // Appended piece by piece: GCC's -Wrestrict misreads an inlined "," + text.
        if (!list.empty()) {
            list.push_back(',');
        }
        list += std::to_string(id);
    }
    if (Preferences::instance) {
        Preferences::instance->setStringForKey(KaString::createWithUtf8(list.c_str()),
                                               key(PREFS_PENDING_REMOVING_IMAGES), false);
    }
}

PROCESS_HOOK_RESET(ProcessHook::BannerSystems, [] {
    // The next sharedInstance call builds a new manager. The picture checks live in static state
    // outside the manager, so they have to be forgotten separately.
    releaseAndNull(shared);
    BaseBanner::forgetCheckedPictures();
})
