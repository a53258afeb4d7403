#pragma once
// KaF::ApplicationFacade: the one door through which the platform layer drives the engine: frames, size
// changes, lifecycle, touches in physical pixels, accelerometer, hardware buttons, gamepad and the loss of
// the GL context. main fills the process-wide holder; the application delegate and the GL view read it.

#include <memory>

namespace KaF {

namespace Autotest {
class TestManager;
}

class ApplicationFacade {
public:
    // The process-wide holder, filled by main with the one implementation.
    static std::shared_ptr<ApplicationFacade> shared;

    virtual void update(float dt) = 0;
    virtual void draw() = 0;
    virtual void onPhysicalSizeChanged(float width, float height) = 0;
    virtual void onApplicationDidFinishLaunching(float width, float height) = 0;
    virtual void onApplicationWillTerminate() = 0;
    virtual void onApplicationWillResignActive() = 0;
    virtual void onApplicationDidEnterBackground() = 0;
    virtual void onApplicationWillEnterForeground() = 0;
    virtual void onApplicationDidBecomeActive() = 0;
    virtual void onApplicationDidReceiveMemoryWarning() = 0;
    virtual void onApplicationWillRunInTestMode(std::shared_ptr<Autotest::TestManager> testManager) = 0;
    virtual void onSignificantTimeChange() = 0;
    virtual void onTouchBegan(int id, float x, float y) = 0;
    virtual void onTouchMoved(int id, float x, float y) = 0;
    virtual void onTouchEnded(int id, float x, float y) = 0;
    virtual void onTouchCancelled(int id, float x, float y) = 0;
    virtual void onAccelerometerUpdated(float x, float y, float z) = 0;
    virtual bool onHardwareMenuButtonPressed() = 0;
    virtual bool onHardwareBackButtonPressed() = 0;
    virtual bool onGamepadButtonPressed(int button) = 0;
    virtual bool onGamepadButtonReleased(int button) = 0;
    virtual bool onGamepadAxisChanged(int axis, float value) = 0;
    virtual void onShouldStartRebinding() = 0;

protected:
    // The holder deletes through the concrete type.
    ~ApplicationFacade() = default;
};

} // namespace KaF
