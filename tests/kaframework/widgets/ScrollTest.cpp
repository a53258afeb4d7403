// The scroll container under scripted drags: held-back touches for its content, cancelling, edges, inertia, scroll
// points, and what it draws.

#include "kaframework/visual/RectangleElement.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace widgettest;

namespace {

// Puts scroll containers under a scripted finger and checks where the content ends up. A test
// builds a container with its window at (100, 100), shows it, then sends down, move and up with
// frames in between, since the touch delay, the coasting and the glides advance with time. The
// content's position is the negative of the scroll: scrolled by 30, the container stands at -30.
// Scroll points report to a recording delegate, first when a release picks a target and again on
// arrival. Content reacts through a button that counts its presses and elements that count their
// draws.
constexpr float kFrame = 1 / 60.0f;

// Keeps the two reports apart, so a test can tell a point that was chosen from one that was
// arrived at.
class Delegate : public ScrollableContainerDelegate {
public:
    void scrollPointReached(ScrollableContainer*, int index) override { reached.push_back(index); }
    void scrollPointTargeted(ScrollableContainer*, int index) override { targeted.push_back(index); }
    std::vector<int> reached;
    std::vector<int> targeted;
};

// Tells an element that was drawn from one that was merely given its position.
class CountingElement : public BaseElement {
public:
    void draw() override {
        ++draws;
        BaseElement::draw();
    }
    int draws = 0;
};

class ScrollTest : public WidgetTest {
protected:
    // A window of w x h with its top-left corner at (100, 100) onto content of cw x ch.
    ScrollableContainer* container(float w, float h, float cw, float ch) {
        ScrollableContainer* sc = ScrollableContainer::allocAndAutorelease();
        sc->initWithWidthHeightContainerWidthHeight(w, h, cw, ch);
        sc->x = 100;
        sc->y = 100;
        sc->delegate = &delegate;
        return sc;
    }
    // A 100 x 50 button at (50, 50) of the content.
    Button* contentButton(ScrollableContainer* sc) {
        Button* b = countingButton({100, 50}, &fired);
        // With the window at (100, 100) the button covers (150, 150) to (250, 200) on screen while
        // the scroll is 0. The tests press it at (175, 175).
        b->x = 50;
        b->y = 50;
        sc->addChild(b);
        return b;
    }
    // A drag from (x, y) by (dx, dy) in steps of at most 10 units, one frame apart.
    void drag(float x, float y, float dx, float dy) {
        // The extra step keeps each one below 10 units: a drag of 100 takes 11 steps of about 9.1.
        // Even a drag of 0 makes one move.
        const int steps = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy)) / 10) + 1;
        for (int i = 1; i <= steps; ++i) {
            // Worked out from the start each time, so rounding does not add up and the last step
            // lands on the end point. The caller sends down() before and up() after.
            move(x + dx * i / steps, y + dy * i / steps);
            frame();
        }
    }

    Delegate delegate;
    int fired = 0;
};

TEST_F(ScrollTest, ChildrenGoIntoTheContainer) {
    ScrollableContainer* sc = container(400, 300, 800, 600);
    BaseElement* child = BaseElement::create();
    EXPECT_EQ(sc->addChild(child), 0);
    // The child's parent is the inner container, not the element it was added to. That inner
    // container is what scrolling moves.
    EXPECT_EQ(child->parent, sc->container);
    EXPECT_EQ(child->parentAnchor, TOP | LEFT);
    EXPECT_EQ(sc->getChild(0), child);
    EXPECT_EQ(sc->childrenCount(), 1);
    sc->removeChild(child);
    EXPECT_EQ(sc->container->getChild(0), nullptr);
    Vector scroll, max, coefficient;
    sc->setScroll({30, 40});
    sc->provideScrollPosMaxScrollPosScrollCoeff(&scroll, &max, &coefficient);
    EXPECT_EQ(scroll, Vector(30, 40));
    EXPECT_EQ(sc->container->x, -30);
    // Content less window: 800 - 400 and 600 - 300.
    EXPECT_EQ(max, Vector(400, 300));
    // Content divided by window: 800 / 400 and 600 / 300.
    EXPECT_EQ(coefficient, Vector(2, 2));
}

TEST_F(ScrollTest, AShortTapReachesTheContentAtTheReleaseAndItsReleaseLater) {
    ScrollableContainer* sc = container(400, 300, 400, 900);
    Button* b = contentButton(sc);
    show(sc);
    ASSERT_TRUE(down(175, 175));
    // Too short for the delay to run out, so the button has not heard of the finger yet.
    run(0.05f);
    EXPECT_EQ(b->state, 0) << "held back";
    up(175, 175);
    EXPECT_EQ(b->state, 1) << "pressed at the release";
    // 0.15 s after the lift the button is still held down. The next 0.06 s make 0.21 s and cross
    // the 0.2 s mark.
    run(0.15f);
    EXPECT_EQ(fired, 0);
    run(0.06f);
    EXPECT_EQ(fired, 1) << "released 0.2 s after the finger lifted";
}

TEST_F(ScrollTest, RestingHandsTheGestureToTheContent) {
    ScrollableContainer* sc = container(400, 300, 400, 900);
    Button* b = contentButton(sc);
    show(sc);
    down(175, 175);
    // Long enough for the delay to run out: the held touch goes to the button, and the container
    // gives up the gesture.
    run(0.12f);
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(sc->touchState, 0);
    // Ends at y = 115, which is 35 units above the button's top edge.
    drag(175, 175, 0, -60);
    EXPECT_EQ(sc->getScroll(), Vector(0, 0)) << "no scrolling";
    EXPECT_EQ(b->state, 0) << "the button lost its press by its own rules";
    up(175, 115);
    // A release that was merely late would fire within this time.
    run(0.3f);
    EXPECT_EQ(fired, 0);
}

TEST_F(ScrollTest, ADragBeforeTheDelayCancelsTheHeldTouch) {
    ScrollableContainer* sc = container(400, 300, 400, 900);
    Button* b = contentButton(sc);
    show(sc);
    down(175, 175);
    // Sent before any frame has run, so the delay cannot have ended.
    move(175, 165);
    EXPECT_EQ(sc->delayTimer, 0) << "beyond the cancel distance";
    run(0.3f);
    EXPECT_EQ(b->state, 0) << "the held touch never reached the content";
    // The 10 units that cancelled the held touch also count as scrolling. None are lost.
    EXPECT_EQ(sc->getScroll(), Vector(0, 10));
    up(175, 165);
    run(0.3f);
    EXPECT_EQ(fired, 0);
}

TEST_F(ScrollTest, EdgesStopOrResistAndBounceBack) {
    ScrollableContainer* stiff = container(400, 300, 400, 900);
    show(stiff);
    down(300, 300);
    // The scroll can go to 900 - 300 = 600, and the drag asks for 100 more.
    drag(300, 300, 0, -700);
    EXPECT_EQ(stiff->getScroll(), Vector(0, 600)) << "stops exactly at the end";
    up(300, -400);
    root()->removeChild(stiff);

    ScrollableContainer* springy = container(400, 300, 400, 900);
    // Without this flag the content stops dead at its edge. With it the finger can pull it
    // further, at half speed.
    springy->bounceVertically = true;
    show(springy);
    down(300, 200);
    drag(300, 200, 0, 100);
    // Eleven steps: the first at full speed, the others at half beyond the top.
    const float step = 100 / 11.0f;
    // The first step starts at the edge, not beyond it, and so counts in full: about 9.1 + 90.9 /
    // 2 = 54.5.
    EXPECT_FLOAT_EQ(springy->container->y, step + (100 - step) / 2);
    up(300, 300);
    run(1);
    EXPECT_FLOAT_EQ(springy->container->y, 0) << "glided back";
}

TEST_F(ScrollTest, ContentSmallerThanTheWindowStaysOnThatAxis) {
    ScrollableContainer* sc = container(400, 300, 1200, 200);
    show(sc);
    down(300, 300);
    drag(300, 300, -50, -50);
    // The content is 200 high in a window of 300, so there is nothing to scroll vertically.
    // Sideways the same drag counts in full.
    EXPECT_EQ(sc->container->y, 0);
    EXPECT_EQ(sc->container->x, -50);
}

TEST_F(ScrollTest, InertiaFromTheLastStepDecaysAndStops) {
    ScrollableContainer* sc = container(400, 300, 4000, 300);
    show(sc);
    down(300, 200);
    // Four steps of 7.5 units, which leave the finger at 270. The move to 260 is then the last
    // step, 10 units long.
    drag(300, 200, -30, 0);
    move(260, 200);
    run(0.05f, kFrame);
    up(260, 200);
    // The last step sets the speed, and the short rest before the release does not wipe it out.
    EXPECT_NEAR(sc->velocity.x, -250, 0.5f);
    float previous = sc->velocity.x;
    frame();
    // A frame takes away 2 x 1/60 of the speed: from 250 to about 241.7.
    EXPECT_NEAR(sc->velocity.x, previous * (1 - 2 * kFrame), 0.01f);
    // The limit of 600 frames, 10 s, keeps the test from hanging if the coasting never ends.
    for (int i = 0; i < 600 && sc->velocity.x != 0; ++i) {
        previous = sc->velocity.x;
        frame();
    }
    EXPECT_EQ(sc->velocity.x, 0);
    // previous holds the speed before the last frame. A step of 0.2 units in 1/60 s means 12 units
    // per second.
    EXPECT_LT(std::fabs(previous * (1 - 2 * kFrame) * kFrame), 0.2f) << "stopped once a step fell below 0.2";
    // 40 units came from the finger, 300 to 260. The coasting must add more than 100.
    EXPECT_GT(sc->getScroll().x, 40 + 100);
}

TEST_F(ScrollTest, ScrollPointsStoreContainerPositions) {
    ScrollableContainer* sc = container(640, 300, 1920, 300);
    // -1 stands for scroll points that are not turned on, as distinct from a list that is still
    // empty.
    EXPECT_EQ(sc->getTotalScrollPoints(), -1);
    sc->turnScrollPointsOnWithCapacity(3);
    EXPECT_EQ(sc->addScrollPointAtXY(0, 0), 0);
    EXPECT_EQ(sc->addScrollPointAtXY(640, 0), 1);
    // Added as a scroll of 640, stored as the container position -640. Code that compares a point
    // with getScroll() has to turn the sign.
    EXPECT_EQ(sc->getScrollPoint(1), Vector(-640, 0));
    sc->placeToScrollPoint(1);
    EXPECT_EQ(sc->getScroll(), Vector(640, 0));
    // Placing is immediate, with no frame run, and is reported like an arrival.
    EXPECT_EQ(delegate.reached, (std::vector<int>{1}));
}

TEST_F(ScrollTest, AReleaseGlidesToTheNearestPointOrTheNextOneInTheFlingsDirection) {
    struct Case {
        float threshold; // NaN: no thresholds
        int target;
    };
    // The release is at scroll 700. Point 1 at 640 is 60 away and the nearest. With a threshold
    // the fling to the left carries on to point 2 at 1280.
    for (const Case& c : {Case{NAN, 1}, Case{100, 2}}) {
        // Starts each case with empty records. The reports of the first would otherwise turn up in
        // the second.
        delegate = Delegate();
        ScrollableContainer* sc = container(640, 300, 1920, 300);
        sc->turnScrollPointsOnWithCapacity(3);
        for (float px : {0.0f, 640.0f, 1280.0f}) {
            sc->addScrollPointAtXY(px, 0);
        }
        sc->snapVelocityThresholdX = sc->snapVelocityThresholdY = c.threshold;
        int reachedByHandler = -1;
        sc->scrollPointReachedHandler = [&reachedByHandler](int i) { reachedByHandler = i; };
        show(sc);
        // Set after show(), because onViewShown puts the scroll back to 0 unless resetOnShow is
        // off.
        sc->setScroll({690, 0});
        down(400, 200);
        move(390, 200);
        up(390, 200);
        EXPECT_EQ(sc->getScroll(), Vector(700, 0));
        EXPECT_EQ(sc->targetScrollPoint, c.target) << c.threshold;
        EXPECT_EQ(delegate.targeted, (std::vector<int>{c.target}));
        run(2);
        // Compared exactly, not nearly: the glide has to end on the stored position itself.
        EXPECT_EQ(sc->container->x, sc->getScrollPoint(c.target).x) << "lands exactly";
        EXPECT_EQ(delegate.reached, (std::vector<int>{c.target}));
        EXPECT_EQ(reachedByHandler, c.target);
        EXPECT_FALSE(sc->movingToScrollPoint);
        // The handler refers to a variable of this pass of the loop, so the container leaves the
        // screen before that variable goes.
        root()->removeChild(sc);
    }
}

// A release that picks a new target ends the coasting before the glide's speed is set, so the glide does not take
// the fling's speed: towards the left it goes at half the base speed, towards the right at the base speed.
TEST_F(ScrollTest, AGlideToANewTargetSetsOffAtTheBaseSpeedWhateverTheFling) {
    struct Case {
        const char* name;
        float step; // the finger's last step: negative flings to the left
        int target;
        float multiplier;
    };
    // All three start at scroll 640, on point 1. The left flings release at 650 and 680 and go on
    // to 1280, the right one releases at 600 and goes back to 0.
    const Case cases[] = {
        {"slow to the left", -10, 2, 0.5f},
        {"fast to the left", -40, 2, 0.5f},
        {"fast to the right", 40, 0, 1.0f},
    };
    std::vector<int> leftFrames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = Delegate();
        ScrollableContainer* sc = container(640, 300, 1920, 300);
        sc->turnScrollPointsOnWithCapacity(3);
        for (float px : {0.0f, 640.0f, 1280.0f}) {
            sc->addScrollPointAtXY(px, 0);
        }
        sc->snapVelocityThresholdX = sc->snapVelocityThresholdY = 100;
        show(sc);
        sc->setScroll({640, 0});
        down(400, 200);
        move(400 + c.step, 200);
        up(400 + c.step, 200);
        ASSERT_EQ(sc->targetScrollPoint, c.target);
        EXPECT_EQ(sc->velocity, Vector(0, 0)) << "the coasting ended";
        EXPECT_EQ(sc->moveSpeedMultiplier, c.multiplier);
        int frames = 0;
        // Counts frames until the arrival is reported. The limit ends the loop if it never is.
        while (delegate.reached.empty() && frames < 1000) {
            frame();
            ++frames;
        }
        EXPECT_EQ(delegate.reached, (std::vector<int>{c.target}));
        // The glide to the right runs at another multiplier, so its length is not comparable.
        if (c.step < 0) {
            leftFrames.push_back(frames);
        }
        root()->removeChild(sc);
    }
    // The same glide whatever the fling's speed (the faster finger starts it a little nearer); from 640 units away
    // at 2 x distance per second it takes over 1.5 s.
    ASSERT_EQ(leftFrames.size(), 2u);
    EXPECT_NEAR(leftFrames[0], leftFrames[1], 2);
    // 90 frames of 1/60 s are 1.5 s.
    EXPECT_GT(leftFrames[0], 90);
}

TEST_F(ScrollTest, AFlingJustAboveTheHorizonStillFindsThePointAhead) {
    // Points at the right end and far left; the nearest lies behind the fling.
    ScrollableContainer* sc = container(640, 300, 1920, 600);
    sc->turnScrollPointsOnWithCapacity(2);
    // The release is at scroll 690, so this point is 690 away and the other one 590. Choosing by
    // distance alone would pick index 1.
    sc->addScrollPointAtXY(0, 100);
    sc->addScrollPointAtXY(1280, 100);
    sc->snapVelocityThresholdX = 100;
    show(sc);
    sc->setScroll({700, 100});
    down(400, 200);
    // 10 units across and 0.2 up is about 1 degree off level. Taken as an angle of 359 degrees it
    // still has to count as close to 0, or the point ahead would seem to lie far off the fling's
    // direction.
    move(410, 199.8f);
    up(410, 199.8f);
    EXPECT_EQ(sc->targetScrollPoint, 0);
    EXPECT_EQ(delegate.targeted, (std::vector<int>{0}));
}

TEST_F(ScrollTest, NoPointWithinReachMeansNoGlide) {
    ScrollableContainer* sc = container(640, 300, 1280, 300);
    sc->turnScrollPointsOnWithCapacity(1);
    // The content scrolls to 1280 - 640 = 640 at most, so a point at 5000 can never be reached.
    sc->addScrollPointAtXY(5000, 0);
    show(sc);
    down(400, 200);
    move(380, 200);
    up(380, 200);
    EXPECT_EQ(sc->targetScrollPoint, -1);
    EXPECT_FALSE(sc->movingToScrollPoint);
    // Frames must also run through with a target of -1.
    run(0.5f);
}

TEST_F(ScrollTest, OnlyChildrenInTheWindowAreDrawnButAllArePlaced) {
    ScrollableContainer* sc = container(400, 300, 2000, 300);
    CountingElement* near = kaAllocAndAutorelease<CountingElement>();
    near->init();
    near->setSize({50, 50});
    CountingElement* far = kaAllocAndAutorelease<CountingElement>();
    far->init();
    far->setSize({50, 50});
    far->x = 1000;
    sc->addChild(near);
    sc->addChild(far);
    show(sc);
    EXPECT_EQ(near->draws, 1);
    EXPECT_EQ(far->draws, 0);
    // 100 for the window plus 1000 in the content. The window ends at 500.
    EXPECT_FLOAT_EQ(far->drawX, 1100);
    sc->setScroll({900, 0});
    frame();
    // At a scroll of 900 the far element stands at 100 + 1000 - 900 = 200, inside the window, and
    // the near one at -800.
    EXPECT_EQ(far->draws, 1);
    EXPECT_FLOAT_EQ(far->drawX, 200);
    EXPECT_EQ(near->draws, 1);
    EXPECT_FLOAT_EQ(near->drawX, -800) << "placed though not drawn";
}

// A scroll container inside another: the inner window is cut by the outer one, and the outer clip is back for
// what the outer content draws after it.
TEST_F(ScrollTest, NestedWindowsClipInsideEachOtherAndTheOuterClipComesBack) {
    ScrollableContainer* outer = container(400, 300, 800, 600);
    ScrollableContainer* inner = ScrollableContainer::allocAndAutorelease();
    inner->initWithWidthHeightContainerWidthHeight(200, 100, 600, 100);
    inner->x = 300; // half of it lies beyond the outer window's right edge
    inner->y = 20;
    RectangleElement* wide = solidFace(600, 100);
    wide->rectangleColor = RGBAColor(1, 0, 0, 1);
    inner->addChild(wide);
    outer->addChild(inner);
    RectangleElement* below = solidFace(600, 100);
    below->y = 150;
    below->rectangleColor = RGBAColor(0, 0, 1, 1);
    // Added after the inner container and so drawn after it. That order is what puts the restored
    // outer clip to the test.
    outer->addChild(below);
    show(outer);
    struct Probe {
        float x, y;
        int r, g, b;
    };
    // The inner window spans 400 to 600 across and the outer one ends at 500, so red may show from
    // 400 to 500 alone. The blue strip starts at y = 250 and is cut at 500 too.
    const Probe probes[] = {
        {450, 170, 255, 0, 0},                      // the inner window, inside the outer one
        {550, 170, 0, 0, 0},                        // the inner window's part beyond the outer one
        {150, 170, 0, 0, 0},                        // outside the inner window
        {150, 300, 0, 0, 255},                      // drawn after the inner container: clipped by the outer window only
        {450, 300, 0, 0, 255}, {550, 300, 0, 0, 0}, // beyond the outer window
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        EXPECT_PIXEL_NEAR(designPixel(p.x, p.y), p.r, p.g, p.b, 255, 2);
    }
    // Clipping must not stay switched on after the frame, or it would cut what is drawn next.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(ScrollTest, ShowingAgainResetsTheScroll) {
    ScrollableContainer* sc = container(400, 300, 800, 600);
    sc->setScroll({100, 100});
    sc->velocity = {50, 0};
    // Called directly, as if the view came up again. It clears the speed too, so old coasting does
    // not carry on.
    sc->onViewShown();
    EXPECT_EQ(sc->getScroll(), Vector(0, 0));
    EXPECT_EQ(sc->velocity, Vector(0, 0));
    sc->resetOnShow = false;
    sc->setScroll({100, 100});
    sc->onViewShown();
    EXPECT_EQ(sc->getScroll(), Vector(100, 100));
}

TEST_F(ScrollTest, DragDisabledAndTouchesOutsideAreNotTaken) {
    ScrollableContainer* sc = container(400, 300, 800, 600);
    show(sc);
    // (50, 50) lies above and to the left of the window's corner at (100, 100).
    EXPECT_FALSE(down(50, 50));
    sc->dragDisabled = true;
    down(300, 200);
    // With dragging disabled the move is not taken and the scroll stays put. The result of the
    // down before it is left unchecked.
    EXPECT_FALSE(move(250, 200));
    EXPECT_EQ(sc->getScroll(), Vector(0, 0));
}

} // namespace
