/*
 * Feeds platform events to a DefaultApplicationFacade and checks what reaches the recording
 * application, its root view and the view's proxy. A frame is an update followed by a draw; the
 * update also delivers the main thread queue, and while a rebind is pending the tree is neither
 * updated nor drawn. The fixture launches through the facade with a headless GL context already in
 * place and drops that context only after the application is destroyed. The recording objects keep
 * counters and journals that run on from the launch, so some tests clear them or look only at the
 * last entries.
 */
#include "kaframework/core/DefaultApplicationFacade.h"
#include "kaframework/core/InputManager.h"
#include "kaframework/core/OpenGLView.h"
#include "kaframework/core/RootViewController.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextElement.h"
#include "tests/kaframework/core/FakeViewHost.h"
#include "tests/kaframework/core/RecordingApplication.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using brixtest::RecordingApplication;
using KaF::Application;

namespace {

// Counts its own dealloc: shows whether the pool was drained.
struct Probe : KaObject {
    // Points to the test's own counter, which must outlive the drain of the pool.
    int* deallocs = nullptr;
    void dealloc() override {
        // Counted first, so nothing of the probe is read after the base dealloc.
        ++*deallocs;
        KaObject::dealloc();
    }
};

// Leaves the pool with the only reference, so the counter goes up exactly when the pool lets the
// probe go.
void autoreleaseProbe(int* counter) {
    Probe* p = kaAlloc<Probe>();
    p->deallocs = counter;
    autorelease(p);
}

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        gl = KaPlatform::HeadlessGLContext::create(640, 960);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a context.
        ASSERT_NE(nullptr, gl);
        Application::setFactory([] { return std::make_unique<RecordingApplication>(); });
        facade.onApplicationDidFinishLaunching(640, 960);
    }
    void TearDown() override {
        Application::destroyInstance();
        Application::setFactory(nullptr);
        KaNative::UserDefaults::resetStandard();
        gl.reset();
    }
    RecordingApplication* app() { return static_cast<RecordingApplication*>(Application::instance()); }
    brixtest::RecordingView* view() { return app()->view(); }
    void frame(float dt = 0.016f) {
        facade.update(dt);
        facade.draw();
    }
    static KaString* key(const char* text) { return KaString::createWithAscii(text); }
    // Reads the file through a new object, so it shows what was written to disk and not what the
    // application still holds in memory.
    static KaNative::UserDefaults onDisk() {
        return KaNative::UserDefaults(brixtest::homePath(KaNative::UserDefaults::FILE_NAME));
    }

    std::unique_ptr<KaPlatform::HeadlessGLContext> gl;
    KaF::DefaultApplicationFacade facade;
};

} // namespace

TEST_F(FacadeTest, AFrameUpdatesThenDrawsBetweenTheProxysHooks) {
    frame();
    EXPECT_EQ(1, view()->updates);
    EXPECT_EQ(1, view()->draws);
    EXPECT_EQ(1, app()->proxy()->before);
    EXPECT_EQ(1, app()->proxy()->after);
}

TEST_F(FacadeTest, EveryWayOutOfUpdateAndDrawDrainsThePool) {
    struct Case {
        const char* name;
        bool customUpdate;
        bool customDraw;
        bool rebindRequested;
        int rootUpdates;
        int rootDraws;
        // Expected calls of the proxy's hook before drawing. A custom draw bypasses the hook,
        // whereas a requested rebind leaves out the tree but still calls it.
        int hooks;
    };
    const Case cases[] = {
        {"plain", false, false, false, 1, 1, 1},
        {"custom update", true, false, false, 0, 1, 1},
        {"custom draw", false, true, false, 1, 0, 0},
        {"rebind requested", false, false, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        view()->updates = view()->draws = 0;
        app()->proxy()->before = 0;
        app()->customUpdateAnswer = c.customUpdate;
        app()->customDrawAnswer = c.customDraw;
        app()->rebindRequested = c.rebindRequested;
        // Enough steps that the rebind can't finish within the case's single frame.
        app()->rebindStepsLeft = 100;
        int deallocs = 0;
        // One probe is pending when update starts and another when draw starts; on each path both
        // must be gone once draw returns.
        autoreleaseProbe(&deallocs);
        facade.update(0.016f);
        autoreleaseProbe(&deallocs);
        facade.draw();
        EXPECT_EQ(2, deallocs) << c.name;
        EXPECT_EQ(0, KaAutoReleasePool::instance()->pendingCount()) << c.name;
        EXPECT_EQ(c.rootUpdates, view()->updates) << c.name;
        EXPECT_EQ(c.rootDraws, view()->draws) << c.name;
        EXPECT_EQ(c.hooks, app()->proxy()->before) << c.name;
        // The rebind case is still under way after its frame, so its state is cleared by hand. The
        // other flags are set anew for each case.
        app()->rebinding = false;
    }
}

TEST_F(FacadeTest, EveryUpdateDeliversTheMainThreadQueueWithItsFrameTimeBeforeTheTree) {
    std::vector<int> seen;
    // Records how often the tree had been updated at delivery: 0 means the block ran ahead of the
    // tree in the same frame.
    KaNative::MainThreadQueue::post([&] { seen.push_back(view()->updates); });
    // The delay is counted in the frame times passed to update, not by a clock: 0.25 leaves it
    // waiting and the second 0.25 completes the 0.5.
    KaNative::MainThreadQueue::postAfter(0.5f, [&] { seen.push_back(-1); });
    frame(0.25f);
    EXPECT_EQ(std::vector<int>{0}, seen);
    // A pending rebind skips the tree, not the delivery.
    app()->rebindRequested = true;
    app()->rebindStepsLeft = 100;
    facade.update(0.25f);
    EXPECT_EQ((std::vector<int>{0, -1}), seen);
    app()->rebindRequested = false;
}

TEST_F(FacadeTest, ARebindRunsTheCallbacksOnceThenOneStepPerFrameWithoutDrawingTheTree) {
    int callbacks = 0;
    // Only the address matters; it is the key under which the callback is registered.
    int owner = 0;
    app()->rebindCallbacks[&owner] = [&] { ++callbacks; };
    app()->journal.clear();
    // This only sets the request. The first frame runs the callbacks and takes the first step, the
    // second frame takes the last step, and the third is an ordinary frame again.
    facade.onShouldStartRebinding();
    EXPECT_TRUE(app()->rebindRequested);
    frame();
    EXPECT_FALSE(app()->rebindRequested);
    EXPECT_TRUE(app()->rebinding);
    frame();
    EXPECT_FALSE(app()->rebinding);
    frame();
    EXPECT_EQ(1, callbacks);
    EXPECT_EQ((std::vector<std::string>{"rebinding initiated", "rebind step", "rebind step"}), app()->journal);
    // Only the last frame, after the rebind, updated and drew the tree.
    EXPECT_EQ(1, view()->updates);
    EXPECT_EQ(1, view()->draws);
}

TEST_F(FacadeTest, ACallbackThatRemovesAnotherOwnerKeepsThatOneFromBeingCalled) {
    int a = 0;
    int b = 0;
    int calls = 0;
    // The two callbacks mirror each other because the test doesn't fix which owner comes first.
    // Whichever runs removes the other, so a count of 1 shows that the removal is respected while
    // the callbacks are being run.
    app()->rebindCallbacks[&a] = [&] {
        ++calls;
        app()->rebindCallbacks.erase(&b);
    };
    app()->rebindCallbacks[&b] = [&] {
        ++calls;
        app()->rebindCallbacks.erase(&a);
    };
    facade.onShouldStartRebinding();
    frame();
    EXPECT_EQ(1, calls);
}

TEST_F(FacadeTest, TouchesReachTheRootViewInDesignUnits) {
    // At this size the scale is 1 and the design screen starts 88 units down, so only y shifts: 0
    // becomes -88, 568 becomes 480 and 1136 becomes 1048.
    facade.onPhysicalSizeChanged(640, 1136);
    facade.onTouchBegan(0, 0, 0);
    facade.onTouchMoved(0, 320, 568);
    facade.onTouchEnded(0, 640, 1136);
    facade.onTouchCancelled(0, 320, 0);
    std::vector<std::string> expected{"down 0,-88 #0", "move 320,480 #0", "up 640,1048 #0", "cancel 320,-88 #0"};
    EXPECT_EQ(expected, view()->touches);
}

TEST_F(FacadeTest, OnlyTouchZeroReachesARootViewWithoutMultiTouch) {
    facade.onTouchBegan(1, 10, 10);
    EXPECT_TRUE(view()->touches.empty());
    // The flag is looked at when a touch arrives, so setting it now is enough for the same touch
    // to get through.
    view()->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    facade.onTouchBegan(1, 10, 10);
    EXPECT_EQ(std::vector<std::string>{"down 10,10 #1"}, view()->touches);
}

TEST_F(FacadeTest, DuringARebindTouchesAreDroppedAndTheViewForgetsThoseInProgress) {
    brixtest::FakeViewHost host;
    RootViewController controller(host);
    OpenGLView* glView = controller.openglView();
    // The GL view reaches this facade through the holder from now on (not owned by it).
    KaF::ApplicationFacade::shared = std::shared_ptr<KaF::ApplicationFacade>(&facade, [](KaF::ApplicationFacade*) {});
    glView->touchesBegan({{7, 10, 10}});
    ASSERT_EQ(1u, glView->touchId.size());
    facade.onShouldStartRebinding();
    // Drops what the root view has recorded up to here, so the check below covers only the events
    // sent during the rebind.
    view()->touches.clear();
    glView->touchesBegan({{8, 10, 10}});
    glView->touchesMoved({{7, 20, 20}});
    EXPECT_TRUE(glView->touchId.empty());
    // The end of a touch the view has already forgotten must pass without reaching the root view.
    glView->touchesEnded({{7, 20, 20}});
    EXPECT_TRUE(view()->touches.empty());
    // During a rebind buttons are answered as handled, though the root view never hears of them.
    EXPECT_TRUE(facade.onHardwareBackButtonPressed());
    EXPECT_TRUE(facade.onGamepadButtonPressed(3));
    EXPECT_TRUE(view()->buttons.empty());
    // The holder is static and its deleter does nothing, so it must let go before the fixture's
    // facade is destroyed or it would keep a dangling pointer.
    KaF::ApplicationFacade::shared.reset();
}

TEST_F(FacadeTest, ButtonsAnswerWithTheRootViewsAnswer) {
    view()->buttonAnswer = true;
    EXPECT_TRUE(facade.onHardwareBackButtonPressed());
    view()->buttonAnswer = false;
    EXPECT_FALSE(facade.onHardwareMenuButtonPressed());
    // The root view is asked both times; its answer decides only what the facade returns.
    EXPECT_EQ((std::vector<int>{KA_BUTTON_BACK, KA_BUTTON_MENU}), view()->buttons);
}

TEST_F(FacadeTest, GamepadEventsGoToTheFirstObserverThatTakesThem) {
    struct Observer : KaF::InputManager::GamepadObserver {
        bool takes = false;
        std::vector<int> seen;
        bool onButtonPressed(int code) override { return note(code); }
        bool onButtonReleased(int code) override { return note(code); }
        bool onAxisChanged(int code, float) override { return note(code); }
        bool note(int code) {
            seen.push_back(code);
            return takes;
        }
    };
    Observer first;
    Observer second;
    second.takes = true;
    KaF::InputManager* input = KaF::InputManager::instance();
    // With no observer registered nobody takes the event, so the answer is false.
    EXPECT_FALSE(facade.onGamepadButtonPressed(1));
    input->addGamepadObserver(&first);
    input->addGamepadObserver(&second);
    EXPECT_TRUE(facade.onGamepadButtonPressed(1));
    EXPECT_TRUE(facade.onGamepadAxisChanged(2, 0.5f));
    // The observers are locals and the input manager outlives them, so they must be removed before
    // this scope ends.
    input->removeGamepadObserver(&first);
    input->removeGamepadObserver(&second);
    // The first observer declines, so both events go on to the second, and each observer has seen
    // two.
    EXPECT_EQ(2u, first.seen.size());
    EXPECT_EQ(2u, second.seen.size());
    facade.onAccelerometerUpdated(0.1f, -0.2f, 9.8f);
    EXPECT_EQ(9.8f, input->acceleration[2]);
    // Puts the shared input manager's acceleration back to zero for the tests that follow.
    facade.onAccelerometerUpdated(0, 0, 0);
}

TEST_F(FacadeTest, ASizeChangeTruncatesForTheMetricsButNotForTheApplication) {
    // The metrics keep whole pixels, 767.9 becoming 767, while the application is handed the value
    // as it came.
    facade.onPhysicalSizeChanged(767.9f, 1024.0f);
    EXPECT_EQ(Vector(767, 1024), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_EQ("size 767.9 x 1024", app()->journal.back());
}

TEST_F(FacadeTest, ResignActiveSuspendsSoundSavesAndBecomeActiveUndoesIt) {
    // The last argument leaves the value unsaved; it can be found on disk below only because
    // resigning saves the preferences.
    app()->preferences->setIntForKey(12, key("UNSAVED"), false);
    facade.onApplicationWillResignActive();
    EXPECT_FALSE(view()->isEnabled());
    EXPECT_TRUE(app()->soundManager->isSuspended());
    EXPECT_EQ(12, onDisk().integerForKey("UNSAVED"));

    facade.onApplicationDidBecomeActive();
    EXPECT_TRUE(view()->isEnabled());
    EXPECT_FALSE(app()->soundManager->isSuspended());
    // A root view that is already enabled is left alone, and the sound is not resumed.
    app()->soundManager->suspend();
    facade.onApplicationDidBecomeActive();
    EXPECT_TRUE(app()->soundManager->isSuspended());
    // Compares the last three entries only, since the journal also holds those of the launch.
    EXPECT_EQ((std::vector<std::string>{"resign", "become active", "become active"}),
              std::vector<std::string>(app()->journal.end() - 3, app()->journal.end()));
}

TEST_F(FacadeTest, TerminateOnlySynchronizesWhatWasSaved) {
    app()->preferences->setIntForKey(5, key("SAVED"), true);
    app()->preferences->setIntForKey(6, key("NOT_SAVED"), false);
    facade.onApplicationWillTerminate();
    EXPECT_EQ("terminate", app()->journal.back());
    EXPECT_EQ(5, onDisk().integerForKey("SAVED"));
    // Null means the key never reached the file: unlike resigning, terminating doesn't save
    // pending values first.
    EXPECT_TRUE(onDisk().objectForKey("NOT_SAVED").isNull());
}

TEST_F(FacadeTest, TheFrameRateCounterCountsOnlyWhileShownWithATextElement) {
    KaF::RootViewProxy* proxy = app()->rootViewProxy.get();
    proxy->showFPS = true;
    // The display is switched on but has no text element yet, so this frame isn't counted.
    frame(0.0625f);
    EXPECT_EQ(0, proxy->frameCount);
    proxy->fpsText = KaF::TextElement::createWithLayoutEngine(nullptr);
    // Update drains the autorelease pool, so the element needs a reference of its own to live
    // through the frames below.
    retain(proxy->fpsText);
    // Five frames of a sixteenth of a second: 16 frames per second, shown at the fifth.
    for (int i = 0; i < 4; ++i) {
        facade.update(0.0625f);
    }
    EXPECT_EQ(4, proxy->frameCount);
    // Four frames make 0.25 seconds, which is not yet enough to show a rate. The fifth makes
    // 0.3125, and 5 / 0.3125 = 16; the count then starts again from zero. A sixteenth is exact in
    // binary, so the sum has no rounding error.
    facade.update(0.0625f);
    EXPECT_EQ(0, proxy->frameCount);
    EXPECT_EQ(16, proxy->lastFrameRate);
    EXPECT_EQ(U"16", proxy->fpsText->text.plainText());
    proxy->showFPS = false;
}
