#pragma once
// BrixApplication: the game's application object. It puts the game's managers in place through the engine's
// factories (the root controller, the game's resource manager and preferences), sets up the platform state at launch
// (few sound sources, the app name, the badge, the named pasteboard with the version), pauses and resumes the root
// controller with the lifecycle, reschedules the reminder notifications whenever the app leaves the foreground,
// shows the restore screen while textures are uploaded after the GL context was lost, and picks the language on a
// first start. app/main installs its factory; the engine makes it on the first KaF::Application::instance().

#include "kaframework/core/Application.h"

#include <functional>
#include <string>

class KaString;
class RestoreLoadingController;

class BrixApplication : public KaF::Application {
public:
    // The app names by device: the banner server's app parameter and the pasteboard's name.
    static constexpr const char* APP_NAME_PHONE = "pyx_m";
    static constexpr const char* APP_NAME_TABLET = "pyx_m_hd";
    // Reminder ids, their string indexes and delays.
    static constexpr int WEEKLY_REMINDER = 1;
    static constexpr int BOWL_REMINDER = 39;
    static constexpr int START_SALE_REMINDER = 41;
    static constexpr int RETURN_SALE_REMINDER = 42;
    static constexpr int WEEKLY_FIRST_TEXT = 115;
    static constexpr int BOWL_TEXT = 592;
    static constexpr int START_SALE_TEXT = 630;
    static constexpr int RETURN_SALE_TEXT = 631;
    static constexpr int WEEK = 604800;
    // Ids cancelled on every return to the foreground.
    static constexpr int LAST_REMINDER = 42;

    // The reminders go through these (the platform's local notifications); tests replace them. Process-wide hooks.
    static std::function<void(int id, const KaString* text, int seconds, bool withSound)> scheduleReminder;
    static std::function<void(int id)> cancelReminder;

    // The process-wide app name, chosen at launch by the device model.
    static const std::string& appName();
    // The app name of a device model: the tablet name for a model containing "iPad".
    static const char* appNameForModel(const std::string& model);

    BrixApplication();

    void onApplicationDidFinishLaunching(float width, float height) override;
    void onApplicationWillTerminate() override;
    void onApplicationWillResignActive() override;
    void onApplicationDidEnterBackground() override;
    void onApplicationWillEnterForeground() override;
    void onApplicationDidBecomeActive() override;
    void onRebindingInitiated() override;
    bool rebind() override;
    View* createRootView() override;
    ResourceMgr* createResourceManager() override;
    Preferences* createPreferences() override;
    BannerController* createBannerController() override;
    void determineLocale() override;

    // The restore screen while textures are uploaded again (retained), else null.
    RestoreLoadingController* rebindingView = nullptr;

private:
    void rescheduleReturnSale();
};

// Computes and schedules the reminders 39 (reward bowl), 1 (weekly) and 41 (start sale), each cancelled first; none
// while "PREFS_NOTIFICATIONS_OFF" is set or the strings are not loaded. Delays are moved out of the night.
void scheduleLocalNotifications();
