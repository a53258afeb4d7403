/*
 * Keeps dictionaries by key in one JSON file that may also change from outside, and works from a
 * cached copy of it. setDictionary and changeDictionary only park work in pending_; synchronize
 * hands the write to the store's thread, which merges it into the file's content. Looks compare
 * content digests, so observers hear of outside changes and not of the store's own writes.
 * ioMutex_ serialises the file work and is taken before mutex_, which guards the cache and
 * pending_; workMutex_ guards the task queue and observersMutex_ the handlers.
 */
#include "kaframework/core/platform/CloudKeyValueStore.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/ProcessHooks.h"

#include <json/writer.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace KaNative {
namespace {

// The digest of the content, not of the text: a file rewritten with other spacing is no change.
std::string contentDigest(const Json::Value& value) {
    // Json::Value keeps its members sorted by key, so {"a":1,"b":2} and {"b":2,"a":1} give one
    // digest. Seventeen digits keep different doubles apart.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["precision"] = 17;
    builder["useSpecialFloats"] = true;
    std::string text = Json::writeString(builder, value);
    return md5::hexDigest(text.data(), text.size());
}

// The object under key in a copy of the file; null when there is none.
Json::Value objectUnder(const Json::Value* file, const std::string& key) {
    const Json::Value* found = file ? file->find(key.data(), key.data() + key.size()) : nullptr;
    return found && found->isObject() ? *found : Json::Value();
}

} // namespace

CloudKeyValueStore& CloudKeyValueStore::defaultStore() {
    // The centre first, so that it outlives the store that observes it.
    NotificationCenter::defaultCenter();
    static CloudKeyValueStore store;
    return store;
}

std::string CloudKeyValueStore::filePath() {
    // Read at each call, and an empty value counts as unset. The path can therefore change while
    // the store lives, which is why the cache remembers its own path.
    const char* chosen = std::getenv("BRIX_CLOUD");
    if (chosen && *chosen) {
        return Paths::absolute(chosen);
    }
    return Paths::dataPath(FILE_NAME);
}

CloudKeyValueStore::~CloudKeyValueStore() {
    stopThread();
    if (watching_) {
        NotificationCenter::defaultCenter().removeObserver(this);
    }
}

// Brings the cached copy up to date; the caller holds ioMutex_. The answer is true only for a look
// that finds content other than knownDigest_. With look false a change enters the cache but
// knownDigest_ stays behind, so the next look can still report it.
bool CloudKeyValueStore::refreshLocked(const std::string& path, bool look) {
    OutsideFile::Stamp known;
    bool current = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A stamp taken from another path says nothing about this file, so it is passed on only
        // when the paths match.
        current = cached_ && path == cachePath_;
        known = cacheStamp_;
    }
    Json::Value values;
    JsonFile::LoadOptions options;
    options.what = "Cloud store";
    options.fallback = "the cloud starts empty";
    options.maxBytes = MAX_FILE_SIZE;
    const OutsideFile::Result read = OutsideFile::loadJson(path, values, options, current ? &known : nullptr);
    // A refused load leaves the copy, its stamp and both digests as they were.
    if (read.load == OutsideFile::Load::Refused) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (read.load != OutsideFile::Load::Unchanged) {
        // A failed read is cached as well, as an empty object with readable_ false, which keeps
        // synchronizeLocked from writing over the file. knownDigest_ keeps its value on a later
        // failure, so the same content coming back is no change.
        const bool readable = read.load != OutsideFile::Load::Failed;
        std::string digest = readable ? contentDigest(values) : std::string();
        cached_ = true;
        cachePath_ = path;
        cacheStamp_ = read.stamp;
        readable_ = readable;
        cache_ = std::make_shared<const Json::Value>(readable ? std::move(values) : Json::Value(Json::objectValue));
        cacheDigest_ = std::move(digest);
        if (!current) {
            // The first look at a file only takes note of it.
            knownDigest_ = cacheDigest_;
            return false;
        }
    }
    if (!look || !readable_ || cacheDigest_ == knownDigest_) {
        return false;
    }
    knownDigest_ = cacheDigest_;
    return true;
}

bool CloudKeyValueStore::lookLocked() {
    const std::string path = filePath();
    return !path.empty() && refreshLocked(path, true);
}

bool CloudKeyValueStore::lookAndTell() {
    bool changed = false;
    {
        // ioMutex_ is let go before the handlers run, so a handler may start file work itself.
        // They run on the calling thread.
        std::lock_guard<std::mutex> io(ioMutex_);
        changed = lookLocked();
    }
    if (changed) {
        notifyObservers();
    }
    return changed;
}

Json::Value CloudKeyValueStore::dictionaryForKey(const std::string& key, bool* known) {
    if (known) {
        *known = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A value set but not yet written wins over the file, and a waiting removal answers null.
        // Queued changes do not show here, since they run only at the write.
        auto waiting = pending_.find(key);
        if (waiting != pending_.end() && waiting->second.set) {
            return waiting->second.value;
        }
    }
    const std::string path = filePath();
    if (path.empty()) {
        return Json::Value();
    }
    std::shared_ptr<const Json::Value> copy;
    bool refresh = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // No stat here: a read per frame would cost one each. The store's looks keep the copy's stamp.
        const bool have = cached_ && cachePath_ == path;
        if (have && readable_) {
            copy = cache_;
        }
        if (known) {
            *known = have && readable_;
        }
        // Reads made before the first copy arrives share one queued look instead of posting one
        // each.
        if (!have && !refreshQueued_) {
            refreshQueued_ = true;
            refresh = true;
        }
    }
    if (refresh) {
        // No copy yet: the store's thread reads the file, and a change found is told from there.
        post([this] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                refreshQueued_ = false;
            }
            lookAndTell();
        });
    }
    return objectUnder(copy.get(), key);
}

// The reader runs on the store's thread, not the caller's. Its second argument is false when
// neither a waiting value nor a readable copy stands behind the answer.
void CloudKeyValueStore::readDictionaryLater(const std::string& key, Reader read) {
    if (!read) {
        return;
    }
    post([this, key, read = std::move(read)] {
        {
            // At the end of the process nobody is left to take what is read: only writes must still be done.
            std::lock_guard<std::mutex> lock(workMutex_);
            if (stop_) {
                return;
            }
        }
        const std::string path = filePath();
        if (!path.empty()) {
            // The copy as the file is now: a stat, and a read only when the file changed since.
            std::lock_guard<std::mutex> io(ioMutex_);
            refreshLocked(path, false);
        }
        std::shared_ptr<const Json::Value> copy;
        Json::Value set;
        bool isSet = false;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto waiting = pending_.find(key);
            if (waiting != pending_.end() && waiting->second.set) {
                set = waiting->second.value;
                isSet = known = true;
            } else if (!path.empty() && cached_ && cachePath_ == path && readable_) {
                copy = cache_;
                known = true;
            }
        }
        read(isSet ? set : objectUnder(copy.get(), key), known);
    });
}

void CloudKeyValueStore::setDictionary(const Json::Value& dictionary, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    Waiting& waiting = pending_[key];
    waiting.set = true;
    // Anything but an object becomes null, which the write turns into removal of the key; changes
    // queued earlier are dropped with it. An empty object is kept as a value.
    waiting.value = dictionary.isObject() ? dictionary : Json::Value();
    if (waiting.value.isNull()) {
        waiting.changes.clear();
    }
    ++waiting.version;
}

void CloudKeyValueStore::changeDictionary(const std::string& key, Change change) {
    if (!change) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Waiting& waiting = pending_[key];
    // The change runs at the write, on the value the file holds then or on a waiting set value, so
    // it can merge with content written elsewhere. It gets null when the key is absent.
    waiting.changes.push_back(std::move(change));
    ++waiting.version;
}

// Merges pending_ into the file's content; the caller holds ioMutex_. Each false return comes
// before pending_ is trimmed, so the values wait for another synchronize.
bool CloudKeyValueStore::synchronizeLocked() {
    std::map<std::string, Waiting> writing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty()) {
            return true;
        }
        // Copied, not moved: reads during the write still answer from pending_, and a failed write
        // must lose nothing.
        writing = pending_;
    }
    const std::string path = filePath();
    if (path.empty()) {
        KaLog::error("Cloud store: no file to keep it in");
        return false;
    }
    // Starts from the file as it is now, so that keys written from outside survive the rewrite.
    refreshLocked(path, false);
    std::shared_ptr<const Json::Value> read;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!readable_) {
            KaLog::error("Cloud store %s cannot be read: it is not written over, and the values wait", path.c_str());
            return false;
        }
        read = cache_;
    }
    // Copied outside the lock: the main thread's reads take it too.
    Json::Value values = read ? *read : Json::Value(Json::objectValue);
    for (auto& [key, waiting] : writing) {
        Json::Value value;
        if (waiting.set) {
            value = std::move(waiting.value);
        } else if (const Json::Value* current = values.find(key.data(), key.data() + key.size())) {
            value = *current;
        }
        // With {"n":1} in the file, a set value {"n":2} and a change that adds "m":3, the key ends
        // as {"n":2,"m":3}. A result that is no object removes the key.
        for (const Change& change : waiting.changes) {
            value = change(value);
        }
        if (value.isObject()) {
            values[key] = std::move(value);
        } else {
            values.removeMember(key);
        }
    }
    std::string text = JsonFile::text(values);
    if (text.size() > static_cast<size_t>(MAX_FILE_SIZE)) {
        // A file another install wrote without spaces fits the bound that its indented form passes.
        text = JsonFile::compactText(values);
    }
    if (text.size() > static_cast<size_t>(MAX_FILE_SIZE)) {
        // The readers would move such a file aside: the file stays as it was.
        KaLog::error("Cloud store: %zu bytes are more than the file may hold (%ld); %s is left as it was", text.size(),
                     MAX_FILE_SIZE, path.c_str());
        return false;
    }
    if (!JsonFile::writeText(path, text)) {
        KaLog::error("Cloud store: could not write %s; the values wait", path.c_str());
        return false;
    }
    std::string digest = contentDigest(values);
    // Taken after the write, so the next look can recognise the file by its stamp without reading
    // it back.
    const OutsideFile::Stamp stamp = OutsideFile::stampOf(path);
    auto written = std::make_shared<const Json::Value>(std::move(values));
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, written] : writing) {
        auto waiting = pending_.find(key);
        // A setDictionary during the write raises the version, say from 1 to 2; the entry then
        // stays in pending_ for the next synchronize instead of being lost.
        if (waiting != pending_.end() && waiting->second.version == written.version) {
            pending_.erase(waiting);
        }
    }
    cached_ = true;
    cachePath_ = path;
    cacheStamp_ = stamp;
    cache_ = std::move(written);
    readable_ = true;
    cacheDigest_ = digest;
    // The store's own content counts as known, so the next look does not report it.
    knownDigest_ = std::move(digest);
    return true;
}

void CloudKeyValueStore::synchronize() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty() || writeQueued_) {
            return;
        }
        writeQueued_ = true;
    }
    post([this] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared before the write begins: values set from now on may miss its copy of
            // pending_, and their synchronize must be able to queue another write.
            writeQueued_ = false;
        }
        std::lock_guard<std::mutex> io(ioMutex_);
        synchronizeLocked();
    });
}

void CloudKeyValueStore::notifyObservers() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(observersMutex_);
        // The handlers are copied and called without the lock, so one may add or remove observers.
        // A handler removed meanwhile can still run this once.
        for (auto& [token, handler] : observers_) {
            handlers.push_back(handler);
        }
    }
    for (std::function<void()>& handler : handlers) {
        handler();
    }
}

bool CloudKeyValueStore::checkForExternalChange() {
    if (!MainThread::isCurrent()) {
        return lookAndTell();
    }
    // Tests and benchmarks: the main thread waits here, which the game never does.
    auto changed = std::make_shared<bool>(false);
    // The result is shared because waitUntilIdle can return early, with the task still queued and
    // this call gone.
    post([this, changed] { *changed = lookAndTell(); });
    waitUntilIdle();
    return *changed;
}

void CloudKeyValueStore::lookSoon() {
    const std::string path = filePath();
    if (path.empty()) {
        return;
    }
    const OutsideFile::Stamp stamp = OutsideFile::stampOf(path);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An unchanged stamp is not enough: a refresh without a look may have cached a change that
        // the observers have not been told of.
        if (cached_ && cachePath_ == path && cacheStamp_ == stamp && cacheDigest_ == knownDigest_) {
            return;
        }
    }
    post([this] { lookAndTell(); });
}

int CloudKeyValueStore::addObserver(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    // Tokens keep counting up, through reset too, so an old token does not remove a newer handler.
    int token = nextToken_++;
    observers_[token] = std::move(handler);
    return token;
}

void CloudKeyValueStore::removeObserver(int token) {
    std::lock_guard<std::mutex> lock(observersMutex_);
    observers_.erase(token);
}

void CloudKeyValueStore::startWatching() {
    {
        std::lock_guard<std::mutex> lock(workMutex_);
        // A second call would register a second observer for the same notification.
        if (watching_) {
            return;
        }
        watching_ = true;
    }
    NotificationCenter::defaultCenter().addObserver(this, AppNotification::DidBecomeActive, [this] { lookSoon(); });
    // The first read (taking note of the file) starts now, on the store's thread: the main thread seldom waits
    // for it later.
    lookSoon();
}

void CloudKeyValueStore::setPollInterval(int seconds) {
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(workMutex_);
        pollSeconds_ = seconds > 0 ? seconds : 0;
        // Posting starts a thread when there is none, so without one this is done only if polling
        // is now wanted. Zero or a negative number turns polling off.
        running = worker_.joinable() || (watching_ && pollSeconds_ > 0);
    }
    if (running) {
        // Wakes the thread so that it waits with the new interval.
        post([] {});
    }
}

void CloudKeyValueStore::post(Task task) {
    std::lock_guard<std::mutex> lock(workMutex_);
    if (!worker_.joinable()) {
        stop_ = false;
        worker_ = std::thread([this] { work(); });
    }
    tasks_.push_back(std::move(task));
    workWake_.notify_all();
}

// Runs the tasks one at a time in the order posted. workMutex_ is released around each, since a
// task may post another or take that lock itself.
void CloudKeyValueStore::work() {
    std::unique_lock<std::mutex> lock(workMutex_);
    auto wake = [this] { return stop_ || !tasks_.empty(); };
    while (true) {
        if (!wake()) {
            if (watching_ && pollSeconds_ > 0) {
                // False means the interval passed with nothing to do, so the file is polled. With
                // 30 seconds set, a task posted after 10 runs at once and the wait then starts
                // over.
                if (!workWake_.wait_for(lock, std::chrono::seconds(pollSeconds_), wake)) {
                    busy_ = true;
                    lock.unlock();
                    lookAndTell();
                    lock.lock();
                    busy_ = false;
                    idle_.notify_all();
                    continue;
                }
            } else {
                workWake_.wait(lock, wake);
            }
        }
        if (tasks_.empty()) {
            // Stopping, with every task handed over done.
            break;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        // The task has left the queue but is not done; busy_ keeps waitUntilIdle waiting through
        // that gap.
        busy_ = true;
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

void CloudKeyValueStore::waitUntilIdle() {
    if (!MainThread::requireMayWait("Waiting for the cloud store's thread")) {
        return;
    }
    std::unique_lock<std::mutex> lock(workMutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

// Only at the end of the process and between tests: the thread's work is bounded file work, and every task handed
// over is done first, so that a write handed over just before the quit reaches the file.
void CloudKeyValueStore::stopThread() {
    MainThread::requireMayWait("Joining the cloud store's thread");
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(workMutex_);
        stop_ = true;
        // Swapped out under the lock but joined outside it, because the thread needs workMutex_ to
        // finish its tasks and leave its loop.
        worker.swap(worker_);
    }
    workWake_.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
    std::lock_guard<std::mutex> lock(workMutex_);
    stop_ = false;
}

void CloudKeyValueStore::reset() {
    // The thread goes first, so no task of it touches the state being cleared. Values that no
    // synchronize handed over are dropped below.
    stopThread();
    bool wasWatching = false;
    {
        std::lock_guard<std::mutex> lock(workMutex_);
        wasWatching = watching_;
        watching_ = false;
        pollSeconds_ = DEFAULT_POLL_SECONDS;
        tasks_.clear();
    }
    if (wasWatching) {
        NotificationCenter::defaultCenter().removeObserver(this);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.clear();
        cached_ = false;
        cachePath_.clear();
        cacheStamp_ = OutsideFile::Stamp();
        cache_.reset();
        cacheDigest_.clear();
        readable_ = true;
        knownDigest_.clear();
        refreshQueued_ = false;
        writeQueued_ = false;
    }
    std::lock_guard<std::mutex> lock(observersMutex_);
    observers_.clear();
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::CloudStore, [] { KaNative::CloudKeyValueStore::defaultStore().reset(); })
