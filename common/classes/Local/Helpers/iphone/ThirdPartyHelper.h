#pragma once
// Follows the application's lifecycle by itself: when launching has finished it sets up the file logger and
// the crash reporter, and it writes one log line per lifecycle notification and per remote-notification
// callback forwarded by the application delegate. It answers the crash reporter's two questions.
// The application delegate makes one through the factory that installLaunchServices gives it, and holds it for
// the life of the process.

#include "common/classes/Local/Helpers/iphone/FileLogger.h"
#include "kaframework/core/ApplicationDelegate.h"
#include "kaframework/core/platform/CrashReporter.h"

#include <memory>
#include <string>

class ThirdPartyHelper : public LaunchServices, public KaNative::CrashReporterDelegate {
public:
    // Makes the application delegate create a ThirdPartyHelper at its start (once, before the delegate is made),
    // and keeps the log lines from now on for the file logger that launching sets up.
    static void installLaunchServices();

    static constexpr size_t LOG_EXCERPT_LIMIT = 5000;
    static constexpr const char* CRASH_REPORTER_BETA_IDENTIFIER = "3f9c2a7d51e84b06a2d9c4e17b58f0a3";
    static constexpr const char* CRASH_REPORTER_LIVE_IDENTIFIER = "c81e5b0f3a6d4927b4e2f09d6a1c73e5";

    // Observes did-finish-launching, did-become-active, will-resign-active and will-terminate.
    ThirdPartyHelper();
    // Stops observing, removes the logger and stops the crash reporter it started.
    ~ThirdPartyHelper() override;
    ThirdPartyHelper(const ThirdPartyHelper&) = delete;
    ThirdPartyHelper& operator=(const ThirdPartyHelper&) = delete;

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationWillTerminate();
    void didRegisterForRemoteNotifications() override;
    void didReceiveRemoteNotification() override;
    void didFailToRegisterForRemoteNotifications() override;

    std::string userIdentifierForCrashReport() override;
    std::string applicationLogFileForCrashReport() override;
    // The log excerpt for a report; empty means no application log.
    std::string applicationLogForCrashReport();
    std::string getLogFilesContentWithMaxSize(size_t limit);

    FileLogger* fileLogger() const { return fileLogger_.get(); }
    bool startedCrashReporter() const { return startedCrashReporter_; }

    // The crash reporter stays off on the phone system's version 5.
    static bool crashReporterOffForSystemVersion(const std::string& version);

private:
    std::unique_ptr<FileLogger> fileLogger_;
    bool startedCrashReporter_ = false;
};
