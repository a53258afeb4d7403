// The real program, headless on SDL's offscreen driver (or under an X server of the test's own): it starts, runs
// its frame loop until it is sent SIGTERM or SIGHUP or loses its display, and leaves its preferences and its
// lifecycle log lines behind; given bad folders, no display or a full disk it says so and ends at once.

#include "BrixVersion.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/support/JsonLines.h"
#include "tests/support/TempHome.h"
#include "tests/support/Xvfb.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

#include <json/writer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

int launchCount(const std::string& home) {
    return static_cast<int>(
        KaNative::UserDefaults(home + "/" + KaNative::UserDefaults::FILE_NAME).integerForKey("PREFS_LAUNCHES_COUNT"));
}

// Runs brix (or another program) with the arguments to its end; its wait status and everything it printed.
int runToEnd(std::vector<std::string> args, std::string& output, const std::string& program = BRIX_BINARY) {
    brixtest::ChildProcess child;
    if (!child.start(program, std::move(args), {}, true)) {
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

namespace {

int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The events of the second analytics service with that name, in order.
std::vector<Json::Value> eventsNamed(const std::string& home, const std::string& name) {
    std::vector<Json::Value> found;
    for (const Json::Value& line : brixtest::readJsonLines(home + "/analytics-second.jsonl")) {
        if (line["event"].asString() == name) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace

// A quit ends the session: its finish reaches the analytics log, and the next start counts its time offline from
// that quit, not from 1970.
TEST(BrixBinary, AQuitEndsTheSessionAndTheNextStartCountsItsTimeOfflineFromIt) {
    const std::string home = brixtest::tempHome();
    const std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home};
    int64_t quitAt = 0;
    for (int run = 0; run < 2; ++run) {
        brixtest::ChildProcess brix;
        ASSERT_TRUE(brix.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
        ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
        if (run == 0) {
            quitAt = secondsNow();
        }
        terminateCleanly(brix);
    }
    const int64_t span = secondsNow() - quitAt;
    const std::vector<Json::Value> completed = eventsNamed(home, "LAUNCH_SESSION_COMPLETED");
    EXPECT_EQ(2u, completed.size()) << "one per quit";
    const std::vector<Json::Value> started = eventsNamed(home, "LAUNCH_SESSION_STARTED");
    ASSERT_EQ(2u, started.size());
    const Json::Value& time = started[1]["params"]["time_offline"];
    ASSERT_TRUE(time.isIntegral()) << time.toStyledString();
    const int64_t offline = time.asInt64();
    EXPECT_GE(offline, 0);
    EXPECT_LE(offline, span + 1) << "counted from the first run's quit";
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

namespace {

// The log's lines in order, each from its level on ("info applicationWillTerminate").
bool logHasInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(" " + line + "\n", at);
        if (at == std::string::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

// A closed terminal sends SIGHUP; a closed output pipe (brix 2>&1 | head -1) meets the next write with SIGPIPE.
// Neither may end the game unsaved.
TEST(BrixBinary, AHangUpOrAClosedOutputStillSavesAndQuitsCleanly) {
    const struct {
        const char* name;
        bool closeOutput;
        int signal;
    } cases[] = {{"hang-up", false, SIGHUP}, {"closed output, then SIGTERM", true, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brixtest::removeTempHome();
        brixtest::makeTempHome();
        const std::string home = brixtest::tempHome();
        brixtest::ChildProcess brix;
        ASSERT_TRUE(brix.start(BRIX_BINARY, {}, {"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home}, true));
        ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
        if (c.closeOutput) {
            brix.closeOutput();
        }
        brix.kill(c.signal);
        std::string output = brix.readAll();
        int status = brix.wait();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(0, WEXITSTATUS(status)) << output;
        EXPECT_EQ(1, launchCount(home));
        EXPECT_TRUE(logHasInOrder(brixtest::readFile(home + "/logs/brix.log"),
                                  {"info applicationWillResignActive", "info applicationWillTerminate"}));
    }
}

TEST(BrixBinary, ALostXServerEndsTheGameSavedAndLogged) {
    brixtest::Xvfb server;
    ASSERT_TRUE(server.start());
    const std::string home = brixtest::tempHome();
    brixtest::ChildProcess brix;
    ASSERT_TRUE(
        brix.start(BRIX_BINARY, {}, {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display(), "BRIX_HOME=" + home}, true));
    ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
    server.kill();
    std::string output = brix.readAll();
    int status = brix.wait();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(1, WEXITSTATUS(status)) << output;
    EXPECT_EQ(1, launchCount(home));
    EXPECT_TRUE(logHasInOrder(brixtest::readFile(home + "/logs/brix.log"),
                              {"error Lost the connection to the display: saving what can be saved and quitting",
                               "info applicationWillResignActive", "info applicationWillTerminate"}))
        << brixtest::readFile(home + "/logs/brix.log");
}

TEST(BrixBinary, WithoutADisplayItSaysHowToRunHeadlessAndExitsWithTwo) {
    std::string output;
    brixtest::ChildProcess brix;
    ASSERT_TRUE(brix.start(BRIX_BINARY, {},
                           {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=", "BRIX_HOME=" + brixtest::tempHome()},
                           true));
    output = brix.readAll();
    int status = brix.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
    EXPECT_NE(std::string::npos, output.find("There is no display to open the window on")) << output;
    EXPECT_NE(std::string::npos, output.find("SDL_VIDEODRIVER=offscreen")) << output;
    EXPECT_EQ(std::string::npos, output.find("XDG_RUNTIME_DIR")) << output;
}

// Each refusal is one line on standard error and exit status 2, before any window opens.
TEST(BrixBinary, FoldersThatCannotServeEndItAtOnceWithOneLine) {
    const std::string home = brixtest::tempHome();
    const std::string file = home + "/a-file";
    std::ofstream(file) << "x";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string says;
    } cases[] = {
        {{"--bundle", home + "/missing"}, {}, "brix: no bundle: the bundle folder given with --bundle, "},
        {{}, {"BRIX_BUNDLE=" + home + "/missing"}, "brix: no bundle: the bundle folder named by BRIX_BUNDLE, "},
        {{"--data", file}, {}, "brix: cannot use the data folder " + file + " (given with --data): Not a directory"},
        {{}, {"BRIX_HOME=" + file + "/below"}, "brix: cannot use the data folder " + file + "/below"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // The case's own settings first: the first of two with one name is the one the program sees.
        std::vector<std::string> env = c.env;
        env.insert(env.end(), {"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home, "BRIX_BUNDLE="});
        brixtest::ChildProcess brix;
        ASSERT_TRUE(brix.start(BRIX_BINARY, c.args, env, true));
        std::string output = brix.readAll();
        int status = brix.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
        EXPECT_EQ(0u, output.find(c.says)) << output;
        EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
    }
}

TEST(BrixBinary, WithoutItsBundleBesideItTheProgramSaysWhereItLooked) {
    // A copy of the program in a folder of its own, with no bundle beside it.
    const std::string copy = brixtest::homePath("bin/brix");
    std::filesystem::create_directories(brixtest::homePath("bin"));
    std::filesystem::copy_file(BRIX_BINARY, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    brixtest::ChildProcess brix;
    ASSERT_TRUE(
        brix.start(copy, {}, {"SDL_VIDEODRIVER=offscreen", "BRIX_BUNDLE=", "BRIX_HOME=" + brixtest::tempHome()}, true));
    std::string output = brix.readAll();
    int status = brix.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
    EXPECT_EQ("brix: no bundle: the bundle folder beside the program, " + brixtest::homePath("bin/bundle") +
                  ", does not exist\n",
              output);
}

TEST(BrixBinary, HelpOrVersionThatCannotBeWrittenIsAFailure) {
    for (const char* option : {"--help", "--version"}) {
        std::string output;
        int status = runToEnd({"-c", std::string(BRIX_BINARY) + " " + option + " > /dev/full"}, output, "/bin/sh");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << option << ": " << output;
        EXPECT_NE(std::string::npos, output.find("brix: could not write to standard output: No space left on device"))
            << output;
    }
}

// A preferences file nested deeper than the JSON reader's stack allows once stopped every start: it is moved aside,
// and the line that says so, logged before the log file opened, is in the log.
TEST(BrixBinary, ADamagedPreferencesFileIsMovedAsideAndTheLogSaysSo) {
    const std::string home = brixtest::tempHome();
    std::ofstream(home + "/preferences.json") << "{\"a\":" << std::string(5000, '[') << std::string(5000, ']') << "}";
    brixtest::ChildProcess brix;
    ASSERT_TRUE(brix.start(BRIX_BINARY, {}, {"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home}, true));
    ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
    terminateCleanly(brix);
    EXPECT_EQ(1, launchCount(home));
    std::string log = brixtest::readFile(home + "/logs/brix.log");
    EXPECT_TRUE(logHasInOrder(log, {"info Lines logged before the log file was opened:"})) << log;
    EXPECT_NE(std::string::npos,
              log.find(" error Preferences file " + home + "/preferences.json is damaged: moved it to "))
        << log;
}

// The desktop opens a link of the game's scheme with `brix <link>`: the game that runs with the same data folder
// takes it and says what it made of it, and that start ends at once; a link in another form goes nowhere.
TEST(BrixBinary, ALinkGoesToTheGameThatRunsWithTheSameDataFolder) {
    const std::string home = brixtest::tempHome();
    const std::string run = brixtest::homePath("run");
    ASSERT_EQ(0, ::mkdir(run.c_str(), 0700));
    const std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home, "XDG_RUNTIME_DIR=" + run};
    brixtest::ChildProcess game;
    ASSERT_TRUE(game.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
    ASSERT_TRUE(game.waitForLine("[brix info] applicationDidBecomeActive")) << game.readAll();

    struct Case {
        std::string link;
        const char* says;
    };
    const Case cases[] = {
        {"brix://bonus?u=another-device&sig=" + std::string(64, 'a'), "[brix info] link: handed to the game that runs"},
        {"brix://elsewhere", "[brix warning] link: ignored: not a brix://bonus link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        brixtest::ChildProcess second;
        ASSERT_TRUE(second.start(BRIX_BINARY, {c.link}, env, true));
        EXPECT_TRUE(second.waitForLine(c.says)) << second.readAll();
        const std::string output = second.readAll();
        const int status = second.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        EXPECT_EQ(std::string::npos, output.find("applicationDidBecomeActive")) << "no second game";
    }
    EXPECT_TRUE(
        game.waitForLine("[brix warning] sponsorship: a bonus link was ignored: it is not signed for this device"))
        << game.readAll();
    const std::string output = terminateCleanly(game);
    EXPECT_EQ(std::string::npos, output.find("elsewhere")) << output;
    for (const auto& entry : std::filesystem::directory_iterator(run)) {
        EXPECT_NE(".sock", entry.path().extension().string()) << "the game's socket goes with it";
    }
}

// One game per data folder: a second start on a folder in use is refused at once with one line and status 2, and
// opens nothing; the first plays on and quits cleanly, and the folder is free again once it has gone.
TEST(BrixBinary, ASecondGameOnAFolderInUseIsRefusedAndTheFirstPlaysOn) {
    const std::string home = brixtest::tempHome();
    const std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home, "XDG_RUNTIME_DIR="};
    brixtest::ChildProcess first;
    ASSERT_TRUE(first.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
    ASSERT_TRUE(first.waitForLine("[brix info] applicationDidBecomeActive")) << first.readAll();

    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--data", home}}) {
        std::string output;
        brixtest::ChildProcess second;
        ASSERT_TRUE(second.start(BRIX_BINARY, args, env, true));
        output = second.readAll();
        const int status = second.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
        EXPECT_EQ("brix: the data folder " + home + " is in use by another game (process " +
                      std::to_string(first.pid()) + ")\n",
                  output);
    }

    const std::string output = terminateCleanly(first);
    EXPECT_NE(std::string::npos, output.find("[brix info] applicationWillTerminate")) << output;
    EXPECT_EQ(1, launchCount(home)) << "the refused starts counted no launch";

    brixtest::ChildProcess after;
    ASSERT_TRUE(after.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
    ASSERT_TRUE(after.waitForLine("[brix info] applicationDidBecomeActive")) << after.readAll();
    terminateCleanly(after);
    EXPECT_EQ(2, launchCount(home));
}

// A FIFO in place of each of the game's files is refused unread, the game taking what it does when that file
// cannot be read: it starts, plays and quits on SIGTERM. Before, the first open of one waited for a writer for good.
TEST(BrixBinary, FifosInPlaceOfItsFilesNeitherHoldTheStartNorTheQuit) {
    const std::string home = brixtest::tempHome();
    const std::vector<std::string> files{home + "-keychain.json",           home + "/preferences.json",
                                         home + "/attribution.json",        home + "/cloud.json",
                                         home + "/store-transactions.json", home + "/notifications.json",
                                         home + "/analytics-first.jsonl",   home + "/analytics-second.jsonl"};
    for (const std::string& file : files) {
        ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600)) << file;
    }
    brixtest::ChildProcess brix;
    ASSERT_TRUE(brix.start(BRIX_BINARY, {"--window", "320x480"},
                           {"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home, "XDG_RUNTIME_DIR="}, true));
    ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
    const std::string output = terminateCleanly(brix);
    EXPECT_NE(std::string::npos, output.find("[brix info] applicationWillTerminate")) << output;
    for (const char* said : {"Attribution file", "not a file"}) {
        EXPECT_NE(std::string::npos, output.find(said)) << said << "\n" << output;
    }
}

namespace {

// Another install's cloud file of about 1 MiB (its record without spaces, round making each write differ).
std::string bigCloudText(int round) {
    std::string text = R"({"GAME_PROGRESS":{"OTHER_ROUND":)" + std::to_string(round);
    for (int i = 0; text.size() < 1000 * 1000; ++i) {
        text += R"(,"PREFS_LEVEL_STATUS__)" + std::to_string(i / 1000) + "_" + std::to_string(i % 1000) + R"(":3)";
    }
    return text + "}}\n";
}

// Purchases approved while the game was away, waiting in the transactions file signed with this install's key.
void writeWaitingPurchases(const std::string& home, const std::string& product, int count) {
    Json::Value content(Json::objectValue);
    content["version"] = 2;
    content["approved"] = count;
    content["transactions"] = Json::Value(Json::arrayValue);
    for (int i = 1; i <= count; ++i) {
        Json::Value entry(Json::objectValue);
        entry["id"] = "t" + std::to_string(i);
        entry["product"] = product;
        entry["state"] = "purchased";
        content["transactions"].append(entry);
    }
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    const std::string text = Json::writeString(compact, content);
    Json::Value root(Json::objectValue);
    root["content"] = content;
    root["digest"] = KaNative::LocalStore::digestOfText(text);
    std::ofstream(home + "/" + KaNative::LocalStore::TRANSACTIONS_FILE) << Json::writeString(compact, root);
}

int hintsOf(const std::string& home) {
    return static_cast<int>(
        KaNative::UserDefaults(home + "/" + KaNative::UserDefaults::FILE_NAME).integerForKey("SS_HINTS"));
}

} // namespace

// Purchases in a row while another install rewrites a cloud file of about 1 MiB as fast as it can: the credits hand
// the balances to the cloud store's thread, which reads and writes that file, and the game neither freezes (it once
// froze for good at the first purchase, a credit holding the preferences' lock while it waited for that thread) nor
// credits a purchase twice, also at the next start.
TEST(BrixBinary, PurchasesWhileAnotherInstallRewritesABigCloudFileAreEachCreditedOnce) {
    const std::string home = brixtest::tempHome();
    const std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "BRIX_HOME=" + home, "XDG_RUNTIME_DIR="};
    const std::string product = "org.brixgame.brix.hints10";
    constexpr int purchases = 20;
    {
        // The first start makes the install's keychain, whose key signs the waiting purchases.
        brixtest::ChildProcess brix;
        ASSERT_TRUE(brix.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
        ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
        terminateCleanly(brix);
    }
    const int hintsBefore = hintsOf(home);
    writeWaitingPurchases(home, product, purchases);

    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    const std::string texts[] = {bigCloudText(0), bigCloudText(1)};
    std::thread otherInstall([&] {
        for (int round = 0; !stop; ++round) {
            KaNative::JsonFile::writeText(home + "/cloud.json", texts[round % 2]);
            ++rewrites;
        }
    });
    std::set<std::string> credited;
    int creditLines = 0;
    {
        brixtest::ChildProcess brix;
        ASSERT_TRUE(brix.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
        const std::string said = "[brix info] Store: \"" + product + "\" credited (transaction ";
        std::string line;
        while (credited.size() < purchases && brix.readLine(line)) {
            if (line.rfind(said, 0) == 0) {
                ++creditLines;
                credited.insert(line.substr(said.size()));
            }
        }
        terminateCleanly(brix);
    }
    EXPECT_EQ(static_cast<size_t>(purchases), credited.size());
    EXPECT_EQ(purchases, creditLines) << "no transaction credited twice";
    EXPECT_EQ(hintsBefore + 10 * purchases, hintsOf(home));
    EXPECT_EQ(static_cast<size_t>(purchases), eventsNamed(home, "SHOP_PURCHASE_ADDED").size());
    Json::Value transactions;
    ASSERT_EQ(KaNative::JsonFile::Status::Ok,
              KaNative::JsonFile::read(home + "/" + KaNative::LocalStore::TRANSACTIONS_FILE, transactions));
    EXPECT_EQ(0u, transactions["content"]["transactions"].size()) << "every credited purchase finished";

    // The next start, the other install still writing: nothing comes back to be credited again.
    {
        brixtest::ChildProcess brix;
        ASSERT_TRUE(brix.start(BRIX_BINARY, {"--window", "320x480"}, env, true));
        ASSERT_TRUE(brix.waitForLine("[brix info] applicationDidBecomeActive")) << brix.readAll();
        const std::string output = terminateCleanly(brix);
        EXPECT_EQ(std::string::npos, output.find("credited (transaction")) << output;
    }
    stop = true;
    otherInstall.join();
    EXPECT_GT(rewrites.load(), 0);
    EXPECT_EQ(hintsBefore + 10 * purchases, hintsOf(home));
}
