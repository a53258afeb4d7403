#include "kaframework/core/platform/Keychain.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace KaNative;

namespace {

std::string keychainPath() {
    return brixtest::homePath(Keychain::FILE_NAME);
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

TEST(Keychain, ADamagedFileIsMovedAsideAndAnUnreadableOneIsNeverWrittenOver) {
    std::ofstream(keychainPath()) << "{not json";
    brixtest::LogCapture log;
    std::string value;
    EXPECT_EQ(Keychain::Status::NotFound, Keychain::read("item", value));
    EXPECT_TRUE(log.contains("moved it to"));
    EXPECT_FALSE(std::filesystem::exists(keychainPath()));

    std::filesystem::create_directory(keychainPath());
    EXPECT_EQ(Keychain::Status::Failed, Keychain::read("item", value));
    EXPECT_FALSE(Keychain::add("item", "secret"));
    EXPECT_TRUE(std::filesystem::is_directory(keychainPath()));
}
