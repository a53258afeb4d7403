// The standard animated buttons on the button animation of the fixtures (tests/fixtures/widgets/button.xml): where
// their content and touch zone go, the press and release animations, the button lock, clicks, the bounce and the
// hold-to-confirm button.

#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/UpdateTickProvider.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/RectangleElement.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

// Presses the animated buttons by simulated touches and checks their state, the timelines they
// play, the shared button lock and the presses that reach a delegate. A test builds a button on
// the fixture animation, shows it, sends down, move and up, and runs time in between, since the
// outcome depends on whether the press timeline has ended when the finger lifts. The lock is a
// single shared instance, so one button's press affects the others, and tests that reuse the
// screen must open it or wait for it. Bouncing and hold-to-confirm buttons extend the same fixture
// with their own timelines.
class Counter : public ButtonDelegate {
public:
    void onButtonPressed(int id) override {
        ++presses;
        lastId = id;
    }
    int presses = 0;
    // Starts at a value that no button here uses as its id, so a press that never came cannot pass
    // for a real one.
    int lastId = -100;
};

class AnimatedButtonTest : public WidgetTest {
protected:
    // A long button (scenes 0 and 1) with its top-left corner at (x, y): its zone is 220 x 64 there.
    AnimatedButtonEx* longButton(float x, float y, int id = 1, BaseElement* content = nullptr) {
        // Timeline 0 is the press and timeline 1 the release. Both scenes must be among those
        // loaded into the animation.
        AnimatedButtonEx* b = AnimatedButtonEx::allocAndAutorelease()->initWith(
            FlashAnimation::createWithScenes(kButtonAnimation, true, {0, 1}), content, 0, 1, id);
        b->x = x;
        b->y = y;
        b->delegate = &counter;
        return b;
    }
    bool releasePlays(AnimatedButtonEx* b) { return b->animation->isTimelineAtIndexPlaying(b->releaseTimeline); }
    bool pressPlays(AnimatedButtonEx* b) { return b->animation->isTimelineAtIndexPlaying(b->pressTimeline); }

    Counter counter;
};

TEST_F(AnimatedButtonTest, ModernLayoutInsetsTheZoneAndFillsTheBox) {
    RectangleElement* content = RectangleElement::create();
    content->setSize({50, 20});
    AnimatedButtonEx* b = longButton(100, 300, 1, content);
    // The animation is 240 x 80 with "_touch" at (10, 8) and "_box" at (20, 15).
    EXPECT_EQ(b->width, 220);
    EXPECT_EQ(b->height, 64);
    EXPECT_EQ(b->animation->anchor, HCENTER | VCENTER);
    EXPECT_EQ(b->animation->parentAnchor, HCENTER | VCENTER);
    BaseElement* box = b->animation->getChildWithName(KaString::createWithAscii("_box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width, 200);
    EXPECT_EQ(box->height, 50);
    EXPECT_EQ(content->parent, box);
    // Timelines played recursively on the animation must pass the content by, while the animation
    // itself stays open to them, as the last check of this group shows.
    EXPECT_TRUE(content->skipRecursiveTimelines);
    // The button takes the touches itself, so the animation inside it must not be touchable.
    EXPECT_FALSE(b->animation->touchFlags & TOUCH_FLAG_TOUCHABLE);
    EXPECT_FALSE(b->animation->skipRecursiveTimelines);

    show(b);
    // The zone runs from x = 100 to 320. The wider animation is centred on it and starts at x =
    // 90, so a touch at 95 lies on the animation but outside the zone.
    EXPECT_FALSE(down(95, 330));
    EXPECT_TRUE(down(105, 330));
}

TEST_F(AnimatedButtonTest, ArchaicLayoutPutsTheContentIntoTheButtonPart) {
    FlashAnimation* animation = FlashAnimation::create();
    animation->setSize({100, 40});
    BaseElement* holder = BaseElement::create();
    // The content finds its place by this name. The animation here has no "_touch" or "_box" part,
    // so the zone keeps the animation's full 100 x 40.
    holder->setName(KaString::createWithAscii("button"));
    animation->addChild(holder);
    RectangleElement* content = RectangleElement::create();
    AnimatedButtonEx* b = AnimatedButtonEx::allocAndAutorelease()->initWith(animation, content, -1, -1, 2);
    EXPECT_EQ(content->parent, holder);
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(b->height, 40);
}

TEST_F(AnimatedButtonTest, PressPlaysThePressTimelineAndAReleaseAfterItFiresAndPlaysTheRelease) {
    AnimatedButtonEx* b = longButton(100, 300);
    show(b);
    ASSERT_TRUE(down(200, 330));
    EXPECT_EQ(b->state, 1);
    EXPECT_TRUE(pressPlays(b));
    // The lock is taken by the press and given back by a release inside the zone.
    EXPECT_TRUE(ButtonLock::instance()->locked);
    // Longer than the press timeline, so the release finds it finished and can start the release
    // timeline at once.
    run(0.2f);
    EXPECT_FALSE(pressPlays(b));
    EXPECT_TRUE(up(200, 330));
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(counter.lastId, 1);
    EXPECT_EQ(b->state, 0);
    EXPECT_TRUE(releasePlays(b));
    EXPECT_FALSE(ButtonLock::instance()->locked);
}

TEST_F(AnimatedButtonTest, AQuickTapFiresAtOnceAndReleasesAfterThePressAnimation) {
    AnimatedButtonEx* b = longButton(100, 300);
    show(b);
    down(200, 330);
    ASSERT_TRUE(up(200, 330));
    EXPECT_EQ(counter.presses, 1);
    // State 2 means that the finger is already up while the press timeline still runs. The
    // delegate has been told, and only the release animation waits.
    EXPECT_EQ(b->state, 2);
    EXPECT_TRUE(pressPlays(b));
    EXPECT_FALSE(releasePlays(b));
    run(0.15f);
    EXPECT_EQ(b->state, 0);
    EXPECT_TRUE(releasePlays(b));
    // Still one press: the end of the press timeline starts the release animation but does not
    // fire again.
    EXPECT_EQ(counter.presses, 1);
}

TEST_F(AnimatedButtonTest, ATapDuringTheReleaseAnimationIsSwallowed) {
    AnimatedButtonEx* b = longButton(100, 300);
    show(b);
    down(200, 330);
    run(0.2f);
    up(200, 330);
    ASSERT_TRUE(releasePlays(b));
    // The touch is reported as taken although the state stays 0, so nothing behind the button
    // receives it either.
    EXPECT_TRUE(down(200, 330));
    EXPECT_EQ(b->state, 0);
    EXPECT_FALSE(up(200, 330));
    EXPECT_EQ(counter.presses, 1);
    // Elsewhere on the screen the touch is not this button's.
    EXPECT_FALSE(down(500, 800));
}

TEST_F(AnimatedButtonTest, APressEndingOutsideLocksEveryAnimatedButtonFor08Seconds) {
    AnimatedButtonEx* first = longButton(100, 300, 1);
    Counter second;
    AnimatedButtonEx* other = longButton(100, 500, 2);
    other->delegate = &second;
    show(first);
    show(other);
    down(200, 330);
    // The zone ends at y = 364, so this move leaves it and drops the press before the finger
    // lifts.
    move(200, 450);
    EXPECT_EQ(first->state, 0);
    EXPECT_FALSE(up(200, 450));
    EXPECT_EQ(counter.presses, 0);

    // The lock lasts 0.8 s. At 0.5 s it still holds, and the 0.35 s run further down brings the
    // total to 0.85 s, just past its end.
    run(0.5f);
    EXPECT_TRUE(down(200, 530)) << "swallowed, not passed on";
    // The second button was never pressed itself, so only the shared lock can be holding it back.
    EXPECT_EQ(other->state, 0);
    up(200, 530);
    EXPECT_EQ(second.presses, 0);

    run(0.35f);
    EXPECT_FALSE(ButtonLock::instance()->locked);
    EXPECT_TRUE(down(200, 530));
    EXPECT_EQ(other->state, 1);
    run(0.2f);
    up(200, 530);
    EXPECT_EQ(second.presses, 1);
}

TEST_F(AnimatedButtonTest, ClicksOnReleaseInsideAndOutsideUnlessSilenced) {
    struct Case {
        bool sound;
        float upY;
        size_t clicks;
    };
    // A release at y = 330 is inside the zone and one at y = 600 is outside. Both click once when
    // sound is on.
    const Case cases[] = {{true, 330, 1}, {true, 600, 1}, {false, 330, 0}, {false, 600, 0}};
    for (const Case& c : cases) {
        sounds()->played.clear();
        // The cases that release outside leave the lock closed, which would swallow the next
        // case's press if it were not opened here.
        ButtonLock::instance()->unlock();
        AnimatedButtonEx* b = longButton(100, 300);
        b->playSound = c.sound;
        show(b);
        down(200, 330);
        run(0.2f);
        up(200, c.upY);
        ASSERT_EQ(sounds()->played.size(), c.clicks) << c.sound << " " << c.upY;
        for (const PlayedSound& s : sounds()->played) {
            EXPECT_TRUE(s.id == kClickSound1 || s.id == kClickSound2) << s.id;
            EXPECT_EQ(s.loop, 0);
            EXPECT_EQ(s.volume, 1.0f);
        }
        // The next button is put in the same place, so the old one is taken away first.
        root()->removeChild(b);
        run(0.2f);
    }
}

TEST_F(AnimatedButtonTest, BothClickSoundsAreHeard) {
    bool heard1 = false;
    bool heard2 = false;
    // Which of the two sounds plays varies from call to call, so the loop goes on until both have
    // been heard, and the bound of 64 ends it if one never comes.
    for (int i = 0; i < 64 && !(heard1 && heard2); ++i) {
        playClickSound();
        heard1 |= sounds()->played.back().id == kClickSound1;
        heard2 |= sounds()->played.back().id == kClickSound2;
    }
    EXPECT_TRUE(heard1);
    EXPECT_TRUE(heard2);
}

TEST_F(AnimatedButtonTest, IdleTimelineFollowsTheRelease) {
    // The idle scene is loaded along with the press and release scenes. This button has no
    // delegate, so the tap must also work without one.
    AnimatedButtonEx* b = AnimatedButtonEx::allocAndAutorelease()->initWith(
        FlashAnimation::createWithScenes(kButtonAnimation, true, {0, 1, 9}), nullptr, 0, 1, 1);
    b->idleTimeline = 9;
    b->x = 100;
    b->y = 300;
    show(b);
    tap(200, 330);
    run(0.2f);
    // After 0.2 s the release may still be playing or may already have given way to the idle
    // timeline, so either is accepted. The second run must then leave the idle one playing.
    EXPECT_TRUE(releasePlays(b) || b->animation->isTimelineAtIndexPlaying(9));
    run(0.2f);
    EXPECT_TRUE(b->animation->isTimelineAtIndexPlaying(9));
}

TEST_F(AnimatedButtonTest, HiddenViewPutsTheButtonBackUp) {
    AnimatedButtonEx* b = longButton(100, 300);
    show(b);
    down(200, 330);
    // Called in the middle of a press: the button goes straight to its up state, and the release
    // animation is not played.
    b->onViewHidden();
    EXPECT_EQ(b->state, 0);
    EXPECT_FALSE(pressPlays(b));
    EXPECT_FALSE(releasePlays(b));
}

TEST_F(AnimatedButtonTest, WithoutItsAnimationAButtonLogsAndTakesNothing) {
    brixtest::LogCapture log;
    // Must be set before the animation is requested, so that the request fails and the button is
    // initialised without one.
    catalogue->missing = {kButtonAnimation};
    AnimatedButtonEx* b = AnimatedButtonEx::allocAndAutorelease()->initWith(
        FlashAnimation::createWithScenes(kButtonAnimation, true, {0, 1}), RectangleElement::create(), 0, 1, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(log.contains("no animation"));
    b->x = 100;
    b->y = 300;
    show(b);
    // The point is 10 units inside the corner, where a long button with its animation would take
    // the touch.
    EXPECT_FALSE(down(110, 310));
    EXPECT_FALSE(up(110, 310));
    EXPECT_EQ(counter.presses, 0);
}

class BouncingButtonTest : public AnimatedButtonTest {
protected:
    BouncingButton* bouncing() {
        BouncingButton* b = BouncingButton::allocAndAutorelease();
        // Uses a copy of the whole animation instead of a choice of scenes. Scene 7 is the press,
        // 8 the release, and 3 is the button's id.
        b->initWith(copyAnimationResource(kButtonAnimation), nullptr, 7, 8, 3);
        b->animation->setDelegate(b);
        b->bounceTimeline = 9;
        b->x = 100;
        b->y = 300;
        b->delegate = &counter;
        return b;
    }
};

TEST_F(BouncingButtonTest, TheBounceLoopsWhileTheFlagIsSet) {
    BouncingButton* b = bouncing();
    b->bounce = true;
    show(b);
    // Scenes 7 and 8 have "_touch" at (80, 0): the zone is 80 x 80.
    ASSERT_EQ(b->width, 80);
    tap(140, 340);
    EXPECT_EQ(counter.presses, 1);
    // Long enough for the press and release timelines to run out and the bounce to take over.
    run(0.3f);
    EXPECT_TRUE(b->animation->isTimelineAtIndexPlaying(9));
    // The bounce lasts 0.4 s and starts again.
    run(0.5f);
    EXPECT_TRUE(b->animation->isTimelineAtIndexPlaying(9));
    // Clearing the flag does not cut the bounce short; it only keeps it from starting again. The
    // 0.5 s run outlasts the 0.4 s of one pass.
    b->bounce = false;
    run(0.5f);
    EXPECT_FALSE(b->animation->isTimelineAtIndexPlaying(9));
}

TEST_F(BouncingButtonTest, WithoutTheFlagTheReleaseEndsQuiet) {
    BouncingButton* b = bouncing();
    show(b);
    tap(140, 340);
    run(0.5f);
    // The helper does set a bounce timeline, so it is the unset flag alone that keeps it from
    // playing.
    EXPECT_FALSE(b->animation->isTimelineAtIndexPlaying(9));
}

class TimedButtonTest : public AnimatedButtonTest {
protected:
    // The reset screen's button: hold 3 s, press 4, release 6, completion 5. Zone 160 x 70 at (100, 300).
    AnimatedTimedButton* timed() {
        AnimatedTimedButton* b = AnimatedTimedButton::allocAndAutorelease();
        // The last argument is the button's id, not a timeline.
        b->initWith(copyAnimationResource(kButtonAnimation), nullptr, 4, 6, 9);
        b->holdTime = 3;
        b->completionTimeline = 5;
        b->x = 100;
        b->y = 300;
        b->delegate = &counter;
        return b;
    }
};

TEST_F(TimedButtonTest, FiresOnlyAfterTheWholeHold) {
    struct Case {
        float held;
        bool fires;
    };
    for (const Case& c : {Case{2.9f, false}, Case{3.0f, true}}) {
        counter.presses = 0;
        AnimatedTimedButton* b = timed();
        show(b);
        ASSERT_TRUE(down(180, 335)) << c.held;
        // Unlike the ordinary button, a press on this one leaves the shared lock open.
        EXPECT_FALSE(ButtonLock::instance()->locked);
        // Fixed steps of 0.1 s (0.1 is not exact in float: half a step more reaches the end reliably).
        run(c.held + (c.fires ? 0.05f : -0.05f), 0.1f);
        // Read while the finger is still down: the hold completes by time alone, after a run of
        // 2.85 s in the first case and 3.05 s in the second.
        EXPECT_EQ(b->completed, c.fires) << c.held;
        EXPECT_EQ(b->animation->isTimelineAtIndexPlaying(5), c.fires) << c.held;
        EXPECT_EQ(up(180, 335), c.fires) << c.held;
        EXPECT_EQ(counter.presses, c.fires ? 1 : 0) << c.held;
        // The release timeline follows in both cases, and after a completed hold it replaces the
        // completion timeline.
        EXPECT_TRUE(b->animation->isTimelineAtIndexPlaying(6)) << c.held;
        EXPECT_FALSE(b->animation->isTimelineAtIndexPlaying(5)) << c.held;
        root()->removeChild(b);
    }
}

TEST_F(TimedButtonTest, MovingOffStopsTheHold) {
    AnimatedTimedButton* b = timed();
    show(b);
    down(180, 335);
    run(1);
    move(600, 335);
    EXPECT_EQ(b->state, 0);
    // One second before the move and three after it come to more than the hold time, so a timer
    // that went on counting would complete here.
    run(3);
    EXPECT_FALSE(b->completed);
    // The finger lifts back inside the zone, but a hold that was broken off is not picked up
    // again.
    EXPECT_FALSE(up(180, 335));
    EXPECT_EQ(counter.presses, 0);
}

} // namespace

// The lock listens to the update ticks, whose own reset between tests drops every listener: a lock left by one
// test must open by ticks in the next.
TEST(ButtonLockBetweenTests, ALockLeftByOneTestOpensByTicksInTheNext) {
    // The reset below opens the lock only if the lock has registered its hook, so this is checked
    // first.
    ASSERT_TRUE(isProcessHookRegistered(ProcessHook::ButtonLock));
    ButtonLock::instance()->lock();
    resetProcessHooks();
    EXPECT_FALSE(ButtonLock::instance()->locked);
    // The reset has dropped the tick listeners, so this second lock has to subscribe anew, or the
    // tick below would never reach it.
    ButtonLock::instance()->lock();
    // One tick longer than the lock's duration is enough to open it.
    UpdateTickProvider::instance()->update(ButtonLock::kLockDuration + 0.1f);
    EXPECT_FALSE(ButtonLock::instance()->locked);
}
