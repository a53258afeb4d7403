#pragma once
// ApplicationDelegate: the application's side of the platform loop. It makes the launch-time services, builds
// the root view controller (whose GL view reports launch to the facade) when launching finishes, and forwards
// the lifecycle to the facade. It lives for the process; freeing it deletes the application object.
// The launch-time services (the file logger and crash reporter's ThirdPartyHelper) live in a higher layer, which
// installs their factory before the delegate is made (setLaunchServicesFactory); without one there are none.

#include "kaframework/core/platform/ViewHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RootViewController;

// What the delegate holds from its own start for the life of the process, and tells of the remote-notification
// callbacks. The lifecycle it follows by itself, through the notification centre.
class LaunchServices {
public:
    virtual ~LaunchServices() = default;
    virtual void didRegisterForRemoteNotifications() = 0;
    virtual void didReceiveRemoteNotification() = 0;
    virtual void didFailToRegisterForRemoteNotifications() = 0;
};

class ApplicationDelegate : public KaNative::ShellDelegate {
public:
    using LaunchServicesFactory = std::unique_ptr<LaunchServices> (*)();
    // Installed once at start-up by the layer that defines the services (null: none). A process-wide hook.
    static void setLaunchServicesFactory(LaunchServicesFactory factory);
    static LaunchServicesFactory launchServicesFactory();

    // Makes the launch-time services through the installed factory.
    ApplicationDelegate();
    ~ApplicationDelegate() override;
    ApplicationDelegate(const ApplicationDelegate&) = delete;
    ApplicationDelegate& operator=(const ApplicationDelegate&) = delete;

    bool didFinishLaunching(KaNative::ViewHost& host) override;
    void willResignActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void didBecomeActive() override;
    void willTerminate() override;
    void didReceiveMemoryWarning() override;
    void significantTimeChange() override;
    void backButtonPressed() override;
    // The GL view follows the new size at once, redrawing when no frame is due.
    void drawableSizeChanged() override;

    // This platform has no push service: registering fails at once, through the failure message.
    void registerForRemoteNotifications();
    // The token as lower-case hexadecimal text in "PREFS_PUSH_TOKEN" (not saved at once).
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void didReceiveRemoteNotification();
    // A local notification that arrives while running only clears the badge.
    void didReceiveLocalNotification();

    // Null when no factory was installed.
    LaunchServices* thirdParty() const { return thirdParty_.get(); }
    RootViewController* rootViewController() const { return rootViewController_.get(); }

private:
    std::unique_ptr<LaunchServices> thirdParty_;
    std::unique_ptr<RootViewController> rootViewController_;
};
