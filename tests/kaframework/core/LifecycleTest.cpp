// The real shell on SDL's offscreen driver, driven by posting the events the window system would send.

#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"
#include "kaframework/core/ApplicationDelegate.h"
#include "kaframework/core/DefaultApplicationFacade.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/core/platform/sdl/Shell.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/RecordingApplication.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowEvents.h"

#include <gtest/gtest.h>

#include <algorithm>

using brixtest::RecordingApplication;
using brixtest::window::Change;
using brixtest::window::Key;
using brixtest::window::Phase;
using KaF::Application;

namespace {

// Gives each test an application that has launched, drawn its first frame and become active. A
// test then posts window events and reads the effects from the recording application's journal and
// view.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video system starts, so it has to be set before the
        // shell opens.
        env.set("SDL_VIDEODRIVER", "offscreen");
        Application::setFactory([] { return std::make_unique<RecordingApplication>(); });
        KaF::ApplicationFacade::shared = std::make_shared<KaF::DefaultApplicationFacade>();
        // The delegate gets its helper from the installed factory, so this must come before the
        // delegate is made; otherwise thirdParty() would be null and there would be no log file to
        // read.
        ThirdPartyHelper::installLaunchServices();
        ASSERT_TRUE(shell.open({}));
        delegate = std::make_unique<ApplicationDelegate>();
        ASSERT_TRUE(shell.launch(*delegate));
    }
    void TearDown() override {
        // The delegate goes before the shell it was launched on, and the shell closes before the
        // facade and the factory are removed.
        delegate.reset();
        shell.close();
        KaF::ApplicationFacade::shared.reset();
        Application::setFactory(nullptr);
        // Drops the shared preferences so that the next test does not see values held in memory by
        // this one.
        KaNative::UserDefaults::resetStandard();
    }
    // The unchecked cast holds because the factory set in SetUp makes nothing but
    // RecordingApplication.
    RecordingApplication* app() { return static_cast<RecordingApplication*>(Application::existingInstance()); }
    brixtest::RecordingView* view() { return app()->view(); }

    // Lets the shell take the events posted (and draw one frame when it is active).
    bool window(Change change) {
        brixtest::window::post(change);
        // One step follows each posted event, so effects can be checked right after the call. The
        // result is false once the application has quit.
        return shell.step();
    }
    bool key(Key k) {
        brixtest::window::press(k);
        return shell.step();
    }
    bool mouse(Phase phase, int x, int y) {
        brixtest::window::mouse(phase, x, y);
        return shell.step();
    }
    bool finger(Phase phase, long long id, float x, float y) {
        brixtest::window::finger(phase, id, x, y);
        return shell.step();
    }
    // The journal's entries from the first one equal to `from` on.
    std::vector<std::string> journalFrom(const std::string& from) {
        // If the entry is missing, the result is empty, which makes the comparison fail rather
        // than read past the end.
        auto it = std::find(app()->journal.begin(), app()->journal.end(), from);
        return std::vector<std::string>(it, app()->journal.end());
    }

    // Members are destroyed in reverse order, so the delegate goes before the shell and the
    // environment guard goes last, even when SetUp stops halfway.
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
    // This frame was drawn during the launch, before any test code called step(); the step further
    // down draws the second.
    EXPECT_EQ(1, view()->draws);
    EXPECT_EQ(Vector(480, 720), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_NE(nullptr, static_cast<ThirdPartyHelper*>(delegate->thirdParty())->fileLogger());
    EXPECT_TRUE(shell.isActive());
    EXPECT_TRUE(shell.step());
    EXPECT_EQ(2, view()->draws);
}

TEST_F(LifecycleTest, ResignActiveSuspendsSoundSavesAndStopsTheFrameLoopUntilBecomeActive) {
    // The value is set without a save, so finding it in the file later proves that resigning wrote
    // it.
    app()->preferences->setIntForKey(31, KaString::createWithAscii("UNSAVED"), false);
    ASSERT_TRUE(window(Change::FocusLost));
    EXPECT_EQ("resign", app()->journal.back());
    EXPECT_TRUE(app()->soundManager->isSuspended());
    EXPECT_FALSE(view()->isEnabled());
    // A separate UserDefaults reads the file itself; the shared one could answer from memory.
    EXPECT_EQ(31, KaNative::UserDefaults(brixtest::homePath("preferences.json")).integerForKey("UNSAVED"));
    EXPECT_FALSE(shell.hasDisplayLink());
    int drawsWhileInactive = view()->draws;
    // A harmless event makes the shell take a step, which shows that stepping while inactive draws
    // nothing.
    ASSERT_TRUE(window(Change::Moved));
    EXPECT_EQ(drawsWhileInactive, view()->draws);

    ASSERT_TRUE(window(Change::FocusGained));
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
    window(Change::FocusLost);
    window(Change::Hidden);
    window(Change::Minimized);
    window(Change::Restored);
    window(Change::Shown);
    window(Change::FocusGained);
    // Six events give four transitions. Being hidden and minimized together counts as one trip to
    // the background, and the size entry comes from the first frame after activation.
    EXPECT_EQ((std::vector<std::string>{"resign", "background", "foreground", "become active", "size 480 x 720"}),
              journalFrom("resign"));
}

TEST_F(LifecycleTest, QuitResignsThenTerminatesAndTheLogHasEveryStep) {
    brixtest::window::quit();
    EXPECT_FALSE(shell.step());
    // The second step shows that quitting is final: it returns false again and adds no second
    // "resign" or "terminate".
    EXPECT_FALSE(shell.step());
    EXPECT_EQ((std::vector<std::string>{"resign", "terminate"}), journalFrom("resign"));
    EXPECT_EQ(1, KaNative::UserDefaults(brixtest::homePath("preferences.json")).integerForKey("PREFS_LAUNCHES_COUNT"));
    std::string log = brixtest::readFile(brixtest::homePath("logs/brix.log"));
    size_t active = log.find(" info applicationDidBecomeActive\n");
    size_t resign = log.find(" info applicationWillResignActive\n");
    size_t terminate = log.find(" info applicationWillTerminate\n");
    // npos is the largest size_t, so a missing later line would pass the order checks below;
    // presence is therefore asserted first.
    ASSERT_NE(std::string::npos, active);
    ASSERT_NE(std::string::npos, resign);
    ASSERT_NE(std::string::npos, terminate);
    EXPECT_LT(active, resign);
    EXPECT_LT(resign, terminate);
}

TEST_F(LifecycleTest, MouseAndFingersBecomeTouchesInDesignUnitsAndKeysTheBackButton) {
    // 480 x 720 pixels show the 640 x 960 design area at 0.75.
    mouse(Phase::Down, 240, 360);
    mouse(Phase::Move, 300, 360);
    finger(Phase::Down, 5, 0.5f, 0.25f); // touch id 1: dropped, the root view takes touch 0 only
    // With this flag set the view also takes touch 1, so the finger's move and lift arrive
    // although its press was dropped. Finger positions are fractions of the window: 0.25 of 480 is
    // 120 pixels, or 160 design units, and 0.25 of 720 is 180, or 240.
    view()->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    finger(Phase::Move, 5, 0.25f, 0.25f);
    finger(Phase::Up, 5, 0.25f, 0.25f);
    mouse(Phase::Up, 0, 0);
    mouse(Phase::Move, 10, 10); // no button held: no touch
    std::vector<std::string> expected{"down 320,480 #0", "move 400,480 #0", "move 160,240 #1", "up 160,240 #1",
                                      "up 0,0 #0"};
    EXPECT_EQ(expected, view()->touches);

    key(Key::Escape);
    key(Key::Backspace);
    key(Key::Space);
    // Escape and Backspace each give one back button; Space gives none.
    EXPECT_EQ((std::vector<int>{KA_BUTTON_BACK, KA_BUTTON_BACK}), view()->buttons);
}

TEST_F(LifecycleTest, AMouseButtonHeldWhenTheFocusGoesIsCancelled) {
    mouse(Phase::Down, 240, 360);
    window(Change::FocusLost);
    window(Change::FocusGained);
    // The cancel has already ended the touch, so this release must not be reported as an "up" for
    // a touch the view no longer has.
    mouse(Phase::Up, 240, 360);
    EXPECT_EQ((std::vector<std::string>{"down 320,480 #0", "cancel 0,0 #0"}), view()->touches);
}

// A window resized while the game is inactive (no frame loop runs) follows at once: the metrics, and one frame
// drawn over the whole new drawable; the frame loop stays stopped until the game is active again.
TEST_F(LifecycleTest, AWindowResizedWhileInactiveFollowsAtOnce) {
    ASSERT_TRUE(window(Change::FocusLost));
    const int draws = view()->draws;
    ASSERT_TRUE(brixtest::window::resizeCurrentWindow(720, 480));
    ASSERT_TRUE(shell.step());
    EXPECT_EQ(Vector(720, 480), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_EQ("size 720 x 480", app()->journal.back());
    // Exactly one frame is drawn for the new size, and the checks below show that it neither
    // restarts the frame loop nor enables the view.
    EXPECT_EQ(draws + 1, view()->draws);
    EXPECT_FALSE(shell.hasDisplayLink());
    EXPECT_FALSE(view()->isEnabled());
    ASSERT_TRUE(window(Change::FocusGained));
    const std::vector<std::string>& journal = app()->journal;
    // The iterator arithmetic below needs at least two entries.
    ASSERT_LE(2u, journal.size());
    // The size is reported a second time although it has not changed since, because activation
    // rebuilds the buffers.
    EXPECT_EQ((std::vector<std::string>{"become active", "size 720 x 480"}),
              std::vector<std::string>(journal.end() - 2, journal.end()));
    EXPECT_EQ(draws + 2, view()->draws);
}

TEST_F(LifecycleTest, TheWindowFollowsItsSizeWhateverItsShape) {
    // Landscape, square and portrait. Each size differs from the one before it and from the 480 x
    // 720 start, so each step has to make a new report.
    const int sizes[][2] = {{720, 480}, {600, 600}, {500, 800}};
    for (const auto& size : sizes) {
        ASSERT_TRUE(brixtest::window::resizeCurrentWindow(size[0], size[1]));
        ASSERT_TRUE(shell.step());
        const std::string reported = "size " + std::to_string(size[0]) + " x " + std::to_string(size[1]);
        EXPECT_EQ(reported, app()->journal.back());
        EXPECT_EQ(Vector(static_cast<float>(size[0]), static_cast<float>(size[1])), ScreenSizeMgr::PHYSICAL_SCREEN);
    }
}
