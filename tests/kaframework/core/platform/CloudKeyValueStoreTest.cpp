#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/ios/MainThread.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/kaframework/core/platform/HeldStoreThread.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <json/writer.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using KaNative::CloudKeyValueStore;
using KaNative::JsonFile::Status;

namespace {

Json::Value object(const char* name, int value) {
    Json::Value v(Json::objectValue);
    v[name] = value;
    return v;
}

Json::Value fileContent() {
    Json::Value v;
    KaNative::JsonFile::read(brixtest::homePath(CloudKeyValueStore::FILE_NAME), v);
    return v;
}

void writeFile(const Json::Value& v) {
    ASSERT_TRUE(KaNative::JsonFile::write(brixtest::homePath(CloudKeyValueStore::FILE_NAME), v));
}

// What a read answers once the refresh it asked for has landed.
Json::Value settledRead(CloudKeyValueStore& s, const char* key) {
    s.dictionaryForKey(key);
    s.waitUntilIdle();
    return s.dictionaryForKey(key);
}

// Writes the values set so far and waits for the store's thread (the game never waits).
void written(CloudKeyValueStore& s) {
    s.synchronize();
    s.waitUntilIdle();
}

// Without its poll, the store has taken note of a file whose record is at level 1; the file's content, for changes.
Json::Value levelOneNoted(CloudKeyValueStore& s) {
    s.setPollInterval(0);
    Json::Value file(Json::objectValue);
    file["GAME_PROGRESS"] = object("level", 1);
    writeFile(file);
    s.checkForExternalChange();
    return file;
}

// Each test its own store, as each process has one.
class CloudKeyValueStoreTest : public ::testing::Test {
protected:
    CloudKeyValueStore store;
};

} // namespace

TEST_F(CloudKeyValueStoreTest, ValuesWaitInMemoryUntilSynchronizeWritesThemOverTheFile) {
    Json::Value file(Json::objectValue);
    file["OTHER"] = object("x", 1);
    writeFile(file);
    store.setDictionary(object("level", 3), "GAME_PROGRESS");
    EXPECT_EQ(3, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
    EXPECT_FALSE(fileContent().isMember("GAME_PROGRESS"));
    written(store);
    Json::Value now = fileContent();
    EXPECT_EQ(3, now["GAME_PROGRESS"]["level"].asInt());
    EXPECT_EQ(1, now["OTHER"]["x"].asInt());

    // A store that has not read the file yet says so, and its first read lands later.
    auto another = std::make_unique<CloudKeyValueStore>();
    bool known = true;
    EXPECT_TRUE(another->dictionaryForKey("GAME_PROGRESS", &known).isNull());
    EXPECT_FALSE(known);
    another->waitUntilIdle();
    EXPECT_EQ(3, another->dictionaryForKey("GAME_PROGRESS", &known)["level"].asInt());
    EXPECT_TRUE(known);
    EXPECT_TRUE(another->dictionaryForKey("MISSING").isNull());
    store.setDictionary(Json::Value(), "OTHER");
    written(store);
    EXPECT_FALSE(fileContent().isMember("OTHER"));
}

TEST_F(CloudKeyValueStoreTest, AChangeByAnotherProcessIsToldOnceOnTheThreadThatFoundIt) {
    std::thread::id told;
    int calls = 0;
    store.addObserver([&] {
        told = std::this_thread::get_id();
        ++calls;
    });
    writeFile(object("GAME_PROGRESS", 1));
    // The first look only takes note.
    EXPECT_FALSE(store.checkForExternalChange());
    writeFile(object("GAME_PROGRESS", 2));
    std::thread poller([&] { EXPECT_TRUE(store.checkForExternalChange()); });
    std::thread::id pollerId = poller.get_id();
    poller.join();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(pollerId, told);
    EXPECT_FALSE(store.checkForExternalChange());

    // The same content written again with other spacing is no change; our own writes are none either.
    std::ofstream(brixtest::homePath(CloudKeyValueStore::FILE_NAME)) << "{\"GAME_PROGRESS\":2}";
    EXPECT_FALSE(store.checkForExternalChange());
    store.setDictionary(object("a", 1), "GAME_PROGRESS");
    written(store);
    EXPECT_FALSE(store.checkForExternalChange());
    EXPECT_EQ(1, calls);
}

// Becoming active is the main thread's: it only looks at the file's stamp, and the store's own thread reads it.
TEST_F(CloudKeyValueStoreTest, BecomingActiveLooksForChangesOffTheMainThread) {
    store.setPollInterval(0);
    int calls = 0;
    bool onMainThread = false;
    store.addObserver([&] {
        ++calls;
        onMainThread = KaNative::MainThread::isCurrent();
    });
    store.checkForExternalChange();
    store.startWatching();
    writeFile(object("GAME_PROGRESS", 5));
    KaNative::NotificationCenter::defaultCenter().post(KaNative::AppNotification::DidBecomeActive);
    store.waitUntilIdle();
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(onMainThread);
    KaNative::NotificationCenter::defaultCenter().post(KaNative::AppNotification::DidBecomeActive);
    store.waitUntilIdle();
    EXPECT_EQ(1, calls);
}

// A file whose size, time and identity are those last seen is not read again: here its bytes were garbled in place
// with its time put back, and neither a look nor a read notices.
TEST_F(CloudKeyValueStoreTest, AFileWithAnUnchangedStampIsNotReadAgain) {
    const std::string path = brixtest::homePath(CloudKeyValueStore::FILE_NAME);
    writeFile(object("GAME_PROGRESS", 1));
    store.setDictionary(object("level", 4), "GAME_PROGRESS");
    written(store);
    struct stat before {};
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    {
        std::fstream f(path, std::ios::in | std::ios::out);
        f.seekp(0);
        f << '#';
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    brixtest::LogCapture log;
    EXPECT_FALSE(store.checkForExternalChange());
    EXPECT_EQ(4, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
    EXPECT_FALSE(log.contains("damaged"));

    // Its time changed: the read answers from the copy at once, and the store's look reads the file again on its
    // thread, finds it damaged and moves it aside.
    const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), later, 0));
    EXPECT_EQ(4, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
    store.lookSoon();
    store.waitUntilIdle();
    EXPECT_TRUE(store.dictionaryForKey("GAME_PROGRESS").isNull());
    EXPECT_TRUE(log.contains("is damaged: moved it to"));
}

// The file is bounded near what a record holds, before a byte of it is read: a file at the bound is read, one byte
// more is moved aside unread and the cloud starts empty; a save that would pass the bound leaves the file alone.
TEST_F(CloudKeyValueStoreTest, AFilePastItsBoundIsMovedAsideUnread) {
    const std::string path = brixtest::homePath(CloudKeyValueStore::FILE_NAME);
    const std::string head = "{\"GAME_PROGRESS\":{\"level\":7}";
    struct Case {
        const char* name;
        long size;
        bool read;
    };
    const Case cases[] = {
        {"at the bound", CloudKeyValueStore::MAX_FILE_SIZE, true},
        {"one byte past it", CloudKeyValueStore::MAX_FILE_SIZE + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the heap, as every store: ThreadSanitizer never hears of a mutex on the stack going away, and took a later
        // log capture's mutex at the same address for this store's file lock.
        auto fresh = std::make_unique<CloudKeyValueStore>();
        // Spaces fill the object up to the size.
        std::ofstream(path, std::ios::trunc)
            << head << std::string(static_cast<size_t>(c.size) - head.size() - 1, ' ') << '}';
        struct stat st {};
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        ASSERT_EQ(c.size, st.st_size);
        brixtest::LogCapture log;
        EXPECT_EQ(c.read ? 7 : 0, settledRead(*fresh, "GAME_PROGRESS")["level"].asInt());
        EXPECT_EQ(!c.read, log.contains("larger than " + std::to_string(CloudKeyValueStore::MAX_FILE_SIZE) + " bytes"));
        EXPECT_EQ(c.read, ::stat(path.c_str(), &st) == 0);
    }

    Json::Value large(Json::objectValue);
    large["text"] = std::string(static_cast<size_t>(CloudKeyValueStore::MAX_FILE_SIZE), 'x');
    writeFile(object("GAME_PROGRESS", 1));
    brixtest::LogCapture log;
    store.setDictionary(large, "GAME_PROGRESS");
    written(store);
    EXPECT_TRUE(log.contains("more than the file may hold"));
    EXPECT_EQ(1, fileContent()["GAME_PROGRESS"].asInt());
}

TEST_F(CloudKeyValueStoreTest, ADamagedFileIsMovedAsideAndAnUnreadableOneIsNeverWrittenOver) {
    std::string path = brixtest::homePath(CloudKeyValueStore::FILE_NAME);
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("{\"GAME_PROGRESS\": {\"a\": ", f);
    std::fclose(f);
    brixtest::LogCapture log;
    EXPECT_TRUE(settledRead(store, "GAME_PROGRESS").isNull());
    EXPECT_TRUE(log.contains("is damaged: moved it to"));
    struct stat st;
    EXPECT_NE(0, ::stat(path.c_str(), &st));

    // Something that cannot be read as a file stands at the path.
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    store.setDictionary(object("a", 1), "GAME_PROGRESS");
    written(store);
    EXPECT_TRUE(log.contains("cannot be read"));
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The value still waits for a synchronize that can write it.
    EXPECT_EQ(1, store.dictionaryForKey("GAME_PROGRESS")["a"].asInt());
}

TEST_F(CloudKeyValueStoreTest, TheFileIsChosenBySettingAndWithoutOneThereIsNoStore) {
    brixtest::EnvGuard env;
    env.set("BRIX_CLOUD", brixtest::homePath("shared.json").c_str());
    EXPECT_EQ(brixtest::homePath("shared.json"), CloudKeyValueStore::filePath());
    store.setDictionary(object("a", 1), "K");
    written(store);
    Json::Value v;
    EXPECT_EQ(Status::Ok, KaNative::JsonFile::read(brixtest::homePath("shared.json"), v));

    env.set("BRIX_CLOUD", nullptr);
    env.set("BRIX_HOME", "/proc/no-such-folder");
    env.set("HOME", "/proc/no-such-home");
    env.set("XDG_DATA_HOME", nullptr);
    brixtest::LogCapture log;
    EXPECT_FALSE(CloudKeyValueStore::isAvailable());
    EXPECT_TRUE(store.dictionaryForKey("K").isNull());
    EXPECT_FALSE(store.checkForExternalChange());
}

// The main thread never waits for the store's thread: with that thread held up (here by an observer that waits for
// the test), a read in a frame answers from the copy at once although the file changed again, and a write is handed
// over; the refresh and the write land once the thread goes on. The store's waits are for tests between frames.
TEST_F(CloudKeyValueStoreTest, TheMainThreadAnswersFromItsCopyWhileTheStoresThreadIsBusy) {
    Json::Value file = levelOneNoted(store);
    brixtest::HeldStoreThread held(store);
    {
        // A frame, as the purchase's and the focus return's: a wait for the store's thread in here stops the test.
        KaNative::MainThread::Frame frame;
        file["GAME_PROGRESS"] = object("level", 2);
        writeFile(file);
        store.lookSoon();
        held.waitUntilHeld();
        // Another install writes once more: the copy is stale, and the store's thread cannot read now.
        file["GAME_PROGRESS"] = object("level", 3);
        writeFile(file);
        EXPECT_EQ(2, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
        store.setDictionary(object("level", 9), "OWN");
        store.synchronize();
        EXPECT_FALSE(fileContent().isMember("OWN"));
        held.release();
    }
    store.waitUntilIdle();
    EXPECT_EQ(3, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
    EXPECT_EQ(9, fileContent()["OWN"]["level"].asInt());
    EXPECT_EQ(3, fileContent()["GAME_PROGRESS"]["level"].asInt());
}

// A read never touches the file (the game reads in its frames, and a stat each time adds up): it answers from the
// copy, and another install's write is taken when the store looks (its poll, a focus return), not at a read.
TEST_F(CloudKeyValueStoreTest, AReadAnswersFromTheCopyAndTheStoresLookTakesAnOutsideWrite) {
    Json::Value file = levelOneNoted(store);
    std::atomic<int> told{0};
    store.addObserver([&] { ++told; });
    file["GAME_PROGRESS"] = object("level", 2);
    writeFile(file);
    EXPECT_EQ(1, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
    store.waitUntilIdle();
    EXPECT_EQ(1, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt()) << "no read was asked of the file";
    EXPECT_EQ(0, told.load());
    store.lookSoon();
    store.waitUntilIdle();
    EXPECT_EQ(2, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
    EXPECT_EQ(1, told.load());
}

// A read handed to the store's thread (the change notice's record, near its bound) gets the object there, with the
// copy brought up to date with the file first, a value set and not yet written before the file's, and known false
// while nothing readable stands at the path.
TEST_F(CloudKeyValueStoreTest, AReadHandedToTheStoresThreadGetsTheFileAsItIsThen) {
    struct Answer {
        Json::Value object;
        bool known = false;
        bool onMainThread = true;
    };
    auto readLater = [&](const char* key) {
        auto answer = std::make_shared<Answer>();
        store.readDictionaryLater(key, [answer](const Json::Value& object, bool known) {
            *answer = Answer{object, known, KaNative::MainThread::isCurrent()};
        });
        store.waitUntilIdle();
        return *answer;
    };
    Json::Value file = levelOneNoted(store);
    file["GAME_PROGRESS"] = object("level", 2);
    writeFile(file);
    Answer answer = readLater("GAME_PROGRESS");
    EXPECT_FALSE(answer.onMainThread);
    EXPECT_TRUE(answer.known);
    EXPECT_EQ(2, answer.object["level"].asInt()) << "the copy is brought up to date with the file";
    EXPECT_TRUE(readLater("MISSING").object.isNull());
    EXPECT_TRUE(readLater("MISSING").known);

    store.setDictionary(object("level", 7), "GAME_PROGRESS");
    EXPECT_EQ(7, readLater("GAME_PROGRESS").object["level"].asInt());
    written(store);

    const std::string path = brixtest::homePath(CloudKeyValueStore::FILE_NAME);
    ASSERT_EQ(0, ::unlink(path.c_str()));
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    brixtest::LogCapture log;
    answer = readLater("GAME_PROGRESS");
    EXPECT_FALSE(answer.known);
    EXPECT_TRUE(answer.object.isNull());
    ASSERT_EQ(0, ::rmdir(path.c_str()));
}

// A change of a key is worked out on the store's thread over what the file holds when it writes, and over a value
// set after it (set from a copy that did not have the change yet); a removal drops the changes waiting before it.
TEST_F(CloudKeyValueStoreTest, AChangeIsMadeOverTheFilesContentOrALaterValueWhenWritten) {
    auto adds = [](const char* name, int value) {
        return [name, value](const Json::Value& current) {
            Json::Value out = current.isObject() ? current : Json::Value(Json::objectValue);
            out[name] = value;
            return out;
        };
    };
    Json::Value file(Json::objectValue);
    file["GAME_PROGRESS"] = object("level", 1);
    writeFile(file);
    store.checkForExternalChange();
    store.changeDictionary("GAME_PROGRESS", adds("hints", 10));
    // Another install writes before the store's thread does.
    file["GAME_PROGRESS"] = object("level", 2);
    writeFile(file);
    EXPECT_EQ(1, store.dictionaryForKey("GAME_PROGRESS")["level"].asInt());
    EXPECT_FALSE(store.dictionaryForKey("GAME_PROGRESS").isMember("hints")) << "a change waiting is not read";
    written(store);
    EXPECT_EQ(2, fileContent()["GAME_PROGRESS"]["level"].asInt());
    EXPECT_EQ(10, fileContent()["GAME_PROGRESS"]["hints"].asInt());

    store.changeDictionary("GAME_PROGRESS", adds("hints", 20));
    store.setDictionary(object("level", 5), "GAME_PROGRESS");
    written(store);
    EXPECT_EQ(5, fileContent()["GAME_PROGRESS"]["level"].asInt());
    EXPECT_EQ(20, fileContent()["GAME_PROGRESS"]["hints"].asInt());

    store.changeDictionary("GAME_PROGRESS", adds("hints", 30));
    store.setDictionary(Json::Value(), "GAME_PROGRESS");
    written(store);
    EXPECT_FALSE(fileContent().isMember("GAME_PROGRESS"));
    store.changeDictionary("OTHER", adds("hints", 40));
    written(store);
    EXPECT_EQ(40, fileContent()["OTHER"]["hints"].asInt());
}

// The store's waits serve tests between frames: one in a frame stops the test run.
TEST_F(CloudKeyValueStoreTest, AWaitForTheStoresThreadInAFrameIsStopped) {
    writeFile(object("GAME_PROGRESS", 1));
    EXPECT_FALSE(store.checkForExternalChange());
    KaNative::MainThread::Frame frame;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(store.checkForExternalChange(), "Waiting for the cloud store's thread on the main thread in a frame");
}

// A file that another install wrote without spaces, near the bound: its indented form passes the bound, so the store
// writes it back without spaces rather than never again.
TEST_F(CloudKeyValueStoreTest, ACompactFileNearTheBoundIsWrittenBack) {
    Json::Value record(Json::objectValue);
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    const size_t target = static_cast<size_t>(CloudKeyValueStore::MAX_FILE_SIZE) - 4096;
    size_t size = 0;
    for (int i = 0; size < target; ++i) {
        const std::string key = "PREFS_LEVEL_STATUS_" + std::to_string(i / 100) + "_" + std::to_string(i % 100);
        record[key] = 3;
        size += key.size() + 5;
    }
    Json::Value all(Json::objectValue);
    all["GAME_PROGRESS"] = record;
    const std::string text = Json::writeString(compact, all);
    ASSERT_LT(text.size(), static_cast<size_t>(CloudKeyValueStore::MAX_FILE_SIZE));
    ASSERT_GT(KaNative::JsonFile::text(all).size(), static_cast<size_t>(CloudKeyValueStore::MAX_FILE_SIZE));
    std::ofstream(brixtest::homePath(CloudKeyValueStore::FILE_NAME), std::ios::trunc) << text;
    ASSERT_EQ(record.size(), settledRead(store, "GAME_PROGRESS").size());

    brixtest::LogCapture log;
    store.setDictionary(object("level", 9), "OWN");
    written(store);
    EXPECT_FALSE(log.contains("more than the file may hold"));
    const Json::Value now = fileContent();
    EXPECT_EQ(9, now["OWN"]["level"].asInt());
    EXPECT_EQ(record.size(), now["GAME_PROGRESS"].size());
}
