/*
 * Ties the log file and the crash reporter to the application's lifecycle. The constructor
 * subscribes to four notifications; the one for finished launching opens the log file and then
 * starts the reporter with this object as its delegate. From then on the reporter's questions are
 * answered from the logger held here, and the other callbacks just write a line through the engine
 * log.
 */
#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"

#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/ios/KaString.h"

using KaNative::AppNotification;
using KaNative::NotificationCenter;

void ThirdPartyHelper::installLaunchServices() {
    // What goes wrong before launching has finished (a damaged preferences file) belongs in the log too.
    FileLogger::keepEarlyLines();
    ApplicationDelegate::setLaunchServicesFactory(
        []() -> std::unique_ptr<LaunchServices> { return std::make_unique<ThirdPartyHelper>(); });
}

ThirdPartyHelper::ThirdPartyHelper() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, AppNotification::DidFinishLaunching, [this] { applicationDidFinishLaunching(); });
    center.addObserver(this, AppNotification::DidBecomeActive, [this] { applicationDidBecomeActive(); });
    center.addObserver(this, AppNotification::WillResignActive, [this] { applicationWillResignActive(); });
    center.addObserver(this, AppNotification::WillTerminate, [this] { applicationWillTerminate(); });
}

ThirdPartyHelper::~ThirdPartyHelper() {
    // The observers capture this, so they go before anything else is torn down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // An instance that found the reporter already running leaves it alone. The one that started it
    // also replaces the delegate pointer, which would otherwise dangle.
    if (startedCrashReporter_) {
        KaNative::CrashReporter::stop();
        KaNative::CrashReporter::configure("", "", nullptr);
    }
    // Released last, so that lines logged while the reporter stops can still reach the file.
    fileLogger_.reset();
}

// Looks at the first character alone: "5.1" gives true, "15.0" and an empty version give false.
bool ThirdPartyHelper::crashReporterOffForSystemVersion(const std::string& version) {
    return !version.empty() && version[0] == '5';
}

void ThirdPartyHelper::applicationDidFinishLaunching() {
    // A repeated notification keeps the open logger, since creating another would delete the
    // current log file. After a failed creation the pointer is null and this tries again.
    if (!fileLogger_) {
        fileLogger_ = FileLogger::create(FileLogger::MAXIMUM_FILE_SIZE);
    }
    // crashReporterOffForSystemVersion is not asked: it is about the phone system's version, and a Linux
    // kernel release (5.x) is no such version.
    if (KaNative::CrashReporter::isRunning()) {
        return;
    }
    KaNative::CrashReporter::configure(CRASH_REPORTER_BETA_IDENTIFIER, CRASH_REPORTER_LIVE_IDENTIFIER, this);
    startedCrashReporter_ = KaNative::CrashReporter::start();
}

void ThirdPartyHelper::applicationDidBecomeActive() {
    FileLogger::log("applicationDidBecomeActive");
}

void ThirdPartyHelper::applicationWillResignActive() {
    FileLogger::log("applicationWillResignActive");
}

void ThirdPartyHelper::applicationWillTerminate() {
    FileLogger::log("applicationWillTerminate");
}

void ThirdPartyHelper::didRegisterForRemoteNotifications() {
    FileLogger::log("didRegisterForRemoteNotifications");
}

void ThirdPartyHelper::didReceiveRemoteNotification() {
    FileLogger::log("didReceiveRemoteNotification");
}

void ThirdPartyHelper::didFailToRegisterForRemoteNotifications() {
    FileLogger::log("didFailToRegisterForRemoteNotifications");
}

std::string ThirdPartyHelper::userIdentifierForCrashReport() {
    return Device::getIdentifierForAdvertising()->getUtf8();
}

// Empty until launching has finished, and also when the log file could not be made.
std::string ThirdPartyHelper::applicationLogFileForCrashReport() {
    return fileLogger_ ? fileLogger_->currentLogFilePath() : std::string();
}

std::string ThirdPartyHelper::applicationLogForCrashReport() {
    return getLogFilesContentWithMaxSize(LOG_EXCERPT_LIMIT);
}

// The limit counts decoded characters, not bytes, and the end of the log is what survives the cut.
std::string ThirdPartyHelper::getLogFilesContentWithMaxSize(size_t limit) {
    if (!fileLogger_) {
        return std::string();
    }
    return logFilesExcerpt(fileLogger_->logFilePaths(), limit);
}
