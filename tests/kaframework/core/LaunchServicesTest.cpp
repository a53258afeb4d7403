/*
 * Drives the launch helper through the whole life of a log: application notifications or direct
 * calls go in, and the tests read back the file, the console capture and the crash excerpt. The
 * log file opens when launching finishes; before that, lines reach the console and, once launch
 * services are installed, are also held for the file. FileLogger is called through static
 * functions while a logger object is alive, so each test keeps its logger or helper in scope for
 * as long as it logs. The notification center, the application facade and the launch services
 * factory are shared by the whole process, so the test that replaces the last two clears them at
 * its end.
 */
#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"
#include "kaframework/core/ApplicationFacade.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/ios/KaLog.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/kaframework/core/RecordingFacade.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using KaNative::AppNotification;
using KaNative::NotificationCenter;

namespace {

// Lines of the log file without their time and level.
std::vector<std::string> logTexts(const std::string& path) {
    std::vector<std::string> texts;
    std::istringstream in(brixtest::readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        // Three space-separated fields stand before the text, so the text starts after the third
        // space. In "d t info two words" the spaces searched for are at 1, 3 and 8, and "two
        // words" is kept with its own space. In a line without spaces each failed search gives
        // npos, npos + 1 wraps to 0, and the whole line is returned.
        size_t level = line.find(' ', line.find(' ') + 1);
        size_t text = line.find(' ', level + 1);
        texts.push_back(line.substr(text + 1));
    }
    return texts;
}

} // namespace

TEST(LaunchServices, LifecycleNotificationsAreLoggedOnlyAfterLaunchSetUp) {
    brixtest::LogCapture console;
    ThirdPartyHelper helper;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Nothing has launched yet, so this line reaches the console while the helper still has no
    // file logger.
    center.post(AppNotification::DidBecomeActive);
    EXPECT_EQ(nullptr, helper.fileLogger());
    EXPECT_TRUE(console.contains("applicationDidBecomeActive"));

    center.post(AppNotification::DidFinishLaunching);
    ASSERT_NE(nullptr, helper.fileLogger());
    EXPECT_TRUE(helper.startedCrashReporter());
    center.post(AppNotification::DidBecomeActive);
    center.post(AppNotification::WillResignActive);
    center.post(AppNotification::WillTerminate);
    helper.didRegisterForRemoteNotifications();
    helper.didReceiveRemoteNotification();
    helper.didFailToRegisterForRemoteNotifications();

    std::string path = helper.fileLogger()->currentLogFilePath();
    EXPECT_EQ(brixtest::homePath("logs/brix.log"), path);
    // DidBecomeActive was posted twice but is listed once: the post before launch never reaches
    // the file. Launching itself adds no line either.
    std::vector<std::string> expected{"applicationDidBecomeActive",   "applicationWillResignActive",
                                      "applicationWillTerminate",     "didRegisterForRemoteNotifications",
                                      "didReceiveRemoteNotification", "didFailToRegisterForRemoteNotifications"};
    EXPECT_EQ(expected, logTexts(path));
    // logTexts drops the level, so the raw file is searched for it here. The leading space and the
    // newline make the match cover the complete level and text.
    EXPECT_NE(std::string::npos, brixtest::readFile(path).find(" info applicationWillTerminate\n"));
}

TEST(LaunchServices, LinesLoggedBeforeTheLogOpensAreWrittenFirstOnceTheGameKeepsThem) {
    brixtest::LogCapture console;
    // Installing starts the holding of early lines, so it has to come before the first line that
    // the file should receive.
    ThirdPartyHelper::installLaunchServices();
    KaLog::error("Preferences file damaged: moved it aside");
    // Installed twice (as tests do): the lines kept so far stay, in order.
    ThirdPartyHelper::installLaunchServices();
    FileLogger::log("second early line");
    ThirdPartyHelper helper;
    helper.applicationDidFinishLaunching();
    FileLogger::log("after the launch");

    // A heading comes first, then the held lines in the order they were logged, then what was
    // logged with the file open.
    std::vector<std::string> expected{
        "Lines logged before the log file was opened:", "Preferences file damaged: moved it aside", "second early line",
        "after the launch"};
    EXPECT_EQ(expected, logTexts(helper.fileLogger()->currentLogFilePath()));
    // A held line keeps the level it was logged with: the early error is not turned into an info
    // line when it is finally written.
    EXPECT_NE(std::string::npos,
              brixtest::readFile(helper.fileLogger()->currentLogFilePath()).find(" error Preferences file damaged"));
    // The sink that was there before still gets every line, once.
    std::vector<std::string> seen = console.lines();
    EXPECT_EQ(1, std::count(seen.begin(), seen.end(), "second early line"));
    EXPECT_EQ(1, std::count(seen.begin(), seen.end(), "after the launch"));
}

TEST(LaunchServices, EachLaunchStartsANewLogFileAndKeepsOnlyIt) {
    brixtest::LogCapture quiet;
    {
        // The first helper is destroyed at the end of this block, before the second launch, so the
        // two never have a log open at the same time.
        ThirdPartyHelper first;
        first.applicationDidFinishLaunching();
        FileLogger::log("from the first launch");
    }
    ThirdPartyHelper second;
    second.applicationDidFinishLaunching();
    FileLogger::log("from the second launch");
    EXPECT_EQ(1u, brixtest::filesIn(brixtest::homePath("logs")).size());
    // The path is reused, so counting files does not show that the old content is gone; the
    // content has to be compared as well.
    EXPECT_EQ(std::vector<std::string>{"from the second launch"}, logTexts(second.fileLogger()->currentLogFilePath()));
}

TEST(LaunchServices, TheLogNeverOutgrowsItsLimit) {
    brixtest::LogCapture quiet;
    auto logger = FileLogger::create(1024);
    ASSERT_NE(nullptr, logger);
    // The hundred lines take 10 x 14 + 90 x 15 = 1490 bytes of text and newlines alone, more than
    // the 1024 allowed, so older content has to be dropped on the way. The size is checked after
    // each line because the limit must hold at any moment, not just at the end.
    for (int i = 0; i < 100; ++i) {
        FileLogger::log(("line number " + std::to_string(i)).c_str());
        ASSERT_LE(std::filesystem::file_size(logger->currentLogFilePath()), 1024u);
    }
    std::string tail = brixtest::readFile(logger->currentLogFilePath());
    // Making room must cost old lines, not the one being written: the newest is still there,
    // complete with its newline.
    EXPECT_NE(std::string::npos, tail.find("line number 99\n"));
    // A line longer than the whole file is cut to fit.
    FileLogger::log(std::string(5000, 'x').c_str());
    EXPECT_LE(std::filesystem::file_size(logger->currentLogFilePath()), 1024u);
}

// A long line is logged whole; where a line must be cut to fit the file, the cut falls between characters, so the
// file still decodes and the crash report still gets its excerpt.
TEST(LaunchServices, LongLinesAreWholeAndCutsKeepWholeCharacters) {
    std::string checks;
    for (int i = 0; i < 1000; ++i) {
        checks += "\xE2\x9C\x93"; // three bytes each
    }
    {
        brixtest::LogCapture log;
        auto logger = FileLogger::create();
        ASSERT_NE(nullptr, logger);
        // The 3000 bytes fit under the default limit, so neither the console nor the file may
        // shorten them.
        FileLogger::log(checks.c_str());
        ASSERT_EQ(1u, log.lines().size());
        EXPECT_EQ(checks, log.lines()[0]);
        EXPECT_NE(std::string::npos, brixtest::readFile(logger->currentLogFilePath()).find(checks + "\n"));
    }
    // Each lead puts the file's cut at another byte of a character.
    for (const std::string lead : {"", "a", "ab"}) {
        brixtest::LogCapture quiet;
        auto logger = FileLogger::create(1024);
        ASSERT_NE(nullptr, logger);
        FileLogger::log((lead + checks).c_str());
        const std::string written = brixtest::readFile(logger->currentLogFilePath());
        EXPECT_LE(written.size(), 1024u);
        // Leaving out a three-byte character that does not fit wastes one or two bytes, so a
        // correct cut stays between 1021 and 1024. A smaller file would mean that more text was
        // dropped than needed.
        EXPECT_GT(written.size(), 1020u) << "cut at most one character short";
        const std::string excerpt = logFilesExcerpt(logger->logFilePaths(), 5000);
        EXPECT_FALSE(excerpt.empty()) << "lead '" << lead << "'";
        // The last four bytes are one whole character and the newline. Half a character would make
        // the file invalid UTF-8, and such a file adds nothing to the excerpt.
        EXPECT_EQ("\xE2\x9C\x93\n", excerpt.substr(excerpt.size() - 4)) << "lead '" << lead << "'";
    }
}

TEST(LaunchServices, TheExcerptKeepsTheLastCharactersUpToTheVeryLastOne) {
    std::string path = brixtest::homePath("excerpt.log");
    struct Case {
        size_t length;
        size_t limit;
    };
    // The cases are an exact fit, one character too many, a limit far below the length, and an
    // empty file. With 10 and 3, "abcdefghij" gives "hij".
    for (Case c : {Case{5000, 5000}, Case{5001, 5000}, Case{10, 3}, Case{0, 5}}) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i) {
            // Neighbouring letters differ, so an excerpt that starts one character early or late
            // does not compare equal.
            text.push_back(static_cast<char>('a' + i % 26));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        std::string excerpt = logFilesExcerpt({path}, c.limit);
        // The lengths are unsigned: for the case of 0 and 5 a plain subtraction would wrap to a
        // huge start and substr would throw, so the start is 0 unless the text is longer than the
        // limit.
        EXPECT_EQ(text.substr(c.length > c.limit ? c.length - c.limit : 0), excerpt) << c.length;
    }
    // Characters, not bytes: a three-byte character counts once.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "ab\xE2\x9C\x93";
    EXPECT_EQ("b\xE2\x9C\x93", logFilesExcerpt({path}, 2));
}

TEST(LaunchServices, FilesThatAreEmptyMissingOrNotUtf8AddNothingToTheExcerpt) {
    std::string good = brixtest::homePath("good.log");
    std::string bad = brixtest::homePath("bad.log");
    std::string empty = brixtest::homePath("empty.log");
    std::ofstream(good) << "good\n";
    // The bytes C0 AF cannot occur in valid UTF-8. The file is left out as a whole, including its
    // readable words, and the files around it still count.
    std::ofstream(bad, std::ios::binary) << "bad \xC0\xAF overlong\n";
    std::ofstream(empty) << "";
    EXPECT_EQ("good\n", logFilesExcerpt({good, bad, empty, brixtest::homePath("missing.log")}, 5000));
    // Newest (last) first.
    std::ofstream(bad, std::ios::binary | std::ios::trunc) << "newer\n";
    EXPECT_EQ("newer\ngood\n", logFilesExcerpt({good, bad}, 5000));

    // This helper has not launched, so it has no log file to take an excerpt from, and it answers
    // with empty text instead of failing.
    ThirdPartyHelper helper;
    EXPECT_EQ("", helper.applicationLogForCrashReport());
    EXPECT_EQ("", helper.userIdentifierForCrashReport());
}

TEST(LaunchServices, TheCrashReporterIsOffOnlyForSystemVersionFive) {
    EXPECT_TRUE(ThirdPartyHelper::crashReporterOffForSystemVersion("5.1.1"));
    EXPECT_FALSE(ThirdPartyHelper::crashReporterOffForSystemVersion("6.0"));
    EXPECT_FALSE(ThirdPartyHelper::crashReporterOffForSystemVersion(""));
}

TEST(LaunchServices, ACrashAfterLaunchLeavesAReportWithTheLogsEnd) {
    brixtest::ChildProcess child;
    // The crash runs in a child process because an abort here would end the test program itself.
    // The child writes its report under the same home folder that is read below.
    ASSERT_TRUE(child.start(CORE_HELPER, {"log-and-crash"}));
    int status = child.wait();
    // WTERMSIG has a meaning only when WIFSIGNALED holds, so that is tested first.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    std::vector<std::string> reports = brixtest::crashReportsIn(brixtest::homePath("crashes"));
    ASSERT_EQ(1u, reports.size());
    std::string report = brixtest::readFile(reports[0]);
    EXPECT_NE(std::string::npos, report.find("signal: 6 (SIGABRT)"));
    EXPECT_NE(std::string::npos, report.find(std::string("app: ") + ThirdPartyHelper::CRASH_REPORTER_LIVE_IDENTIFIER));
    size_t log = report.find("application log:\n");
    ASSERT_NE(std::string::npos, log);
    // The search starts at the log heading, so the same words earlier in the report would not
    // count.
    EXPECT_NE(std::string::npos, report.find("applicationDidBecomeActive\n", log));
    // The text compared is 21 characters long, and nothing may follow it: the newest log line is
    // the last thing in the report.
    EXPECT_EQ(" info the last words\n", report.substr(report.size() - 21));
}

TEST(LaunchServices, TheDelegateMakesThemThroughTheInstalledFactoryAndForwardsTimeChanges) {
    // Without a factory the delegate has no third-party helper, and its forwarding methods have to
    // cope with null.
    ApplicationDelegate::setLaunchServicesFactory(nullptr);
    {
        ApplicationDelegate bare;
        EXPECT_EQ(nullptr, bare.thirdParty());
        // Nobody to tell: nothing happens.
        bare.didReceiveRemoteNotification();
    }
    auto facade = std::make_shared<brixtest::RecordingFacade>();
    KaF::ApplicationFacade::shared = facade;
    ThirdPartyHelper::installLaunchServices();
    {
        // The block ends the delegate's life while the facade and the factory are still installed;
        // both are cleared afterwards.
        ApplicationDelegate delegate;
        EXPECT_NE(nullptr, dynamic_cast<ThirdPartyHelper*>(delegate.thirdParty()));
        delegate.significantTimeChange();
    }
    EXPECT_EQ((std::vector<std::string>{"time"}), facade->calls);
    // Both are static, so leaving them set would let a later test report to this facade or get a
    // helper it did not ask for.
    KaF::ApplicationFacade::shared.reset();
    ApplicationDelegate::setLaunchServicesFactory(nullptr);
}
