// The real program, headless on SDL's offscreen driver: it starts, runs its frame loop until it is sent
// SIGTERM, and leaves its preferences and its lifecycle log lines behind.

#include "BrixVersion.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/support/TempHome.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

namespace {

int launchCount(const std::string& home) {
    return static_cast<int>(
        KaNative::UserDefaults(home + "/" + KaNative::UserDefaults::FILE_NAME).integerForKey("PREFS_LAUNCHES_COUNT"));
}

// Runs brix with the arguments to its end; its wait status and everything it printed.
int runToEnd(std::vector<std::string> args, std::string& output) {
    brixtest::ChildProcess child;
    if (!child.start(BRIX_BINARY, std::move(args), {}, true)) {
        return -1;
    }
    output = child.readAll();
    return child.wait();
}

// Sends SIGTERM and expects a clean exit with status 0; everything the child printed.
std::string terminateCleanly(brixtest::ChildProcess& brix) {
    brix.kill(SIGTERM);
    std::string output = brix.readAll();
    int status = brix.wait();
    EXPECT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(0, WEXITSTATUS(status)) << output;
    return output;
}

} // namespace

TEST(BrixBinary, RunsHeadlessUntilTerminatedAndKeepsItsPreferencesAndLog) {
    const std::string home = brixtest::tempHome();
    const std::string elsewhere = brixtest::homePath("unused");
    // The second launch names the data folder on the command line instead of the environment.
    const std::vector<std::vector<std::string>> launches{{"--window", "320x480"}, {"--data", home}};
    for (size_t i = 0; i < launches.size(); ++i) {
        brixtest::ChildProcess brix;
        std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + (i == 0 ? home : elsewhere)};
        ASSERT_TRUE(brix.start(BRIX_BINARY, launches[i], env, true));
        ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
        std::string output = terminateCleanly(brix);
        EXPECT_NE(std::string::npos, output.find("[brix info] applicationWillTerminate")) << output;

        EXPECT_EQ(static_cast<int>(i + 1), launchCount(home));
        std::string log = brixtest::readFile(home + "/logs/brix.log");
        size_t active = log.find(" info applicationDidBecomeActive\n");
        size_t resign = log.find(" info applicationWillResignActive\n");
        size_t terminate = log.find(" info applicationWillTerminate\n");
        EXPECT_NE(std::string::npos, active) << log;
        EXPECT_LT(active, resign) << log;
        EXPECT_LT(resign, terminate) << log;
    }
}

TEST(BrixBinary, HelpVersionAndBadOptionsExitWithoutOpeningAWindow) {
    std::string output;
    int status = runToEnd({"--help"}, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(0u, output.find("Usage: brix"));

    status = runToEnd({"--version"}, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::string(BRIX_NAME) + " " + BRIX_VERSION + "\n", output);

    status = runToEnd({"--window", "0x0"}, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_NE(std::string::npos, output.find("brix: --window wants")) << output;
    EXPECT_NE(std::string::npos, output.find("Try 'brix --help'.")) << output;
}

TEST(BrixBinary, WithoutNetworkSettingsItRunsOnTheBundlesConfigurationAndSaysOnceItIsOffline) {
    const std::string home = brixtest::tempHome();
    brixtest::ChildProcess brix;
    std::vector<std::string> env{
        "SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home,          "BRIX_BUNDLE=" BRIX_BUILD_BUNDLE,
        "BRIX_CONFIG_SERVICE=",      "BRIX_CONFIG_SERVICE_HTTPS=", "BRIX_BANNER_SERVICE="};
    ASSERT_TRUE(brix.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
    ASSERT_TRUE(brix.waitForLine("[brix info] Configuration: using the bundle's default copy")) << brix.readAll();
    ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
    std::string output = terminateCleanly(brix);
    size_t offline = output.find("Offline:");
    ASSERT_NE(std::string::npos, offline) << output;
    EXPECT_EQ(std::string::npos, output.find("Offline:", offline + 1)) << output;
    EXPECT_EQ(std::string::npos, output.find("Connection failed")) << output;

    // The configuration's hash went out with the preferences: the bundle's copy was parsed.
    std::string bundle = brixtest::readFile(std::string(BRIX_BUILD_BUNDLE) + "/premium_config.json");
    KaNative::UserDefaults prefs(home + "/" + KaNative::UserDefaults::FILE_NAME);
    EXPECT_EQ(bundle.substr(9, 32), prefs.objectForKey("COMMON_CONFIG_HASH").asString());
}
