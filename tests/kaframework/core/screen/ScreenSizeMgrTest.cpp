/*
 * Checks how a 640x960 design area is fitted to a window and how registered elements are
 * re-anchored when the window size changes. ScreenSizeMgr reaches elements through an accessor,
 * here FakeAccess, which casts the handles back to plain structs whose fields the tests read
 * directly. Metrics, accessor and registry are static and outlive a test, so the fixture sets them
 * up first, and afterwards detaches its elements before taking the accessor away. A typical test
 * sets a field, attaches the element with flags, changes the window size and compares the field
 * with a value worked out by hand.
 */
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in for the element tree's elements: the registry only ever sees opaque pointers.
struct FakeElement {
    float x = 0, y = 0, width = 0, height = 0, scaleX = 1, scaleY = 1;
};

FakeElement* fake(BaseElement* e) {
    return reinterpret_cast<FakeElement*>(e);
}

BaseElement* handle(FakeElement& e) {
    return reinterpret_cast<BaseElement*>(&e);
}

class FakeAccess : public ScreenSizeMgr::ElementAccess {
public:
    Vector getPosition(BaseElement* e) override { return Vector(fake(e)->x, fake(e)->y); }
    void setX(BaseElement* e, float x) override { fake(e)->x = x; }
    void setY(BaseElement* e, float y) override { fake(e)->y = y; }
    float getWidth(BaseElement* e) override { return fake(e)->width; }
    float getHeight(BaseElement* e) override { return fake(e)->height; }
    void setWidth(BaseElement* e, float w) override { fake(e)->width = w; }
    void setHeight(BaseElement* e, float h) override { fake(e)->height = h; }
    void setScaleX(BaseElement* e, float s) override { fake(e)->scaleX = s; }
    void setScaleY(BaseElement* e, float s) override { fake(e)->scaleY = s; }
};

class ScreenSizeMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenSizeMgr::setElementAccess(&access);
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        // Metrics left by an earlier test would otherwise carry over. This size has scale 1 and a
        // margin of (1136 - 960) / 2 = 88 above and below, with none at the sides.
        ScreenSizeMgr::updatePhysicalScreen(640, 1136);
    }
    void TearDown() override {
        // The handles are addresses of fixture members, so they must leave the registry before the
        // fixture dies. Detaching an element that was not attached does nothing, so all three can
        // be listed whatever the test did.
        for (FakeElement* e : {&a, &b, &c}) {
            ScreenSizeMgr::detach(handle(*e));
        }
        EXPECT_EQ(ScreenSizeMgr::registeredCount(), 0);
        ScreenSizeMgr::setElementAccess(nullptr);
    }
    FakeAccess access;
    FakeElement a, b, c;
};

struct MetricsCase {
    int width, height;
    float scale, offsetX, offsetY, fullX, fullY;
};

TEST(ScreenMetrics, FitTheDesignAreaCentredAtUniformScale) {
    // Scale is the smaller of width / 640 and height / 960. Full size is the window divided by the
    // scale, and the offset is half of its excess over the design area, in design units. For
    // 1536x2048 the scale is min(2.4, 2.133) = 2.133, the full width 1536 / 2.133 = 720 and the
    // offset (720 - 640) / 2 = 40.
    const MetricsCase cases[] = {
        {640, 960, 1, 0, 0, 640, 960},
        {640, 1136, 1, 0, 88, 640, 1136},
        {1536, 2048, 2048.f / 960, 40, 0, 720, 960},
        {320, 480, 0.5f, 0, 0, 640, 960},
        // Landscape: the height limits the scale.
        {960, 640, 640.f / 960, 400, 0, 1440, 960},
    };
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    for (const MetricsCase& m : cases) {
        SCOPED_TRACE(testing::Message() << m.width << "x" << m.height);
        ScreenSizeMgr::updatePhysicalScreen(m.width, m.height);
        EXPECT_FLOAT_EQ(SCREEN_SCALE.x, m.scale);
        EXPECT_FLOAT_EQ(SCREEN_SCALE.y, m.scale);
        EXPECT_NEAR(SCREEN_OFFSET.x, m.offsetX, 1e-3);
        EXPECT_NEAR(SCREEN_OFFSET.y, m.offsetY, 1e-3);
        EXPECT_NEAR(FULLSCREEN.x, m.fullX, 1e-3);
        EXPECT_NEAR(FULLSCREEN.y, m.fullY, 1e-3);
    }
}

TEST(ScreenMetrics, AZeroSizeGivesZeroMetricsNotInfinities) {
    brixtest::LogCapture log;
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    // A window of no size fits at scale 0, and dividing by that would give non-finite sizes; zeros
    // and a log line are expected instead.
    ScreenSizeMgr::updatePhysicalScreen(0, 0);
    EXPECT_EQ(SCREEN_SCALE.x, 0);
    EXPECT_EQ(FULLSCREEN.x, 0);
    EXPECT_TRUE(log.contains("no metrics"));
}

TEST_F(ScreenSizeMgrTest, EdgeFlagsMoveByTheMarginNowAndAfterEverySizeChange) {
    // The margin is 88 here: BOTTOM adds it, 900 + 88 = 988, and TOP subtracts it, 100 - 88 = 12.
    a.y = 900;
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::BOTTOM);
    EXPECT_FLOAT_EQ(a.y, 988);
    b.y = 100;
    ScreenSizeMgr::attach(handle(b), ScreenSizeMgr::TOP);
    EXPECT_FLOAT_EQ(b.y, 12);

    // Back to 2:3: the recorded positions come back.
    ScreenSizeMgr::updatePhysicalScreen(640, 960);
    EXPECT_FLOAT_EQ(a.y, 900);
    EXPECT_FLOAT_EQ(b.y, 100);
    ScreenSizeMgr::updatePhysicalScreen(1536, 2048);
    // The side margin is now 40, so 10 - 40 = -30. This second attach does not record x = 10: the
    // 0 from the first attach stays the base, as the next size change shows.
    a.x = 10;
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::LEFT | ScreenSizeMgr::RIGHT);
    EXPECT_NEAR(a.x, -30, 1e-3) << "LEFT wins over RIGHT";
    ScreenSizeMgr::updatePhysicalScreen(640, 960);
    EXPECT_NEAR(a.x, 0, 1e-3) << "the position recorded at the first attach, minus the new margin";
}

TEST_F(ScreenSizeMgrTest, AttachingTwiceAppliesTwiceButReanchorsFromTheRecordedPosition) {
    ScreenSizeMgr::updatePhysicalScreen(1536, 2048);
    a.x = 100;
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::LEFT);
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::LEFT);
    // Each attach moves the current x by the margin, 100 - 40 - 40 = 20, while an update starts
    // from the recorded 100 and gives 60, even when the size is the same.
    EXPECT_NEAR(a.x, 20, 1e-3);
    ScreenSizeMgr::updatePhysicalScreen(1536, 2048);
    EXPECT_NEAR(a.x, 60, 1e-3);
}

TEST_F(ScreenSizeMgrTest, SizeAndScaleFlagsFollowTheWholeScreen) {
    ScreenSizeMgr::updatePhysicalScreen(1536, 2048);
    a.width = 10;
    a.height = 20;
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::FULLSCREEN_WIDTH | ScreenSizeMgr::FULLSCREEN_HEIGHT);
    EXPECT_NEAR(a.width, 720, 1e-3);
    EXPECT_NEAR(a.height, 960, 1e-3);
    b.width = 360;
    b.height = 480;
    ScreenSizeMgr::attach(handle(b),
                          ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_X | ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_Y);
    // The self flags divide the full size by the element's own size, 720 / 360 and 960 / 480; the
    // physical flags below divide it by the design size, 720 / 640 and 960 / 960.
    EXPECT_NEAR(b.scaleX, 2, 1e-4);
    EXPECT_NEAR(b.scaleY, 2, 1e-4);
    ScreenSizeMgr::attach(handle(c), ScreenSizeMgr::SCALE_TO_PHYSICAL_X | ScreenSizeMgr::SCALE_TO_PHYSICAL_Y);
    EXPECT_NEAR(c.scaleX, 720.f / 640, 1e-4);
    EXPECT_NEAR(c.scaleY, 1, 1e-4);

    ScreenSizeMgr::updatePhysicalScreen(640, 1136);
    EXPECT_NEAR(a.width, 640, 1e-3);
    EXPECT_NEAR(a.height, 1136, 1e-3);
    EXPECT_NEAR(c.scaleY, 1136.f / 960, 1e-4);
}

TEST_F(ScreenSizeMgrTest, CentringBitsRegisterNothing) {
    a.x = 5;
    a.width = 3;
    // One centring bit cancels the whole call: LEFT and FULLSCREEN_WIDTH beside it have no effect
    // either.
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::HCENTER | ScreenSizeMgr::LEFT | ScreenSizeMgr::FULLSCREEN_WIDTH);
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::VCENTER);
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(ScreenSizeMgr::registeredCount(), 0);
}

TEST_F(ScreenSizeMgrTest, DetachStopsReanchoringAndTheElementsLayouts) {
    int laidOut = 0;
    a.y = 900;
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::BOTTOM);
    ScreenSizeMgr::follow(handle(a), [&] { ++laidOut; });
    ScreenSizeMgr::updatePhysicalScreen(640, 960);
    EXPECT_EQ(laidOut, 2);

    ScreenSizeMgr::detach(handle(a));
    // A repeated detach is harmless. If a were still attached, the update below would move it to
    // 900 + 88 = 988.
    ScreenSizeMgr::detach(handle(a));
    ScreenSizeMgr::updatePhysicalScreen(640, 1136);
    EXPECT_FLOAT_EQ(a.y, 900);
    EXPECT_EQ(laidOut, 2);
}

// A layout given with an element runs at once, after each size change in the order the layouts were given (after the
// re-anchoring it may read), and no more once its element is detached, even when an earlier layout detaches it.
TEST_F(ScreenSizeMgrTest, LayoutsFollowTheWindowUntilTheirElementIsDetached) {
    std::vector<std::string> ran;
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::FULLSCREEN_WIDTH);
    ScreenSizeMgr::follow(handle(a), [&] { ran.push_back("a width " + std::to_string(std::lround(a.width))); });
    // This first run comes before c is followed, so c's layout still gets its own first run. At
    // the next size change c is registered and is dropped in the middle of the pass.
    ScreenSizeMgr::follow(handle(b), [&] {
        ran.push_back("b");
        ScreenSizeMgr::detach(handle(c));
    });
    ScreenSizeMgr::follow(handle(c), [&] { ran.push_back("c"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"a width 640", "b", "c"}));
    ran.clear();
    // Scale is min(1280 / 640, 960 / 960) = 1, so the full width is 1280; a's layout sees that
    // value only if re-anchoring comes before the layouts.
    ScreenSizeMgr::updatePhysicalScreen(1280, 960);
    EXPECT_EQ(ran, (std::vector<std::string>{"a width 1280", "b"})) << "c's layout runs after c went";
    ScreenSizeMgr::detach(handle(a));
    ScreenSizeMgr::detach(handle(b));
    ran.clear();
    ScreenSizeMgr::updatePhysicalScreen(640, 960);
    EXPECT_TRUE(ran.empty());

    brixtest::LogCapture log;
    ScreenSizeMgr::follow(nullptr, [&] { ran.push_back("none"); });
    ScreenSizeMgr::follow(handle(a), nullptr);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ScreenSizeMgr::registeredCount(), 0);
    EXPECT_EQ(2u, log.lines().size());
    EXPECT_TRUE(log.contains("nothing follows the window"));
}

TEST_F(ScreenSizeMgrTest, AttachWithoutAnElementAccessorIsLoggedAndIgnored) {
    brixtest::LogCapture log;
    ScreenSizeMgr::setElementAccess(nullptr);
    a.x = 7;
    ScreenSizeMgr::attach(handle(a), ScreenSizeMgr::LEFT);
    EXPECT_EQ(a.x, 7);
    EXPECT_EQ(ScreenSizeMgr::registeredCount(), 0);
    EXPECT_TRUE(log.contains("no element accessor"));
}

TEST_F(ScreenSizeMgrTest, AttachAndDetachFromTwoThreadsKeepTheRegistryWhole) {
    // The vectors are not resized, so the element addresses stay valid as handles. Each thread
    // works on its own vector, and the two meet only inside ScreenSizeMgr.
    std::vector<FakeElement> left(200), right(200);
    auto churn = [](std::vector<FakeElement>& elements) {
        for (int round = 0; round < 5; ++round) {
            for (FakeElement& e : elements) {
                ScreenSizeMgr::attach(handle(e), ScreenSizeMgr::TOP | ScreenSizeMgr::FULLSCREEN_WIDTH);
            }
            for (FakeElement& e : elements) {
                ScreenSizeMgr::detach(handle(e));
            }
        }
    };
    std::thread worker(churn, std::ref(left));
    churn(right);
    worker.join();
    EXPECT_EQ(ScreenSizeMgr::registeredCount(), 0);
}

} // namespace
