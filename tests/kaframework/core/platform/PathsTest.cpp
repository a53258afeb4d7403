#include "kaframework/core/platform/Paths.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace KaNative;

namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(Paths, DataFolderFollowsTheEnvironmentInOrderAndIsMadeOnDemand) {
    const std::string root = brixtest::tempHome();
    // Values starting with "@" stand for a folder inside the test's own folder.
    struct Case {
        const char* brixHome;
        const char* xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"@given", "@xdg", root + "/given"},
        {nullptr, "@xdg", root + "/xdg/brix"},
        {nullptr, "relative/xdg", root + "/home/.local/share/brix"}, // the XDG rules ignore a relative value
        {"", nullptr, root + "/home/.local/share/brix"},             // empty counts as unset
    };
    auto resolve = [&](const char* value) -> std::string {
        if (!value) {
            return "";
        }
        return value[0] == '@' ? root + "/" + (value + 1) : value;
    };
    for (const Case& c : cases) {
        brixtest::EnvGuard env;
        std::string home = resolve(c.brixHome);
        std::string xdg = resolve(c.xdg);
        env.set("BRIX_HOME", c.brixHome ? home.c_str() : nullptr);
        env.set("XDG_DATA_HOME", c.xdg ? xdg.c_str() : nullptr);
        env.set("HOME", (root + "/home").c_str());
        std::string folder = Paths::dataFolder();
        EXPECT_EQ(c.expected, folder);
        EXPECT_TRUE(isFolder(folder)) << folder;
    }
}

TEST(Paths, RelativeDataFolderIsTakenFromTheCurrentFolder) {
    brixtest::EnvGuard env;
    env.set("BRIX_HOME", "relative-home");
    EXPECT_EQ(Paths::absolute("relative-home"), Paths::dataFolder());
    EXPECT_EQ('/', Paths::dataFolder()[0]);
    ::rmdir(Paths::absolute("relative-home").c_str());
}

TEST(Paths, DataSubfoldersAndPathsLieInTheDataFolder) {
    std::string logs = Paths::dataSubfolder("logs/deeper");
    EXPECT_EQ(brixtest::tempHome() + "/logs/deeper", logs);
    EXPECT_TRUE(isFolder(logs));
    EXPECT_EQ(brixtest::tempHome() + "/preferences.json", Paths::dataPath("preferences.json"));
}

TEST(Paths, AFileInTheWayMeansNoDataFolder) {
    brixtest::EnvGuard env;
    std::string blocked = brixtest::homePath("file");
    FILE* f = std::fopen(blocked.c_str(), "w");
    std::fclose(f);
    // Once the folder itself, once a folder below it: the system's reason each time, said once per folder.
    for (const std::string& folder : {blocked, blocked + "/brix"}) {
        env.set("BRIX_HOME", folder.c_str());
        brixtest::LogCapture log;
        EXPECT_EQ("", Paths::dataFolder());
        EXPECT_EQ("", Paths::dataPath("preferences.json"));
        EXPECT_EQ("", Paths::dataSubfolder("logs"));
        ASSERT_EQ(1u, log.lines().size()) << folder;
        EXPECT_EQ("Could not make the data folder " + folder +
                      " (Not a directory): preferences, saves and logs are not kept",
                  log.lines()[0]);
        EXPECT_EQ("Not a directory", Paths::prepareFolder(folder));
    }
    EXPECT_EQ("", Paths::prepareFolder(brixtest::homePath("fresh/deeper")));
    EXPECT_TRUE(isFolder(brixtest::homePath("fresh/deeper")));
}

TEST(Paths, BundleFolderFromTheEnvironmentElseBesideTheExecutable) {
    brixtest::EnvGuard env;
    env.set("BRIX_BUNDLE", nullptr);
    EXPECT_EQ(Paths::executableFolder() + "/bundle", Paths::bundleFolder());
    env.set("BRIX_BUNDLE", "/opt/brix-bundle");
    EXPECT_EQ("/opt/brix-bundle/maps/sortedlist.xml", Paths::bundlePath("maps/sortedlist.xml"));
}
