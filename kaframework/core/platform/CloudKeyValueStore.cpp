#include "kaframework/core/platform/CloudKeyValueStore.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/ProcessHooks.h"

#include <json/writer.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace KaNative {
namespace {

// The digest of the content, not of the text: a file rewritten with other spacing is no change.
std::string contentDigest(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["precision"] = 17;
    builder["useSpecialFloats"] = true;
    std::string text = Json::writeString(builder, value);
    return md5::hexDigest(text.data(), text.size());
}

} // namespace

CloudKeyValueStore& CloudKeyValueStore::defaultStore() {
    // The centre first, so that it outlives the store that observes it.
    NotificationCenter::defaultCenter();
    static CloudKeyValueStore store;
    return store;
}

std::string CloudKeyValueStore::filePath() {
    const char* chosen = std::getenv("BRIX_CLOUD");
    if (chosen && *chosen) {
        return Paths::absolute(chosen);
    }
    return Paths::dataPath(FILE_NAME);
}

CloudKeyValueStore::~CloudKeyValueStore() {
    stopPolling();
    if (watching_) {
        NotificationCenter::defaultCenter().removeObserver(this);
    }
}

CloudKeyValueStore::Load CloudKeyValueStore::loadLocked(const std::string& path, Json::Value& out,
                                                        std::string& digest) {
    JsonFile::LoadOptions options;
    options.what = "Cloud store";
    options.fallback = "the cloud starts empty";
    if (JsonFile::load(path, out, options) == JsonFile::Load::Failed) {
        return Load::Failed;
    }
    digest = contentDigest(out);
    return Load::Ok;
}

void CloudKeyValueStore::rebaseLocked(const std::string& path) {
    Json::Value ignored;
    std::string digest;
    knownPath_ = path;
    knownDigest_.clear();
    if (loadLocked(path, ignored, digest) == Load::Ok) {
        knownDigest_ = digest;
    }
}

Json::Value CloudKeyValueStore::dictionaryForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto waiting = pending_.find(key);
    if (waiting != pending_.end()) {
        return waiting->second;
    }
    std::string path = filePath();
    if (path.empty()) {
        return Json::Value();
    }
    if (path != knownPath_) {
        rebaseLocked(path);
    }
    Json::Value values;
    std::string digest;
    if (loadLocked(path, values, digest) != Load::Ok) {
        return Json::Value();
    }
    const Json::Value& found = values[key];
    return found.isObject() ? found : Json::Value();
}

void CloudKeyValueStore::setDictionary(const Json::Value& dictionary, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_[key] = dictionary.isObject() ? dictionary : Json::Value();
}

bool CloudKeyValueStore::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty()) {
        return true;
    }
    std::string path = filePath();
    if (path.empty()) {
        KaLog::error("Cloud store: no file to keep it in");
        return false;
    }
    Json::Value values;
    std::string digest;
    if (loadLocked(path, values, digest) != Load::Ok) {
        return false;
    }
    for (auto& [key, value] : pending_) {
        if (value.isNull()) {
            values.removeMember(key);
        } else {
            values[key] = value;
        }
    }
    if (!JsonFile::write(path, values)) {
        return false;
    }
    pending_.clear();
    knownPath_ = path;
    knownDigest_ = contentDigest(values);
    return true;
}

bool CloudKeyValueStore::checkForExternalChange() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string path = filePath();
        if (path.empty()) {
            return false;
        }
        if (path != knownPath_) {
            rebaseLocked(path);
            return false;
        }
        Json::Value values;
        std::string digest;
        if (loadLocked(path, values, digest) != Load::Ok || digest == knownDigest_) {
            return false;
        }
        knownDigest_ = digest;
    }
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(observersMutex_);
        for (auto& [token, handler] : observers_) {
            handlers.push_back(handler);
        }
    }
    for (std::function<void()>& handler : handlers) {
        handler();
    }
    return true;
}

int CloudKeyValueStore::addObserver(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    int token = nextToken_++;
    observers_[token] = std::move(handler);
    return token;
}

void CloudKeyValueStore::removeObserver(int token) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    observers_.erase(token);
}

void CloudKeyValueStore::startWatching() {
    std::lock_guard<std::mutex> lock(pollMutex_);
    if (watching_) {
        return;
    }
    watching_ = true;
    NotificationCenter::defaultCenter().addObserver(this, AppNotification::DidBecomeActive,
                                                    [this] { checkForExternalChange(); });
    if (pollSeconds_ > 0) {
        stopPoll_ = false;
        poller_ = std::thread([this] { pollLoop(); });
    }
}

void CloudKeyValueStore::setPollInterval(int seconds) {
    stopPolling();
    std::lock_guard<std::mutex> lock(pollMutex_);
    pollSeconds_ = seconds > 0 ? seconds : 0;
    if (watching_ && pollSeconds_ > 0) {
        stopPoll_ = false;
        poller_ = std::thread([this] { pollLoop(); });
    }
}

void CloudKeyValueStore::reset() {
    stopPolling();
    {
        std::lock_guard<std::mutex> lock(pollMutex_);
        if (watching_) {
            NotificationCenter::defaultCenter().removeObserver(this);
            watching_ = false;
        }
        stopPoll_ = false;
        pollSeconds_ = DEFAULT_POLL_SECONDS;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.clear();
        knownPath_.clear();
        knownDigest_.clear();
    }
    std::lock_guard<std::mutex> lock(observersMutex_);
    observers_.clear();
}

void CloudKeyValueStore::pollLoop() {
    std::unique_lock<std::mutex> lock(pollMutex_);
    while (!stopPoll_) {
        if (pollWake_.wait_for(lock, std::chrono::seconds(pollSeconds_), [this] { return stopPoll_; })) {
            break;
        }
        lock.unlock();
        checkForExternalChange();
        lock.lock();
    }
}

void CloudKeyValueStore::stopPolling() {
    std::thread poller;
    {
        std::lock_guard<std::mutex> lock(pollMutex_);
        stopPoll_ = true;
        poller.swap(poller_);
    }
    pollWake_.notify_all();
    if (poller.joinable()) {
        poller.join();
    }
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::CloudStore, [] { KaNative::CloudKeyValueStore::defaultStore().reset(); })
