#include "kaframework/core/platform/CrashReporter.h"
#include "tests/support/TempHome.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Runs the helper to its end; its wait status.
int runHelper(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string program = PLATFORM_HELPER;
    argv.push_back(program.data());
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // The helper dies on purpose: its address checker need not describe the signal it was sent.
    std::vector<std::string> env{"ASAN_OPTIONS=handle_segv=0"};
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) {
            env.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::vector<std::string> reports() {
    std::vector<std::string> found;
    std::string folder = brixtest::homePath("crashes");
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

} // namespace

TEST(CrashReporter, AFatalSignalLeavesAReportWithTheSignalTheUserAndTheLogsEnd) {
    struct Case {
        const char* how;
        const char* signalLine;
    };
    const Case cases[] = {{"abort", "signal: 6 (SIGABRT)"}, {"segv", "signal: 11 (SIGSEGV)"}};
    for (const Case& c : cases) {
        brixtest::removeTempHome();
        brixtest::makeTempHome();
        std::string log = brixtest::homePath("app.log");
        {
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
        EXPECT_NE(std::string::npos, found[0].find("/crashes/crash-"));
        std::string report = brixtest::readFile(found[0]);
        EXPECT_NE(std::string::npos, report.find(c.signalLine)) << report;
        EXPECT_NE(std::string::npos, report.find("app: live-id\n"));
        EXPECT_NE(std::string::npos, report.find("user: user-42\n"));
        EXPECT_NE(std::string::npos, report.find("backtrace:\n"));
        // Only the log's last 5000 bytes, up to its very end.
        size_t logStart = report.find("application log:\n");
        ASSERT_NE(std::string::npos, logStart);
        std::string excerpt = report.substr(logStart + 17);
        EXPECT_EQ(static_cast<size_t>(KaNative::CrashReporter::LOG_EXCERPT_BYTES), excerpt.size());
        EXPECT_EQ("last line\n", excerpt.substr(excerpt.size() - 10));
        EXPECT_EQ(std::string::npos, excerpt.find("line 0 of"));
    }
}

TEST(CrashReporter, StartsOnceAndStopsCleanly) {
    EXPECT_FALSE(KaNative::CrashReporter::isRunning());
    ASSERT_TRUE(KaNative::CrashReporter::start());
    EXPECT_TRUE(KaNative::CrashReporter::start());
    EXPECT_EQ(brixtest::homePath("crashes"), KaNative::CrashReporter::reportFolder());
    KaNative::CrashReporter::stop();
    EXPECT_FALSE(KaNative::CrashReporter::isRunning());
    EXPECT_EQ("", KaNative::CrashReporter::reportFolder());
}
