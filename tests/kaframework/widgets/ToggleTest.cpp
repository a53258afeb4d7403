// Toggles swap their two buttons on every press and report it; the slide switch moves its knob by tap, drag and
// flick with its own small physics, and fades its captions with the knob's place.

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ToggleButton.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace widgettest;

namespace {

class Recorder : public ButtonDelegate {
public:
    void onButtonPressed(int id) override { ids.push_back(id); }
    std::vector<int> ids;
};

// All four faces have the same size, so both inner buttons cover the same spot and a test can
// press either one at the same point. The number 12 is the id that the toggle reports as its own.
class ToggleTest : public WidgetTest {
protected:
    // A 100 x 60 toggle whose top-left corner is at (200, 300).
    ToggleButton* toggle() {
        ToggleButton* t = kaAllocAndAutorelease<ToggleButton>();
        t->initWithUpElement1DownElement1UpElement2DownElement2andID(solidFace(100, 60), solidFace(100, 60),
                                                                     solidFace(100, 60), solidFace(100, 60), 12);
        t->x = 200;
        t->y = 300;
        t->delegate = &recorder;
        return t;
    }
    Recorder recorder;
};

// The first tap hits the first button, which is then disabled so that the second tap at the same
// point reaches the other one. Every press is told by two routes, the delegate and the press
// handlers, and both are counted.
TEST_F(ToggleTest, EachPressOfTheShownButtonTogglesAndReports) {
    ToggleButton* t = toggle();
    int handled = 0;
    t->addPressHandler([&handled](ToggleButton*) { ++handled; });
    EXPECT_EQ(t->width, 100);
    EXPECT_FALSE(t->on());
    show(t);
    EXPECT_TRUE(tap(250, 330));
    EXPECT_TRUE(t->on());
    EXPECT_FALSE(t->firstButton->isEnabled());
    frame();
    EXPECT_TRUE(tap(250, 330));
    EXPECT_FALSE(t->on());
    EXPECT_EQ(recorder.ids, (std::vector<int>{12, 12}));
    EXPECT_EQ(handled, 2);
}

// The toggle is itself the delegate of its two buttons. An id that belongs to neither, such as 5,
// leaves the state alone but is still passed on, under the toggle's own id 12.
TEST_F(ToggleTest, OtherButtonIdsReportWithoutToggling) {
    ToggleButton* t = toggle();
    t->onButtonPressed(5);
    EXPECT_FALSE(t->on());
    EXPECT_EQ(recorder.ids, (std::vector<int>{12}));
    t->toggle();
    EXPECT_TRUE(t->on());
    EXPECT_EQ(recorder.ids.size(), 1u) << "toggle() tells nobody";
}

// The arguments run left, right, top, bottom. Checking the first and the last is enough to catch a
// reversed order.
TEST_F(ToggleTest, MarginsReachBothButtons) {
    ToggleButton* t = toggle();
    t->setTouchIncreaseLeftRightTopBottom(1, 2, 3, 4);
    for (Button* b : {t->firstButton, t->secondButton}) {
        EXPECT_EQ(b->touchIncreaseLeft, 1);
        EXPECT_EQ(b->touchIncreaseBottom, 4);
    }
}

// The type picks which pair of timelines the inner buttons play: 4 and 6 for the round toggle, 7
// and 8 for the small one. The state has already changed by the time the release timeline starts.
TEST_F(ToggleTest, AnimatedTogglesPlayTheTimelinesOfTheirType) {
    struct Case {
        AnimatedToggleButton::ToggleType type;
        int press, release;
    };
    for (const Case& c :
         {Case{AnimatedToggleButton::TOGGLE_ROUND, 4, 6}, Case{AnimatedToggleButton::TOGGLE_SMALL, 7, 8}}) {
        AnimatedToggleButton* t = AnimatedToggleButton::allocAndAutorelease();
        t->initWithElement1Element2Bid(c.type, solidFace(20, 20), solidFace(20, 20), 4);
        t->delegate = &recorder;
        auto* first = static_cast<AnimatedButtonEx*>(t->firstButton);
        EXPECT_EQ(first->pressTimeline, c.press);
        EXPECT_EQ(first->releaseTimeline, c.release);
        EXPECT_EQ(t->width, first->width);
        t->x = 100;
        t->y = 300;
        show(t);
        // The centre is worked out from the toggle's own size, which follows its first button, so
        // the touch lands whatever that size is.
        const float cx = 100 + t->width / 2;
        const float cy = 300 + t->height / 2;
        ASSERT_TRUE(down(cx, cy)) << c.press;
        EXPECT_TRUE(first->animation->isTimelineAtIndexPlaying(c.press));
        run(0.2f);
        up(cx, cy);
        EXPECT_TRUE(first->animation->isTimelineAtIndexPlaying(c.release));
        EXPECT_TRUE(t->on());
        root()->removeChild(t);
        run(1);
    }
    EXPECT_EQ(recorder.ids, (std::vector<int>{4, 4}));
}

class SwitchTest : public WidgetTest {
protected:
    // The switch atlas gives a 300 x 100 track; here its top-left corner is at (170, 430), so the middle of the
    // track is x 320 and the knob (110 wide) moves between -46 and +46 around it.
    SwitchButton* makeSwitch() {
        SwitchButton* s = SwitchButton::allocAndAutorelease();
        s->init(KaString::createWithAscii("Off"), KaString::createWithAscii("On"));
        s->x = 170;
        s->y = 430;
        s->stateHandler = [this](SwitchButtonState state) { states.push_back(state); };
        show(s);
        return s;
    }
    std::vector<int> states;
};

// The caption of the present state rides on the knob as its only child, while the two captions on
// the track fade with the knob's place.
TEST_F(SwitchTest, GeometryAndCaptions) {
    SwitchButton* s = makeSwitch();
    EXPECT_EQ(s->width, 300);
    EXPECT_EQ(s->height, 100);
    EXPECT_FLOAT_EQ(s->leftLimit, -46);
    EXPECT_FLOAT_EQ(s->rightLimit, 46);
    EXPECT_FLOAT_EQ(s->knob->x, -46);
    frame();
    // Knob at the left: the right caption shows at 0.7, the left one is under the knob.
    EXPECT_FLOAT_EQ(s->secondCaption->color.a, 0.7f);
    EXPECT_FLOAT_EQ(s->firstCaption->color.a, 0);
    ASSERT_EQ(s->knob->childrenCount(), 1);
    auto* caption = static_cast<KaF::TextElement*>(s->knob->getChild(0));
    const auto& run = caption->text.runs.at(0).text;
    EXPECT_EQ(std::u32string(run.begin(), run.end()), U"Off");
}

// The knob rests at -46, so its centre is at 320 - 46 = 274. Crossing 92 units at 1000 a second
// takes about 0.09 seconds: after 0.05 it is still on its way and the handler has heard nothing,
// after 0.15 it has landed. The state, the handler call and the click belong to the landing, not
// to the tap.
TEST_F(SwitchTest, ATapOnTheKnobSendsItAcrossAndClicks) {
    SwitchButton* s = makeSwitch();
    ASSERT_TRUE(down(274, 480));
    ASSERT_TRUE(up(274, 480));
    EXPECT_EQ(s->touchMode, 3);
    EXPECT_EQ(s->velocity, 1000);
    run(0.05f);
    EXPECT_GT(s->knob->x, -46);
    EXPECT_TRUE(states.empty());
    run(0.1f);
    EXPECT_EQ(s->state, 1);
    EXPECT_FLOAT_EQ(s->knob->x, 46);
    EXPECT_EQ(states, (std::vector<int>{1}));
    ASSERT_EQ(sounds()->played.size(), 1u);
    EXPECT_TRUE(sounds()->played[0].id == kClickSound1 || sounds()->played[0].id == kClickSound2);
    // A tap on the track, not on the knob, sends it back.
    ASSERT_TRUE(down(200, 480));
    // A finger that slips by one unit still counts as a tap. The knob's centre is at 366 now and
    // its left edge near 311, so x 200 is bare track.
    up(201, 480);
    run(0.2f);
    EXPECT_EQ(s->state, 0);
}

// The middle is the dividing line: let go at 325 the knob stands at +5 and falls right, at 315 it
// stands at -5 and falls left.
TEST_F(SwitchTest, AReleaseWithoutMotionFallsToTheNearerEnd) {
    struct Case {
        float dropX; // where the knob's centre is let go
        int state;
    };
    for (const Case& c : {Case{325, 1}, Case{315, 0}}) {
        states.clear();
        SwitchButton* s = makeSwitch();
        ASSERT_TRUE(down(274, 480));
        move(c.dropX, 480);
        EXPECT_FLOAT_EQ(s->knob->x, c.dropX - 320);
        // A frame without motion between the move and the release takes the speed out of the drag,
        // so the place alone decides. The flick test below leaves it out.
        frame();
        up(c.dropX, 480);
        run(0.3f);
        EXPECT_EQ(s->state, c.state) << c.dropX;
        EXPECT_EQ(states, (std::vector<int>{c.state})) << "the handler also hears an unchanged state";
        // The next pass puts a new switch in the same place, and the old one would compete for its
        // touches.
        root()->removeChild(s);
    }
}

// The knob goes from +46 to +30 within one frame and is let go at speed. Its place alone would
// send it back to the right end, so ending in state 0 shows that the speed outweighs the nearer
// end.
TEST_F(SwitchTest, AFlickCarriesTheKnobInItsDirection) {
    SwitchButton* s = makeSwitch();
    s->setState(1);
    states.clear();
    frame();
    ASSERT_TRUE(down(366, 480));
    frame();
    move(350, 480);
    EXPECT_LT(s->velocity, -500);
    up(350, 480);
    EXPECT_GT(s->knob->x, 0) << "let go right of the middle";
    run(0.3f);
    EXPECT_EQ(s->state, 0);
}

// The finger may go far beyond the track while the knob is held between -46 and +46. After the
// release touchMode is 3 although the knob is already at its end, and presses and moves are
// refused until it returns to 0.
TEST_F(SwitchTest, DraggingStopsAtTheLimitsAndBusyKnobTakesNoTouch) {
    SwitchButton* s = makeSwitch();
    down(274, 480);
    move(600, 480);
    EXPECT_FLOAT_EQ(s->knob->x, 46);
    move(0, 480);
    EXPECT_FLOAT_EQ(s->knob->x, -46);
    up(0, 480);
    EXPECT_EQ(s->touchMode, 3);
    EXPECT_FALSE(down(274, 480));
    EXPECT_FALSE(move(300, 480));
    run(0.3f);
    EXPECT_EQ(s->touchMode, 0);
    EXPECT_TRUE(down(274, 480));
}

TEST_F(SwitchTest, TouchesOffTheSwitchAreNotTaken) {
    makeSwitch();
    EXPECT_FALSE(down(100, 480));
    EXPECT_FALSE(up(100, 480));
}

// With the atlas listed as missing, getTextureResource answers null. init must still return the
// switch, and drawing, touching and setting the state must all cope with the parts that were never
// built.
TEST_F(SwitchTest, WithoutItsPicturesTheSwitchLogsAndStaysInert) {
    // The capture has to exist before init, which is where the message is logged.
    brixtest::LogCapture log;
    catalogue->missing = {SwitchButton::kSwitchAtlas};
    SwitchButton* s = SwitchButton::allocAndAutorelease();
    ASSERT_NE(s->init(KaString::createWithAscii("a"), KaString::createWithAscii("b")), nullptr);
    EXPECT_TRUE(log.contains("SwitchButton"));
    show(s);
    EXPECT_FALSE(down(10, 10));
    s->setState(1);
    frame();
}

} // namespace
