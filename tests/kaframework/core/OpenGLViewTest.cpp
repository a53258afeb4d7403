/*
 * Runs the view and its controller against a fake host, so that size, clock and frame ticks are
 * set by hand. Making the controller launches the application through the recording facade and
 * draws a frame; after that, each host.fire(time) is one tick, and touches are handed straight to
 * the view. What the view passes on ends up in the facade's calls and frame times. Activation
 * comes through the shared notification center, and the facade has to be installed before the
 * controller exists.
 */
#include "kaframework/core/OpenGLView.h"
#include "kaframework/core/InputManager.h"
#include "kaframework/core/RootViewController.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "tests/kaframework/core/FakeViewHost.h"
#include "tests/kaframework/core/RecordingFacade.h"

#include <gtest/gtest.h>

using KaNative::AppNotification;
using KaNative::NotificationCenter;
using KaNative::TouchPoint;

namespace {

class OpenGLViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        facade = std::make_shared<brixtest::RecordingFacade>();
        KaF::ApplicationFacade::shared = facade;
    }
    void TearDown() override {
        // The controller goes first, while the facade it reports to is still installed.
        controller.reset();
        KaF::ApplicationFacade::shared.reset();
    }
    OpenGLView& launch() {
        controller = std::make_unique<RootViewController>(host);
        return *controller->openglView();
    }
    // Makes a list of one touch. The key stands for the finger as the platform knows it; the
    // facade sees the view's own small ids instead.
    static std::vector<TouchPoint> at(uint64_t key, float x = 0, float y = 0) { return {{key, x, y}}; }

    // Declared before the controller, so the host outlives the controller that uses it.
    brixtest::FakeViewHost host;
    std::shared_ptr<brixtest::RecordingFacade> facade;
    std::unique_ptr<RootViewController> controller;
};

} // namespace

TEST_F(OpenGLViewTest, LaunchReportsThePixelSizeThenDrawsTheFirstFrameAtOnce) {
    launch();
    // The size must be known before the first update and draw, and both of those happen within the
    // launch, without a tick from the host.
    std::vector<std::string> expected{"launch 480x720", "size 480x720", "update", "draw"};
    EXPECT_EQ(expected, facade->calls);
    EXPECT_EQ(1, host.presents);
    EXPECT_EQ(controller.get(), RootViewController::instance());
    controller.reset();
    EXPECT_EQ(nullptr, RootViewController::instance());
    EXPECT_FALSE(host.hasDisplayLink());
}

TEST_F(OpenGLViewTest, FrameTimeIsZeroAfterActivationAndClampedToATenth) {
    launch();
    host.fire(100.016);
    host.fire(100.616); // half a second and more: clamped
    // The earlier time still becomes the new reference: the next tick at 100.520 gives 0.02, where
    // measuring from 100.616 would have given 0 again.
    host.fire(100.500); // earlier than the previous frame: 0
    host.fire(100.520);
    NotificationCenter::defaultCenter().post(AppNotification::WillResignActive);
    EXPECT_FALSE(host.hasDisplayLink());
    NotificationCenter::defaultCenter().post(AppNotification::DidBecomeActive);
    // The time spent inactive is not counted: this tick gives 0, and the next one measures from
    // 300.0 and gives 0.05.
    host.fire(300.0);
    host.fire(300.05);
    std::vector<float> expected{0.0f, 0.016f, 0.1f, 0.0f, 0.02f, 0.0f, 0.05f};
    ASSERT_EQ(expected.size(), facade->frameTimes.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The times are differences of doubles stored as floats, so they are compared with a small
        // tolerance.
        EXPECT_NEAR(expected[i], facade->frameTimes[i], 1e-5) << i;
    }
}

TEST_F(OpenGLViewTest, OnlyPortraitSizeChangesRebuildTheBuffers) {
    launch();
    host.width = 720;
    host.height = 480;
    host.fire(101);
    host.width = 600;
    host.height = 900;
    host.fire(102);
    // The size is the same as on the tick before, so no buffer is made: the two counted below are
    // the one from the launch and the one for 600 x 900.
    host.fire(103);
    EXPECT_EQ((std::vector<std::string>{"size 480x720", "size 600x900"}), facade->callsStartingWith("size"));
    EXPECT_EQ(2, host.renderbuffersMade);
    // Resigning frees the buffers: the first frame after activation rebuilds and reports again.
    NotificationCenter::defaultCenter().post(AppNotification::WillResignActive);
    NotificationCenter::defaultCenter().post(AppNotification::DidBecomeActive);
    host.fire(104);
    EXPECT_EQ(3u, facade->callsStartingWith("size").size());
}

// A resizable desktop window reports every new shape, or the metrics and viewport would stay at the old size.
TEST_F(OpenGLViewTest, ADesktopWindowFollowsLandscapeAndSquareSizesToo) {
    host.anyShape = true;
    launch();
    // The repeated 600 x 600 must not rebuild anything, so four ticks add three buffers to the one
    // made at launch.
    const float sizes[][2] = {{720, 480}, {600, 600}, {600, 600}, {500, 900}};
    double t = 101;
    for (const auto& size : sizes) {
        host.width = size[0];
        host.height = size[1];
        host.fire(t++);
    }
    EXPECT_EQ((std::vector<std::string>{"size 480x720", "size 720x480", "size 600x600", "size 500x900"}),
              facade->callsStartingWith("size"));
    EXPECT_EQ(4, host.renderbuffersMade);
}

TEST_F(OpenGLViewTest, TouchIdsCountUpWhileAnyTouchIsDownAndRestartAtZero) {
    OpenGLView& view = launch();
    facade->calls.clear();
    // Keys 11, 12 and 13 get ids 0, 1 and 2. Although 11 then ends and frees 0, key 14 gets 3,
    // because ids are not reused while other touches are down. Once 12, 13 and 14 are gone too,
    // the count restarts and key 15 gets 0.
    view.touchesBegan(at(11, 1, 2));
    view.touchesBegan(at(12));
    view.touchesBegan(at(13));
    view.touchesEnded(at(11, 5, 6));
    view.touchesBegan(at(14));
    view.touchesBegan(at(12)); // already tracked: keeps its id
    view.touchesMoved(at(99)); // unknown: skipped
    view.touchesCancelled(at(12));
    view.touchesEnded(at(13));
    view.touchesEnded(at(14));
    view.touchesBegan(at(15));
    std::vector<std::string> expected{"began 0 1,2", "began 1 0,0",     "began 2 0,0", "ended 0 5,6", "began 3 0,0",
                                      "began 1 0,0", "cancelled 1 0,0", "ended 2 0,0", "ended 3 0,0", "began 0 0,0"};
    EXPECT_EQ(expected, facade->calls);
}

TEST_F(OpenGLViewTest, CancellingAllTouchesThroughTheInputManagerSilencesThem) {
    OpenGLView& view = launch();
    view.touchesBegan(at(1));
    view.touchesBegan(at(2));
    facade->calls.clear();
    // The tracked touches are forgotten without a cancel being reported, so later moves and ends
    // for their keys are unknown and skipped. With nothing tracked, the next touch starts at id 0
    // again.
    KaF::InputManager::instance()->platformCancelAllTouches();
    view.touchesMoved(at(1));
    view.touchesEnded(at(2));
    EXPECT_TRUE(facade->calls.empty());
    view.touchesBegan(at(3));
    EXPECT_EQ(std::vector<std::string>{"began 0 0,0"}, facade->calls);
}

TEST_F(OpenGLViewTest, TheInputManagerHasNoAccelerometerAndNoGamepadCodes) {
    KaF::InputManager* input = KaF::InputManager::instance();
    EXPECT_EQ(input, KaF::InputManager::instance());
    // Starting and stopping are accepted but change nothing: the acceleration stays 0, and the
    // code lookups below answer 0.
    input->platformStartAccelerometer(60.0f, 0.0f);
    input->platformStopAccelerometer();
    EXPECT_EQ(0.0f, input->acceleration[0]);
    EXPECT_EQ(0, input->platformGetKeyCode(7));
    EXPECT_EQ(0, input->platformGetAxisCode(2));
    EXPECT_TRUE(input->gamepadObservers.empty());
}
