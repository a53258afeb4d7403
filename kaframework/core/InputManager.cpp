/*
 * Keeps an ordered list of gamepad observers it does not own and answers the platform operations
 * for a desktop. The one manager is a static object of the Desktop subclass, handed out through
 * the base type. Of the platform operations only touch cancelling reaches other objects, going
 * through the root view controller to its GL view.
 */
#include "kaframework/core/InputManager.h"

#include "kaframework/core/OpenGLView.h"
#include "kaframework/core/RootViewController.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>

namespace KaF {

InputManager* InputManager::instance() {
    static Desktop::InputManager manager;
    return &manager;
}

InputManager::~InputManager() {
    gamepadObservers.clear();
}

void InputManager::addGamepadObserver(GamepadObserver* observer) {
    if (observer) {
        gamepadObservers.push_back(observer);
    }
}

void InputManager::removeGamepadObserver(GamepadObserver* observer) {
    // Drops every entry equal to the pointer, so an observer added twice is gone after one call;
    // an unknown pointer changes nothing.
    gamepadObservers.erase(std::remove(gamepadObservers.begin(), gamepadObservers.end(), observer),
                           gamepadObservers.end());
}

namespace Desktop {

InputManager::~InputManager() {
    platformStopAccelerometer();
}

void InputManager::platformCancelAllTouches() {
    RootViewController* controller = RootViewController::instance();
    if (controller && controller->openglView()) {
        controller->openglView()->cancelAllTouches();
    }
}

void InputManager::platformStartAccelerometer(float frequency, float) {
    platformStopAccelerometer();
    KaLog::info("No accelerometer on this device: %.0f Hz updates not started", static_cast<double>(frequency));
}

void InputManager::platformStopAccelerometer() {}

int InputManager::platformGetKeyCode(int) {
    return 0;
}

int InputManager::platformGetAxisCode(int) {
    return 0;
}

} // namespace Desktop
} // namespace KaF

PROCESS_HOOK_RESET(ProcessHook::InputManager, [] { KaF::InputManager::instance()->gamepadObservers.clear(); })
