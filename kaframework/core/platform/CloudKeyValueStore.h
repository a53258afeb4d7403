#pragma once
// The cloud key-value store: top-level keys of one JSON object kept in a file shared by the installs that play
// the devices of one account ($BRIX_CLOUD, else "cloud.json" in the data folder). The file comes from other installs:
// it is read only through the outside-file way in, on the store's own thread, never on the main thread, and bounded
// by MAX_FILE_SIZE before it is read. The store keeps what it last read; a look at the file compares its size,
// time and identity first, so an unchanged file costs one stat. Set values wait in memory until synchronize writes
// them (atomically, over the file's current content: the last writer of a key wins).
// A change of the file made by another process is an external change: looked for on become-active (the main thread
// only stats the file and, when it changed, wakes the store's thread), on a slow poll and on request, and reported
// to the observers on the thread that found it. A damaged or oversized file is moved aside and reads as empty; an
// unreadable one reads as nothing and is never written over.

#include "kaframework/core/platform/OutsideFile.h"

#include <json/value.h>

#include <condition_variable>
#include <deque>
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
    // The largest file read. A record holds a few hundred entries of some 40 bytes; the record reader keeps at most
    // 20000 entries, which fit in this: anything larger is no record of ours.
    static constexpr long MAX_FILE_SIZE = 1024 * 1024;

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
    // cannot be read. Served from what the store last read while the file's stamp is unchanged; otherwise the
    // file is read again on the store's thread (a main-thread caller waits for that read, bounded by MAX_FILE_SIZE).
    Json::Value dictionaryForKey(const std::string& key);
    // An object is kept under key; null removes the key. Written by the next synchronize.
    void setDictionary(const Json::Value& dictionary, const std::string& key);
    // Writes the values set since the last synchronize over the file's current content, on the store's thread
    // (the caller waits); false (logged) when the file could not be read or written, and the values then wait for
    // the next synchronize.
    bool synchronize();

    // Compares the file with what this process last wrote or saw; on a difference tells every observer, on the
    // thread that looked, and answers true. The look runs on the calling thread, or for a main-thread caller on
    // the store's thread (the caller waits). The first look at a file only takes note of it.
    bool checkForExternalChange();
    // The main thread's look (become-active): one stat; when the file's stamp changed, the store's thread looks
    // later. Never waits and never reads the file.
    void lookSoon();

    // Observers of external changes; the handler runs on the thread that found the change.
    int addObserver(std::function<void()> handler);
    void removeObserver(int token);

    // Starts looking for external changes on become-active and every poll interval (the store's thread).
    // Idempotent.
    void startWatching();
    // Seconds between two polls; 0 stops the poll (tests look on request only).
    void setPollInterval(int seconds);
    // Waits until the store's thread has done every look and write asked of it so far (tests, benchmarks).
    void waitUntilIdle();

    // Back to the state of a store just made: the poll stopped and back to its default, not watching, no observer,
    // nothing waiting to be written and nothing known of the file (tests, between two of them).
    void reset();

private:
    using Task = std::function<void()>;
    // Brings the kept copy up to date with the file at path (read only when its stamp changed); with look, also
    // says whether its content differs from what observers last heard of (and notes it). File thread, io lock held.
    bool refreshLocked(const std::string& path, bool look);
    bool lookLocked();
    bool synchronizeLocked();
    void notifyObservers();
    // Runs task under the io lock: here when off the main thread, else on the store's thread while the caller waits.
    void runOffMainThread(const Task& task);
    // Hands task to the store's thread without waiting.
    void post(Task task);
    void work();
    void stopThread();

    // Serialises every read and write of the file.
    std::mutex ioMutex_;

    // Guards what follows, never held across file work.
    std::mutex mutex_;
    std::map<std::string, Json::Value> pending_;
    // The copy of the file last read or written: its path, stamp, content, and whether it could be read.
    bool cached_ = false;
    std::string cachePath_;
    OutsideFile::Stamp cacheStamp_;
    Json::Value cache_;
    std::string cacheDigest_;
    bool readable_ = true;
    // The content digest last written or told to the observers.
    std::string knownDigest_;

    std::mutex observersMutex_;
    std::map<int, std::function<void()>> observers_;
    int nextToken_ = 1;

    // The store's thread: tasks in order, and the poll.
    std::mutex workMutex_;
    std::condition_variable workWake_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    bool busy_ = false;
    std::thread worker_;
    bool stop_ = false;
    bool watching_ = false;
    int pollSeconds_ = DEFAULT_POLL_SECONDS;
};

} // namespace KaNative
