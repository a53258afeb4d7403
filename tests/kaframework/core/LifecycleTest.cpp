// The real shell on SDL's offscreen driver, driven by posting the events the window system would send.

#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"
#include "kaframework/core/ApplicationDelegate.h"
#include "kaframework/core/DefaultApplicationFacade.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/RecordingApplication.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

using brixtest::RecordingApplication;
using KaF::Application;

namespace {

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("SDL_VIDEODRIVER", "offscreen");
        Application::setFactory([] { return new RecordingApplication(); });
        KaF::ApplicationFacade::shared = std::make_shared<KaF::DefaultApplicationFacade>();
        ASSERT_TRUE(shell.open({}));
        delegate = std::make_unique<ApplicationDelegate>();
        ASSERT_TRUE(shell.launch(*delegate));
    }
    void TearDown() override {
        delegate.reset();
        shell.close();
        KaF::ApplicationFacade::shared.reset();
        Application::setFactory(nullptr);
        KaNative::UserDefaults::resetStandard();
    }
    RecordingApplication* app() { return static_cast<RecordingApplication*>(Application::existingInstance()); }
    brixtest::RecordingView* view() { return app()->view(); }

    // Posts the event, then lets the shell take it (and draw one frame when it is active).
    bool deliver(SDL_Event event) {
        SDL_PushEvent(&event);
        return shell.step();
    }
    bool window(SDL_WindowEventID kind) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        return deliver(e);
    }
    bool key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return deliver(e);
    }
    bool mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        return deliver(e);
    }
    bool finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return deliver(e);
    }
    // The journal's entries from the first one equal to `from` on.
    std::vector<std::string> journalFrom(const std::string& from) {
        auto it = std::find(app()->journal.begin(), app()->journal.end(), from);
        return std::vector<std::string>(it, app()->journal.end());
    }

    brixtest::EnvGuard env;
    KaNative::Shell shell;
    std::unique_ptr<ApplicationDelegate> delegate;
};

} // namespace

TEST_F(LifecycleTest, LaunchBuildsTheApplicationDrawsAFrameAndBecomesActive) {
    std::vector<std::string> expected = brixtest::RecordingApplication::LAUNCH_JOURNAL;
    expected.push_back("size 480 x 720");
    expected.push_back("become active");
    EXPECT_EQ(expected, app()->journal);
    EXPECT_EQ(1, view()->draws);
    EXPECT_EQ(Vector(480, 720), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_NE(nullptr, delegate->thirdParty()->fileLogger());
    EXPECT_TRUE(shell.isActive());
    EXPECT_TRUE(shell.step());
    EXPECT_EQ(2, view()->draws);
}

TEST_F(LifecycleTest, ResignActiveSuspendsSoundSavesAndStopsTheFrameLoopUntilBecomeActive) {
    app()->preferences->setIntForKey(31, KaString::createWithAscii("UNSAVED"), false);
    ASSERT_TRUE(window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ("resign", app()->journal.back());
    EXPECT_TRUE(app()->soundManager->isSuspended());
    EXPECT_FALSE(view()->isEnabled());
    EXPECT_EQ(31, KaNative::UserDefaults(brixtest::homePath("preferences.json")).integerForKey("UNSAVED"));
    EXPECT_FALSE(shell.hasDisplayLink());
    int drawsWhileInactive = view()->draws;
    ASSERT_TRUE(window(SDL_WINDOWEVENT_MOVED));
    EXPECT_EQ(drawsWhileInactive, view()->draws);

    ASSERT_TRUE(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    // The buffers went with the focus: the first frame back rebuilds them and reports the size again.
    EXPECT_EQ((std::vector<std::string>{"resign", "become active", "size 480 x 720"}), journalFrom("resign"));
    EXPECT_FALSE(app()->soundManager->isSuspended());
    EXPECT_TRUE(view()->isEnabled());
    EXPECT_TRUE(shell.hasDisplayLink());
    EXPECT_EQ(drawsWhileInactive + 1, view()->draws);
    // The first frame after activation has no frame time.
    EXPECT_EQ(0.0f, view()->frameTimes.back());
}

TEST_F(LifecycleTest, RepeatedWindowEventsMakeOneTransitionEach) {
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    window(SDL_WINDOWEVENT_HIDDEN);
    window(SDL_WINDOWEVENT_MINIMIZED);
    window(SDL_WINDOWEVENT_RESTORED);
    window(SDL_WINDOWEVENT_SHOWN);
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ((std::vector<std::string>{"resign", "background", "foreground", "become active", "size 480 x 720"}),
              journalFrom("resign"));
}

TEST_F(LifecycleTest, QuitResignsThenTerminatesAndTheLogHasEveryStep) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(deliver(quit));
    EXPECT_FALSE(shell.step());
    EXPECT_EQ((std::vector<std::string>{"resign", "terminate"}), journalFrom("resign"));
    EXPECT_EQ(1, KaNative::UserDefaults(brixtest::homePath("preferences.json")).integerForKey("PREFS_LAUNCHES_COUNT"));
    std::string log = brixtest::readFile(brixtest::homePath("logs/brix.log"));
    size_t active = log.find(" info applicationDidBecomeActive\n");
    size_t resign = log.find(" info applicationWillResignActive\n");
    size_t terminate = log.find(" info applicationWillTerminate\n");
    ASSERT_NE(std::string::npos, active);
    ASSERT_NE(std::string::npos, resign);
    ASSERT_NE(std::string::npos, terminate);
    EXPECT_LT(active, resign);
    EXPECT_LT(resign, terminate);
}

TEST_F(LifecycleTest, MouseAndFingersBecomeTouchesInDesignUnitsAndKeysTheBackButton) {
    // 480 x 720 pixels show the 640 x 960 design area at 0.75.
    mouse(SDL_MOUSEBUTTONDOWN, 240, 360);
    mouse(SDL_MOUSEMOTION, 300, 360);
    finger(SDL_FINGERDOWN, 5, 0.5f, 0.25f); // touch id 1: dropped, the root view takes touch 0 only
    view()->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    finger(SDL_FINGERMOTION, 5, 0.25f, 0.25f);
    finger(SDL_FINGERUP, 5, 0.25f, 0.25f);
    mouse(SDL_MOUSEBUTTONUP, 0, 0);
    mouse(SDL_MOUSEMOTION, 10, 10); // no button held: no touch
    std::vector<std::string> expected{"down 320,480 #0", "move 400,480 #0", "move 160,240 #1", "up 160,240 #1",
                                      "up 0,0 #0"};
    EXPECT_EQ(expected, view()->touches);

    key(SDLK_ESCAPE);
    key(SDLK_BACKSPACE);
    key(SDLK_SPACE);
    EXPECT_EQ((std::vector<int>{KA_BUTTON_BACK, KA_BUTTON_BACK}), view()->buttons);
}

TEST_F(LifecycleTest, AMouseButtonHeldWhenTheFocusGoesIsCancelled) {
    mouse(SDL_MOUSEBUTTONDOWN, 240, 360);
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    mouse(SDL_MOUSEBUTTONUP, 240, 360);
    EXPECT_EQ((std::vector<std::string>{"down 320,480 #0", "cancel 0,0 #0"}), view()->touches);
}
