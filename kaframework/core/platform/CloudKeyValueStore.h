#pragma once
// The cloud key-value store: top-level keys of one JSON object kept in a file shared by the installs that play
// the devices of one account ($BRIX_CLOUD, else "cloud.json" in the data folder). Set values wait in memory
// until synchronize writes them (atomically, over the file's current content: the last writer of a key wins).
// A change of the file made by another process is an external change: looked for on become-active, on a slow
// poll and on request, and reported to the observers on the thread that found it. A damaged file is moved aside
// and reads as empty; an unreadable one reads as nothing and is never written over.

#include <json/value.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace KaNative {

class CloudKeyValueStore {
public:
    static constexpr const char* FILE_NAME = "cloud.json";
    static constexpr int DEFAULT_POLL_SECONDS = 10;

    // The process's store, made on first use.
    static CloudKeyValueStore& defaultStore();
    // The file the store works on now; empty when there is neither $BRIX_CLOUD nor a data folder.
    static std::string filePath();
    // The platform has a store exactly when it has a file to keep it in.
    static bool isAvailable() { return !filePath().empty(); }

    CloudKeyValueStore() = default;
    ~CloudKeyValueStore();
    CloudKeyValueStore(const CloudKeyValueStore&) = delete;
    CloudKeyValueStore& operator=(const CloudKeyValueStore&) = delete;

    // The object under key, a value set and not yet synchronized first; null when there is none or the file
    // cannot be read.
    Json::Value dictionaryForKey(const std::string& key);
    // An object is kept under key; null removes the key. Written by the next synchronize.
    void setDictionary(const Json::Value& dictionary, const std::string& key);
    // Writes the values set since the last synchronize over the file's current content; false (logged) when
    // the file could not be read or written, and the values then wait for the next synchronize.
    bool synchronize();

    // Compares the file with what this process last wrote or saw; on a difference tells every observer, on the
    // calling thread, and answers true. The first look at a file only takes note of it.
    bool checkForExternalChange();

    // Observers of external changes; the handler runs on the thread that found the change.
    int addObserver(std::function<void()> handler);
    void removeObserver(int token);

    // Starts looking for external changes on become-active (main thread) and every poll interval (a thread of
    // the store's own). Idempotent.
    void startWatching();
    // Seconds between two polls; 0 stops the poll thread (tests look on request only).
    void setPollInterval(int seconds);

    // Back to the state of a store just made: the poll stopped and back to its default, not watching, no observer,
    // nothing waiting to be written and nothing known of the file (tests, between two of them).
    void reset();

private:
    enum class Load { Ok, Failed };
    // Reads the file's object into out (empty when missing or damaged) and its text digest into digest.
    Load loadLocked(const std::string& path, Json::Value& out, std::string& digest);
    void rebaseLocked(const std::string& path);
    void pollLoop();
    void stopPolling();

    std::mutex mutex_;
    std::map<std::string, Json::Value> pending_;
    // The path and file digest last written or seen by this process.
    std::string knownPath_;
    std::string knownDigest_;

    std::mutex observersMutex_;
    std::map<int, std::function<void()>> observers_;
    int nextToken_ = 1;

    std::mutex pollMutex_;
    std::condition_variable pollWake_;
    std::thread poller_;
    bool stopPoll_ = false;
    bool watching_ = false;
    int pollSeconds_ = DEFAULT_POLL_SECONDS;
};

} // namespace KaNative
