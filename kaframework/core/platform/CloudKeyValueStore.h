#pragma once
// The cloud key-value store: top-level keys of one JSON object kept in a file shared by the installs that play
// the devices of one account ($BRIX_CLOUD, else "cloud.json" in the data folder). The file comes from other installs:
// it is read only through the outside-file way in, on the store's own thread, and bounded by MAX_FILE_SIZE before it
// is read. The main thread never waits for that thread: it answers from the copy the store last read (kept fresh by
// the store's own looks; before the first, a read is handed to the store's thread and lands later), and hands writes
// over without waiting. Set values and changes wait in memory until the store's thread writes them (atomically, over
// the file's current content: the last writer of a key wins).
// A change of the file made by another process is an external change: looked for on become-active (the main thread
// only stats the file and, when it changed, wakes the store's thread), on a slow poll and when a read finds the copy
// stale, and reported to the observers on the store's thread. A damaged or oversized file is moved aside and reads
// as empty; an unreadable one reads as nothing and is never written over.

#include "kaframework/core/platform/OutsideFile.h"

#include <json/value.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

    // The object under key, a value set and not yet written first; null when there is none or the file cannot be
    // read. Never touches the file and never waits: it answers from the copy the store last read (the poll and the
    // become-active look keep it fresh), and when there is none yet the store's thread reads the file, later. known
    // (when given) is false while the store has no readable copy of the file: its first read is still on its way, or
    // the file could not be read (a writer caught halfway, something else in its place). A change not yet written
    // is not in the answer.
    Json::Value dictionaryForKey(const std::string& key, bool* known = nullptr);
    // What the store's thread hands a reader: the object under the key (as dictionaryForKey answers) and whether
    // the store has a readable copy of the file.
    using Reader = std::function<void(const Json::Value& object, bool known)>;
    // The object under key as dictionaryForKey would answer it, with the copy first brought up to date with the
    // file, handed to read on the store's thread, later: work on a record near its bound (checking it, making
    // objects of it) is done there, and its result lands through the main-thread queue. Never waits.
    void readDictionaryLater(const std::string& key, Reader read);
    // An object is kept under key; null removes the key (and drops the changes waiting for it). Written by the next
    // synchronize.
    void setDictionary(const Json::Value& dictionary, const std::string& key);
    // What a change makes of the object under its key (null when there is none), on the store's thread.
    using Change = std::function<Json::Value(const Json::Value& current)>;
    // A change of the object under key, worked out on the store's thread when it writes: it gets what the key holds
    // then (a value set and not yet written, else the file's current content) and its answer is written (null
    // removes the key). A value set after it is written with the change made over it: the caller set that value
    // from a copy that did not have the change yet. Written by the next synchronize.
    void changeDictionary(const std::string& key, Change change);
    // Hands the values set so far to the store's thread, which writes them over the file's current content; never
    // waits. A file that cannot be read or written is logged, and the values then wait for the next synchronize.
    void synchronize();

    // Compares the file with what this process last wrote or saw; on a difference tells every observer, on the
    // thread that looked, and answers true. The first look at a file only takes note of it. Tests and benchmarks:
    // off the main thread the look runs on the calling thread; on it, the caller waits for the store's thread (the
    // game looks through lookSoon and the poll, which never wait).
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
    // Waits until the store's thread has done every look and write asked of it so far (tests, benchmarks only).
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
    // A look under the io lock, then the observers told when it found a change (the calling thread).
    bool lookAndTell();
    bool synchronizeLocked();
    void notifyObservers();
    // Hands task to the store's thread without waiting.
    void post(Task task);
    void work();
    void stopThread();

    // Serialises every read and write of the file.
    std::mutex ioMutex_;

    // Guards what follows, never held across file work.
    std::mutex mutex_;
    // What waits for a key: a value set (when set), then the changes made over it, in order. The version counts
    // every set and change, so that a write takes off only what it wrote.
    struct Waiting {
        bool set = false;
        Json::Value value;
        std::vector<Change> changes;
        unsigned version = 0;
    };
    std::map<std::string, Waiting> pending_;
    // The copy of the file last read or written: its path, stamp, content, and whether it could be read.
    bool cached_ = false;
    std::string cachePath_;
    OutsideFile::Stamp cacheStamp_;
    // Shared, never changed once made: a reader on another thread takes the pointer under the lock and reads the
    // content after it, so a record near its bound is never copied under the lock.
    std::shared_ptr<const Json::Value> cache_;
    std::string cacheDigest_;
    bool readable_ = true;
    // The content digest last written or told to the observers.
    std::string knownDigest_;
    // A refresh or a write handed to the store's thread and not started yet: one of each is enough.
    bool refreshQueued_ = false;
    bool writeQueued_ = false;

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
