#pragma once
// The crash reporter: fatal-signal handlers that write one plain-text report per crash under crashes/ in the
// data folder, with only async-signal-safe calls. Everything the handler needs is prepared when it starts.
// A report of a signal sent by another process names the sender instead of a fault address. The next start
// says in the log that the last run crashed, and where its report is.

#include <string>

namespace KaNative {

class CrashReporterDelegate {
public:
    virtual ~CrashReporterDelegate() = default;
    // Both are asked once, when the reporter starts.
    virtual std::string userIdentifierForCrashReport() = 0;
    // The log file whose last part goes into a report; empty for none.
    virtual std::string applicationLogFileForCrashReport() = 0;
};

class CrashReporter {
public:
    // Bytes of the log's end copied into a report.
    static constexpr int LOG_EXCERPT_BYTES = 5000;

    static void configure(const std::string& betaIdentifier, const std::string& liveIdentifier,
                          CrashReporterDelegate* delegate);
    // Logs a crash of the last run (once), then installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
    // SIGABRT; false when there is no crashes folder to write to. A handler that ran passes the signal on to the
    // handler it replaced.
    static bool start();
    // Puts the replaced handlers back.
    static void stop();
    static bool isRunning();
    // The folder the reports go to (empty before start).
    static std::string reportFolder();
};

} // namespace KaNative
