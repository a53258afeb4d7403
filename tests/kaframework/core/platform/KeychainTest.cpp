#include "kaframework/core/platform/Keychain.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace KaNative;

namespace {

std::string keychainPath() {
    return Keychain::path();
}

unsigned modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(Keychain, AnItemIsAddedOnceReadBackAndKeptPrivate) {
    std::string value;
    EXPECT_EQ(Keychain::Status::NotFound, Keychain::read("item", value));
    ASSERT_TRUE(Keychain::add("item", "secret"));
    EXPECT_EQ(0600u, modeOf(keychainPath()));
    EXPECT_FALSE(Keychain::add("item", "other"));
    ASSERT_EQ(Keychain::Status::Found, Keychain::read("item", value));
    EXPECT_EQ("secret", value);
}

TEST(Keychain, AFileOthersCanReadIsMadePrivateAgain) {
    ASSERT_TRUE(Keychain::add("item", "secret"));
    ::chmod(keychainPath().c_str(), 0644);
    brixtest::LogCapture log;
    std::string value;
    EXPECT_EQ(Keychain::Status::Found, Keychain::read("item", value));
    EXPECT_EQ(0600u, modeOf(keychainPath()));
    EXPECT_TRUE(log.contains("made it private"));
    ASSERT_TRUE(Keychain::add("second", "x"));
    EXPECT_EQ(0600u, modeOf(keychainPath()));
}

// A damaged file may hold the identifier a record is signed with: read leaves it where it is and says so, and only
// add (a caller that may give up its items) moves it aside. An unreadable one is never written over.
TEST(Keychain, ADamagedFileIsLeftToTheCallerAndAnUnreadableOneIsNeverWrittenOver) {
    std::ofstream(keychainPath()) << "{not json";
    brixtest::LogCapture log;
    std::string value;
    std::string why;
    EXPECT_EQ(Keychain::Status::Damaged, Keychain::read("item", value, &why));
    EXPECT_EQ(0u, why.find(keychainPath() + " is damaged (")) << why;
    EXPECT_TRUE(std::filesystem::exists(keychainPath()));
    EXPECT_FALSE(log.contains("moved it to"));
    ASSERT_TRUE(Keychain::add("item", "secret"));
    EXPECT_TRUE(log.contains("moved it to"));
    EXPECT_EQ(Keychain::Status::Found, Keychain::read("item", value));
    EXPECT_EQ("secret", value);
    EXPECT_EQ(0600u, modeOf(keychainPath()));

    std::filesystem::remove(keychainPath());
    std::filesystem::create_directory(keychainPath());
    EXPECT_EQ(Keychain::Status::Failed, Keychain::read("item", value));
    EXPECT_FALSE(Keychain::add("item", "secret"));
    EXPECT_TRUE(std::filesystem::is_directory(keychainPath()));
}

// The keychain lies beside the data folder, named after it, so that wiping the data folder (a reinstall) keeps the
// identifier; with no data folder there is no keychain.
TEST(Keychain, TheFileLiesBesideTheDataFolderAndOutlivesIt) {
    brixtest::EnvGuard env;
    struct Case {
        std::string brixHome;
        std::string expected;
    };
    const std::string root = brixtest::homePath("games");
    const Case cases[] = {
        {root + "/brix", root + "/brix-keychain.json"},
        {root + "/brix/", root + "/brix-keychain.json"},
        {root + "/other", root + "/other-keychain.json"},
        {"/proc/no-such-folder", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brixHome);
        env.set("BRIX_HOME", c.brixHome.c_str());
        brixtest::LogCapture log;
        EXPECT_EQ(c.expected, Keychain::path());
    }
    env.set("BRIX_HOME", (root + "/brix").c_str());
    ASSERT_TRUE(Keychain::add("item", "secret"));
    EXPECT_EQ(0600u, modeOf(root + "/brix-keychain.json"));
    std::filesystem::remove_all(root + "/brix");
    std::string value;
    ASSERT_EQ(Keychain::Status::Found, Keychain::read("item", value));
    EXPECT_EQ("secret", value);
}

// A keychain an earlier build kept inside the data folder moves out once, whole and private; one already beside the
// folder wins, and the old one is left where it is, never lost.
TEST(Keychain, AnEarlierBuildsFileMovesOutOfTheDataFolderOnce) {
    const std::string old = brixtest::homePath(Keychain::OLD_FILE_NAME);
    std::ofstream(old) << R"({"item": "kept"})";
    ::chmod(old.c_str(), 0600);
    brixtest::LogCapture log;
    std::string value;
    ASSERT_EQ(Keychain::Status::Found, Keychain::read("item", value));
    EXPECT_EQ("kept", value);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_EQ(0600u, modeOf(keychainPath()));
    EXPECT_TRUE(log.contains("moved out of the data folder"));

    std::ofstream(old) << R"({"item": "older"})";
    ASSERT_EQ(Keychain::Status::Found, Keychain::read("item", value));
    EXPECT_EQ("kept", value);
    EXPECT_TRUE(std::filesystem::exists(old));
    EXPECT_TRUE(log.contains("is left where it is"));
}
