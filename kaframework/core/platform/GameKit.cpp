/*
 * Answers Game Center requests for one local player from JSON files and a photo on disk. A load or
 * write request copies its arguments and generation_ into a closure on the main-thread queue; the
 * closure drops itself if reset has run since, checks for injected failures, does its file work
 * and calls the completion. Achievements and scores also need authenticated_, so a sign-in through
 * setAuthenticateHandler or signIn has to come first, while players and photos are answered
 * without one. Screens follow their own path: present either hands the screen to the presenter or
 * queues its closing, and the screen's number tells a late close which screen it was meant for.
 */
#include "kaframework/core/platform/GameKit.h"

#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/ProcessHooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace KaNative::GameKit {
namespace {

// These two names are joined to playerFolder(), while PHOTO_FILE is joined to the data folder
// itself and so is not kept per player.
constexpr const char* ACHIEVEMENTS_FILE = "achievements.json";
constexpr const char* SCORES_FILE = "scores.json";
constexpr const char* PHOTO_FILE = "gamecenter/photo.png";

// The player's file as an object; a damaged one is moved aside and reads empty, so a report never fails on it.
Json::Value readObject(const std::string& path) {
    // JsonFile::load sets value to an empty object before it reads, so callers can use
    // getMemberNames and operator[] whatever the outcome; the result is ignored for that reason.
    Json::Value value;
    JsonFile::LoadOptions options;
    options.what = "Game Center file";
    JsonFile::load(path, value, options);
    return value;
}

Error makeError(int code, const char* message) {
    Error e;
    e.code = code;
    e.message = message;
    return e;
}

} // namespace

// Queued closures capture this, which holds because the one instance lives until the process
// exits.
Service& Service::shared() {
    static Service service;
    return service;
}

// The environment is read on each call. Just the exact text "off" counts: unset, empty or "OFF"
// leaves the service on.
bool Service::isTurnedOff() {
    const char* setting = std::getenv("BRIX_GAMECENTER");
    return setting && std::strcmp(setting, "off") == 0;
}

// The ID also names the folder of the player's files, so a change to this derivation would leave
// stored achievements and scores behind. Without a device identifier the seed is "local", which
// gives the same ID on each such machine.
std::string Service::playerID() const {
    KaString* udid = Device::getUDID();
    std::string seed = udid ? udid->getUtf8() : std::string("local");
    std::string digest = md5::hexDigest(seed.data(), seed.size());
    // Fifteen hex digits are 60 bits and fit in uint64_t. The remainder has at most ten digits, so
    // the padding length below cannot wrap: 1234567 has seven digits, gets three zeros and becomes
    // "G:0001234567".
    uint64_t n = std::strtoull(digest.substr(0, 15).c_str(), nullptr, 16) % 10000000000ull;
    std::string digits = std::to_string(n);
    return "G:" + std::string(10 - digits.size(), '0') + digits;
}

std::string Service::alias() const {
    const char* user = std::getenv("USER");
    return user && *user ? std::string(user) : std::string("Player");
}

// The colon of the ID is replaced to make a plain folder name: "G:0001234567" is kept under
// "gamecenter/G_0001234567".
std::string Service::playerFolder() const {
    std::string id = playerID();
    for (char& c : id) {
        if (c == ':') {
            c = '_';
        }
    }
    return Paths::dataSubfolder("gamecenter/" + id);
}

// Uses up one injected failure when there is one, so a call is not a mere query. Callers put it
// last in their conditions, so that an answer failing for another reason leaves the count alone.
bool Service::takeFailure(Operation op) {
    auto it = failures_.find(op);
    if (it == failures_.end() || it->second <= 0) {
        return false;
    }
    if (--it->second == 0) {
        failures_.erase(it);
    }
    return true;
}

// Counts add up: failNext(op, 2) followed by failNext(op) makes the next three answers fail. Zero
// or a negative count changes nothing.
void Service::failNext(Operation op, int count) {
    if (count > 0) {
        failures_[op] += count;
    }
}

// The handler is replaced at once but runs from the queue. Two calls before the queue turns start
// two sign-ins, both with the later handler.
void Service::setAuthenticateHandler(AuthenticateHandler handler) {
    handler_ = std::move(handler);
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation] {
        if (generation == generation_) {
            runAuthentication();
        }
    });
}

// Ends in one of three ways: an error, a sign-in screen handed to the handler, or signed in. With
// the screen, authenticated_ stays false and the sign-in is completed by the closing step in
// present.
void Service::runAuthentication() {
    if (!handler_) {
        return;
    }
    bool was = authenticated_;
    if (isTurnedOff() || takeFailure(Operation::Authenticate)) {
        authenticated_ = false;
        Error error = isTurnedOff()
                          ? makeError(ERROR_NOT_SUPPORTED, "Game Center is off")
                          : makeError(ERROR_COMMUNICATIONS_FAILURE, "The sign-in could not reach the service");
        // A copy is called because the handler may install another handler or cause a reset, which
        // would destroy the function while it runs.
        AuthenticateHandler handler = handler_;
        handler(nullptr, &error);
    } else if (!authenticated_ && signInScreen_) {
        // The request for a screen is good for one sign-in; the next run signs in directly.
        signInScreen_ = false;
        // The handler gets a pointer to this member, so it stays valid after the call, but the
        // next sign-in screen overwrites what it points to.
        signInController_ = ViewController();
        signInController_.kind = ScreenKind::SignIn;
        AuthenticateHandler handler = handler_;
        handler(&signInController_, nullptr);
        return;
    } else {
        authenticated_ = true;
        AuthenticateHandler handler = handler_;
        handler(nullptr, nullptr);
    }
    if (was != authenticated_) {
        tellAuthenticationObservers();
    }
}

// The handler is called even when the state stays the same; the observers hear of real changes
// alone. While the service is turned off, a sign-in ends here as signed out and reports
// ERROR_NOT_AUTHENTICATED.
void Service::changeAuthentication(bool authenticated) {
    bool was = authenticated_;
    authenticated_ = authenticated && !isTurnedOff();
    if (handler_) {
        AuthenticateHandler handler = handler_;
        if (authenticated_) {
            handler(nullptr, nullptr);
        } else {
            Error error = makeError(ERROR_NOT_AUTHENTICATED, "The player is signed out");
            handler(nullptr, &error);
        }
    }
    if (was != authenticated_) {
        tellAuthenticationObservers();
    }
}

void Service::signOut() {
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation] {
        if (generation == generation_) {
            changeAuthentication(false);
        }
    });
}

void Service::signIn() {
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation] {
        if (generation == generation_) {
            changeAuthentication(true);
        }
    });
}

// Tokens count up and reset does not restart them, so a token from before a reset cannot remove an
// observer added after it.
int Service::addAuthenticationObserver(std::function<void()> observer) {
    int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void Service::removeAuthenticationObserver(int token) {
    observers_.erase(token);
}

void Service::tellAuthenticationObservers() {
    // Observers may add or remove observers while they run, which would upset a loop over the map.
    // One removed during the round is still called in that round.
    std::vector<std::function<void()>> observers;
    for (auto& [token, observer] : observers_) {
        observers.push_back(observer);
    }
    for (std::function<void()>& observer : observers) {
        observer();
    }
}

void Service::loadAchievements(std::function<void(const std::vector<Achievement>&, const Error*)> completion) {
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation, completion] {
        if (generation != generation_) {
            return;
        }
        std::vector<Achievement> list;
        if (!authenticated_) {
            Error error = makeError(ERROR_NOT_AUTHENTICATED, "No player is signed in");
            completion(list, &error);
            return;
        }
        if (takeFailure(Operation::LoadAchievements)) {
            Error error = makeError(ERROR_COMMUNICATIONS_FAILURE, "The achievements could not be loaded");
            completion(list, &error);
            return;
        }
        Json::Value stored = readObject(playerFolder() + "/" + ACHIEVEMENTS_FILE);
        for (const std::string& id : stored.getMemberNames()) {
            // An entry that is not a finite number is left out of the list but stays in the file.
            if (stored[id].isNumeric() && std::isfinite(stored[id].asDouble())) {
                list.push_back({id, stored[id].asDouble()});
            }
        }
        completion(list, nullptr);
    });
}

void Service::loadAchievementDescriptions(
    std::function<void(const std::vector<AchievementDescription>&, const Error*)> completion) {
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation, completion] {
        if (generation != generation_) {
            return;
        }
        std::vector<AchievementDescription> list;
        if (!authenticated_ || takeFailure(Operation::LoadDescriptions)) {
            // takeFailure is reached only when signed in, so authenticated_ tells the two causes
            // apart when the error code is chosen.
            Error error = makeError(authenticated_ ? ERROR_COMMUNICATIONS_FAILURE : ERROR_NOT_AUTHENTICATED,
                                    "The achievement descriptions could not be loaded");
            completion(list, &error);
            return;
        }
        // The service knows the achievements it has been told about.
        Json::Value stored = readObject(playerFolder() + "/" + ACHIEVEMENTS_FILE);
        for (const std::string& id : stored.getMemberNames()) {
            // No titles are stored, so the identifier serves as the title too. The list is empty
            // until something has been reported, and again after resetAchievements.
            list.push_back({id, id});
        }
        completion(list, nullptr);
    });
}

// what is kept as a bare pointer until the queue runs, so it must outlive the call; the callers
// pass string literals. write runs only after the generation, sign-in and failure checks.
void Service::postWrite(Operation op, const char* what, std::function<void(const Error*)> completion,
                        std::function<bool()> write) {
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation, op, what, completion, write] {
        if (generation != generation_) {
            return;
        }
        std::string message = std::string(what) + " could not be kept";
        if (!authenticated_ || takeFailure(op)) {
            Error error =
                makeError(authenticated_ ? ERROR_COMMUNICATIONS_FAILURE : ERROR_NOT_AUTHENTICATED, message.c_str());
            completion(&error);
            return;
        }
        Error error = makeError(ERROR_COMMUNICATIONS_FAILURE, message.c_str());
        // The error lives on this stack frame: a completion that needs it later must copy it, not
        // keep the pointer.
        completion(write() ? nullptr : &error);
    });
}

void Service::reportAchievements(const std::vector<Achievement>& achievements,
                                 std::function<void(const Error*)> completion) {
    postWrite(Operation::ReportAchievement, "The achievement", std::move(completion), [this, achievements] {
        std::string path = playerFolder() + "/" + ACHIEVEMENTS_FILE;
        Json::Value stored = readObject(path);
        for (const Achievement& a : achievements) {
            // 130 becomes 100, -5 becomes 0, and NaN or an infinity counts as 0, so the file gets
            // only finite percents.
            double percent = std::isfinite(a.percentComplete) ? std::min(100.0, std::max(0.0, a.percentComplete)) : 0.0;
            // With 60 stored, a report of 40 changes nothing and 75 replaces it. A new identifier
            // is stored even at 0, which is enough for it to appear among the descriptions.
            if (!stored[a.identifier].isNumeric() || stored[a.identifier].asDouble() < percent) {
                stored[a.identifier] = percent;
            }
        }
        return JsonFile::write(path, stored);
    });
}

void Service::resetAchievements(std::function<void(const Error*)> completion) {
    postWrite(Operation::ResetAchievements, "The reset", std::move(completion), [this] {
        // An empty object is written in place of the file's content, so the identifiers go along
        // with the percents.
        return JsonFile::write(playerFolder() + "/" + ACHIEVEMENTS_FILE, Json::Value(Json::objectValue));
    });
}

void Service::reportScore(const std::string& category, int64_t value, std::function<void(const Error*)> completion) {
    postWrite(Operation::ReportScore, "The score", std::move(completion), [this, category, value] {
        std::string path = playerFolder() + "/" + SCORES_FILE;
        Json::Value scores = readObject(path);
        // A missing or non-integer entry is replaced without a comparison, so a first score of -5
        // is kept and not beaten by an assumed zero.
        if (!scores[category].isInt64() || scores[category].asInt64() < value) {
            scores[category] = Json::Int64(value);
        }
        return JsonFile::write(path, scores);
    });
}

void Service::loadPlayers(const std::vector<std::string>& playerIDs,
                          std::function<void(const std::vector<PlayerRecord>&, const Error*)> completion) {
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation, playerIDs, completion] {
        if (generation != generation_) {
            return;
        }
        std::vector<PlayerRecord> found;
        if (takeFailure(Operation::LoadPlayers)) {
            Error error = makeError(ERROR_COMMUNICATIONS_FAILURE, "The players could not be loaded");
            completion(found, &error);
            return;
        }
        // Unknown IDs are left out silently as long as one matches; only a request with no match,
        // an empty one included, is an error. An ID asked for twice is returned twice.
        for (const std::string& id : playerIDs) {
            if (id == playerID()) {
                found.push_back({id, alias()});
            }
        }
        if (found.empty()) {
            Error error = makeError(ERROR_PLAYER_UNKNOWN, "No such player");
            completion(found, &error);
            return;
        }
        completion(found, nullptr);
    });
}

void Service::loadPhoto(const std::string& id,
                        std::function<void(const std::vector<uint8_t>&, const Error*)> completion) {
    unsigned generation = generation_;
    MainThreadQueue::post([this, generation, id, completion] {
        if (generation != generation_) {
            return;
        }
        std::vector<uint8_t> bytes;
        // The ID is compared first, so a request for another player does not use up an injected
        // failure.
        if (id != playerID() || takeFailure(Operation::LoadPhoto)) {
            Error error = makeError(ERROR_COMMUNICATIONS_FAILURE, "The photo could not be loaded");
            completion(bytes, &error);
            return;
        }
        // The size is checked before a byte is read.
        const std::string path = Paths::dataPath(PHOTO_FILE);
        const FileManager::ReadResult read = FileManager::readFile(path, bytes, MAX_PHOTO_BYTES);
        // A missing file is the ordinary case of a player without a photo and is not logged.
        if (read.status == FileManager::ReadStatus::TooLarge || read.status == FileManager::ReadStatus::Unreadable) {
            KaLog::warning("Game Center photo %s is not used: %s", path.c_str(), read.reason(MAX_PHOTO_BYTES).c_str());
        }
        if (!read || bytes.empty()) {
            bytes.clear();
            Error error = makeError(ERROR_UNKNOWN, "The player has no photo");
            completion(bytes, &error);
            return;
        }
        completion(bytes, nullptr);
    });
}

void Service::present(const ViewController& screen) {
    // presented_ is either null or points at this copy, so the caller's screen need not outlive
    // the call. Replacing a screen drops its didFinish without running it.
    presentedController_ = screen;
    presented_ = &presentedController_;
    ++screensShown_;
    unsigned shown = screensShown_;
    unsigned generation = generation_;
    KaLog::info("Game Center screen shown (%d)", static_cast<int>(screen.kind));
    if (screen.kind != ScreenKind::SignIn && screenPresenter_ &&
        screenPresenter_(presentedController_, static_cast<int>(shown))) {
        return;
    }
    // Nothing draws it: the player has seen it; it closes on the next turn.
    MainThreadQueue::post([this, generation, shown] {
        // If screen 4 is shown before the closing of screen 3 runs, screensShown_ is 4 and the
        // closing does nothing. A dismissal leaves presented_ null and stops it as well.
        if (generation != generation_ || !presented_ || shown != static_cast<unsigned>(screensShown_)) {
            return;
        }
        // Copied first, because the callbacks below may present another screen and overwrite
        // presentedController_.
        ViewController closing = presentedController_;
        if (closing.kind == ScreenKind::SignIn) {
            presented_ = nullptr;
            changeAuthentication(true);
        }
        if (closing.didFinish) {
            closing.didFinish();
        }
    });
}

// Does not run didFinish; a closing still in the queue then finds no screen and stops.
void Service::dismissPresented() {
    presented_ = nullptr;
}

void Service::finishPresented(int number) {
    if (!presented_ || number != screensShown_) {
        return;
    }
    ViewController closing = presentedController_;
    // Cleared before didFinish runs, so that a screen presented from inside it is not wiped
    // afterwards.
    presented_ = nullptr;
    if (closing.didFinish) {
        closing.didFinish();
    }
}

// Raising generation_ disarms the closures already queued; without it they would act on the
// cleared state. The player's files stay on disk.
void Service::reset() {
    ++generation_;
    authenticated_ = false;
    signInScreen_ = false;
    handler_ = nullptr;
    observers_.clear();
    failures_.clear();
    presented_ = nullptr;
    screensShown_ = 0;
    screenPresenter_ = nullptr;
}

} // namespace KaNative::GameKit

// Goes through shared(), so running it creates the service if nothing had used it yet.
PROCESS_HOOK_RESET(ProcessHook::LocalGameCenter, [] { KaNative::GameKit::Service::shared().reset(); })
