#pragma once
// KaF::InputManager: the input service for everything that is not a touch position: the current acceleration,
// the gamepad observers, and the platform's input operations. instance() answers this platform's manager,
// which has no accelerometer and no gamepads.

#include <vector>

namespace KaF {

class InputManager {
public:
    class GamepadObserver {
    public:
        virtual ~GamepadObserver() = default;
        // True: the observer took the event.
        virtual bool onButtonPressed(int code) = 0;
        virtual bool onButtonReleased(int code) = 0;
        virtual bool onAxisChanged(int code, float value) = 0;
    };

    // Made on the first call, destroyed at exit.
    static InputManager* instance();

    InputManager() = default;
    virtual ~InputManager();
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // The GL view forgets every touch in progress; nobody is told.
    virtual void platformCancelAllTouches() = 0;
    virtual void platformStartAccelerometer(float frequency, float unused) = 0;
    virtual void platformStopAccelerometer() = 0;
    virtual int platformGetKeyCode(int button) = 0;
    virtual int platformGetAxisCode(int axis) = 0;

    // Not owned; registration order is offering order.
    void addGamepadObserver(GamepadObserver* observer);
    void removeGamepadObserver(GamepadObserver* observer);

    // The last sample along the three device axes, unfiltered.
    float acceleration[3] = {0.0f, 0.0f, 0.0f};
    std::vector<GamepadObserver*> gamepadObservers;
};

namespace Desktop {

// This platform's manager: touches belong to the root view controller's GL view; there is no accelerometer
// (starting it only says so) and no gamepad, so every key and axis maps to 0.
class InputManager : public KaF::InputManager {
public:
    ~InputManager() override;
    void platformCancelAllTouches() override;
    void platformStartAccelerometer(float frequency, float unused) override;
    void platformStopAccelerometer() override;
    int platformGetKeyCode(int button) override;
    int platformGetAxisCode(int axis) override;

    bool hasAccelerometer() const { return false; }
};

} // namespace Desktop
} // namespace KaF
