#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/BaseElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace {

// Counts the actions it is asked to run.
class ActionCounter : public BaseElement {
public:
    static ActionCounter* create() { return autorelease(kaAlloc<ActionCounter>()->init()); }
    ActionCounter* init() override {
        BaseElement::init();
        return this;
    }
    bool handleAction(ActionData* d) override {
        codes.push_back(d->type);
        times.push_back(clock);
        return BaseElement::handleAction(d);
    }
    std::vector<int> codes;
    std::vector<float> times;
    float clock = 0;
};

struct RecordingDelegate : TimelineDelegate {
    void timelinereachedKeyFramewithIndex(Timeline*, KeyFrame* kf, int index) override {
        events.push_back("reached " + std::to_string(kf->trackType) + "/" + std::to_string(index));
    }
    void timelineFinished(Timeline*) override { events.push_back("finished"); }
    std::vector<std::string> events;
};

// x from 0 to 100 over `seconds`, with the given easing.
Timeline* moveRight(uint8_t easing, float seconds = 1) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makePos(0, 0, 0, 0));
    t->addKeyFrame(KeyFrame::makePos(100, 0, easing, seconds));
    return t;
}

// A linear position track through the points, each `seconds` after the one before.
struct PathPoint {
    float x, y, seconds;
};
Timeline* path(std::initializer_list<PathPoint> points) {
    Timeline* t = Timeline::createWithMaxKeyFrames(static_cast<int>(points.size()));
    for (const PathPoint& p : points) {
        t->addKeyFrame(KeyFrame::makePos(p.x, p.y, 0, p.seconds));
    }
    return t;
}

// Steps the element `steps` times by dt; answers x after each step.
std::vector<float> run(BaseElement* e, float dt, int steps) {
    std::vector<float> xs;
    for (int i = 0; i < steps; ++i) {
        e->update(dt);
        xs.push_back(e->x);
    }
    return xs;
}

// The same, answering the position after each step.
std::vector<Vector> runPositions(BaseElement* e, float dt, int steps) {
    std::vector<Vector> at;
    for (int i = 0; i < steps; ++i) {
        e->update(dt);
        at.push_back(e->getPos());
    }
    return at;
}

} // namespace

TEST(Timeline, EasingCodes) {
    struct Case {
        uint8_t code;
        float elapsed, remaining, p;
    };
    const Case cases[] = {
        {0, 0.25f, 0.75f, 0.25f},
        {1, 0.25f, 0.75f, 1},
        {2, 0.25f, 0.75f, 0.0625f},
        {3, 0.25f, 0.75f, 0.4375f},
        {4, 0.25f, 0.75f, 0.125f},
        {4, 0.75f, 0.25f, 0.875f},
        {5, 0.25f, 0.75f, 0.375f},
        {5, 0.75f, 0.25f, 0.625f},
        {6, 0.75f, 0.25f, 0},
        {9, 0.25f, 0.75f, 0.25f}, // unknown codes are linear
        {0, 1.5f, -0.5f, 1},      // overshoot: the remaining time counts as 0
        {0, 0, 0, 1},             // an interval of no length is over
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(calculatePercentTime(c.elapsed, c.remaining, c.code), c.p)
            << "code " << int(c.code) << " at " << c.elapsed;
    }
}

TEST(Timeline, EasingShapesThePositionTrack) {
    struct Case {
        uint8_t easing;
        std::vector<float> xs; // after each 0.25 s step
    };
    const Case cases[] = {
        {0, {25, 50, 75, 100, 100}},
        {6, {0, 0, 0, 100, 100}},
        {1, {100, 100, 100, 100, 100}},
        {2, {6.25f, 25, 56.25f, 100, 100}},
    };
    for (const Case& c : cases) {
        BaseElement* e = BaseElement::create();
        e->addAndPlayTimeline(moveRight(c.easing));
        std::vector<float> xs = run(e, 0.25f, 5);
        ASSERT_EQ(xs.size(), c.xs.size());
        for (size_t i = 0; i < xs.size(); ++i) {
            EXPECT_NEAR(xs[i], c.xs[i], 1e-3) << "easing " << int(c.easing) << " step " << i;
        }
    }
}

TEST(Timeline, KeyframeTimesAreDurationsFromThePreviousKeyframe) {
    BaseElement* e = BaseElement::create();
    Timeline* t = path({{0, 0, 0}, {100, 0, 1}, {100, 50, 1}});
    e->addAndPlayTimeline(t);
    EXPECT_FLOAT_EQ(t->length, 2);
    std::vector<Vector> at = runPositions(e, 0.25f, 8);
    EXPECT_NEAR(at[1].x, 50, 1e-3);
    EXPECT_NEAR(at[3].x, 100, 1e-3);
    EXPECT_NEAR(at[5].y, 25, 1e-3); // 1.5 s: halfway through the second interval
    EXPECT_NEAR(at[7].y, 50, 1e-3);
    EXPECT_EQ(t->state, TIMELINE_STOPPED);
}

TEST(Timeline, TracksOfEveryPropertyType) {
    BaseElement* e = BaseElement::create();
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 0));
    t->addKeyFrame(KeyFrame::makeScale(3, 2, 0, 1));
    t->addKeyFrame(KeyFrame::makeRotation(0, 0, 0));
    t->addKeyFrame(KeyFrame::makeRotation(90, 0, 1));
    t->addKeyFrame(KeyFrame::makeColor({1, 1, 1, 1}, 0, 0));
    t->addKeyFrame(KeyFrame::makeColor({0, 1, 1, 0}, 0, 1));
    t->addKeyFrame(KeyFrame::makeSkew(0, 0, 0, 0));
    t->addKeyFrame(KeyFrame::makeSkew(10, 20, 0, 1));
    float a = -1, b = -1;
    t->addKeyFrame(KeyFrame::makeFloats(&a, 0, &b, 10, 0, 0));
    t->addKeyFrame(KeyFrame::makeFloats(&a, 4, &b, 0, 0, 1));
    e->addAndPlayTimeline(t);
    EXPECT_FLOAT_EQ(a, 0); // the first keyframe took effect at once
    EXPECT_FLOAT_EQ(b, 10);
    e->update(0.5f);
    EXPECT_FLOAT_EQ(e->scaleX, 2);
    EXPECT_FLOAT_EQ(e->scaleY, 1.5f);
    EXPECT_FLOAT_EQ(e->rotation, 45);
    EXPECT_FLOAT_EQ(e->color.r, 0.5f);
    EXPECT_FLOAT_EQ(e->color.a, 0.5f);
    EXPECT_FLOAT_EQ(e->skewY, 10);
    EXPECT_FLOAT_EQ(a, 2);
    EXPECT_FLOAT_EQ(b, 5);
}

TEST(Timeline, CustomTrackCallsItsFunctions) {
    BaseElement* e = BaseElement::create();
    std::vector<float> values;
    std::vector<float> reached;
    auto onValue = [&values](float v) { values.push_back(v); };
    auto onReached = [&reached](float n) { reached.push_back(n); };
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->loopType = TIMELINE_REPLAY;
    t->loopsLimit = 2;
    t->addKeyFrame(KeyFrame::makeCustom(onValue, onReached, 10, 0, 0));
    t->addKeyFrame(KeyFrame::makeCustom(onValue, onReached, 20, 0, 1));
    e->addAndPlayTimeline(t);
    run(e, 0.5f, 4);
    EXPECT_EQ(values, (std::vector<float>{15, 20, 15, 20}));
    // The reached count belongs to the keyframe: 1, then 2 on the second pass.
    EXPECT_EQ(reached, (std::vector<float>{1, 2}));

    // A copy calls the same functions with a reached count of its own; the original keeps its functions.
    values.clear();
    reached.clear();
    BaseElement* other = BaseElement::create();
    other->addAndPlayTimeline(t->clone(other, true));
    run(other, 0.5f, 2);
    EXPECT_EQ(values, (std::vector<float>{15, 20}));
    EXPECT_EQ(reached, (std::vector<float>{1}));
    KeyFrame kept = t->tracks[TRACK_CUSTOM]->keyFrames[1];
    ASSERT_NE(kept.value.custom.get(), nullptr);
    EXPECT_NE(kept.value.custom.get(), t->tracks[TRACK_CUSTOM]->keyFrames[1].value.custom.get());
    kept.value.custom.get()->valueFunction(7);
    EXPECT_EQ(values.back(), 7);
}

TEST(Timeline, NoLoopFinishesOnceDelegateBeforeCompletion) {
    BaseElement* e = BaseElement::create();
    RecordingDelegate delegate;
    Timeline* t = moveRight(0);
    t->delegate = &delegate;
    t->completion = [&delegate](Timeline*) { delegate.events.push_back("completion"); };
    e->addAndPlayTimeline(t);
    // Ten steps of 0.1 s reach 0.99999994: close enough to the end.
    for (int i = 0; i < 10; ++i) {
        e->update(0.1f);
    }
    EXPECT_EQ(t->state, TIMELINE_STOPPED);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"reached 0/1", "finished", "completion"}));
    EXPECT_EQ(e->getCurrentTimelinesCount(), 0); // dropped in the same update
    e->update(0.1f);
    EXPECT_EQ(delegate.events.size(), 3u);
    EXPECT_FLOAT_EQ(e->x, 100);
}

TEST(Timeline, ReplayCountsItsPasses) {
    BaseElement* e = BaseElement::create();
    RecordingDelegate delegate;
    Timeline* t = moveRight(0);
    t->loopType = TIMELINE_REPLAY;
    t->loopsLimit = 2;
    t->delegate = &delegate;
    e->addAndPlayTimeline(t);
    std::vector<float> xs = run(e, 0.25f, 10);
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "finished"), 1);
    EXPECT_NEAR(xs[1], 50, 1e-3);
    EXPECT_NEAR(xs[3], 0, 1e-3); // the pass ended and the tracks were reset
    EXPECT_NEAR(xs[5], 50, 1e-3);
    EXPECT_NEAR(xs[9], 100, 1e-3); // left at the last keyframes
    EXPECT_EQ(t->state, TIMELINE_STOPPED);

    Timeline* endless = moveRight(0);
    endless->loopType = TIMELINE_REPLAY;
    endless->delegate = &delegate;
    delegate.events.clear();
    BaseElement* f = BaseElement::create();
    f->addAndPlayTimeline(endless);
    run(f, 0.3f, 40);
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "finished"), 0);
    EXPECT_EQ(endless->state, TIMELINE_PLAYING);
}

TEST(Timeline, PingPongRunsBackThroughTheSameKeyframes) {
    BaseElement* e = BaseElement::create();
    RecordingDelegate delegate;
    Timeline* t = path({{0, 0, 0}, {100, 0, 1}, {100, 100, 0.5f}});
    t->loopType = TIMELINE_PING_PONG;
    t->loopsLimit = 1;
    t->delegate = &delegate;
    e->addAndPlayTimeline(t);
    std::vector<Vector> at = runPositions(e, 0.25f, 14);
    EXPECT_NEAR(at[4].y, 50, 1e-3);  // 1.25 s forwards
    EXPECT_NEAR(at[5].y, 100, 1e-3); // the turn at 1.5 s
    EXPECT_NEAR(at[6].y, 50, 1e-3);  // backwards, the last interval as long as forwards
    EXPECT_NEAR(at[7].y, 0, 1e-3);
    EXPECT_NEAR(at[9].x, 50, 1e-3);
    EXPECT_NEAR(at[11].x, 0, 1e-3); // back at the start point: the round trip is over
    EXPECT_EQ(t->state, TIMELINE_STOPPED);
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "finished"), 1);
    EXPECT_EQ(delegate.events.back(), "finished");
}

TEST(Timeline, FrameDurationMovesInSteps) {
    BaseElement* e = BaseElement::create();
    Timeline* t = moveRight(0);
    t->frameDuration = 0.1f;
    e->addAndPlayTimeline(t);
    std::set<float> seen;
    for (int i = 0; i < 110; ++i) {
        e->update(0.01f);
        seen.insert(std::round(e->x * 1000) / 1000);
    }
    // 0 is never shown after the start: values 10, 20, ... 100 in ten steps (and the 0 of the first frames).
    EXPECT_LE(seen.size(), 11u);
    EXPECT_GE(seen.size(), 10u);
    EXPECT_TRUE(seen.count(100));
    EXPECT_TRUE(seen.count(50));
}

TEST(Timeline, PlayingResumesAPausedTimelineAndRestartsAPlayingOne) {
    BaseElement* e = BaseElement::create();
    int slot = e->addTimeline(moveRight(0));
    e->playTimeline(slot);
    e->update(0.25f);
    e->pauseTimeline(slot);
    EXPECT_FALSE(e->isTimelineAtIndexPlaying(slot));
    e->update(0.25f);
    EXPECT_FLOAT_EQ(e->x, 25);
    e->playTimeline(slot);
    e->update(0.25f);
    EXPECT_FLOAT_EQ(e->x, 50);
    e->playTimeline(slot);
    EXPECT_FLOAT_EQ(e->x, 0);
    EXPECT_TRUE(e->isTimelineAtIndexPlaying(slot));
    EXPECT_EQ(e->getCurrentTimelinesCount(), 1);
    e->update(0.25f);
    EXPECT_FLOAT_EQ(e->x, 25);

    e->playTimeline(-1); // ignored
    e->playTimeline(7);
    e->stopAllTimelines();
    EXPECT_EQ(e->getTimeline(slot)->state, TIMELINE_STOPPED);
    e->update(0.25f);
    EXPECT_EQ(e->getCurrentTimelinesCount(), 0);
    EXPECT_FLOAT_EQ(e->x, 25);
}

TEST(Timeline, RelativeTrackAddsToTheIntervalStart) {
    BaseElement* e = BaseElement::create();
    Timeline* t = path({{0, 0, 0}, {10, 0, 1}, {10, 5, 1}});
    t->tracks[TRACK_POSITION]->relative = true;
    e->addAndPlayTimeline(t);
    std::vector<float> xs = run(e, 0.5f, 4);
    EXPECT_NEAR(xs[0], 5, 1e-3);
    EXPECT_NEAR(xs[1], 10, 1e-3);
    EXPECT_NEAR(xs[2], 15, 1e-3);
    EXPECT_NEAR(xs[3], 20, 1e-3);
    EXPECT_NEAR(e->y, 5, 1e-3);

    // A copy keeps the track relative.
    BaseElement* f = BaseElement::create();
    f->addAndPlayTimeline(t->clone(f, true));
    run(f, 0.5f, 4);
    EXPECT_NEAR(f->x, 20, 1e-3);
}

TEST(Timeline, ActionKeyframesRunWhenTheTimeSweepsOverThem) {
    ActionCounter* e = ActionCounter::create();
    Timeline* t = moveRight(0, 2);
    KaArray<Action>* first = KaArray<Action>::create();
    first->addObject(createAction(e, AC_D, 0, 0, 0, 0));
    t->addKeyFrame(KeyFrame::makeActions(first, 0));
    t->addKeyFrame(makeSingleAction(e, AC_SRC, 1, 2, 1));
    e->addAndPlayTimeline(t);
    EXPECT_EQ(e->codes, std::vector<int>{AC_D});
    // Fixed steps land on the action track's end: its keyframes still run once each.
    for (int i = 1; i <= 20; ++i) {
        e->clock = i * 0.1f;
        e->update(0.1f);
    }
    EXPECT_EQ(e->codes, (std::vector<int>{AC_D, AC_SRC}));
    ASSERT_EQ(e->times.size(), 2u);
    EXPECT_NEAR(e->times[1], 1.0f, 1e-3);
    EXPECT_FLOAT_EQ(e->rotationCenterX, 1);
}

TEST(Timeline, LoneActionKeyframeAtTheStartRunsTwice) {
    ActionCounter* e = ActionCounter::create();
    Timeline* t = moveRight(0, 2);
    t->addKeyFrame(makeSingleAction(e, AC_D, 0, 0, 0));
    e->addAndPlayTimeline(t);
    run(e, 0.1f, 5);
    // The update by 0 and the first real update both touch time 0.
    EXPECT_EQ(e->codes.size(), 2u);
}

// Each replayed pass resets its tracks at the wrap, which runs the action keyframes at its time 0 again: a lone
// one too (once per pass, also when the wrap lands exactly on the end), and the first keyframe of a longer track
// at the wrap itself, not a step later.
TEST(Timeline, AReplayRunsTheActionsAtTimeZeroInEveryPass) {
    struct Case {
        std::vector<float> keyframeTimes;
        float step;
        int steps;
        std::vector<float> runTimes;
    } cases[] = {
        {{0}, 0.25f, 12, {0, 0.25f, 1, 2, 3}},
        {{0}, 0.3f, 9, {0, 0.3f, 1.2f, 2.1f}},
        {{0, 0.5f}, 0.25f, 12, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3}},
    };
    for (const Case& c : cases) {
        ActionCounter* e = ActionCounter::create();
        Timeline* t = moveRight(0, 1);
        t->loopType = TIMELINE_REPLAY;
        for (float time : c.keyframeTimes) {
            t->addKeyFrame(makeSingleAction(e, AC_D, 0, 0, time));
        }
        e->addAndPlayTimeline(t);
        for (int i = 1; i <= c.steps; ++i) {
            e->clock = static_cast<float>(i) * c.step;
            e->update(c.step);
        }
        ASSERT_EQ(e->times.size(), c.runTimes.size()) << "step " << c.step;
        for (size_t i = 0; i < e->times.size(); ++i) {
            EXPECT_NEAR(e->times[i], c.runTimes[i], 1e-4) << "step " << c.step << ", run " << i;
        }
    }
}

// A looping clip of no length holds a pose: every update puts its element back there, and an action keyframe
// beside the pose runs once in every update (the hero's parts are held so).
TEST(Timeline, AReplayOfNoLengthHoldsItsPoseAndRunsItsActionEveryUpdate) {
    ActionCounter* e = ActionCounter::create();
    Timeline* t = Timeline::createWithMaxKeyFrames(1);
    t->addKeyFrame(KeyFrame::makePos(30, 40, 0, 0));
    t->addKeyFrame(makeSingleAction(e, AC_D, 0, 0, 0));
    t->loopType = TIMELINE_REPLAY;
    e->addAndPlayTimeline(t);
    const size_t afterStart = e->codes.size();
    for (int i = 1; i <= 5; ++i) {
        e->setPos(Vector(500, -7));
        e->update(1.0f / 60);
        EXPECT_FLOAT_EQ(e->getPos().x, 30) << "update " << i;
        EXPECT_FLOAT_EQ(e->getPos().y, 40) << "update " << i;
        EXPECT_EQ(e->codes.size(), afterStart + static_cast<size_t>(i)) << "update " << i;
    }
}

TEST(Timeline, ActionsWhoseTargetIsGoneAreSkipped) {
    BaseElement* owner = BaseElement::create();
    ActionCounter* other = kaAlloc<ActionCounter>()->init();
    Timeline* t = moveRight(0);
    t->addKeyFrame(makeSingleAction(other, AC_D, 0, 0, 0.5f));
    t->addKeyFrame(makeSingleAction(nullptr, AC_D, 0, 0, 0.2f));
    owner->addAndPlayTimeline(t);
    release(other);
    run(owner, 0.25f, 5);
    EXPECT_EQ(t->state, TIMELINE_STOPPED);
}

TEST(Timeline, JumpOnAStoppedTimelineOnlyPausesIt) {
    BaseElement* e = BaseElement::create();
    Timeline* t = path({{0, 0, 0}, {100, 0, 1}, {100, 100, 1}});
    int slot = e->addTimeline(t);
    t->jumpToTrackKeyFrame(TRACK_POSITION, 1);
    EXPECT_EQ(t->state, TIMELINE_PAUSED);
    EXPECT_FLOAT_EQ(e->x, 0);

    e->playTimeline(slot);
    e->update(0.25f);
    // AC_JTF: timeline p1 jumps to keyframe p3 of track p2.
    e->handleAction(ActionData::create(AC_JTF, slot, TRACK_POSITION, 1, 0));
    EXPECT_FLOAT_EQ(t->time, 1);
    EXPECT_NEAR(e->x, 100, 1e-3);
    e->update(0.5f);
    EXPECT_NEAR(e->y, 50, 1e-3);
}

TEST(Timeline, DelegateHearsEveryReachedKeyframe) {
    BaseElement* e = BaseElement::create();
    RecordingDelegate delegate;
    Timeline* t = moveRight(0);
    t->addKeyFrame(makeSingleAction(e, AC_D, 0, 0, 0));
    t->addKeyFrame(makeSingleAction(e, AC_D, 0, 0, 0.5f));
    t->delegate = &delegate;
    e->addAndPlayTimeline(t);
    run(e, 0.25f, 4);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"reached 6/1", "reached 0/1", "finished"}));
}

// A copy's actions act on the copy, whatever their targets in the source: with shared actions the copy runs the
// source's lists (the source's actions never run on the copy's behalf), without them it gets its own.
TEST(Timeline, ACopysActionsActOnTheCopy) {
    ActionCounter* source = ActionCounter::create();
    ActionCounter* elsewhere = ActionCounter::create();
    Timeline* t = moveRight(0);
    t->frameDuration = 0.5f;
    t->loopType = TIMELINE_REPLAY;
    t->loopsLimit = 3;
    KaArray<Action>* list = KaArray<Action>::create();
    list->addObject(createAction(source, AC_D, 7, 8, 0, 0));
    list->addObject(createAction(elsewhere, AC_PAT, 0, 0, 0, 0));
    list->addObject(createAction(nullptr, AC_SRC, 1, 2, 0, 0));
    t->addKeyFrame(KeyFrame::makeActions(list, 0.5f));
    source->addTimelinewithID(t, 0);
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "shared actions" : "own actions");
        ActionCounter* target = ActionCounter::create();
        Timeline* copy = t->clone(target, share);
        EXPECT_EQ(copy->state, TIMELINE_STOPPED);
        EXPECT_EQ(copy->loopsLimit, -1);
        EXPECT_EQ(copy->loopType, TIMELINE_REPLAY);
        EXPECT_FLOAT_EQ(copy->frameDuration, 0.5f);
        Action* original = t->tracks[TRACK_ACTION]->keyFrames[0].value.actions->objectAt(0);
        Action* made = copy->tracks[TRACK_ACTION]->keyFrames[0].value.actions->objectAt(0);
        EXPECT_EQ(made->data == original->data, share);
        target->addTimelinewithID(copy, 0);
        target->playTimeline(0);
        run(target, 0.1f, 6);
        EXPECT_EQ(target->codes, (std::vector<int>{AC_D, AC_PAT, AC_SRC}));
        EXPECT_FLOAT_EQ(target->rotationCenterX, 1);
        EXPECT_TRUE(source->codes.empty());
        EXPECT_TRUE(elsewhere->codes.empty());
    }
}

// A keyframe added to a copy that shares its source's actions, or an action added to one of its keyframes, changes
// the copy only; the copy's other actions still act on it.
TEST(Timeline, ChangingACopyWithSharedActionsLeavesTheSourceAsItWas) {
    ActionCounter* source = ActionCounter::create();
    ActionCounter* elsewhere = ActionCounter::create();
    Timeline* t = moveRight(0);
    t->addKeyFrame(makeSingleAction(source, AC_D, 0, 0, 0.5f));
    source->addTimelinewithID(t, 0);
    ActionCounter* target = ActionCounter::create();
    Timeline* copy = t->clone(target, true);
    target->addTimelinewithID(copy, 0);
    copy->addKeyFrame(makeSingleAction(elsewhere, AC_PAT, 0, 0, 0.25f));
    copy->tracks[TRACK_ACTION]->keyFrames[0].value.actions->addObject(createAction(elsewhere, AC_SRC, 1, 2, 0, 0));
    EXPECT_EQ(t->tracks[TRACK_ACTION]->count(), 1);
    EXPECT_EQ(t->tracks[TRACK_ACTION]->keyFrames[0].value.actions->count(), 1);
    target->playTimeline(0);
    run(target, 0.1f, 10);
    EXPECT_EQ(target->codes, std::vector<int>{AC_D});
    EXPECT_EQ(elsewhere->codes, (std::vector<int>{AC_SRC, AC_PAT}));
    EXPECT_TRUE(source->codes.empty());
}

// An element copied with shared actions takes its source's timelines as they are and copies each one when it first
// uses it: what the copy plays, changes, adds or removes stays its own, a copy of the copy keeps those changes, and
// the source stays as it was.
TEST(Timeline, AnElementCopiedWithSharedActionsCopiesATimelineWhenItUsesIt) {
    BaseElement* source = BaseElement::create();
    source->addTimelinewithID(moveRight(0), 0);
    source->addTimelinewithID(path({{0, 0, 0}, {0, 50, 1}}), 2);
    BaseElement* copy = source->clone(false, true, true);
    EXPECT_EQ(copy->getTimelinesCount(), 3);
    EXPECT_TRUE(copy->holdsTimelineAt(0));
    EXPECT_FALSE(copy->holdsTimelineAt(1));
    EXPECT_TRUE(copy->holdsTimelineAt(2));

    // A new timeline takes the free slot between the source's.
    EXPECT_EQ(copy->addTimeline(path({{0, 0, 0}, {-40, 0, 1}})), 1);
    EXPECT_EQ(copy->addTimeline(moveRight(0)), 3);

    Timeline* own = copy->getTimeline(0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, source->getTimeline(0));
    EXPECT_EQ(own->element.get(), copy);
    own->getTrack(TRACK_POSITION)->keyFrames[1].value.v[0] = 200;
    EXPECT_FLOAT_EQ(source->getTimeline(0)->getTrack(TRACK_POSITION)->keyFrames[1].value.v[0], 100);

    // Played: the copy moves, the source does not.
    copy->playTimeline(2);
    run(copy, 0.5f, 2);
    EXPECT_FLOAT_EQ(copy->y, 50);
    EXPECT_FLOAT_EQ(source->y, 0);

    // Removed before it was ever used: gone from the copy and from its copies, still in the source.
    BaseElement* other = source->clone(false, true, true);
    other->removeTimeline(2);
    EXPECT_FALSE(other->holdsTimelineAt(2));
    EXPECT_FALSE(other->clone(false, true, true)->holdsTimelineAt(2));
    EXPECT_TRUE(source->holdsTimelineAt(2));

    // A copy of the copy, with its own actions or shared ones, has the copy's timelines as the copy has them.
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "shared actions" : "own actions");
        BaseElement* again = copy->clone(false, true, share);
        EXPECT_EQ(again->getTimelinesCount(), 4);
        again->playTimeline(0);
        run(again, 0.5f, 2);
        EXPECT_FLOAT_EQ(again->x, 200);
        again->playTimeline(1);
        run(again, 0.5f, 2);
        EXPECT_FLOAT_EQ(again->x, -40);
        again->playTimeline(2);
        run(again, 0.5f, 2);
        EXPECT_FLOAT_EQ(again->y, 50);
        EXPECT_FLOAT_EQ(copy->x, 0);
    }

    // Every slot reached through the list is the copy's own.
    KaArray<Timeline>* all = other->getTimelines();
    ASSERT_EQ(all->count(), 3);
    EXPECT_NE(all->items[0], source->getTimeline(0));
    EXPECT_EQ(all->items[0]->element.get(), other);
    EXPECT_EQ(all->items[2], nullptr);

    // Removed as an object, a timeline closes its gap: the source's timeline after it moves down with the others.
    BaseElement* closing = source->clone(false, true, true);
    closing->removeTimeline(closing->getTimeline(0));
    EXPECT_EQ(closing->getTimelinesCount(), 2);
    EXPECT_FALSE(closing->holdsTimelineAt(0));
    closing->playTimeline(1);
    run(closing, 0.5f, 2);
    EXPECT_FLOAT_EQ(closing->y, 50);
}

// A loop type given to a slot a copy still shares with its template is the copy's: its timeline has it once copied,
// however it is reached, and so do copies of the copy; a slot emptied or refilled since drops it; the template keeps
// its own.
TEST(Timeline, ALoopTypeGivenToASharedSlotIsTheCopys) {
    BaseElement* source = BaseElement::create();
    for (int slot = 0; slot < 3; ++slot) {
        source->addTimelinewithID(moveRight(0), slot);
    }
    BaseElement* copy = source->clone(false, true, true);
    for (int slot = 0; slot < 3; ++slot) {
        copy->setTimelineLoopTypeRecursively(slot, TIMELINE_REPLAY);
    }
    copy->removeTimeline(1);
    copy->addTimelinewithID(moveRight(0), 1);
    copy->removeTimeline(2);

    const auto loops = [](BaseElement* e) {
        std::vector<int> types;
        for (Timeline* t : *e->getTimelines()) {
            types.push_back(t ? t->loopType : -1);
        }
        return types;
    };
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "shared actions" : "own actions");
        BaseElement* again = copy->clone(false, true, share);
        ASSERT_NE(again->getTimeline(0), nullptr);
        EXPECT_EQ(again->getTimeline(0)->loopType, TIMELINE_REPLAY);
        EXPECT_EQ(loops(again), (std::vector<int>{TIMELINE_REPLAY, TIMELINE_NO_LOOP, -1}));
    }
    EXPECT_EQ(copy->getTimeline(0)->loopType, TIMELINE_REPLAY);
    EXPECT_EQ(loops(copy), (std::vector<int>{TIMELINE_REPLAY, TIMELINE_NO_LOOP, -1}));
    EXPECT_EQ(loops(source), (std::vector<int>{TIMELINE_NO_LOOP, TIMELINE_NO_LOOP, TIMELINE_NO_LOOP}));

    // Played, it loops.
    BaseElement* player = source->clone(false, true, true);
    player->setTimelineLoopTypeRecursively(0, TIMELINE_REPLAY);
    player->playTimeline(0);
    run(player, 0.25f, 6);
    EXPECT_TRUE(player->isTimelineAtIndexPlaying(0)) << "a timeline that does not loop has ended by now";
}
