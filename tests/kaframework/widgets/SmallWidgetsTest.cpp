// The HUD counter, the countdown and timer texts, the progress bars, the tap area and the touch shield.

#include "kaframework/widgets/SmallWidgets.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/MaskedImage.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Button.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;

namespace {

// The cast is unchecked, so e must really be a TextElement. A text can be split into several runs,
// and they are joined in order so that a test compares the whole string whatever the split.
std::u32string widgetTextOf(BaseElement* e) {
    std::u32string out;
    for (const auto& r : static_cast<KaF::TextElement*>(e)->text.runs) {
        out.append(r.text.begin(), r.text.end());
    }
    return out;
}

// A fixed clock for the countdowns and timers.
double fakeNow = 1'000'000;
double fakeClock() {
    return fakeNow;
}

// The widgets read the time through static function pointers, so the fixture points both at
// fakeClock and a test makes time pass by adding to fakeNow. The bar and tap area fixtures below
// build on this one.
class SmallWidgetsTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The clocks are static members that outlive a test. Without this copy and the restore in
        // TearDown, later tests would go on reading the fake time.
        savedCountdownClock = CountdownElement::clock;
        savedTimerClock = TimerElement::clock;
        CountdownElement::clock = fakeClock;
        TimerElement::clock = fakeClock;
        // Tests move fakeNow forward, so each one has to start again from the same moment.
        fakeNow = 1'000'000;
    }
    void TearDown() override {
        CountdownElement::clock = savedCountdownClock;
        TimerElement::clock = savedTimerClock;
        WidgetTest::TearDown();
    }
    // The element is given an absolute end time, not a duration: adding 60 to fakeNow later takes
    // 60 seconds off what is left. A negative secondsLeft makes a countdown that is over before it
    // is shown. The time text takes the place of %1.
    CountdownElement* countdown(double secondsLeft) {
        TextBuilder look(nullptr);
        return CountdownElement::allocAndAutorelease()->initWith(fakeNow + secondsLeft,
                                                                 KaString::createWithAscii("Ends in %1"), look);
    }
    double (*savedCountdownClock)() = nullptr;
    double (*savedTimerClock)() = nullptr;
};

// An end in the past shows as zero, not as a negative time. 90000.4 seconds is 86400 + 3600 + 0.4,
// so one day and one hour with the fraction dropped, and 61 is one minute and one second. The day
// part appears only in the case that has a whole day.
TEST_F(SmallWidgetsTest, CountdownShowsTheTimeAndFiresOnceAtZero) {
    struct Case {
        double left;
        const char32_t* text;
        bool finishedAtOnce;
    };
    const Case cases[] = {
        {-30, U"Ends in 00:00:00", true},
        {90000.4, U"Ends in 1d 01:00:00", false},
        {61, U"Ends in 00:01:01", false},
    };
    for (const Case& c : cases) {
        int fired = 0;
        CountdownElement* e = countdown(c.left);
        e->finishedHandler = [&fired](CountdownElement*) { ++fired; };
        show(e);
        frame();
        ASSERT_NE(e->currentText, nullptr);
        EXPECT_EQ(widgetTextOf(e->currentText), c.text);
        EXPECT_EQ(e->currentText->anchor, LEFT | VCENTER);
        EXPECT_EQ(fired, c.finishedAtOnce ? 1 : 0);
        frame();
        EXPECT_EQ(fired, c.finishedAtOnce ? 1 : 0) << "once";
        // The handler refers to this pass's fired counter, so the element must leave the tree
        // before the counter goes out of scope and the next pass draws frames.
        root()->removeChild(e);
    }
}

// Seconds are rounded down: 2.5 left shows 2, 2.2 still shows 2, 1.9 shows 1 and 0.9 shows 0. The
// handler therefore runs when the shown time reaches zero, here with 0.9 seconds still to go.
TEST_F(SmallWidgetsTest, CountdownRewritesOnlyWhenTheSecondChanges) {
    int fired = 0;
    CountdownElement* e = countdown(2.5);
    e->finishedHandler = [&fired](CountdownElement*) { ++fired; };
    show(e);
    frame();
    // The pointer is kept to compare identity: the same element after the next frame means that
    // the text was not built again. It is not followed once the text has changed.
    BaseElement* first = e->currentText;
    EXPECT_EQ(widgetTextOf(first), U"Ends in 00:00:02");
    fakeNow += 0.3;
    frame();
    EXPECT_EQ(e->currentText, first);
    fakeNow += 0.3;
    frame();
    EXPECT_EQ(widgetTextOf(e->currentText), U"Ends in 00:00:01");
    fakeNow += 1.0;
    frame();
    EXPECT_EQ(widgetTextOf(e->currentText), U"Ends in 00:00:00");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(e->childrenCount(), 1) << "the old texts are gone";
}

// The counter is wired by hand: setValue puts a text into textHolder and plays the bump timeline
// on animation. A second value that arrives during the bump swaps the text but leaves the
// timeline's time as it was.
TEST_F(SmallWidgetsTest, HudValueReplacesTheNumberWithoutRestartingTheBump) {
    HudElement* hud = kaAllocAndAutorelease<HudElement>();
    hud->init();
    FlashAnimation* animation = copyAnimationResource(kButtonAnimation);
    BaseElement* holder = BaseElement::create();
    holder->setSize({120, 40});
    hud->addChild(animation);
    hud->addChild(holder);
    hud->animation = animation;
    hud->textHolder = holder;
    show(hud);
    hud->setValue(5);
    EXPECT_EQ(widgetTextOf(holder->getChild(0)), U"5");
    // The text's box takes the size of its holder, 120 by 40, not that of the digits.
    EXPECT_EQ(static_cast<KaF::TextElement*>(holder->getChild(0))->boundingBox, Vector(120, 40));
    ASSERT_TRUE(animation->isTimelineAtIndexPlaying(HudElement::kBumpTimeline));
    // Moves the timeline off its start, so that a restart by the next setValue would show up as a
    // different time.
    run(0.05f);
    const float time = animation->getTimeline(HudElement::kBumpTimeline)->time;
    hud->setValue(1234);
    EXPECT_EQ(holder->childrenCount(), 1);
    EXPECT_EQ(widgetTextOf(holder->getChild(0)), U"1234");
    EXPECT_FLOAT_EQ(animation->getTimeline(HudElement::kBumpTimeline)->time, time) << "not restarted";
    // Without its parts the counter does nothing.
    HudElement* bare = kaAllocAndAutorelease<HudElement>();
    bare->init();
    bare->setValue(3);
}

class ProgressTest : public SmallWidgetsTest {
protected:
    // The first quad is 420 wide and gives the bar its width; the second is 400 wide and is the
    // length that the fill, the end piece and the ticks are measured against.
    ProgressElement* bar(int value, int max) {
        const ProgressElement::Setting s{quad(kProgressAtlas, 0), quad(kProgressAtlas, 1), quad(kProgressAtlas, 2),
                                         quad(kProgressAtlas, 3)};
        return ProgressElement::allocAndAutorelease()->init(value, max, s);
    }
};

// The starting value shows at once, without a glide. With 3 of 10 the fraction is 0.3, so 0.7 x
// 400 = 280 units are cut from the fill and the end piece stands at 0.3 x 400 = 120.
TEST_F(ProgressTest, TicksAndTheShownFraction) {
    ProgressElement* p = bar(3, 10);
    EXPECT_FLOAT_EQ(p->shownFraction, 0.3f);
    EXPECT_EQ(p->width, 420);
    BaseElement* background = p->getChild(0);
    // The fill, the end piece and ten ticks, the last at the full end.
    ASSERT_EQ(background->childrenCount(), 12);
    EXPECT_FLOAT_EQ(background->getChild(11)->x, 400);
    EXPECT_FLOAT_EQ(p->fill->getCutSizes().width, 280);
    EXPECT_FLOAT_EQ(p->endElement->x, 120);
}

// A maximum of zero must not be divided by. The fraction stays 0 whatever the value, the whole 400
// units of the fill are cut, and only the fill and the end piece hang under the background.
TEST_F(ProgressTest, WithoutAMaximumTheBarIsEmptyAndHasNoTicks) {
    ProgressElement* p = bar(5, 0);
    EXPECT_EQ(p->getChild(0)->childrenCount(), 2);
    EXPECT_EQ(p->shownFraction, 0);
    EXPECT_FLOAT_EQ(p->fill->getCutSizes().width, 400);
}

// At half a length per second the glide from 0 to 1 takes two seconds. The two runs add up to 2.2,
// so the last step would pass the target and has to stop on it.
TEST_F(ProgressTest, TheBarGlidesHalfItsLengthPerSecond) {
    ProgressElement* p = bar(0, 10);
    show(p);
    p->setValue(10);
    run(1.0f);
    EXPECT_NEAR(p->shownFraction, 0.5f, 0.01f);
    run(1.2f);
    EXPECT_FLOAT_EQ(p->shownFraction, 1.0f) << "lands exactly on the target";
    // The argument is a fraction, not a value out of ten: 7 is held to 1, which cuts nothing,
    // whereas seven tenths would have left a cut of 120.
    p->updateProgress(7);
    EXPECT_FLOAT_EQ(p->fill->getCutSizes().width, 0) << "clamped";
}

// The bar's parts stand where the bar is, whether or not the tree is centred on its parent.
TEST_F(ProgressTest, BarFromAnAnimationShowsOnlyUnderTheScaledMask) {
    for (int tree : {kMeterAnimation, kCentredMeterAnimation}) {
        SCOPED_TRACE(tree);
        ProgressBarFromFL* p =
            ProgressBarFromFL::create(tree, 0, KaString::createWithAscii("bar"), KaString::createWithAscii("mask"));
        ASSERT_NE(p, nullptr);
        // The mask is 20 units wide and the bar 200, so a full bar needs a scale of 10; progress
        // multiplies that. The rotation centre of -10 is half the mask's width, which pins its
        // left edge while it grows to the right.
        EXPECT_FLOAT_EQ(p->maskBaseScale, 10);
        EXPECT_FLOAT_EQ(p->mask->rotationCenterX, -10);
        EXPECT_EQ(p->width, 200);
        p->x = 100;
        p->y = 100;
        p->progress = 0.3f;
        show(p);
        // The mask's 20-unit square scaled by 10 x 0.3 about x = 0: it covers 0..60 of the 200-unit bar.
        EXPECT_PIXEL_NEAR(designPixel(110, 110), 230, 90, 40, 255, 2);
        // The bar starts at x 100, so pixels 110 and 150 lie 10 and 50 units into it, under the 60
        // that the mask covers, while 170 and 290 lie 70 and 190 units in and stay black.
        EXPECT_PIXEL_NEAR(designPixel(150, 110), 230, 90, 40, 255, 2);
        EXPECT_PIXEL_NEAR(designPixel(170, 110), 0, 0, 0, 255, 2);
        EXPECT_PIXEL_NEAR(designPixel(290, 110), 0, 0, 0, 255, 2);
        EXPECT_PIXEL_NEAR(designPixel(10, 10), 0, 0, 0, 255, 2) << "nothing up in the corner";
        p->markedForRemoval = true;
        root()->removeChild(p);
    }
    // A part name that the tree does not hold makes create return null instead of a bar with a
    // part missing.
    EXPECT_EQ(ProgressBarFromFL::create(kMeterAnimation, 0, KaString::createWithAscii("nothing"),
                                        KaString::createWithAscii("mask")),
              nullptr);
}

// Start and end are absolute clock seconds, and refreshAll recomputes every registered timer from
// the clock. After 60 seconds 5 remain; after 70 the end is 5 seconds past, yet remainingSeconds
// reads -1, which marks a finished timer and is not the overrun. Font 85 is one of the two that
// WidgetServices knows.
TEST_F(SmallWidgetsTest, TimersCountFromTheClockAndTellTheirListenerOnce) {
    TimerElement* t = TimerElement::createWithFontStartEnd(85, int64_t(fakeNow) - 10, int64_t(fakeNow) + 65);
    int finished = 0;
    t->finishedListener = [&finished](TimerElement*) { ++finished; };
    show(t);
    EXPECT_EQ(t->remainingSeconds, 65);
    EXPECT_EQ(TimerElement::registered().size(), 1u);
    fakeNow += 60;
    TimerElement::refreshAll();
    EXPECT_EQ(t->remainingSeconds, 5);
    fakeNow += 10;
    TimerElement::refreshAll();
    EXPECT_EQ(t->remainingSeconds, -1);
    EXPECT_EQ(finished, 1);
    TimerElement::refreshAll();
    EXPECT_EQ(finished, 1) << "a finished timer is left alone";
    root()->removeChild(t);
    // The frame empties the autorelease pool, after which the removed timer must no longer be in
    // the registry.
    frame();
    EXPECT_TRUE(TimerElement::registered().empty());
}

class TapAreaTest : public SmallWidgetsTest {
protected:
    class Recorder : public ButtonDelegate {
    public:
        void onButtonPressed(int id) override { ids.push_back(id); }
        std::vector<int> ids;
    };
    Recorder recorder;
};

// The design area is 640 wide. At -49 the area shows 51 of its 100 units and at 589 also 51, so
// both are taken; at -50 and 590 only 50 show.
TEST_F(TapAreaTest, MoreThanHalfMustBeOnTheScreen) {
    struct Case {
        float left;
        bool taken;
    };
    // 100 wide: exactly half on the screen is not enough.
    for (const Case& c : {Case{-50, false}, Case{-49, true}, Case{590, false}, Case{589, true}}) {
        recorder.ids.clear();
        TouchElement* t = TouchElement::create(4, &recorder);
        t->setSize({100, 40});
        t->x = c.left;
        t->y = 300;
        show(t);
        // The touch points 10 and 630 lie inside the area in each case, so a refusal comes from
        // the visibility rule and not from a miss.
        EXPECT_EQ(down(c.left < 0 ? 10 : 630, 310), c.taken) << c.left;
        EXPECT_EQ(recorder.ids.size(), c.taken ? 1u : 0u) << c.left;
        root()->removeChild(t);
    }
}

// The area covers 200 to 300 across. Each change adds to the one before: the extra width lets 305
// in, then the shift to the left lets 155 in.
TEST_F(TapAreaTest, EdgesShiftsAndHiddenParents) {
    TouchElement* t = TouchElement::create(2, &recorder);
    t->setSize({100, 40});
    t->x = 200;
    t->y = 300;
    show(t);
    EXPECT_TRUE(down(200, 300)) << "left and top edges count";
    EXPECT_FALSE(down(300, 320)) << "the right edge does not";
    t->widthChange = 10;
    EXPECT_TRUE(down(305, 320));
    t->xShift = -50;
    EXPECT_TRUE(down(155, 320));
    root()->visible = false;
    // The element is called directly, not through the root, to show that it looks at its parents'
    // visibility itself.
    EXPECT_FALSE(t->processTouchDown(220, 320, 0)) << "a hidden parent";
    root()->visible = true;
    t->hitMode = 7;
    EXPECT_FALSE(down(220, 320));
    // Only the three touches that were taken reach the delegate; the refused ones leave no id.
    EXPECT_EQ(recorder.ids, (std::vector<int>{2, 2, 2}));
    TouchElement* silent = TouchElement::create(1, nullptr);
    silent->setSize({10, 10});
    silent->x = 10;
    silent->y = 10;
    show(silent);
    EXPECT_TRUE(down(15, 15)) << "taken without a delegate";
}

TEST_F(SmallWidgetsTest, IgnoringRectangleTakesEverythingOverTheWholeScreen) {
    // This screen is taller in proportion than the 320 x 480 one set again at the end, so a shield
    // with a fixed design size would not match FULLSCREEN.
    setScreen(320, 560);
    IgnoringRectangleElement* shield = IgnoringRectangleElement::create();
    EXPECT_EQ(shield->width, FULLSCREEN.x);
    EXPECT_EQ(shield->height, FULLSCREEN.y);
    EXPECT_EQ(shield->anchor, HCENTER | VCENTER);
    EXPECT_FALSE(shield->passColorToChildren);
    // The shield does no hit test: even a point far outside any screen is taken, and so are moves
    // and releases that no press came before.
    EXPECT_TRUE(shield->processTouchDown(-500, -500, 3));
    EXPECT_TRUE(shield->processTouchMove(0, 0, 0));
    EXPECT_TRUE(shield->processTouchUp(0, 0, 0));
    // The screen size is shared state, so it is put back for whatever runs next.
    setScreen(320, 480);
}

} // namespace
