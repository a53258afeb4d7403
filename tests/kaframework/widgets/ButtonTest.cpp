// Buttons and tap areas driven by scripted touches through the root view: the classic button's zone and its
// tolerance, the newer button that follows the finger out and back, delegates before handlers, multi-touch.

#include "kaframework/widgets/Button.h"
#include "kaframework/visual/RectangleElement.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;

namespace {

// Sends finger downs, moves and ups through the root and checks what the calls returned, the state
// the button was left in and what its delegate and handlers recorded. A button has to be drawn
// before a touch can hit it, because its zone comes from the drawn position. Delegates are objects
// on the test's stack, so they have to outlive the touches. The classic button drops a press for
// good once the finger leaves, while KaButton keeps its finger until the release.
class Journal : public ButtonDelegate {
public:
    void onButtonPressed(int id) override { lines.push_back("delegate " + std::to_string(id)); }
    std::vector<std::string> lines;
};

// A 100 x 50 button with its top-left corner at (100, 200).
Button* classicButton(int id = 7) {
    Button* b = Button::create(solidFace(100, 50), solidFace(100, 50), id);
    b->x = 100;
    b->y = 200;
    return b;
}

class ButtonTest : public WidgetTest {};

TEST_F(ButtonTest, ClassicButtonTakesTheDownElementsSizeAndShowsOneStateAtATime) {
    Button* b = classicButton();
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(b->height, 50);
    EXPECT_TRUE(b->getChild(0)->isEnabled());
    EXPECT_FALSE(b->getChild(1)->isEnabled());
    b->setState(1);
    EXPECT_FALSE(b->getChild(0)->isEnabled());
    EXPECT_TRUE(b->getChild(1)->isEnabled());
}

TEST_F(ButtonTest, ReleasesAreTestedAgainstTheLargerZone) {
    struct Case {
        const char* what;
        float upX, upY;
        bool fires;
    };
    // The zone is x 100..200, y 200..250; moves and releases get 15 more on every side.
    const Case cases[] = {
        {"inside", 150, 225, true},
        {"10 right of the zone", 210, 225, true},
        {"10 above the zone", 150, 190, true},
        {"20 right of the zone", 220, 225, false},
        {"20 below the zone", 150, 270, false},
    };
    for (const Case& c : cases) {
        Journal journal;
        Button* b = classicButton();
        b->delegate = &journal;
        show(b);
        ASSERT_TRUE(down(150, 225)) << c.what;
        EXPECT_EQ(b->state, 1) << c.what;
        // Moving to the release point first means that an outside row loses its press here, before
        // the up. At x 210 the press holds, since 200 + 15 = 215; at 220 it is gone.
        move(c.upX, c.upY);
        EXPECT_EQ(up(c.upX, c.upY), c.fires) << c.what;
        EXPECT_EQ(journal.lines.size(), c.fires ? 1u : 0u) << c.what;
        EXPECT_EQ(b->state, 0) << c.what;
        // The journal dies with this round while the button still points to it, and a button left
        // on the root would lie in the same place as the next one.
        root()->removeChild(b);
    }
}

TEST_F(ButtonTest, ATouchDownUsesTheExactZone) {
    Button* b = classicButton();
    show(b);
    // 205 lies within the 15 extra units a release would get, yet a down is refused there, as the
    // exact zone ends at 200.
    EXPECT_FALSE(down(205, 225));
    EXPECT_EQ(b->state, 0);
    EXPECT_TRUE(down(199, 249));
}

TEST_F(ButtonTest, APressLostByAMoveOutDoesNotComeBack) {
    Journal journal;
    Button* b = classicButton();
    b->delegate = &journal;
    show(b);
    down(150, 225);
    EXPECT_FALSE(move(300, 225));
    EXPECT_EQ(b->state, 0);
    EXPECT_FALSE(move(150, 225));
    EXPECT_EQ(b->state, 0);
    EXPECT_FALSE(up(150, 225));
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(ButtonTest, DelegateFirstThenHandlersAndATakenTouchWithoutEither) {
    // One list for the delegate and the handlers, so that it shows the order between the two kinds
    // as well.
    std::vector<std::string> order;
    class Ordered : public ButtonDelegate {
    public:
        explicit Ordered(std::vector<std::string>& o) : out(o) {}
        void onButtonPressed(int id) override { out.push_back("delegate " + std::to_string(id)); }
        std::vector<std::string>& out;
    } delegate(order);
    Button* b = classicButton(3);
    b->delegate = &delegate;
    b->addPressHandler([&order](Button* pressed) { order.push_back("first " + std::to_string(pressed->id)); });
    b->addPressHandler([&order](Button*) { order.push_back("second"); });
    show(b);
    EXPECT_TRUE(tap(150, 225));
    EXPECT_EQ(order, (std::vector<std::string>{"delegate 3", "first 3", "second"}));

    Button* bare = classicButton();
    bare->y = 400;
    show(bare);
    EXPECT_TRUE(tap(150, 425));
}

TEST_F(ButtonTest, TouchMarginsGrowTheZoneOnTheirOwnSideOnly) {
    Button* b = classicButton();
    b->setTouchIncreaseLeftRightTopBottom(20, 0, 0, 0);
    show(b);
    // 20 more on the left starts the zone at x 80, so 85 hits. The other edges stay: 205 is past
    // the right one at 200, and 195 is above the top one at 200.
    EXPECT_TRUE(down(85, 225));
    up(85, 225);
    EXPECT_FALSE(down(205, 225));
    EXPECT_FALSE(down(150, 195));
}

TEST_F(ButtonTest, AButtonNeverDrawnHasNoZone) {
    Button* b = classicButton();
    root()->addChild(b);
    EXPECT_FALSE(down(150, 225));
    EXPECT_EQ(b->state, 0);
}

TEST_F(ButtonTest, ASecondFingerNeitherPressesNorReleasesWithoutMultiTouch) {
    Journal journal;
    Button* b = classicButton();
    b->delegate = &journal;
    show(b);
    EXPECT_FALSE(down(150, 225, 1));
    EXPECT_EQ(b->state, 0);
    ASSERT_TRUE(down(150, 225, 0));
    // Finger 1 did not press the button, so its up is refused and the press of finger 0 stays.
    EXPECT_FALSE(up(150, 225, 1));
    EXPECT_EQ(b->state, 1);
    EXPECT_TRUE(up(150, 225, 0));
    EXPECT_EQ(journal.lines.size(), 1u);

    // With the multi-touch bit the second finger is a finger like the first.
    b->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    root()->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    EXPECT_TRUE(down(150, 225, 1));
    EXPECT_TRUE(up(150, 225, 1));
    EXPECT_EQ(journal.lines.size(), 2u);
}

TEST_F(ButtonTest, KaButtonFollowsTheFingerOutAndBackAndFiresOnce) {
    Journal journal;
    int handled = 0;
    RectangleElement* upFace = solidFace(80, 40);
    RectangleElement* downFace = solidFace(60, 60);
    KaButton* b = KaButton::create(upFace, downFace, 5, &journal);
    b->addPressHandler([&handled](KaButton*) { ++handled; });
    b->x = 300;
    b->y = 300;
    // Each side is the larger of the two faces: max(80, 60) = 80 wide and max(40, 60) = 60 high.
    EXPECT_EQ(b->width, 80);
    EXPECT_EQ(b->height, 60);
    show(b);
    EXPECT_TRUE(upFace->visible);
    EXPECT_FALSE(downFace->visible);

    ASSERT_TRUE(down(340, 330));
    EXPECT_FALSE(upFace->visible);
    EXPECT_TRUE(downFace->visible);
    EXPECT_TRUE(move(500, 330));
    // The right edge is at 300 + 80 = 380, so 500 is well out. State 2 is a press still held from
    // outside: the move is taken, but the up face shows.
    EXPECT_EQ(b->pressState, 2);
    EXPECT_TRUE(upFace->visible);
    EXPECT_FALSE(downFace->visible);
    EXPECT_TRUE(move(340, 330));
    EXPECT_EQ(b->pressState, 1);
    EXPECT_TRUE(downFace->visible);
    EXPECT_TRUE(up(340, 330));
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"delegate 5"}));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(b->pressState, 0);
    EXPECT_TRUE(upFace->visible);

    // Released outside: nothing fires, the press ends.
    down(340, 330);
    move(500, 330);
    // The up is still taken out here, because the press belongs to this finger until it lifts.
    EXPECT_TRUE(up(500, 330));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(b->pressState, 0);
}

TEST_F(ButtonTest, KaButtonLeavesOtherFingersToOtherElements) {
    KaButton* b = KaButton::create(solidFace(80, 40), solidFace(80, 40), 5, nullptr);
    b->x = 300;
    b->y = 300;
    b->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    root()->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    show(b);
    ASSERT_TRUE(down(340, 320, 2));
    // Finger 3 is on the same spot, but finger 2 made the press, so only finger 2 can move or end
    // it.
    EXPECT_FALSE(move(340, 320, 3));
    EXPECT_FALSE(up(340, 320, 3));
    EXPECT_EQ(b->pressState, 1);
    EXPECT_TRUE(up(340, 320, 2));
}

} // namespace
