/*
 * Drives the application object from platform events: each frame is an update followed by a draw,
 * and input is routed to the top modal or else to the root view. The autorelease pool is drained
 * once at the end of a step, except where update leaves that to the draw. Losing the GL context
 * sets a request flag; a later draw starts the rebind and the following steps reload textures one
 * at a time. Until that ends, the tree is neither updated nor drawn by default, and touches and
 * buttons are held back from it.
 */
#include "kaframework/core/DefaultApplicationFacade.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/InputManager.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/RootViewProxy.h"
#include "kaframework/core/SoundManagerBridge.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <vector>

namespace KaF {
namespace {

void drainPool() {
    KaAutoReleasePool::instance()->clearPool(true);
}

// Covers both stages: requested, until a draw finds a working context, and rebinding, until the
// textures are reloaded.
bool rebindPending(const Application* app) {
    return app->rebindRequested || app->rebinding;
}

// Over a copy, each retained while it runs: an element may dismiss itself or present another.
template <class Step>
void forEachModal(Application* app, Step step) {
    // The retains come in a pass of their own, before any step runs. With A and B presented, A may
    // dismiss B during its step; B is still alive and gets its step from the copy. An element
    // presented meanwhile waits for the next pass.
    std::vector<BaseElement*> modals = app->modals;
    for (BaseElement* e : modals) {
        retain(e);
    }
    for (BaseElement* e : modals) {
        step(e);
    }
    for (BaseElement* e : modals) {
        release(e);
    }
}

void updateModals(Application* app, float dt) {
    forEachModal(app, [dt](BaseElement* e) { e->update(dt); });
}

void drawModals(Application* app) {
    forEachModal(app, [](BaseElement* e) { e->draw(); });
}

} // namespace

void DefaultApplicationFacade::update(float dt) {
    const KaNative::MainThread::Frame frame;
    // Network completions and worker results reach the main thread here, before the tree updates.
    KaNative::MainThreadQueue::deliver(dt);
    // Pictures loaded for screens that are not shown yet wait as their files, not as pixels.
    Texture2D::parkIdlePixels(dt);
    // Fetched after the deliveries, which may run code that makes or changes the application.
    Application* app = Application::instance();
    // An application that takes over the update also takes over the modals and the frame counter,
    // which are skipped with the root view.
    if (app->customUpdate(dt)) {
        drainPool();
        return;
    }
    // While a rebind is pending, and without a proxy, the draw step of this frame drains the pool.
    if (rebindPending(app) || !app->rootViewProxy) {
        return;
    }
    if (app->rootView) {
        app->rootView->update(dt);
    }
    updateModals(app, dt);
    if (app->rootViewProxy->showFPS) {
        app->rootViewProxy->calculateFPS(dt);
    }
    drainPool();
}

void DefaultApplicationFacade::draw() {
    const KaNative::MainThread::Frame frame;
    Application* app = Application::instance();
    // If the context is not usable yet, the request stays set and the next draw tries again. On
    // success this same frame goes on to the first reload below.
    if (app->rebindRequested && !startRebinding()) {
        drainPool();
        return;
    }
    // Asked before the reload step, so a frame the application draws itself reloads no texture and
    // a rebind in progress waits.
    if (app->customDraw()) {
        drainPool();
        return;
    }
    if (app->rootViewProxy) {
        app->rootViewProxy->onBeforeDraw();
    }
    // One reload a frame keeps the proxy's before and after steps running during a long rebind. If
    // rebind answers true, true, false, it takes three frames, and the tree is updated and drawn
    // again in the fourth.
    if (app->rebinding) {
        if (!app->rebind()) {
            app->rebinding = false;
        }
    } else if (app->rootViewProxy && app->rootView) {
        app->rootView->draw();
        drawModals(app);
    }
    if (app->rootViewProxy) {
        app->rootViewProxy->onAfterDraw();
    }
    drainPool();
}

// glCreateProgram answers 0 when it fails, which makes it a cheap test that the context accepts
// work. Nothing is changed until it passes, so a failed attempt can be repeated.
bool DefaultApplicationFacade::startRebinding() {
    Application* app = Application::instance();
    GLuint probe = glCreateProgram();
    if (probe == 0) {
        return false;
    }
    glDeleteProgram(probe);
    app->rebindRequested = false;
    app->rebinding = true;
    // Program names from the lost context mean nothing in the new one, where no program is in use.
    // Left at its old value, the record could make a needed glUseProgram look redundant.
    currentProgram = 0;
    Shader::recompileAll();
    // Textures are marked here and reloaded later by rebind, one a frame; shaders are rebuilt at
    // once. The owners' callbacks run after both.
    Texture2D::markAllNotUploaded();
    app->onRebindingInitiated();
    // A copy: a callback may change the table. An owner whose entry went away meanwhile (it was freed by an
    // earlier callback) is skipped rather than called.
    std::vector<std::pair<const void*, std::function<void()>>> callbacks(app->rebindCallbacks.begin(),
                                                                         app->rebindCallbacks.end());
    for (auto& [owner, callback] : callbacks) {
        if (app->rebindCallbacks.count(owner) != 0) {
            callback();
        }
    }
    return true;
}

void DefaultApplicationFacade::onPhysicalSizeChanged(float width, float height) {
    // The screen sizes are updated first, so the application's handler sees the new ones. They
    // take whole pixels, so 1079.6 becomes 1079, while the handler gets the value as it came.
    ScreenSizeMgr::updatePhysicalScreen(static_cast<int>(width), static_cast<int>(height));
    Application::instance()->onPhysicalSizeChanged(width, height);
}

void DefaultApplicationFacade::onApplicationDidFinishLaunching(float width, float height) {
    Application::instance()->onApplicationDidFinishLaunching(width, height);
}

// The application's handler runs first, so what it writes to the preferences is in the save. The
// save is the synchronous one because the process may end once this returns.
void DefaultApplicationFacade::onApplicationWillTerminate() {
    Application* app = Application::instance();
    app->onApplicationWillTerminate();
    if (app->preferences) {
        app->preferences->savePreferencesSync();
    }
}

void DefaultApplicationFacade::onApplicationWillResignActive() {
    Application* app = Application::instance();
    app->onApplicationWillResignActive();
    // The root view's enabled flag remembers that the application is inactive, so a repeated
    // notice does not suspend the sound twice.
    if (app->rootView && app->rootView->isEnabled()) {
        app->rootView->setEnabled(false);
        if (app->soundManager && SoundManagerBridge::installed()) {
            SoundManagerBridge::installed()->suspend(app->soundManager);
        }
    }
    if (app->preferences) {
        app->preferences->savePreferences();
    }
    // Quads still held for batching have not reached GL, so they are flushed first; glFinish then
    // waits until the commands issued so far are complete.
    flushHeldTexturedQuads();
    glFinish();
}

void DefaultApplicationFacade::onApplicationDidEnterBackground() {
    Application::instance()->onApplicationDidEnterBackground();
}

void DefaultApplicationFacade::onApplicationWillEnterForeground() {
    Application::instance()->onApplicationWillEnterForeground();
}

void DefaultApplicationFacade::onApplicationDidBecomeActive() {
    Application* app = Application::instance();
    app->onApplicationDidBecomeActive();
    // Undoes what resigning did, and nothing when the root view is already enabled, as on a first
    // activation after launch. The sound is resumed before the view is enabled.
    if (app->rootView && !app->rootView->isEnabled()) {
        if (app->soundManager && SoundManagerBridge::installed()) {
            SoundManagerBridge::installed()->resume(app->soundManager);
        }
        app->rootView->setEnabled(true);
    }
}

void DefaultApplicationFacade::onApplicationDidReceiveMemoryWarning() {
    Application::instance()->onApplicationDidReceiveMemoryWarning();
}

void DefaultApplicationFacade::onApplicationWillRunInTestMode(std::shared_ptr<Autotest::TestManager> testManager) {
    Application::instance()->onApplicationWillRunInTestMode(std::move(testManager));
}

void DefaultApplicationFacade::onSignificantTimeChange() {
    Application::instance()->onSignificantTimeChange();
}

// One path for the four touch phases: a pending rebind comes first, then the top modal, then the
// root view.
void DefaultApplicationFacade::touch(TouchPhase phase, int id, float x, float y) {
    InputManager* input = InputManager::instance();
    Application* app = Application::instance();
    if (rebindPending(app)) {
        // The touches in progress end silently; new ones are dropped.
        if (phase != TouchPhase::Began) {
            input->platformCancelAllTouches();
        }
        return;
    }
    // From physical pixels to design units: divide by the scale, then take off the offset. With a
    // scale of 2 and an offset of 10, x = 500 gives 250 - 10 = 240.
    float designX = x / SCREEN_SCALE.x - SCREEN_OFFSET.x;
    float designY = y / SCREEN_SCALE.y - SCREEN_OFFSET.y;
    // Retained across the call because the element may dismiss itself in answer to the touch,
    // which could otherwise free it while its method is running. The multi-touch test below does
    // not apply to it.
    if (BaseElement* modal = app->topModal()) {
        // A presented element covers the game: the touches are all its own.
        retain(modal);
        touchElement(modal, phase, id, designX, designY);
        release(modal);
        return;
    }
    View* root = app->rootView;
    // Without the multi-touch flag the root view gets finger 0 alone; the other fingers are
    // dropped in each phase, so it sees no end without a beginning.
    if (!root || (id != 0 && (root->touchFlags & TOUCH_FLAG_MULTI_TOUCH) == 0)) {
        return;
    }
    touchElement(root, phase, id, designX, designY);
}

void DefaultApplicationFacade::touchElement(BaseElement* element, TouchPhase phase, int id, float x, float y) {
    switch (phase) {
    case TouchPhase::Began:
        element->processTouchDown(x, y, id);
        break;
    case TouchPhase::Moved:
        element->processTouchMove(x, y, id);
        break;
    case TouchPhase::Ended:
        element->processTouchUp(x, y, id);
        break;
    case TouchPhase::Cancelled:
        element->processTouchCancel(x, y, id);
        break;
    }
}

void DefaultApplicationFacade::onTouchBegan(int id, float x, float y) {
    touch(TouchPhase::Began, id, x, y);
}

void DefaultApplicationFacade::onTouchMoved(int id, float x, float y) {
    touch(TouchPhase::Moved, id, x, y);
}

void DefaultApplicationFacade::onTouchEnded(int id, float x, float y) {
    touch(TouchPhase::Ended, id, x, y);
}

void DefaultApplicationFacade::onTouchCancelled(int id, float x, float y) {
    touch(TouchPhase::Cancelled, id, x, y);
}

// Stored without a rebind test, since it just overwrites the last reading for whoever looks next.
void DefaultApplicationFacade::onAccelerometerUpdated(float x, float y, float z) {
    InputManager* input = InputManager::instance();
    input->acceleration[0] = x;
    input->acceleration[1] = y;
    input->acceleration[2] = z;
}

// True tells the platform the button was dealt with. That is the answer during a rebind, and also
// with a modal presented, whatever the modal itself returned, so the press does not fall through
// to the root view or the platform.
bool DefaultApplicationFacade::buttonPressed(int event) {
    Application* app = Application::instance();
    if (rebindPending(app)) {
        return true;
    }
    if (BaseElement* modal = app->topModal()) {
        retain(modal);
        modal->processButtonDown(static_cast<KA_BASE_BUTTON_EVENT>(event));
        release(modal);
        return true;
    }
    if (!app->rootView) {
        return false;
    }
    return app->rootView->processButtonDown(static_cast<KA_BASE_BUTTON_EVENT>(event));
}

bool DefaultApplicationFacade::onHardwareMenuButtonPressed() {
    return buttonPressed(KA_BUTTON_MENU);
}

bool DefaultApplicationFacade::onHardwareBackButtonPressed() {
    return buttonPressed(KA_BUTTON_BACK);
}

// Asks the observers in their order and stops at the first that accepts, so later ones do not hear
// of the event. During a rebind none is asked and the event counts as handled.
template <class Offer>
bool DefaultApplicationFacade::offerToGamepadObservers(Offer offer) {
    if (rebindPending(Application::instance())) {
        return true;
    }
    for (InputManager::GamepadObserver* observer : InputManager::instance()->gamepadObservers) {
        if (offer(observer)) {
            return true;
        }
    }
    return false;
}

// The platform's button number is translated first; observers see the input manager's code.
bool DefaultApplicationFacade::onGamepadButtonPressed(int button) {
    int code = InputManager::instance()->platformGetKeyCode(button);
    return offerToGamepadObservers([code](InputManager::GamepadObserver* o) { return o->onButtonPressed(code); });
}

bool DefaultApplicationFacade::onGamepadButtonReleased(int button) {
    int code = InputManager::instance()->platformGetKeyCode(button);
    return offerToGamepadObservers([code](InputManager::GamepadObserver* o) { return o->onButtonReleased(code); });
}

bool DefaultApplicationFacade::onGamepadAxisChanged(int axis, float value) {
    int code = InputManager::instance()->platformGetAxisCode(axis);
    return offerToGamepadObservers(
        [code, value](InputManager::GamepadObserver* o) { return o->onAxisChanged(code, value); });
}

// Sets a flag and leaves the GL work to the next draw. Several requests before that draw count as
// one; a request during a rebind starts it over.
void DefaultApplicationFacade::onShouldStartRebinding() {
    Application::instance()->rebindRequested = true;
}

} // namespace KaF
