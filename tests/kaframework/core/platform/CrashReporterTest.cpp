/*
 * Checks crash reporting from two sides: a helper process is made to die, and the test process
 * then reads the report left in the temporary home. The crash needs a child, since a fatal signal
 * would end the test run too. Both processes meet only in that home's crashes folder, so a count
 * of one report holds only if no earlier crash left one there. The reporter's own start and stop
 * run in the test process, where its state is static, so a started reporter is stopped before the
 * test ends.
 */
#include "kaframework/core/platform/CrashReporter.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::vector<std::string> reports() {
    return brixtest::crashReportsIn(brixtest::homePath("crashes"));
}

// Runs the helper to its end; its wait status.
int runHelper(std::vector<std::string> args) {
    brixtest::ChildProcess helper;
    // The helper dies on purpose: its address checker need not describe the signal it was sent.
    if (!helper.start(PLATFORM_HELPER, std::move(args), {"ASAN_OPTIONS=handle_segv=0"})) {
        // On Linux WIFEXITED is false for -1 as well, so a helper that never started looks like a
        // killed one; the callers' count of reports tells them apart.
        return -1;
    }
    helper.readAll();
    return helper.wait();
}

} // namespace

TEST(CrashReporter, AFatalSignalLeavesAReportWithTheSignalTheUserAndTheLogsEnd) {
    struct Case {
        const char* how;
        const char* signalLine;
        // The fault's address, or who sent the signal: a sent signal has no address (si_addr would read the
        // sender's process id).
        const char* originLine;
    };
    const std::string sender = "sent by: process ";
    // The newline after 0x10 makes the match exact: 0x100 would not pass.
    const Case cases[] = {{"abort", "signal: 6 (SIGABRT)", "sent by: process "},
                          {"segv", "signal: 11 (SIGSEGV)", "sent by: process "},
                          {"fault", "signal: 11 (SIGSEGV)", "address: 0x10\n"}};
    for (const Case& c : cases) {
        // A new home for each case, or the second case would find two reports.
        brixtest::removeTempHome();
        brixtest::makeTempHome();
        std::string log = brixtest::homePath("app.log");
        {
            // The inner scope closes the stream, so the whole log is on disk before the helper
            // starts.
            std::ofstream out(log);
            for (int i = 0; i < 400; ++i) {
                out << "line " << i << " of the log\n";
            }
            out << "last line\n";
        }
        int status = runHelper({"crash", log, c.how});
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.how;

        std::vector<std::string> found = reports();
        ASSERT_EQ(1u, found.size()) << c.how;
        std::string report = brixtest::readFile(found[0]);
        EXPECT_NE(std::string::npos, report.find(c.signalLine)) << report;
        EXPECT_NE(std::string::npos, report.find(c.originLine)) << report;
        if (c.originLine == sender) {
            // The helper sent the signal to itself.
            size_t pid = report.find("\npid: ") + 6;
            std::string own = report.substr(pid, report.find('\n', pid) - pid);
            EXPECT_NE(std::string::npos, report.find(sender + own + " (user " + std::to_string(::getuid()) + ")"))
                << report;
            EXPECT_EQ(std::string::npos, report.find("address:")) << report;
        }
        EXPECT_NE(std::string::npos, report.find("app: live-id\n"));
        EXPECT_NE(std::string::npos, report.find("user: user-42\n"));
        EXPECT_NE(std::string::npos, report.find("backtrace:\n"));
        // Only the log's last 5000 bytes, up to its very end.
        size_t logStart = report.find("application log:\n");
        ASSERT_NE(std::string::npos, logStart);
        std::string excerpt = report.substr(logStart + 17);
        // The excerpt runs to the report's end, so an exact size also shows that nothing follows
        // the log.
        EXPECT_EQ(static_cast<size_t>(KaNative::CrashReporter::LOG_EXCERPT_BYTES), excerpt.size());
        EXPECT_EQ("last line\n", excerpt.substr(excerpt.size() - 10));
        EXPECT_EQ(std::string::npos, excerpt.find("line 0 of"));
    }
}

TEST(CrashReporter, StartsOnceAndStopsCleanly) {
    EXPECT_FALSE(KaNative::CrashReporter::isRunning());
    ASSERT_TRUE(KaNative::CrashReporter::start());
    // Starting while running still answers true, and the single stop below ends it: starts are not
    // counted.
    EXPECT_TRUE(KaNative::CrashReporter::start());
    EXPECT_EQ(brixtest::homePath("crashes"), KaNative::CrashReporter::reportFolder());
    KaNative::CrashReporter::stop();
    EXPECT_FALSE(KaNative::CrashReporter::isRunning());
    EXPECT_EQ("", KaNative::CrashReporter::reportFolder());
}

TEST(CrashReporter, TheNextStartSaysInTheLogThatTheLastRunCrashedOnce) {
    std::string log = brixtest::homePath("app.log");
    std::ofstream(log) << "before the crash\n";
    ASSERT_FALSE(WIFEXITED(runHelper({"crash", log, "fault"})));
    std::vector<std::string> found = reports();
    ASSERT_EQ(1u, found.size());
    {
        // Captures before the start, which is when the line is logged.
        brixtest::LogCapture lines;
        ASSERT_TRUE(KaNative::CrashReporter::start());
        EXPECT_TRUE(lines.contains("The last run crashed (SIGSEGV): its report is " + found[0])) << found[0];
        KaNative::CrashReporter::stop();
    }
    brixtest::LogCapture again;
    ASSERT_TRUE(KaNative::CrashReporter::start());
    EXPECT_FALSE(again.contains("The last run crashed"));
    KaNative::CrashReporter::stop();
}
