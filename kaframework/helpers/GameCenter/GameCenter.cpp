/*
 * Keeps achievement percentages in step between the platform's Game Center, two files per player
 * and the game's own records. A successful sign-in loads the platform's list and both files, then
 * sends again what failed earlier and what the game has recorded. A report is first merged with
 * the stored and cached percentages, then waits in a queue that has one request under way at a
 * time. Callbacks that need the instance carry its serial instead of a pointer and do nothing once
 * it has been replaced.
 */
#include "kaframework/helpers/GameCenter/GameCenter.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/helpers/GameCenter/GameCenterPlayer.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using KaNative::GameKit::Service;

namespace {

// Percentages whose report came back with an error, kept until the achievement is reported again.
constexpr const char* STORED_FILE_PREFIX = "storedAchievements2_";
// The highest percentage reported so far for each achievement, whether or not the platform
// accepted it.
constexpr const char* CACHED_FILE_PREFIX = "cachedAchievements_";

GameCenter* sharedInstance = nullptr;
// Goes up with each init, so a late callback of a destroyed instance cannot match its successor,
// even one at the same address.
unsigned nextSerial = 1;
GameCenterAchievementRecords* installedRecords = nullptr;
std::function<bool()> resourcesLoadedCheck;
// -1 means not looked up yet, 0 a model outside the table in decideAvailability.
int deviceModelCode = -1;

// The instance that made a request, if it is still the singleton.
GameCenter* still(unsigned serial) {
    return sharedInstance && sharedInstance->serial() == serial ? sharedInstance : nullptr;
}

// A player identifier in a file name: nothing in it may leave the Documents folder.
std::string fileSafe(const std::string& id) {
    std::string out = id;
    for (char& c : out) {
        // Anything else becomes an underscore: "a/b" gives "a_b".
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
                     c == '-' || c == '_' || c == '.';
        if (!plain) {
            c = '_';
        }
    }
    // Dots pass the loop above, so a name made of dots alone is replaced whole: ".." gives "__".
    // An empty name stays empty.
    if (out.find_first_not_of('.') == std::string::npos) {
        out = std::string(out.size(), '_');
    }
    return out;
}

// Depends on the player signed in at the time of the call. Signed out, or without a Documents
// folder, the path is empty, which readPercents and writePercents take as nothing to do.
std::string documentsPath(const char* prefix) {
    Service& service = Service::shared();
    if (!service.isAuthenticated()) {
        return std::string();
    }
    std::string folder = KaNative::Paths::dataSubfolder("Documents");
    if (folder.empty()) {
        return std::string();
    }
    return folder + "/" + prefix + fileSafe(service.playerID());
}

// An identifier -> percent file; missing, unreadable or damaged gives an empty one (a damaged one is kept aside).
GameCenter::Percents readPercents(const std::string& path) {
    GameCenter::Percents out;
    if (path.empty()) {
        return out;
    }
    Json::Value value;
    KaNative::JsonFile::LoadOptions options;
    options.what = "Game Center file";
    KaNative::JsonFile::load(path, value, options);
    for (const std::string& id : value.getMemberNames()) {
        // Entries that are not finite numbers are left out, so the comparisons and maxima made
        // later stay meaningful.
        if (value[id].isNumeric() && std::isfinite(value[id].asDouble())) {
            out[id] = value[id].asDouble();
        }
    }
    return out;
}

void writePercents(const std::string& path, const std::optional<GameCenter::Percents>& percents) {
    // An unset map means nothing was loaded, and the file is left alone. An empty map is written,
    // which is how resetAchievements clears a file.
    if (path.empty() || !percents) {
        return;
    }
    Json::Value value(Json::objectValue);
    for (const auto& [id, percent] : *percents) {
        value[id] = percent;
    }
    KaNative::JsonFile::write(path, value);
}

} // namespace

GameCenter* GameCenter::instance() {
    if (!sharedInstance) {
        GameCenter* made = kaAlloc<GameCenter>()->init();
        if (!made) {
            return nullptr;
        }
        // An unavailable instance becomes the singleton too; an available one already is.
        sharedInstance = made;
        // From now on the player object follows every sign-in change.
        GKLocalPlayerAuthenticationChangedDelegate::shared().localPlayerAuthenticationChanged();
    }
    return sharedInstance;
}

GameCenter* GameCenter::existingInstance() {
    return sharedInstance;
}

void GameCenter::destroyInstance() {
    GameCenter* old = sharedInstance;
    // Cleared before the release, so that anything looking for the singleton while the object goes
    // away finds none.
    sharedInstance = nullptr;
    if (old) {
        release(old);
    }
}

// Not owned: whoever installs the records must pass null here before destroying them.
void GameCenter::setAchievementRecords(GameCenterAchievementRecords* records) {
    installedRecords = records;
}

GameCenterAchievementRecords* GameCenter::achievementRecords() {
    return installedRecords;
}

void GameCenter::setResourcesLoadedCheck(std::function<bool()> check) {
    resourcesLoadedCheck = std::move(check);
}

bool GameCenter::decideAvailability() {
    // The platform's local player here always answers the player lookup, and its system is recent enough.
    if (deviceModelCode == -1) {
        static const std::pair<const char*, int> rules[] = {{"iPhone1,1", 1}, {"iPhone1,2", 2}, {"iPhone2,1", 3},
                                                            {"iPhone3,1", 4}, {"iPod1,1", 5},   {"iPod2,1", 6},
                                                            {"iPad1,1", 7}};
        std::string model = Device::getModel()->getUtf8();
        deviceModelCode = 0;
        for (const auto& [name, code] : rules) {
            if (model == name) {
                deviceModelCode = code;
                break;
            }
        }
    }
    if (deviceModelCode >= 1 && deviceModelCode <= 5) {
        // Bits of 12 (binary 1100) pick the answer for codes 1 to 5: code 3 gives 12 >> 2 = 3,
        // whose lowest bit is set, so available; code 5 gives 12 >> 4 = 0, so not. Codes 3 and 4
        // pass, 1, 2 and 5 do not, and 0, 6 and 7 skip this test and pass.
        return ((12 >> (deviceModelCode - 1)) & 1) != 0;
    }
    return true;
}

GameCenter* GameCenter::init() {
    if (!KaObject::init()) {
        return nullptr;
    }
    serial_ = nextSerial++;
    cached_.reset();
    achievements_.reset();
    stored_.reset();
    queue_.clear();
    if (!decideAvailability()) {
        // The object is still returned, but no sign-in handler is set and the maps stay unset.
        available_ = false;
        return this;
    }
    available_ = true;
    // Before the sign-in starts, so that its answers find the singleton.
    sharedInstance = this;
    // Set before the sign-in so that getAchievementForIdentifier can already remember the objects
    // it makes.
    achievements_.emplace();
    authenticateLocalPlayer();
    return this;
}

void GameCenter::dealloc() {
    // A successor may already be in place, and its pointer must survive this one's end.
    if (sharedInstance == this) {
        sharedInstance = nullptr;
    }
    queue_.clear();
    KaObject::dealloc();
}

void GameCenter::authenticateLocalPlayer() {
    unsigned serial = serial_;
    Service::shared().setAuthenticateHandler(
        [serial](KaNative::GameKit::ViewController* signInScreen, const KaNative::GameKit::Error*) {
            GameCenter* gc = still(serial);
            if (!gc) {
                return;
            }
            // The service's own state decides, not the error. Showing the sign-in screen is no
            // result yet: the delegate hears nothing until the handler runs again with one of the
            // other two outcomes.
            if (Service::shared().isAuthenticated()) {
                gc->authenticatedWithSuccess(true);
            } else if (signInScreen) {
                gc->presentViewController(*signInScreen);
            } else {
                gc->authenticatedWithSuccess(false);
            }
        });
}

void GameCenter::authenticatedWithSuccess(bool success) {
    if (success) {
        // Must come before reportStoredAchievements, which does nothing unless signedIn finds this
        // flag.
        loggedIn_ = true;
        achievements_.emplace();
        stored_.reset();
        loadAchievements();
        // Both files have to be in memory before the reports below, which merge with them and
        // write them back.
        loadStoredAchievements();
        loadCachedAchievements();
        loadAchievementsDescriptions();
        reportStoredAchievements();
    } else {
        loggedIn_ = false;
        // Only the memory is dropped; the player's files stay for the next sign-in.
        stored_.reset();
        achievements_.reset();
        cached_.reset();
        queue_.clear();
    }
    // Told last, so the delegate sees the maps and the flag as the sign-in left them.
    if (delegate_) {
        delegate_->triedToAuthenticate(success);
    }
}

void GameCenter::presentViewController(const KaNative::GameKit::ViewController& controller) {
    Service::shared().present(controller);
}

void GameCenter::dismissViewController() {
    Service::shared().dismissPresented();
}

// Brings the platform's percentages into the map and into the game's records, where a partial
// achievement can rise but not fall. This way progress made on another device reaches this one.
void GameCenter::loadAchievements() {
    unsigned serial = serial_;
    Service::shared().loadAchievements([serial](const std::vector<KaNative::GameKit::Achievement>& list,
                                                const KaNative::GameKit::Error* error) {
        GameCenter* gc = still(serial);
        GameCenterAchievementRecords* records = installedRecords;
        if (!gc || error || !records) {
            return;
        }
        std::vector<GameCenterAchievementRecords::Record> all = records->records();
        for (const KaNative::GameKit::Achievement& found : list) {
            auto a = std::make_shared<KaNative::GameKit::Achievement>(found);
            if (gc->achievements_) {
                (*gc->achievements_)[a->identifier] = a;
            }
            for (const GameCenterAchievementRecords::Record& r : all) {
                if (!r.identifier || r.identifier->getUtf8() != a->identifier) {
                    continue;
                }
                // Percent turned into a count: 50 percent of a target of 20 is 10. Below the
                // target it is turned back, 10 * 100 / 20 = 50; from the target on the candidate
                // is exactly 100.
                float progress = static_cast<float>(a->percentComplete) * static_cast<float>(r.targetCount) / 100.0f;
                // Kind 0 is all or nothing, so partial progress is ignored. Kinds other than 0, 2
                // and 3 leave the record untouched.
                if (r.kind == 0) {
                    if (a->isCompleted()) {
                        records->setAchievementPercent(r.identifier, 100.0);
                    }
                } else if (r.kind == 2 || r.kind == 3) {
                    double candidate = progress < static_cast<float>(r.targetCount)
                                           ? static_cast<double>(progress) * 100.0 / r.targetCount
                                           : 100.0;
                    if (candidate > records->getAchievementPercent(r.identifier)) {
                        records->setAchievementPercent(r.identifier, candidate);
                    }
                }
            }
        }
    });
}

void GameCenter::loadAchievementsDescriptions() {
    unsigned serial = serial_;
    Service::shared().loadAchievementDescriptions(
        [serial](const std::vector<KaNative::GameKit::AchievementDescription>& list,
                 const KaNative::GameKit::Error* error) {
            GameCenter* gc = still(serial);
            // After an error the list from an earlier load stays.
            if (!gc || error) {
                return;
            }
            std::vector<std::string> ids;
            for (const KaNative::GameKit::AchievementDescription& d : list) {
                ids.push_back(d.identifier);
            }
            gc->descriptions_ = std::move(ids);
        });
}

std::string GameCenter::getStoredAchievementsPath() const {
    return documentsPath(STORED_FILE_PREFIX);
}

std::string GameCenter::getCachedAchievementsPath() const {
    return documentsPath(CACHED_FILE_PREFIX);
}

void GameCenter::loadStoredAchievements() {
    // Set even when there is no file, giving an empty map: failed reports are kept only while
    // stored_ has a value.
    stored_ = readPercents(getStoredAchievementsPath());
}

void GameCenter::loadCachedAchievements() {
    cached_ = readPercents(getCachedAchievementsPath());
}

void GameCenter::saveStoredAchievements() {
    writePercents(getStoredAchievementsPath(), stored_);
}

void GameCenter::saveCachedAchievements() {
    writePercents(getCachedAchievementsPath(), cached_);
}

// The gate for calls that need a player: null without a singleton as well as when signed out.
GameCenter* GameCenter::signedIn() {
    return sharedInstance && sharedInstance->loggedIn_ ? sharedInstance : nullptr;
}

// Returns the shared object held in the map, so a change made by the caller is seen by later
// calls. Needs no sign-in. With the map unset, the new object is not remembered and the next call
// starts from a fresh one.
GameCenter::PlatformAchievement GameCenter::getAchievementForIdentifier(const KaString* identifier) {
    GameCenter* gc = sharedInstance;
    if (!gc || !identifier) {
        return nullptr;
    }
    std::string id = identifier->getUtf8();
    if (gc->achievements_) {
        auto it = gc->achievements_->find(id);
        if (it != gc->achievements_->end()) {
            return it->second;
        }
    }
    auto a = std::make_shared<KaNative::GameKit::Achievement>();
    a->identifier = id;
    if (gc->achievements_) {
        (*gc->achievements_)[id] = a;
    }
    return a;
}

// Merges the new percentage with the stored and cached ones and queues the result. True only when
// this call takes the cached value from below 100 to 100, so a caller can announce a completion
// once. Example: reported 40, stored 60, cached 50 gives 60, which is cached and queued, and the
// answer is false.
bool GameCenter::reportAchievementIdentifier(const KaString* identifier, double percent, bool saveCache) {
    GameCenter* gc = signedIn();
    if (!gc || !identifier) {
        return false;
    }
    PlatformAchievement a = getAchievementForIdentifier(identifier);
    std::string id = a->identifier;
    // Read before the new percentage overwrites it; a finished achievement is normally not sent
    // again.
    bool wasIncomplete = a->percentComplete < 100.0;
    a->percentComplete = std::min(percent, 100.0);
    double s = 0.0;
    if (gc->stored_) {
        auto it = gc->stored_->find(id);
        s = it != gc->stored_->end() ? it->second : 0.0;
    }
    // A stored value means an earlier report failed. Its entry is removed here, as this report
    // carries it, and comes back if this one fails too.
    if (s > 0.0) {
        if (s > a->percentComplete) {
            a->percentComplete = std::min(s, 100.0);
        }
        gc->stored_->erase(id);
        gc->saveStoredAchievements();
        // Forces the send even when the object already stands at 100, since the platform did not
        // accept that value.
        wasIncomplete = true;
    }
    double c = 0.0;
    if (gc->cached_) {
        auto it = gc->cached_->find(id);
        c = it != gc->cached_->end() ? it->second : 0.0;
    }
    // A lower report does not take progress back: cached 80 and reported 30 give 80.
    double m = std::max(c, a->percentComplete);
    if (gc->cached_) {
        (*gc->cached_)[id] = m;
    }
    a->percentComplete = m;
    // Callers with many achievements pass false and save once at the end, as
    // resendAchievementsProgress does.
    if (saveCache) {
        gc->saveCachedAchievements();
    }
    if (!wasIncomplete) {
        return false;
    }
    gc->addAchievementToQueue(a);
    return c < 100.0 && m >= 100.0;
}

// Adds to the percentage held in memory: 95 plus 10 is passed on as 105 and capped at 100 there. A
// null identifier gives no object and so false.
bool GameCenter::reportAchievementIdentifierAddPercent(const KaString* identifier, double delta, bool saveCache) {
    if (!signedIn()) {
        return false;
    }
    PlatformAchievement a = getAchievementForIdentifier(identifier);
    return a && reportAchievementIdentifier(identifier, a->percentComplete + delta, saveCache);
}

void GameCenter::addAchievementToQueue(const PlatformAchievement& achievement) {
    queue_.push_back(achievement);
    // The front of the queue is the report under way and stays there until its answer. A size of
    // one means nothing else is waiting for an answer, so this one goes out at once.
    if (queue_.size() == 1) {
        reportAchievement(achievement);
    }
}

void GameCenter::removeAchievementFromQueue(const PlatformAchievement&) {
    if (queue_.empty()) {
        return;
    }
    // With one report under way at a time, the answered one is the front, so the argument is not
    // needed. Sending the new front keeps the queue moving.
    queue_.erase(queue_.begin());
    if (!queue_.empty()) {
        reportAchievement(queue_.front());
    }
}

void GameCenter::reportAchievement(const PlatformAchievement& achievement) {
    if (!loggedIn_ || !achievement) {
        return;
    }
    achievement->percentComplete = std::min(achievement->percentComplete, 100.0);
    unsigned serial = serial_;
    // The request sends a copy of the values, while this shared pointer keeps the object alive for
    // the answer, even if the maps are cleared meanwhile.
    PlatformAchievement a = achievement;
    Service::shared().reportAchievements({*a}, [serial, a](const KaNative::GameKit::Error* error) {
        GameCenter* gc = still(serial);
        if (!gc) {
            return;
        }
        gc->removeAchievementFromQueue(a);
        // A failed report goes to the stored file rather than back into the queue, so it does not
        // hold up those behind it. After a sign-out stored_ is unset and the failure is not kept.
        if (error && gc->stored_) {
            (*gc->stored_)[a->identifier] = a->percentComplete;
            gc->saveStoredAchievements();
        }
    });
}

void GameCenter::reportStoredAchievements() {
    GameCenter* gc = signedIn();
    if (!gc) {
        return;
    }
    if (gc->stored_) {
        // A copy, because reportAchievementIdentifier erases entries from stored_ and would
        // invalidate an iterator over it.
        std::vector<std::pair<std::string, double>> snapshot(gc->stored_->begin(), gc->stored_->end());
        for (const auto& [id, ignored] : snapshot) {
            if (!gc->stored_) {
                break;
            }
            // Looked up again, since reports made earlier in the loop can have changed or removed
            // the entry.
            auto it = gc->stored_->find(id);
            double v = it != gc->stored_->end() ? it->second : 0.0;
            if (v > 0.0) {
                reportAchievementIdentifier(KaString::createWithUtf8(id.data(), static_cast<int>(id.size())), v, true);
            } else {
                // Zero or less is nothing to send, so the entry is dropped from the file.
                gc->stored_->erase(id);
                gc->saveStoredAchievements();
            }
        }
    }
    bool loaded = false;
    // The installed check replaces the question to the application. Until the resources are loaded
    // the game's records are not read, and the stored reports above have already gone out.
    if (resourcesLoadedCheck) {
        loaded = resourcesLoadedCheck();
    } else {
        KaF::Application* app = KaF::Application::existingInstance();
        loaded = app && app->resourceManager;
    }
    GameCenterAchievementRecords* records = installedRecords;
    if (!loaded || !records) {
        return;
    }
    KaDictionary* progress = KaDictionary::create();
    for (const GameCenterAchievementRecords::Record& r : records->records()) {
        float percent = static_cast<float>(records->getAchievementPercent(r.identifier));
        // Achievements without progress are left out, which spares the platform reports of zero.
        if (r.identifier && percent > 0.0f) {
            progress->setObjectforKey(KaNumber::createWithDouble(static_cast<double>(percent)), r.identifier);
        }
    }
    resendAchievementsProgress(progress);
}

// Reports a dictionary of identifier to percent and adds a notification for every record that this
// completes. Signed out, each report answers false and no notification is added.
void GameCenter::resendAchievementsProgress(KaDictionary* progress) {
    GameCenter* gc = sharedInstance;
    if (!gc || !progress) {
        return;
    }
    Json::Value platform = progress->getNSDictionary();
    for (const std::string& id : platform.getMemberNames()) {
        if (!platform[id].isNumeric()) {
            continue;
        }
        KaString* identifier = KaString::createWithUtf8(id.data(), static_cast<int>(id.size()));
        if (!reportAchievementIdentifier(identifier, platform[id].asDouble(), false)) {
            continue;
        }
        GameCenterAchievementRecords* records = installedRecords;
        if (!records) {
            continue;
        }
        std::vector<GameCenterAchievementRecords::Record> all = records->records();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].identifier && all[i].identifier->isEqualToString(identifier)) {
                // The notification takes the record's position in records(), so that order must
                // match what the receiver expects.
                records->addAchievementNotification(static_cast<int>(i));
                break;
            }
        }
    }
    // One write for the whole batch, as the reports above were told not to save.
    gc->saveCachedAchievements();
}

void GameCenter::resetAchievements() {
    GameCenter* gc = signedIn();
    if (!gc) {
        return;
    }
    if (gc->stored_) {
        gc->stored_->clear();
    }
    if (gc->achievements_) {
        gc->achievements_->clear();
    }
    if (gc->cached_) {
        gc->cached_->clear();
    }
    // Saved while empty, so the next sign-in does not bring the old percentages back. This does
    // not wait for the platform's answer.
    gc->saveStoredAchievements();
    gc->saveCachedAchievements();
    gc->achievements_.emplace();
    Service::shared().resetAchievements([](const KaNative::GameKit::Error*) {});
}

int GameCenter::getUnlockedAchievementsCount() {
    GameCenter* gc = signedIn();
    if (!gc) {
        // -1 tells signed out apart from 0, a player with nothing completed.
        return -1;
    }
    int count = 0;
    if (gc->achievements_) {
        for (const auto& [id, a] : *gc->achievements_) {
            count += a->isCompleted() ? 1 : 0;
        }
    }
    return count;
}

void GameCenter::showScreen(int viewState) {
    KaNative::GameKit::ViewController controller;
    controller.kind = KaNative::GameKit::ScreenKind::GameCenter;
    controller.viewState = viewState;
    unsigned serial = serial_;
    // The screen can stay open longer than this instance, so closing it looks the instance up by
    // serial.
    controller.didFinish = [serial] {
        if (GameCenter* gc = still(serial)) {
            gc->gameCenterViewControllerDidFinish();
        }
    };
    presentViewController(controller);
}

void GameCenter::showAchievementsView() {
    if (GameCenter* gc = signedIn()) {
        gc->showScreen(1);
    }
}

void GameCenter::showLeaderboardsView() {
    if (GameCenter* gc = signedIn()) {
        gc->showScreen(0);
    }
}

void GameCenter::reportScore(int64_t score, const KaString* category) {
    if (!signedIn() || !category) {
        return;
    }
    // Scores bypass the queue and the files: the answer is ignored, and a failed score is not sent
    // again from here.
    Service::shared().reportScore(category->getUtf8(), score, [](const KaNative::GameKit::Error*) {});
}

// The serial counter is left running, so callbacks from before the reset still match no later
// instance.
PROCESS_HOOK_RESET(ProcessHook::GameCenter, [] {
    GameCenter::destroyInstance();
    GameCenter::setAchievementRecords(nullptr);
    GameCenter::setResourcesLoadedCheck(nullptr);
})
