/*
 * Checks that Animation turns quad ranges and sequences into keyframes on a timeline's action
 * track, and that playing them changes quadToDraw at the right moments. The fixture makes a fresh
 * Animation for each test; one helper reads the built keyframes without playing, the other
 * advances the clock and samples the drawn quad. Tests add an animation under an id, edit it if
 * needed, then play and step it, since time moves only through update().
 */
#include "kaframework/visual/Animation.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/elements/ElementsTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace elementstest;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        animation = Animation::create(resources.getTextureResource(kGridAtlas));
        // A fatal failure here makes gtest skip the test body, so tests can use the pointer
        // unchecked.
        ASSERT_NE(animation, nullptr);
    }

    // The quad drawn after each of the given times (seconds since the last call), stepped in 10 ms frames.
    std::vector<int> quadsAt(const std::vector<float>& times) {
        // The clock restarts at 0 on each call while the animation keeps its progress, so times
        // must ascend within a call. A time of 0 runs no update and reads what playTimeline()
        // itself has set.
        std::vector<int> quads;
        float now = 0;
        for (float t : times) {
            // The half-frame margin absorbs rounding in the summed 0.01f steps: for 0.03 exactly
            // three updates run, even if the sum lands slightly below 0.03.
            while (now + 0.005f < t) {
                animation->update(0.01f);
                now += 0.01f;
            }
            quads.push_back(animation->quadToDraw);
        }
        return quads;
    }

    // The drawn quad (p2) of every action keyframe of an animation.
    std::vector<int> frames(int id) {
        std::vector<int> out;
        // The id must belong to an animation with an action track, as neither lookup is checked
        // for null.
        Track* t = animation->getTimeline(id)->getTrack(TRACK_ACTION);
        for (const KeyFrame& k : t->keyFrames) {
            out.push_back(static_cast<int>(k.value.actions->objectAt(0)->data->p2));
        }
        return out;
    }

    TestResources resources;
    Animation* animation = nullptr;
};

} // namespace

TEST_F(AnimationTest, RangesBuildTheirFramesWithAFinalHold) {
    // Takes id 0 with an empty timeline, so the add that picks its own id must return 1.
    animation->addTimelinewithID(Timeline::createWithMaxKeyFrames(2), 0);
    EXPECT_EQ(animation->addAnimationDelayLoopFirstLast(0.1f, TIMELINE_NO_LOOP, 5, 2), 1);
    // Counting down from 5 to 2 gives four frames; the repeated 2 holds the last one for its
    // delay.
    EXPECT_EQ(frames(1), (std::vector<int>{5, 4, 3, 2, 2}));
    Track* t = animation->getTimeline(1)->getTrack(TRACK_ACTION);
    EXPECT_FLOAT_EQ(t->keyFrames[0].time, 0);
    // Keyframe times count from the previous keyframe: the fifth is 0.1, not the running total of
    // 0.4.
    EXPECT_FLOAT_EQ(t->keyFrames[4].time, 0.1f);
    EXPECT_EQ(animation->getTimeline(1)->maxKeyFrames, 6);
    EXPECT_EQ(animation->getTimeline(1)->state, TIMELINE_STOPPED);

    animation->addAnimationWithIDDelayLoopFirstLast(3, 0.1f, TIMELINE_PING_PONG, 0, 3);
    EXPECT_EQ(frames(3), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(animation->getTimeline(3)->loopType, TIMELINE_PING_PONG);

    // One frame: only the first keyframe. Full quad ids keep only their quad index.
    animation->addAnimationWithIDDelayLoopFirstLast(4, 0.1f, TIMELINE_REPLAY, quadId(7, 6), quadId(7, 6));
    EXPECT_EQ(frames(4), (std::vector<int>{6}));
}

TEST_F(AnimationTest, FramesPlayInOrderWithTheirTiming) {
    const int id = animation->addAnimationWithDelayLoopedCountSequence(0.05f, true, 3, 7, 9, 4);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(animation->getTimeline(id)->loopType, TIMELINE_REPLAY);
    animation->playTimeline(id);
    // 7 at once, 9 after 0.05 s, 4 after 0.1 s for a full frame too, then 7 again.
    EXPECT_EQ(quadsAt({0, 0.03f, 0.07f, 0.12f, 0.17f, 0.23f, 0.28f}), (std::vector<int>{7, 7, 9, 4, 7, 9, 4}));

    // Without looping the animation stops on its last frame.
    Animation* once = Animation::create(resources.getTextureResource(kGridAtlas));
    once->addAnimationWithIDDelayLoopCountSequence(0, 0.1f, TIMELINE_NO_LOOP, 2, 11, 12);
    once->playTimeline(0);
    // 0.5 s in all, well past the 0.2 s that two frames of 0.1 s last.
    for (int i = 0; i < 50; ++i) {
        once->update(0.01f);
    }
    EXPECT_EQ(once->quadToDraw, 12);
    EXPECT_FALSE(once->isTimelineAtIndexPlaying(0));
}

TEST_F(AnimationTest, PauseOnAFrame) {
    animation->addAnimationWithIDDelayLoopFirstLast(0, 0.1f, TIMELINE_REPLAY, 0, 4);
    animation->setPauseAtIndexforAnimation(2, 0);
    animation->playTimeline(0);
    // Called only to pass the time: 1 s would cover two loops of five 0.1 s frames, yet the quad
    // must stay where the pause hit at 0.2 s.
    quadsAt({1.0f});
    EXPECT_EQ(animation->quadToDraw, 2);
    EXPECT_EQ(animation->getTimeline(0)->state, TIMELINE_PAUSED);

    // A pause in animation 1 pauses timeline 0 when animation 1 reaches its third frame.
    Animation* other = Animation::create(resources.getTextureResource(kGridAtlas));
    other->addAnimationWithIDDelayLoopFirstLast(0, 1.0f, TIMELINE_REPLAY, 0, 1);
    other->addAnimationWithIDDelayLoopFirstLast(1, 0.1f, TIMELINE_NO_LOOP, 8, 11);
    other->setPauseAtIndexforAnimation(2, 1);
    other->playTimeline(0);
    other->playTimeline(1);
    // 0.25 s is past the third frame of animation 1 at 0.2 s but before its end, so timeline 1 is
    // still playing.
    for (int i = 0; i < 25; ++i) {
        other->update(0.01f);
    }
    EXPECT_EQ(other->getTimeline(0)->state, TIMELINE_PAUSED);
    EXPECT_EQ(other->getTimeline(1)->state, TIMELINE_PLAYING);
}

TEST_F(AnimationTest, SwitchToAnotherAnimationAtTheEnd) {
    animation->addAnimationWithIDDelayLoopFirstLast(0, 0.1f, TIMELINE_NO_LOOP, 0, 1); // ends at 0.2 s
    animation->addAnimationWithIDDelayLoopFirstLast(1, 0.1f, TIMELINE_NO_LOOP, 8, 9);
    animation->switchToAnimationatEndOfAnimationDelay(1, 0, 0.2f);
    animation->playTimeline(0);
    // The 0.2 s delay starts when animation 0 ends, so quad 1 stays until 0.4 s, then 8 shows, and
    // 9 from 0.5 s.
    EXPECT_EQ(quadsAt({0.05f, 0.35f, 0.45f, 0.55f}), (std::vector<int>{0, 1, 8, 9}));
    EXPECT_TRUE(animation->isTimelineAtIndexPlaying(1));
}

TEST_F(AnimationTest, EditingFramesJumpingAndCloning) {
    animation->addAnimationWithIDDelayLoopFirstLast(0, 0.1f, TIMELINE_NO_LOOP, 3, 6);
    animation->setDelayatIndexforAnimation(0.5f, 1, 0);
    EXPECT_FLOAT_EQ(animation->getTimeline(0)->getTrack(TRACK_ACTION)->keyFrames[1].time, 0.5f);

    BaseElement* lamp = BaseElement::create();
    animation->setActionTargetParamSubParamAtIndexforAnimation(AC_SV, lamp, 0, 0, 2, 0);
    animation->playTimeline(0);
    // Jumping to index 2 also runs the actions of that keyframe, including the one just added that
    // hides the lamp.
    animation->jumpTo(0, 2);
    EXPECT_EQ(animation->quadToDraw, 5);
    EXPECT_FALSE(lamp->visible);

    auto* copy = static_cast<Animation*>(animation->clone(true, true, false));
    EXPECT_STREQ(copy->className(), "Animation");
    EXPECT_EQ(copy->quadToDraw, 5);
    ASSERT_NE(copy->getTimeline(0), nullptr);
    // Replaying the copy must move only the copy: it returns to quad 3 while the source stays on
    // 5, so cloned actions may not still target the source.
    copy->stopTimeline(0);
    copy->playTimeline(0);
    EXPECT_EQ(copy->quadToDraw, 3);
    EXPECT_EQ(animation->quadToDraw, 5);

    brixtest::LogCapture log;
    animation->setDelayatIndexforAnimation(0.1f, 9, 0);
    animation->setPauseAtIndexforAnimation(0, 7);
    animation->switchToAnimationatEndOfAnimationDelay(1, 7, 0.1f);
    animation->jumpTo(7, 0);
    animation->addAnimationWithIDDelayLoopCountSequence(5, 0.1f, TIMELINE_NO_LOOP, 4, 1, 2); // two frames given
    EXPECT_EQ(frames(5), (std::vector<int>{1, 2, 2}));
    animation->addAnimationWithIDDelayLoopCountFirstLastArgumentList(6, 0.1f, TIMELINE_NO_LOOP, 0, 1, 2);
    EXPECT_EQ(animation->getTimeline(6), nullptr);
    // One line for each of the six bad calls since the capture began: keyframe 9, three uses of
    // the absent animation 7, a count of 4 with two quads, and a count of 0.
    EXPECT_EQ(log.lines().size(), 6u);
}
