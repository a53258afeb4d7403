#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/core/platform/JsonFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using KaNative::UserDefaults;

namespace {

std::string defaultsPath() {
    return brixtest::homePath(UserDefaults::FILE_NAME);
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The files beside the defaults that a damaged file was moved to.
std::vector<std::string> movedAside() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(brixtest::tempHome())) {
        std::string name = entry.path().filename().string();
        if (name.rfind(std::string(UserDefaults::FILE_NAME) + ".damaged-", 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

} // namespace

TEST(UserDefaults, TypedValuesSurviveAWriteAndAFreshLoadBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    {
        UserDefaults defaults(defaultsPath());
        defaults.setInteger(INT64_MIN, "min");
        defaults.setInteger(INT64_MAX, "max");
        defaults.setFloat(1.1f, "float");
        defaults.setDouble(0.1, "double");
        defaults.setDouble(-inf, "minusInf");
        defaults.setBool(true, "bool");
        defaults.setObject(Json::Value("h\xC3\xA9llo \xE2\x9C\x93 \"quoted\"\n"), "string");
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults loaded(defaultsPath());
    EXPECT_EQ(INT64_MIN, loaded.integerForKey("min"));
    EXPECT_EQ(INT64_MAX, loaded.integerForKey("max"));
    EXPECT_EQ(1.1f, loaded.floatForKey("float"));
    EXPECT_EQ(0.1, loaded.doubleForKey("double"));
    EXPECT_EQ(-inf, loaded.doubleForKey("minusInf"));
    EXPECT_TRUE(loaded.boolForKey("bool"));
    EXPECT_EQ("h\xC3\xA9llo \xE2\x9C\x93 \"quoted\"\n", loaded.objectForKey("string").asString());
}

TEST(UserDefaults, MissingKeysReadAsZeroFalseAndNoObject) {
    UserDefaults defaults(defaultsPath());
    EXPECT_EQ(0, defaults.integerForKey("none"));
    EXPECT_EQ(0.0f, defaults.floatForKey("none"));
    EXPECT_EQ(0.0, defaults.doubleForKey("none"));
    EXPECT_FALSE(defaults.boolForKey("none"));
    EXPECT_TRUE(defaults.objectForKey("none").isNull());
    EXPECT_TRUE(defaults.allKeys().empty());
}

TEST(UserDefaults, NumericGettersConvertWhatTheFileHolds) {
    writeFile(defaultsPath(), R"({"int": 7, "real": 2.75, "flag": true, "text": "12", "yes": "YES", "huge": 1e300})");
    UserDefaults defaults(defaultsPath());
    EXPECT_EQ(2, defaults.integerForKey("real"));
    EXPECT_EQ(7.0, defaults.doubleForKey("int"));
    EXPECT_EQ(1, defaults.integerForKey("flag"));
    EXPECT_EQ(12, defaults.integerForKey("text"));
    EXPECT_TRUE(defaults.boolForKey("yes"));
    EXPECT_EQ(INT64_MAX, defaults.integerForKey("huge"));
}

TEST(UserDefaults, RemovedKeysAreGoneAfterTheNextWrite) {
    UserDefaults defaults(defaultsPath());
    defaults.setInteger(1, "a");
    defaults.setInteger(2, "b");
    defaults.synchronize();
    defaults.removeObjectForKey("a");
    defaults.setObject(Json::Value(), "b");
    defaults.synchronize();
    EXPECT_TRUE(UserDefaults(defaultsPath()).allKeys().empty());
}

TEST(UserDefaults, DamagedFilesAreMovedAsideUntouchedAndTheDefaultsStartEmpty) {
    const std::string cases[] = {
        "{\"PREFS_LAUNCHES_COUNT\": 3,", // cut short
        "[1, 2, 3]",                     // not an object
        "",                              // empty
        "{\"a\": 1} trailing",           // extra text
        std::string("{\"a\":\0 1}", 9),  // a zero byte
        // Nested deeper than jsoncpp's own limit, which it reports by throwing, and deeper than ours.
        "{\"a\":" + std::string(1500, '[') + std::string(1500, ']') + "}",
        "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}",
    };
    for (const std::string& text : cases) {
        brixtest::removeTempHome();
        brixtest::makeTempHome();
        writeFile(defaultsPath(), text);
        brixtest::LogCapture log;
        UserDefaults defaults(defaultsPath());
        EXPECT_TRUE(defaults.allKeys().empty());
        EXPECT_TRUE(log.contains("moved it to")) << text;
        std::vector<std::string> aside = movedAside();
        ASSERT_EQ(1u, aside.size()) << text;
        EXPECT_EQ(text, brixtest::readFile(aside[0]));
        // The next write makes a new file and leaves the damaged copy alone.
        defaults.setInteger(1, "PREFS_LAUNCHES_COUNT");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(1, UserDefaults(defaultsPath()).integerForKey("PREFS_LAUNCHES_COUNT"));
        EXPECT_EQ(text, brixtest::readFile(aside[0]));
    }
}

// Every write keeps the file it replaces as the previous generation; a damaged file is moved aside and the values
// come back from that generation, put back in the file's place at once (a kill before the next save must not find
// the file missing). A damaged previous generation too leaves the defaults empty.
TEST(UserDefaults, ADamagedFileGoesBackToThePreviousGeneration) {
    const std::string previous = defaultsPath() + UserDefaults::PREVIOUS_SUFFIX;
    {
        UserDefaults defaults(defaultsPath());
        defaults.setInteger(1, "saves");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_FALSE(std::filesystem::exists(previous));
        defaults.setInteger(2, "saves");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(1, UserDefaults(previous).integerForKey("saves"));
        defaults.setInteger(3, "saves");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(2, UserDefaults(previous).integerForKey("saves"));
    }
    writeFile(defaultsPath(), "{\"saves\": 3,");
    {
        brixtest::LogCapture log;
        UserDefaults defaults(defaultsPath());
        EXPECT_EQ(2, defaults.integerForKey("saves"));
        EXPECT_TRUE(log.contains("is damaged: moved it to"));
        EXPECT_TRUE(log.contains("Preferences taken from the previous generation " + previous));
        EXPECT_EQ(1u, movedAside().size());
        EXPECT_EQ(2, UserDefaults(defaultsPath()).integerForKey("saves"));
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(2, UserDefaults(defaultsPath()).integerForKey("saves"));
        EXPECT_EQ(2, UserDefaults(previous).integerForKey("saves"));
    }
    writeFile(defaultsPath(), "");
    writeFile(previous, "[]");
    brixtest::LogCapture log;
    UserDefaults defaults(defaultsPath());
    EXPECT_TRUE(defaults.allKeys().empty());
    EXPECT_TRUE(log.contains("Previous preferences file " + previous + " is damaged"));
}

// A missing file beside a previous generation was lost (moved aside by a run that died before its next save, or
// removed by hand): the previous generation comes back, on disk at once, instead of an empty record that the next
// save would write over it.
TEST(UserDefaults, AMissingFileBesideAPreviousGenerationGoesBackToIt) {
    const std::string previous = defaultsPath() + UserDefaults::PREVIOUS_SUFFIX;
    {
        UserDefaults defaults(defaultsPath());
        defaults.setInteger(1, "saves");
        ASSERT_TRUE(defaults.synchronize());
        defaults.setInteger(2, "saves");
        ASSERT_TRUE(defaults.synchronize());
    }
    ASSERT_TRUE(std::filesystem::remove(defaultsPath()));
    {
        brixtest::LogCapture log;
        UserDefaults defaults(defaultsPath());
        EXPECT_EQ(1, defaults.integerForKey("saves"));
        EXPECT_TRUE(log.contains("Preferences file " + defaultsPath() + " is missing beside its previous generation"));
        EXPECT_TRUE(log.contains("Preferences taken from the previous generation " + previous + " and put back"));
    }
    // Back on disk before any save: a run killed now leaves it there.
    EXPECT_EQ(brixtest::readFile(previous), brixtest::readFile(defaultsPath()));
    EXPECT_TRUE(movedAside().empty());
    // Without a previous generation a missing file is a first start: empty, and nothing said.
    ASSERT_TRUE(std::filesystem::remove(defaultsPath()));
    ASSERT_TRUE(std::filesystem::remove(previous));
    brixtest::LogCapture log;
    EXPECT_TRUE(UserDefaults(defaultsPath()).allKeys().empty());
    EXPECT_FALSE(log.contains("previous generation"));
}

TEST(UserDefaults, AnUnreadableFileIsMovedAsideToo) {
    // A folder where the file should be cannot be read as one (root reads any file, whatever its mode).
    std::filesystem::create_directory(defaultsPath());
    brixtest::LogCapture log;
    UserDefaults defaults(defaultsPath());
    EXPECT_TRUE(log.contains("cannot be read"));
    EXPECT_EQ(1u, movedAside().size());
    defaults.setBool(true, "k");
    EXPECT_TRUE(defaults.synchronize());
}

TEST(UserDefaults, AnOversizedFileIsTakenAsDamaged) {
    {
        std::ofstream out(defaultsPath(), std::ios::binary);
        std::string chunk(1 << 20, ' ');
        out << "{";
        for (int i = 0; i < 17; ++i) {
            out << chunk;
        }
        out << "}";
    }
    brixtest::LogCapture log;
    UserDefaults defaults(defaultsPath());
    EXPECT_TRUE(defaults.allKeys().empty());
    EXPECT_EQ(1u, movedAside().size());
}

// Values whose file the reader would take as damaged are never written: the last good file stays and reads back,
// the refusal is logged once, and a write goes through again once the values fit.
TEST(UserDefaults, ValuesTooLargeForTheFileAreNeverWrittenOverTheGoodOne) {
    UserDefaults defaults(defaultsPath());
    defaults.setInteger(7, "progress");
    ASSERT_TRUE(defaults.synchronize());
    const std::string good = brixtest::readFile(defaultsPath());

    brixtest::LogCapture log;
    defaults.setObject(Json::Value(std::string(KaNative::JsonFile::MAX_FILE_SIZE, 'x')), "huge");
    defaults.setInteger(8, "progress");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(good, brixtest::readFile(defaultsPath()));
    std::vector<std::string> lines = log.lines();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find("more than the file may hold") != l.npos; }));
    EXPECT_EQ(7, UserDefaults(defaultsPath()).integerForKey("progress"));

    defaults.removeObjectForKey("huge");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(8, UserDefaults(defaultsPath()).integerForKey("progress"));
}

TEST(UserDefaults, OtherValuesInTheFileAreKeptOnRewrite) {
    writeFile(defaultsPath(), R"({"list": [1, 2], "nested": {"x": 1}})");
    UserDefaults defaults(defaultsPath());
    defaults.setInteger(5, "new");
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults loaded(defaultsPath());
    EXPECT_EQ(2u, loaded.objectForKey("list").size());
    EXPECT_EQ(1, loaded.objectForKey("nested")["x"].asInt());
    EXPECT_EQ(5, loaded.integerForKey("new"));
}

TEST(UserDefaults, StandardFollowsTheDataFolderAndResetReadsTheFileAgain) {
    std::shared_ptr<UserDefaults> first = UserDefaults::standard();
    EXPECT_EQ(first, UserDefaults::standard());
    EXPECT_EQ(defaultsPath(), first->path());
    first->setInteger(9, "unsaved");
    UserDefaults::resetStandard();
    EXPECT_EQ(0, UserDefaults::standard()->integerForKey("unsaved"));

    std::string other = brixtest::homePath("other");
    ::setenv("BRIX_HOME", other.c_str(), 1);
    EXPECT_EQ(other + "/" + UserDefaults::FILE_NAME, UserDefaults::standard()->path());
    ::setenv("BRIX_HOME", brixtest::tempHome().c_str(), 1);
    UserDefaults::resetStandard();
}

TEST(UserDefaults, TemporaryFilesOfAWriteCutShortAreRemovedAtTheNextStart) {
    const std::string kept[] = {"preferences.json.tmp", "preferences.json.tmpABCDEFG", "other.json.tmpA1b2C3"};
    for (const std::string& name : kept) {
        writeFile(brixtest::homePath(name), "kept");
    }
    writeFile(brixtest::homePath("preferences.json.tmpA1b2C3"), "{\"half\": ");
    writeFile(brixtest::homePath("preferences.json.tmpzzzzzz"), "");
    writeFile(defaultsPath(), "{\"a\": 1}");
    brixtest::LogCapture log;
    UserDefaults defaults(defaultsPath());
    EXPECT_EQ(1, defaults.integerForKey("a"));
    EXPECT_FALSE(std::filesystem::exists(brixtest::homePath("preferences.json.tmpA1b2C3")));
    EXPECT_FALSE(std::filesystem::exists(brixtest::homePath("preferences.json.tmpzzzzzz")));
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(brixtest::homePath(name))) << name;
    }
    EXPECT_TRUE(log.contains("Removed 2 unfinished temporary files"));
}

TEST(UserDefaults, AFloatBeyondItsRangeReadsAsInfinityNotAnOverflow) {
    writeFile(defaultsPath(), R"({"huge": 1e300, "tiny": -1e300})");
    UserDefaults defaults(defaultsPath());
    EXPECT_EQ(std::numeric_limits<float>::infinity(), defaults.floatForKey("huge"));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), defaults.floatForKey("tiny"));
}
