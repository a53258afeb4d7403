#pragma once
// ApplicationDelegate: the application's side of the platform loop. It makes the launch-time services, builds
// the root view controller (whose GL view reports launch to the facade) when launching finishes, and forwards
// the lifecycle to the facade. It lives for the process; freeing it deletes the application object.

#include "kaframework/core/platform/Shell.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RootViewController;
class ThirdPartyHelper;

class ApplicationDelegate : public KaNative::ShellDelegate {
public:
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
    void backButtonPressed() override;

    // This platform has no push service: registering fails at once, through the failure message.
    void registerForRemoteNotifications();
    // The token as lower-case hexadecimal text in "PREFS_PUSH_TOKEN" (not saved at once).
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void didReceiveRemoteNotification();
    // A local notification that arrives while running only clears the badge.
    void didReceiveLocalNotification();

    ThirdPartyHelper* thirdParty() const { return thirdParty_.get(); }
    RootViewController* rootViewController() const { return rootViewController_.get(); }

private:
    std::unique_ptr<ThirdPartyHelper> thirdParty_;
    std::unique_ptr<RootViewController> rootViewController_;
};
