#pragma once
// The game as the window runs it, headless: the game's application object over the test bundle, launched on the
// test's GL context and driven frame by frame through the engine's frame loop, touches going in through the root.
// Each frame waits for the loading thread to finish what it was given, so the runs are the same every time. The
// services built elsewhere are the default ones (switchStore turns the store on); reminders are written down; the age
// rule is set per test.

#include "common/classes/Local/General/State/StateHelper.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/screens/root/BrixApplication.h"
#include "game/screens/root/BrixRootController.h"
#include "kaframework/core/DefaultApplicationFacade.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/media/SoundMgr.h"
#include "tests/game/screens/root/SwitchedStoreServices.h"
#include "tests/support/GLTestContext.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace flowtest {

constexpr float kFrame = 1.0f / 60.0f;
// While a flow test waits, one frame in this many is drawn.
constexpr int kDrawEvery = 20;

struct Activation {
    int id;
    std::string transition;
    bool operator==(const Activation&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Activation& a) {
    return out << "{" << a.id << ", " << a.transition << "}";
}

struct Reminder {
    int id;
    int seconds;
    bool sound;
};

class ScreenFlow : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ::setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
        SoundMgr::installInApplication();
        KaF::Application::setFactory([] { return std::make_unique<BrixApplication>(); });
        BrixApplication::scheduleReminder = [this](int id, const KaString*, int seconds, bool sound) {
            scheduled.push_back({id, seconds, sound});
        };
        BrixApplication::cancelReminder = [this](int id) { cancelled.push_back(id); };
        StateHelper::coppaConfiguration = [this] { return StateHelper::CoppaConfiguration{true, !coppaApplies, true}; };
    }
    void TearDown() override {
        quit();
        ::unsetenv("BRIX_BUNDLE");
        GLTest::TearDown();
    }

    // Launches the application as the shell does, on the test's screen (as setScreen left it: 320 x 480 unless the
    // test chose another size).
    void launch() {
        activations.clear();
        KaF::Application* app = KaF::Application::instance();
        app->onApplicationDidFinishLaunching(ScreenSizeMgr::PHYSICAL_SCREEN.x, ScreenSizeMgr::PHYSICAL_SCREEN.y);
        root = BrixRootController::shared();
        ASSERT_NE(root, nullptr);
        // The startup screen switches in at the first frame, after the hook is set.
        root->screenActivated = [this](int id, const char* transition) { activations.push_back({id, transition}); };
    }
    // Ends the run as the shell does; the data folder stays.
    void quit() {
        if (!KaF::Application::existingInstance()) {
            return;
        }
        ResourceMgr::waitForLoadingThreads();
        KaF::Application::instance()->onApplicationWillTerminate();
        if (Preferences::instance) {
            Preferences::instance->savePreferences();
        }
        root = nullptr;
        KaF::Application::destroyInstance();
        // The composite fonts outlive the manager; their system faces go with the run.
        Pyx2ResourceMgr::forgetCompositeFonts();
        KaAutoReleasePool::instance()->clearPool(true);
    }

    // One frame as the window runs it: update, then draw.
    void frame() { step(true); }
    // One frame drawn for where things go, without pixels (GLTest::beginFrame): enough for touches and for the
    // checks that read drawn places, not for those that read the screen.
    void place() { step(true, false); }
    // The same moment drawn again, with pixels, without an update: two draws of one moment differ only by what the
    // test changed between them.
    void redraw() {
        drawNow();
        ResourceMgr::waitForLoadingThreads();
    }
    // Frames until the condition holds; false after the limit. While it waits, only one frame in kDrawEvery is
    // drawn, and that without pixels (the software rasteriser's filling is most of a flow test's time), so that
    // touches still meet the elements where they are; the frame the test then looks at or touches is drawn whole.
    bool runUntil(const std::function<bool()>& condition, int limit = 3000) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) {
                drawIfBehind();
                return true;
            }
            waitStep((i + 1) % kDrawEvery == 0);
        }
        drawIfBehind();
        return condition();
    }
    // Frames until the condition holds, for what a worker or the network brings: each frame also delivers the main
    // thread's posts and gives the workers a moment, and the limit is the wall clock's, so that a loaded machine's
    // slow worker is waited for instead of outrun by a count of frames. False after maxSeconds.
    bool runUntilDelivered(const std::function<bool()>& condition, double maxSeconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
        for (int i = 0;; ++i) {
            KaNative::MainThreadQueue::deliver(0);
            if (condition()) {
                drawIfBehind();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                drawIfBehind();
                return false;
            }
            waitStep((i + 1) % kDrawEvery == 0);
            KaNative::MainThreadQueue::waitForPost(kFrame / 4);
        }
    }
    // The game's time, drawn as runUntil draws; the last frame is drawn.
    void run(float seconds) {
        const int frames = static_cast<int>(seconds / kFrame + 0.5f);
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1 && drawLastFrame) {
                step(true, lastFramePixels);
            } else {
                waitStep((i + 1) % kDrawEvery == 0);
            }
        }
    }
    bool showing(int id) { return root && root->currentScreen() == id && !root->getTransition()->inProgress(); }
    void tap(float x, float y) {
        root->processTouchDown(x, y, 0);
        root->processTouchUp(x, y, 0);
    }
    void tapCentre() { tap(320, 480); }
    // What the window hands the game, at a point of the screen in design units: a finger down, held for the
    // time, then up, in the drawable's pixels through the facade (as the shell's touch receiver passes them on).
    void playerTap(Vector p, float hold = 0.1f) {
        const Vector pixel((p.x + SCREEN_OFFSET.x) * SCREEN_SCALE.x, (p.y + SCREEN_OFFSET.y) * SCREEN_SCALE.y);
        facade.onTouchBegan(0, pixel.x, pixel.y);
        run(hold);
        facade.onTouchEnded(0, pixel.x, pixel.y);
    }
    // A finger put down at from, moved to to over a few frames, held still there and lifted: a list dragged by that
    // much comes to rest there, with no fling after the release.
    void playerDrag(Vector from, Vector to, int steps = 12) {
        auto pixel = [](Vector p) {
            return Vector((p.x + SCREEN_OFFSET.x) * SCREEN_SCALE.x, (p.y + SCREEN_OFFSET.y) * SCREEN_SCALE.y);
        };
        const Vector start = pixel(from);
        facade.onTouchBegan(0, start.x, start.y);
        run(kFrame);
        for (int i = 1; i <= steps; ++i) {
            const float f = static_cast<float>(i) / static_cast<float>(steps);
            const Vector p = pixel(Vector(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
            facade.onTouchMoved(0, p.x, p.y);
            run(kFrame);
        }
        // Longer than any list's window for a fling.
        run(0.3f);
        const Vector end = pixel(to);
        facade.onTouchEnded(0, end.x, end.y);
    }
    // The back key (Escape) as the window hands it over.
    bool pressEscape() { return facade.onHardwareBackButtonPressed(); }

    // Whether run and runUntil draw the frame they end on. A test that draws the frame it looks at itself (frame())
    // turns it off while it waits, to spend less time drawing.
    bool drawLastFrame = true;
    // Whether that frame is drawn with pixels. A test whose every read of the screen follows a draw of its own
    // (frame(), redraw()) turns it off: the frame it ends on is drawn for where things go alone, which keeps touches
    // and drawn places current, and the pixels are filled only where a check reads them.
    bool lastFramePixels = true;
    KaF::DefaultApplicationFacade facade;
    BrixRootController* root = nullptr;
    std::vector<Activation> activations;
    std::vector<Reminder> scheduled;
    std::vector<int> cancelled;
    bool coppaApplies = false;

private:
    // A frame of the waits: drawn without pixels when drawn.
    void waitStep(bool draw) { step(draw, false); }
    void step(bool draw, bool pixels = true) {
        facade.update(kFrame);
        drawnLast = Drawn::NOT;
        if (draw) {
            drawNow(pixels);
        }
        ResourceMgr::waitForLoadingThreads();
    }
    // The last update's frame, drawn when the loop skipped it or drew it with less than the test wants.
    void drawIfBehind() {
        const Drawn wanted = lastFramePixels ? Drawn::WITH_PIXELS : Drawn::PLACES;
        if (drawnLast < wanted && drawLastFrame) {
            drawNow(lastFramePixels);
            ResourceMgr::waitForLoadingThreads();
        }
    }
    void drawNow(bool pixels = true) {
        beginFrame(pixels);
        facade.draw();
        drawnLast = pixels ? Drawn::WITH_PIXELS : Drawn::PLACES;
    }
    // How the last update's frame was drawn, least first.
    enum class Drawn { NOT, PLACES, WITH_PIXELS };
    Drawn drawnLast = Drawn::WITH_PIXELS;
};

} // namespace flowtest
