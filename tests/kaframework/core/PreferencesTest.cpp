/*
 * Checks the preference store at three levels: the typed cache inside Preferences, the shared
 * UserDefaults behind it, and the file on disk. A setter changes the cache, and its last argument
 * decides whether the cache is saved to the file at once. Making a store counts as a launch and
 * writes the new count, so each open() or relaunch() raises the counter until it reaches its top.
 * Tests compare the live store with onDisk(), which reads the file afresh, to tell what is merely
 * remembered from what would survive the process.
 */
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <limits>
#include <thread>

using KaNative::UserDefaults;

namespace {

KaString* key(const char* text) {
    return KaString::createWithAscii(text);
}

// What the preferences file holds now, read as a new process would.
UserDefaults onDisk() {
    return UserDefaults(brixtest::homePath(UserDefaults::FILE_NAME));
}

class PreferencesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The store is released before the shared defaults beneath it are dropped.
        close();
        UserDefaults::resetStandard();
    }
    Preferences* open() {
        prefs = kaAlloc<Preferences>()->init();
        return prefs;
    }
    void close() {
        // Closing twice is harmless because the pointer is cleared after the release. Closing does
        // not save, so unsaved values are lost as they would be in a killed process.
        if (prefs) {
            release(prefs);
            prefs = nullptr;
        }
    }
    // The next launch: a new process reads only what reached the file.
    Preferences* relaunch() {
        close();
        // Without this the new store could be answered from the shared defaults in memory, and a
        // value that never reached the file would seem to have been kept.
        UserDefaults::resetStandard();
        return open();
    }

    Preferences* prefs = nullptr;
};

} // namespace

TEST_F(PreferencesTest, TheLaunchCounterStartsAtOneAndGrowsWithEveryLaunch) {
    open();
    EXPECT_EQ(prefs, Preferences::instance);
    EXPECT_EQ(1, prefs->getTimesPlayed());
    // The new count is in the file as soon as the store is made, without any save call from the
    // test.
    EXPECT_EQ(1, onDisk().integerForKey("PREFS_LAUNCHES_COUNT"));
    relaunch();
    relaunch();
    EXPECT_EQ(3, prefs->getTimesPlayed());
    close();
    EXPECT_EQ(nullptr, Preferences::instance);
}

TEST_F(PreferencesTest, AnOddStoredLaunchCountIsLoggedAndTheCounterNeverWraps) {
    // The stored text is raw JSON put behind the key, so 41.0 is a number and is accepted, while
    // "12" in quotes is a string and is not.
    const struct {
        const char* stored;
        int expected;
        bool logged;
    } cases[] = {
        {"41", 42, false},
        {"41.0", 42, false},
        {"2147483646", INT_MAX, false},
        // The counter stops at its largest value.
        {"2147483647", INT_MAX, true},
        {"1e300", INT_MAX, true},
        {"9223372036854775807", INT_MAX, true},
        // No count of launches: said so, and counted afresh.
        {"\"lots\"", 1, true},
        {"\"12\"", 1, true},
        {"null", 1, true},
        {"{}", 1, true},
        {"[5]", 1, true},
        {"true", 1, true},
        {"-3", 1, true},
        {"2.5", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The old store and the shared defaults must be gone before the file is replaced, so that
        // the next open reads the new text.
        close();
        UserDefaults::resetStandard();
        std::ofstream(brixtest::homePath(UserDefaults::FILE_NAME)) << "{\"PREFS_LAUNCHES_COUNT\": " << c.stored << "}";
        brixtest::LogCapture log;
        open();
        EXPECT_EQ(c.expected, prefs->getTimesPlayed());
        // The corrected count also replaces the odd value in the file, so the next launch finds a
        // plain number.
        EXPECT_EQ(c.expected, onDisk().integerForKey("PREFS_LAUNCHES_COUNT"));
        EXPECT_EQ(c.logged, log.contains("Preference PREFS_LAUNCHES_COUNT holds"));
    }
    // Two more launches from one below the top: it reaches the top and stays there.
    std::ofstream(brixtest::homePath(UserDefaults::FILE_NAME)) << "{\"PREFS_LAUNCHES_COUNT\": 2147483646}";
    // The first relaunch closes the open store without writing, reads 2147483646 and stores
    // INT_MAX; the second finds the top value and leaves it there.
    relaunch();
    relaunch();
    EXPECT_EQ(INT_MAX, prefs->getTimesPlayed());
}

TEST_F(PreferencesTest, TypedValuesSurviveASaveAndARelaunch) {
    open();
    prefs->setIntForKey(std::numeric_limits<int>::min(), key("INT"), false);
    // This value has no exact double, so it survives only if integers are stored as integers all
    // the way to the file and back.
    prefs->setInt64ForKey(std::numeric_limits<int64_t>::max(), key("INT64"), false);
    prefs->setFloatForKey(1.1f, key("FLOAT"), false);
    prefs->setDoubleForKey(0.1, key("DOUBLE"), false);
    prefs->setBooleanForKey(true, key("BOOL"), false);
    // Only this last call asks for a save, and that one save has to write the five values set
    // before it too.
    prefs->setStringForKey(KaString::createWithUtf8("h\xC3\xA9llo \xE2\x9C\x93"), key("STRING"), true);
    relaunch();
    EXPECT_EQ(std::numeric_limits<int>::min(), prefs->getIntForKey(key("INT")));
    EXPECT_EQ(std::numeric_limits<int64_t>::max(), prefs->getInt64ForKey(key("INT64")));
    // Compared exactly on purpose: the text form in the file must carry enough digits to give back
    // the same float, and below it the same double.
    EXPECT_EQ(1.1f, prefs->getFloatForKey(key("FLOAT")));
    EXPECT_EQ(0.1, prefs->getDoubleForKey(key("DOUBLE")));
    EXPECT_TRUE(prefs->getBooleanForKey(key("BOOL")));
    EXPECT_EQ("h\xC3\xA9llo \xE2\x9C\x93", prefs->getStringForKey(key("STRING"))->getUtf8());
}

TEST_F(PreferencesTest, AValueSetWithoutASaveIsReadBackButNotKept) {
    open();
    prefs->setIntForKey(3, key("LEVEL"), true);
    // The getter answers 5 from the cache, while the file keeps the 3 from the last save.
    prefs->setIntForKey(5, key("LEVEL"), false);
    EXPECT_EQ(5, prefs->getIntForKey(key("LEVEL")));
    EXPECT_EQ(3, onDisk().integerForKey("LEVEL"));
    // A store made without a save in between reads the stored value (its own init saves only its cache).
    relaunch();
    EXPECT_EQ(3, prefs->getIntForKey(key("LEVEL")));
}

TEST_F(PreferencesTest, NeverWrittenKeysReadAsDefaultsAndOnlyNumbersAreCachedAndSaved) {
    open();
    // Reading has a side effect: a missing number or bool puts its default in the cache, and the
    // next save writes it to the file. A missing string gives null and leaves no entry.
    EXPECT_EQ(0, prefs->getIntForKey(key("NEW_INT")));
    EXPECT_FALSE(prefs->getBooleanForKey(key("NEW_BOOL")));
    EXPECT_EQ(nullptr, prefs->getStringForKey(key("NEW_STRING")));
    EXPECT_TRUE(prefs->isCached(key("NEW_INT")));
    EXPECT_FALSE(prefs->isCached(key("NEW_STRING")));
    prefs->savePreferences();
    UserDefaults disk = onDisk();
    EXPECT_FALSE(disk.objectForKey("NEW_INT").isNull());
    EXPECT_FALSE(disk.objectForKey("NEW_BOOL").isNull());
    EXPECT_TRUE(disk.objectForKey("NEW_STRING").isNull());
}

TEST_F(PreferencesTest, AStringHandedOutStaysValidAfterALaterSetAndTheOldOneIsReleased) {
    open();
    KaString* first = KaString::createWithAscii("first");
    // The test's own reference keeps the object alive after the pool is drained, so that its count
    // can still be read.
    retain(first);
    prefs->setStringForKey(first, key("NAME"), false);
    KaString* got = prefs->getStringForKey(key("NAME"));
    prefs->setStringForKey(KaString::createWithAscii("second"), key("NAME"), false);
    // Still alive until the pool drains, though the cache has let it go.
    EXPECT_EQ("first", got->getUtf8());
    EXPECT_EQ("second", prefs->getStringForKey(key("NAME"))->getUtf8());
    KaAutoReleasePool::instance()->clearPool(true);
    // Just the test's reference is left. The cache gave up its own when "second" was set, and the
    // drain gave up those held by the pool.
    EXPECT_EQ(1u, first->retainCount);
    release(first);
}

TEST_F(PreferencesTest, ANullStringIsRefusedAndStringsAndNumbersNeverShareAValue) {
    open();
    brixtest::LogCapture log;
    prefs->setStringForKey(nullptr, key("NAME"), false);
    EXPECT_FALSE(prefs->isCached(key("NAME")));
    EXPECT_TRUE(log.contains("null string"));

    // A key keeps the type it was made with: a string on a number's key (and the other way round) is refused.
    prefs->setIntForKey(4, key("MIXED"), false);
    // Numbers of different types may share an entry's bytes, but strings are kept apart from them
    // in both directions: the set is refused with a message, and the int stays 4.
    prefs->setStringForKey(KaString::createWithAscii("text"), key("MIXED"), false);
    EXPECT_TRUE(log.contains("Preference MIXED holds an int: a string is not stored under it"));
    EXPECT_EQ(4, prefs->getIntForKey(key("MIXED")));
    EXPECT_EQ(nullptr, prefs->getStringForKey(key("MIXED")));
    EXPECT_TRUE(log.contains("Preference MIXED holds an int; read as a string"));

    prefs->setStringForKey(KaString::createWithAscii("text"), key("WORDS"), false);
    // The value is refused but the save is still carried out: "text" was set without one, and it
    // is found in the file below.
    prefs->setDoubleForKey(2.5, key("WORDS"), true);
    EXPECT_TRUE(log.contains("Preference WORDS holds a string: a double is not stored under it"));
    EXPECT_EQ("text", prefs->getStringForKey(key("WORDS"))->getUtf8());
    EXPECT_EQ(0, prefs->getDoubleForKey(key("WORDS")));
    EXPECT_TRUE(log.contains("Preference WORDS holds a string; read as a double"));
    EXPECT_EQ("text", onDisk().objectForKey("WORDS").asString());
}

TEST_F(PreferencesTest, ANullKeyReadsAsMissingAndWritesNothing) {
    open();
    brixtest::LogCapture log;
    // The count is taken after opening because the store may already hold entries of its own; the
    // calls below must leave it unchanged.
    int cached = prefs->cachedCount();
    prefs->setIntForKey(1, nullptr, true);
    prefs->setStringForKey(KaString::createWithAscii("x"), nullptr, false);
    prefs->deleteKey(nullptr, true);
    EXPECT_EQ(0, prefs->getIntForKey(nullptr));
    EXPECT_EQ(nullptr, prefs->getStringForKey(nullptr));
    EXPECT_FALSE(prefs->getBooleanForKey(nullptr));
    EXPECT_EQ(cached, prefs->cachedCount());
    EXPECT_TRUE(log.contains("null key"));
}

TEST_F(PreferencesTest, NumbersOfAnotherTypeOnACachedKeyKeepTheEntrysType) {
    open();
    brixtest::LogCapture log;
    prefs->setIntForKey(1, key("K"), false);
    // The entry is an int holding 1. Clearing its low byte leaves 0, which is what the int getter
    // then returns.
    prefs->setBooleanForKey(false, key("K"), false);
    EXPECT_TRUE(log.contains("Preference K holds an int; set as a bool"));
    // The bool wrote the low byte only; the entry stays an int.
    EXPECT_EQ(0, prefs->getIntForKey(key("K")));
    // Bit 40 lies outside the 32 bits of an int, so what remains is the 9, in the cache and in the
    // file.
    prefs->setInt64ForKey(int64_t(1) << 40 | 9, key("K"), true);
    EXPECT_EQ(9, prefs->getIntForKey(key("K")));
    EXPECT_EQ(9, onDisk().integerForKey("K"));
    // Read as another type: its bytes as that type, and a warning.
    EXPECT_TRUE(prefs->getBooleanForKey(key("K")));
    EXPECT_TRUE(log.contains("Preference K holds an int; read as a bool"));
}

TEST_F(PreferencesTest, KeysAreBuiltFromAPrefixAndTwoNumbers) {
    struct Case {
        const char* name;
        int a;
        int b;
        const char* expected;
    };
    const Case cases[] = {
        {"PREFS_LEVEL_STATUS_", 2, 5, "PREFS_LEVEL_STATUS__2_5"},
        {"NAME", -1, 0, "NAME_-1_0"},
        {"", 10, -20, "_10_-20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, prefsIntIntKey(key(c.name), c.a, c.b)->getUtf8());
    }
    KaString* plain = Preferences::_makeid(key("pack1"), Preferences::ID_TYPE_DEFAULT);
    // The id type makes no difference here: both calls put the same prefix before the name.
    EXPECT_TRUE(plain->isEqualToString(Preferences::_makeid(key("pack1"), Preferences::ID_TYPE_ACHIEVEMENT)));
    EXPECT_EQ("org.brixgame.brix.pack1", plain->getUtf8());
}

TEST_F(PreferencesTest, TheAdSessionIsSeededFromTheLaunchCounterAndKeptOutOfTheCache) {
    {
        // The file is written before the store is opened. Opening raises the count from 4 to 5,
        // and the ad session takes that raised value, not the stored 4.
        UserDefaults seed(brixtest::homePath(UserDefaults::FILE_NAME));
        seed.setInteger(4, "PREFS_LAUNCHES_COUNT");
        seed.synchronize();
    }
    open();
    EXPECT_EQ(5, prefs->getCurrentAdSession());
    prefs->incrementAdSessionNumber();
    EXPECT_EQ(6, prefs->getCurrentAdSession());
    // The session number bypasses the cache, so it does not appear there even after it was read
    // and raised.
    EXPECT_FALSE(prefs->isCached(Preferences::PREFS_ADS_SESSION_NUMBER));
    // It reaches the file with the next synchronize.
    prefs->savePreferencesSync();
    EXPECT_EQ(6, onDisk().integerForKey("PREFS_ADS_SESSION_NUMBER"));
    EXPECT_EQ(0, prefs->getApplicationSystemParameter(Preferences::SYSTEM_PARAMETER_NONE));
}

// A fresh data folder: the first launch seeds the ad session with 1, and that run's own session start makes it 2. So
// a campaign that opens the result curtain from the second ad session on opens it in the very first run.
TEST_F(PreferencesTest, AFreshDataFoldersFirstRunIsTheSecondAdSessionOnceItsSessionStarts) {
    open();
    EXPECT_EQ(1, prefs->getCurrentAdSession());
    prefs->incrementAdSessionNumber();
    EXPECT_EQ(2, prefs->getCurrentAdSession());
}

TEST_F(PreferencesTest, DeletingKeysEmptiesTheCacheAndTheFile) {
    open();
    prefs->setStringForKey(KaString::createWithAscii("x"), key("A"), false);
    // The save asked for here writes "A" as well, so deleting it below has something to remove
    // from the file.
    prefs->setBooleanForKey(true, key("B"), true);
    prefs->deleteKey(key("A"), true);
    // A key that was never set can be deleted without harm to the others.
    prefs->deleteKey(key("NEVER"), true);
    EXPECT_FALSE(prefs->isCached(key("A")));
    EXPECT_TRUE(onDisk().objectForKey("A").isNull());
    EXPECT_TRUE(onDisk().boolForKey("B"));

    prefs->deleteAllKeys(true);
    EXPECT_EQ(0, prefs->cachedCount());
    EXPECT_TRUE(onDisk().allKeys().empty());
    // This read comes last because it caches a default for the missing key, which would make the
    // count above 1 instead of 0.
    EXPECT_FALSE(prefs->getBooleanForKey(key("B")));
}

namespace {

// A disk that is full for the preferences file while diskFull holds.
std::atomic<bool> diskFull{false};
// Gives the error number the write should fail with, or 0 to let it through. Writes to other files
// are not disturbed, because the path must contain the preferences file's name.
int fullForPreferences(const std::string& path) {
    return diskFull && path.find(UserDefaults::FILE_NAME) != std::string::npos ? ENOSPC : 0;
}

} // namespace

// A save that fails (a full disk) never replaces the good file with a part of the new one, keeps the values, and
// is told once; every later save point and the save at quit try again, and the first one that works keeps all.
TEST_F(PreferencesTest, AFailedSaveIsToldOnceAndEveryLaterSaveTriesAgain) {
    int told = 0;
    Preferences::setSaveFailureNotice([&told] { ++told; });
    KaNative::FileManager::setWriteFault(fullForPreferences);
    open();
    prefs->setIntForKey(1, key("LEVEL"), true);
    // Kept byte for byte, to show later that the failed saves did not touch the file.
    const std::string good = brixtest::readFile(brixtest::homePath(UserDefaults::FILE_NAME));

    diskFull = true;
    brixtest::LogCapture log;
    prefs->setIntForKey(2, key("LEVEL"), true);
    EXPECT_TRUE(prefs->isSaveFailing());
    EXPECT_EQ(1, told);
    // Both ways of saving are tried while the disk is full. They fail as well, but the failure is
    // already known, so the notice stays at one.
    prefs->savePreferences();
    prefs->savePreferencesSync();
    EXPECT_EQ(1, told) << "told once, however many save points fail";
    EXPECT_EQ(good, brixtest::readFile(brixtest::homePath(UserDefaults::FILE_NAME)));
    for (const std::string& file : brixtest::filesIn(brixtest::tempHome())) {
        EXPECT_EQ(std::string::npos, file.find(".tmp")) << "no part of a write is left behind: " << file;
    }
    EXPECT_EQ(2, prefs->getIntForKey(key("LEVEL")));
    EXPECT_TRUE(log.contains("No space left on device"));

    // The disk has room again: the save at quit writes what the failed ones could not.
    diskFull = false;
    // The cache still holds 2 from the failed save, so a plain save is enough to bring the file up
    // to date. Success also ends the failing state, which is why the next failure is told again.
    prefs->savePreferencesSync();
    EXPECT_FALSE(prefs->isSaveFailing());
    EXPECT_TRUE(log.contains("saved again"));
    EXPECT_EQ(2, onDisk().integerForKey("LEVEL"));

    // A later failure is news again.
    diskFull = true;
    prefs->setIntForKey(3, key("LEVEL"), true);
    EXPECT_EQ(2, told);
    diskFull = false;
    // Closing does not retry the save, so the 3 goes with the old store and the new one reads the
    // 2 that was saved last.
    relaunch();
    EXPECT_EQ(2, prefs->getIntForKey(key("LEVEL")));
}

TEST_F(PreferencesTest, ADamagedFileAtLaunchStartsAFreshCountAndIsKeptAside) {
    // The closing brace is missing, so the 9 inside is not used: the count starts again at 1
    // instead of going on to 10.
    std::ofstream(brixtest::homePath(UserDefaults::FILE_NAME)) << "{\"PREFS_LAUNCHES_COUNT\": 9";
    brixtest::LogCapture log;
    open();
    EXPECT_EQ(1, prefs->getTimesPlayed());
    EXPECT_TRUE(log.contains("moved it to"));
}

TEST_F(PreferencesTest, AValueSavedJustBeforeAKillSurvivesIt) {
    brixtest::ChildProcess child;
    ASSERT_TRUE(child.start(CORE_HELPER, {"prefs-save-and-wait"}));
    // Waiting for the child's line makes sure that the save is done before the kill, so the result
    // does not depend on timing.
    ASSERT_TRUE(child.waitForLine("saved"));
    // SIGKILL cannot be caught, so no handler or exit code gets a chance to write anything more.
    child.kill(SIGKILL);
    int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGKILL, WTERMSIG(status));

    open();
    EXPECT_EQ(42, prefs->getIntForKey(key("KILL_INT")));
    EXPECT_EQ(0.25, prefs->getDoubleForKey(key("KILL_DOUBLE")));
    EXPECT_EQ("kept \xE2\x9C\x93", prefs->getStringForKey(key("KILL_STRING"))->getUtf8());
    // This key reads as the default because no value for it is in the file, in contrast to the
    // three above.
    EXPECT_EQ(0, prefs->getIntForKey(key("KILL_LATE")));
    // The child's launch was the first and this one is the second, so the count survived the kill
    // too.
    EXPECT_EQ(2, prefs->getTimesPlayed());
}

TEST_F(PreferencesTest, ThreadsSettingAndSavingAtOnceLoseNothing) {
    open();
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([this, t] {
            // Each thread makes its own key, holds it for the whole loop and releases it itself,
            // so draining a pool cannot free it midway.
            KaString* own = kaAlloc<KaString>()->initWithAscii(("COUNTER_" + std::to_string(t)).c_str(), -1);
            for (int i = 1; i <= ROUNDS; ++i) {
                // Saves fall on rounds 25, 50, 75 and 100 in each thread, so they overlap with
                // sets from the others. The last round is one of them, which puts the final value
                // in the file.
                prefs->setIntForKey(i, own, i % 25 == 0);
                prefs->getIntForKey(Preferences::PREFS_LAUNCHES_COUNT);
            }
            release(own);
            // Strings and other objects pooled during the loop are let go before the thread ends.
            KaAutoReleasePool::instance()->clearPool(true);
        });
    }
    for (std::thread& th : threads) {
        // All threads must be finished before the relaunch, which releases the store they are
        // using.
        th.join();
    }
    relaunch();
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(ROUNDS, prefs->getIntForKey(KaString::createWithAscii(("COUNTER_" + std::to_string(t)).c_str())));
    }
}
