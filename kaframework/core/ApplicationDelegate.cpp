/*
 * Turns the platform's application callbacks into calls on the facade and owns the root view
 * controller and the launch-time services. The services are made in the constructor and the
 * controller when launching finishes, so the controller is null in between. Lifecycle callbacks
 * are dropped while no facade is set. Notification callbacks bypass the facade and go to the
 * services, with the push token also written to the application's preferences.
 */
#include "kaframework/core/ApplicationDelegate.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/ApplicationFacade.h"
#include "kaframework/core/OpenGLView.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/RootViewController.h"
#include "kaframework/core/platform/LocalNotification.h"
#include "kaframework/ios/HexText.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

using KaF::ApplicationFacade;

namespace {

// Holds a count of its own and is not autoreleased, so clearing the pool at launch does not touch
// it.
const KaString* const PREFS_PUSH_TOKEN = kaAlloc<KaString>()->initWithAscii("PREFS_PUSH_TOKEN", -1);

// Null until the holder is filled, which is why each forwarding method tests it first.
ApplicationFacade* facade() {
    return ApplicationFacade::shared.get();
}

ApplicationDelegate::LaunchServicesFactory installedFactory = nullptr;

} // namespace

void ApplicationDelegate::setLaunchServicesFactory(LaunchServicesFactory factory) {
    installedFactory = factory;
}

ApplicationDelegate::LaunchServicesFactory ApplicationDelegate::launchServicesFactory() {
    return installedFactory;
}

// The factory is read once, here; installing one later does not change a delegate that already
// exists.
ApplicationDelegate::ApplicationDelegate() : thirdParty_(installedFactory ? installedFactory() : nullptr) {}

// The services go last, so they are still there while the application and the view controller are
// torn down.
ApplicationDelegate::~ApplicationDelegate() {
    // The application object goes first, while the GL view still holds the context its textures live in.
    KaF::Application::destroyInstance();
    rootViewController_.reset();
    thirdParty_.reset();
}

bool ApplicationDelegate::didFinishLaunching(KaNative::ViewHost& host) {
    // Objects that static initialisers autoreleased stay alive for the process.
    KaAutoReleasePool::instance()->clearPool(false);
    // Made after the pool is cleared: building the controller leads to the launch report, and
    // objects autoreleased during launch must stay under the pool's normal draining.
    rootViewController_ = std::make_unique<RootViewController>(host);
    return true;
}

void ApplicationDelegate::willResignActive() {
    if (facade()) {
        facade()->onApplicationWillResignActive();
    }
}

void ApplicationDelegate::didEnterBackground() {
    if (facade()) {
        facade()->onApplicationDidEnterBackground();
    }
}

void ApplicationDelegate::willEnterForeground() {
    if (facade()) {
        facade()->onApplicationWillEnterForeground();
    }
}

void ApplicationDelegate::didBecomeActive() {
    if (facade()) {
        facade()->onApplicationDidBecomeActive();
    }
}

void ApplicationDelegate::willTerminate() {
    if (facade()) {
        facade()->onApplicationWillTerminate();
    }
}

void ApplicationDelegate::didReceiveMemoryWarning() {
    if (facade()) {
        facade()->onApplicationDidReceiveMemoryWarning();
    }
}

void ApplicationDelegate::significantTimeChange() {
    if (facade()) {
        facade()->onSignificantTimeChange();
    }
}

void ApplicationDelegate::backButtonPressed() {
    if (facade()) {
        facade()->onHardwareBackButtonPressed();
    }
}

// A size change can arrive before launching has finished, when there is no controller or GL view
// to follow it.
void ApplicationDelegate::drawableSizeChanged() {
    if (rootViewController_ && rootViewController_->openglView()) {
        rootViewController_->openglView()->followDrawableSize();
    }
}

void ApplicationDelegate::registerForRemoteNotifications() {
    didFailToRegisterForRemoteNotificationsWithError("remote notifications are not available on this platform");
}

// The bytes AB 1F are stored as "ab1f". existingInstance is used so that a token does not bring an
// application into being; before preferences exist the token is not stored, but the services are
// told all the same.
void ApplicationDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) {
    const std::string text = hexText(token.data(), token.size());
    KaF::Application* app = KaF::Application::existingInstance();
    if (app && app->preferences) {
        app->preferences->setStringForKey(KaString::createWithAscii(text.c_str()), PREFS_PUSH_TOKEN, false);
    }
    if (thirdParty_) {
        thirdParty_->didRegisterForRemoteNotifications();
    }
}

void ApplicationDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    KaLog::error("Failed to register for remote notifications: %s", error.c_str());
    if (thirdParty_) {
        thirdParty_->didFailToRegisterForRemoteNotifications();
    }
}

void ApplicationDelegate::didReceiveRemoteNotification() {
    if (thirdParty_) {
        thirdParty_->didReceiveRemoteNotification();
    }
}

void ApplicationDelegate::didReceiveLocalNotification() {
    KaNative::LocalNotification::setApplicationIconBadgeNumber(0);
}

// Delegates made after this get no services until a factory is installed again.
PROCESS_HOOK_RESET(ProcessHook::LaunchServices, [] { ApplicationDelegate::setLaunchServicesFactory(nullptr); })
