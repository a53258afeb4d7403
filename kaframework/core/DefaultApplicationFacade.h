#pragma once
// KaF::DefaultApplicationFacade: the facade's one implementation. It forwards everything to the application
// object, its root view and its managers, converts touches from physical pixels to design units, drains the
// main thread's autorelease pool after every update and draw, and runs the rebuild of GL objects after the
// context was lost. Main thread only; it keeps no state of its own.

#include "kaframework/core/ApplicationFacade.h"

class BaseElement;

namespace KaF {

class DefaultApplicationFacade final : public ApplicationFacade {
public:
    void update(float dt) override;
    void draw() override;
    void onPhysicalSizeChanged(float width, float height) override;
    void onApplicationDidFinishLaunching(float width, float height) override;
    void onApplicationWillTerminate() override;
    void onApplicationWillResignActive() override;
    void onApplicationDidEnterBackground() override;
    void onApplicationWillEnterForeground() override;
    void onApplicationDidBecomeActive() override;
    void onApplicationDidReceiveMemoryWarning() override;
    void onApplicationWillRunInTestMode(std::shared_ptr<Autotest::TestManager> testManager) override;
    void onSignificantTimeChange() override;
    void onTouchBegan(int id, float x, float y) override;
    void onTouchMoved(int id, float x, float y) override;
    void onTouchEnded(int id, float x, float y) override;
    void onTouchCancelled(int id, float x, float y) override;
    void onAccelerometerUpdated(float x, float y, float z) override;
    bool onHardwareMenuButtonPressed() override;
    bool onHardwareBackButtonPressed() override;
    bool onGamepadButtonPressed(int button) override;
    bool onGamepadButtonReleased(int button) override;
    bool onGamepadAxisChanged(int axis, float value) override;
    void onShouldStartRebinding() override;

private:
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void touch(TouchPhase phase, int id, float x, float y);
    static void touchElement(BaseElement* element, TouchPhase phase, int id, float x, float y);
    // The first draw step of a rebind; false while the context cannot make a program yet.
    bool startRebinding();
    bool buttonPressed(int event);
    // Offers a gamepad event to the observers in order; true when one took it (or while rebinding).
    template <class Offer>
    bool offerToGamepadObservers(Offer offer);
};

} // namespace KaF
