/*
 * Runs a hero form's clips on one element tree and reports when an act has finished; the plain
 * form is defined here too. doAction passes an act to the environment's handler, which shows a
 * row, a clip that may come with a sound. Two short scale clips join the others: squashIn closes
 * one, squashOut opens the next, and pending holds the clip that waits for squashIn to end.
 * Finished clips come back through timelineFinished, which starts the pending or following clip or
 * calls actFinished. The tree must be built, then setupTimelines run, before the finished table
 * gets its shared entries.
 */
#include "game/elements/hero/GobboStateView.h"

#include "game/elements/hero/GobboSounds.h"

#include "game/world/state/GameRandom.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"

#include <span>

namespace gobbo::stateview {

namespace {

constexpr int8_t kCentre = HCENTER | VCENTER;

// Two scale keyframes, the first one held.
Timeline* squashTimeline(float fromX, float fromY, float toX, float toY) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeScale(fromX, fromY, 1, 0));
    t->addKeyFrame(KeyFrame::makeScale(toX, toY, 0, BaseStateView::kSquashTime));
    return t;
}

// Out to a scale and an offset and back: a bump or a stand-up wobble.
Timeline* wobbleTimeline(float sx, float sy, float px, float py, float out, float back) {
    // Scale and position are separate tracks with three keyframes each, so the outermost point is
    // index 1 in both; setBumpImpulse relies on that.
    Timeline* t = Timeline::createWithMaxKeyFrames(3);
    t->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 0));
    t->addKeyFrame(KeyFrame::makeScale(sx, sy, 0, out));
    t->addKeyFrame(KeyFrame::makeScale(1, 1, 0, back));
    t->addKeyFrame(KeyFrame::makePos(0, 0, 0, 0));
    t->addKeyFrame(KeyFrame::makePos(px, py, 0, out));
    t->addKeyFrame(KeyFrame::makePos(0, 0, 0, back));
    return t;
}

// Null stands for a missing tree, clip, track or keyframe. The pointer leads into the clip itself,
// so a write changes how it plays from then on.
KeyFrame* keyFrame(FlashAnimation* tree, int timeline, TrackType type, int index) {
    Timeline* t = tree ? tree->getTimeline(timeline) : nullptr;
    Track* track = t ? t->getTrack(type) : nullptr;
    return track && index < track->count() ? &track->keyFrames[index] : nullptr;
}

} // namespace

// ---- BaseStateView ----

void BaseStateView::dealloc() {
    releaseAndNull(animation);
    BaseElement::dealloc();
}

BaseStateView* BaseStateView::initWithDesign(KaDictionary*) {
    return BaseElement::init() ? this : nullptr;
}

bool BaseStateView::buildAnimation(int resourceId, float tx, float ty, const std::vector<int>& looping,
                                   int initialTimeline) {
    // The hero's trees hold the parts of every pose, most of them hidden by any clip: the copy leaves those out.
    FlashAnimation* tree = FlashAnimation::createForScene(resourceId, initialTimeline);
    if (!tree) {
        KaLog::error("%s: element tree %d is missing, the form draws nothing", className(), resourceId);
        return false;
    }
    // Removed while animation still names the old tree; retainInto below replaces the pointer.
    if (animation) {
        removeChild(animation);
    }
    retainInto(animation, tree);
    animation->setTranslate(Vector(tx, ty));
    animation->setAnchors(kCentre, kCentre);
    for (int i : looping) {
        animation->setTimelineLoopType(i, TIMELINE_REPLAY);
    }
    animation->setToInitialStateOfTimeline(initialTimeline);
    animation->setDelegate(this);
    addChild(animation);
    return true;
}

// The indices depend on the tree, so they are kept as fields. Each clip needs the delegate, since
// timelineFinished has to hear of squashIn's end to start the pending clip.
void BaseStateView::setupTimelines(TimelineDelegate* delegate, FlashAnimation* tree) {
    if (!tree) {
        return;
    }
    auto add = [&](Timeline* t) {
        t->delegate = delegate;
        return tree->addTimeline(t);
    };
    bumpVertical = add(wobbleTimeline(1.4f, 0.7f, 0, 14, 0.03f, 0.03f));
    bumpHorizontal = add(wobbleTimeline(0.6f, 1.6f, 14, 0, 0.03f, 0.03f));
    standLeft = add(wobbleTimeline(0.85f, 1.3f, -10, 0, 0.1f, 0.05f));
    standRight = add(wobbleTimeline(0.85f, 1.3f, 10, 0, 0.1f, 0.05f));
    squashIn = add(squashTimeline(1, 1, 1.1f, 0.8f));
    squashOut = add(squashTimeline(1.1f, 0.8f, 1, 1));
}

// Must follow setupTimelines, which sets the indices. squashIn and squashOut get no entry: they
// only join clips, so their end is not the end of an act.
void BaseStateView::addSharedEntries() {
    ActTable& table = finishedActs();
    if (hasStandEntries()) {
        table.emplace(standLeft, STANDUP_LEFT);
        table.emplace(standRight, STANDUP_RIGHT);
    }
    table.emplace(bumpHorizontal, BUMP_HORIZONTAL);
    table.emplace(bumpVertical, BUMP_VERTICAL);
}

// Bumps are the same in every environment and bypass the handlers. What a handler returns becomes
// the act, which need not be the one asked for: WTF answers IDLE, and an act without a row leaves
// the present one standing.
Act BaseStateView::doAction(Act newAct, Environment environment) {
    if (newAct == BUMP_HORIZONTAL || newAct == BUMP_VERTICAL) {
        start(newAct == BUMP_HORIZONTAL ? bumpHorizontal : bumpVertical);
        act = newAct;
    } else if (environment >= GROUND && environment <= WATER && handlers[environment]) {
        act = handlers[environment](newAct, environment);
    }
    return act;
}

void BaseStateView::stop() {
    if (animation) {
        animation->stopAllTimelines();
    }
}

// The scale is put back because stopping a squash or wobble midway would leave the tree deformed.
// Clearing pending keeps an earlier request from starting after this clip's closing squash.
void BaseStateView::start(int timeline) {
    if (!animation || timeline < 0) {
        return;
    }
    animation->setScale(Vector(1, 1));
    animation->stopAllTimelines();
    animation->playTimeline(timeline);
    pending = -1;
}

// pending is set after start, which clears it. The clip has to be in squashTimelines, since only
// the end of squashIn starts pending: for PUNCH, clip 27 plays, update runs squashIn near its end,
// then clip 0 starts with squashOut.
void BaseStateView::startThenIdle(int timeline) {
    start(timeline);
    pending = 0;
}

// The scale is not reset as in start: squashOut sets it from its first keyframe and eases it to 1
// while the new clip already runs, which releases the squash that closed the last clip.
void BaseStateView::end(int timeline) {
    if (!animation) {
        return;
    }
    animation->stopAllTimelines();
    animation->playTimeline(timeline);
    animation->playTimeline(squashOut);
}

void BaseStateView::show(const ActView& row) {
    switch (row.how) {
    case Clip::Start:
        start(row.timeline);
        break;
    case Clip::StartThenIdle:
        startThenIdle(row.timeline);
        break;
    case Clip::End:
        end(row.timeline);
        break;
    case Clip::Squash:
        play(row.timeline, kSquashAmount);
        break;
    case Clip::Stand:
        // The wobble is laid over the running clip, so nothing is stopped first.
        if (animation) {
            animation->playTimeline(row.act == STANDUP_LEFT ? standLeft : standRight);
        }
        break;
    case Clip::None:
        break;
    }
    if (row.sounds.empty()) {
        return;
    }
    const size_t n = row.sounds.size();
    // Only a list of several draws a random number. A kNoSound entry takes part in the draw and
    // makes that share of the choices silent.
    const int id = row.sounds[n > 1 ? game_random::uniform(static_cast<uint32_t>(n)) : 0];
    if (id == ActView::kNoSound) {
        return;
    }
    if (row.soundDelay > 0) {
        playSoundWithDelay(id, row.soundDelay);
    } else {
        playSound(id);
    }
}

// The lists are searched in the order given, and only the first match is shown. Without a match
// nothing changes and the act held before is the answer.
Act BaseStateView::showRowOf(std::initializer_list<std::span<const ActView>> lists, Act a) {
    for (std::span<const ActView> rows : lists) {
        for (const ActView& row : rows) {
            if (row.act == a) {
                show(row);
                return row.answer == ActView::kSameAct ? a : static_cast<Act>(row.answer);
            }
        }
    }
    return act;
}

// Squashes first and plays the clip afterwards, through pending. The end of squashIn and the start
// of squashOut get the same scale, so they meet without a jump: an amount of 0.2 gives 1.2 wide
// and 0.8 high. These values also stay for the squashes that update starts later.
void BaseStateView::play(int timeline, float amount) {
    if (!animation) {
        return;
    }
    animation->setScale(Vector(1, 1));
    animation->stopAllTimelines();
    for (auto [t, index] : {std::pair{squashIn, 1}, std::pair{squashOut, 0}}) {
        if (KeyFrame* kf = keyFrame(animation, t, TRACK_SCALE, index)) {
            kf->value.v[0] = 1 + amount;
            kf->value.v[1] = 1 - amount;
        }
    }
    animation->playTimeline(squashIn);
    pending = timeline;
}

// Only the middle keyframe changes, so the bump still starts and ends at rest. For amount 0.4, c
// is 0.3 and reach 24: BUMP_UP gives a scale of 1.3 by 0.7 at y -24, BUMP_LEFT 0.7 by 1.3 at x
// -24.
void BaseStateView::setBumpImpulse(int direction, float amount) {
    const float c = 0.75f * amount;
    const float reach = 60 * amount;
    if (direction == BUMP_UP || direction == BUMP_DOWN) {
        if (KeyFrame* scale = keyFrame(animation, bumpVertical, TRACK_SCALE, 1)) {
            scale->value.v[0] = 1 + c;
            scale->value.v[1] = 1 - c;
        }
        if (KeyFrame* pos = keyFrame(animation, bumpVertical, TRACK_POSITION, 1)) {
            pos->value.v[1] = direction == BUMP_UP ? -reach : reach;
        }
    } else if (direction == BUMP_LEFT || direction == BUMP_RIGHT) {
        if (KeyFrame* scale = keyFrame(animation, bumpHorizontal, TRACK_SCALE, 1)) {
            scale->value.v[0] = 1 - c;
            scale->value.v[1] = 1 + c;
        }
        if (KeyFrame* pos = keyFrame(animation, bumpHorizontal, TRACK_POSITION, 1)) {
            pos->value.v[0] = direction == BUMP_LEFT ? -reach : reach;
        }
    }
}

// The delay runs on the view's own timeline, not the tree's, so stopping the tree's clips for
// another act does not cancel the sound. The lambda holds only the sound's number and looks the
// application up when it fires, as it may be gone by then.
void BaseStateView::playSoundWithDelay(int sound, float delay) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeCustom(nullptr, nullptr, 0, 0, 0));
    t->addKeyFrame(KeyFrame::makeCustom(
        nullptr,
        [sound](float) {
            KaF::Application* app = KaF::Application::existingInstance();
            if (app && app->resourceManager && app->resourceManager->hasResource(sound)) {
                playSound(sound);
            }
        },
        0, 0, delay));
    addAndPlayTimeline(t);
}

void BaseStateView::update(float dt) {
    BaseElement::update(dt);
    if (!animation || squashIn < 0 || animation->isTimelineAtIndexPlaying(squashIn)) {
        return;
    }
    for (int i : squashTimelines) {
        Timeline* t = animation->getTimeline(i);
        // Starts the squash while the clip still has its last kSquashTime to run: if that were
        // 0.1, a clip of length 1.0 would start it once past 0.9.
        if (t && animation->isTimelineAtIndexPlaying(i) && t->time > t->length - kSquashTime) {
            animation->playTimeline(squashIn);
            return;
        }
    }
}

void BaseStateView::timelineFinished(Timeline* timeline) {
    if (!animation) {
        return;
    }
    const int i = animation->getTimelineIndex(timeline);
    if (i < 0) {
        return;
    }
    // With nothing pending, the end of squashIn passes on and finds no table entry, so it reports
    // nothing. playTimeline is used because start would reset the scale and stop the other clips.
    if (i == squashIn && pending != -1) {
        animation->playTimeline(pending);
        animation->playTimeline(squashOut);
        pending = -1;
        return;
    }
    if (followUp(i)) {
        return;
    }
    const ActTable& table = finishedActs();
    if (auto found = table.find(i); found != table.end() && actFinished) {
        actFinished(found->second);
    }
}

// ---- Plain ----

namespace {

// Clips 15 and 16, the WTF pair, have no entry because followUp sends them on to the idle clip
// first.
const BaseStateView::ActTable& plainFinishedActs() {
    static const BaseStateView::ActTable table = {
        {0, IDLE},         {2, OPEN_MOUTH}, {4, CLOSE_MOUTH}, {6, CHEW},         {8, PUZZLE},      {9, EXCITE},
        {10, EXCITE},      {11, EXCITE},    {12, FAIL},       {14, GREETENG},    {17, IDLE},       {18, OPEN_MOUTH},
        {19, CLOSE_MOUTH}, {20, CHEW},      {22, ROLL},       {23, SLIDE_RIGHT}, {24, SLIDE_LEFT}, {25, TURN},
        {26, STANDUP},     {27, PUNCH},     {28, LOOK_UP},    {29, LOOK_DOWN},   {30, LOOK_RIGHT}, {31, LOOK_LEFT},
        {32, DIVE},        {33, IDLE},      {34, OPEN_MOUTH}, {35, CLOSE_MOUTH}, {36, CHEW},       {37, FAIL},
    };
    return table;
}

} // namespace

Plain* Plain::create() {
    return kaAllocAndAutorelease<Plain>();
}

BaseStateView* Plain::initWithDesign(KaDictionary* design) {
    if (!BaseStateView::initWithDesign(design)) {
        return nullptr;
    }
    // 15 and 16 are listed because followUp opens the idle clip with squashOut, and 23, 24 and 27
    // because startThenIdle waits for their closing squash.
    squashTimelines = {26, 4, 19, 35, 8, 27, 24, 23, 9, 11, 15, 16};
    buildAnimation(kResource, -8, -11, {0, 17, 22, 33}, 0);
    setupTimelines(this, animation);
    handlers[GROUND] = [this](Act a, Environment) { return onGround(a); };
    handlers[AIR] = [this](Act a, Environment) { return inAir(a); };
    handlers[WATER] = [this](Act a, Environment) { return inWater(a); };
    table_ = plainFinishedActs();
    addSharedEntries();
    return this;
}

// animation is used unchecked because timelineFinished has already returned if there is none. Clip
// 0 is the ground's idle, which fits as the WTF clips are shown on the ground only.
bool Plain::followUp(int timeline) {
    if (timeline != 15 && timeline != 16) {
        return false;
    }
    animation->stopAllTimelines();
    animation->playTimeline(0);
    animation->playTimeline(squashOut);
    return true;
}

namespace {

const ActView kPlainGround[] = {
    {IDLE, Clip::Start, 0},
    {OPEN_MOUTH, Clip::Start, 2, sound::kCandyNear01},
    {CLOSE_MOUTH, Clip::Start, 4, sound::kCandyAway03},
    {CHEW, Clip::End, 6, sound::kEatCandy01},
    {TURN, Clip::Start, 25},
    {ROLL, Clip::Squash, 22, sound::kGobRolls},
    {SLIDE_LEFT, Clip::StartThenIdle, 24},
    {SLIDE_RIGHT, Clip::StartThenIdle, 23},
    {STANDUP_LEFT, Clip::Stand},
    {STANDUP_RIGHT, Clip::Stand},
    {STANDUP, Clip::Start, 26},
    {PUNCH, Clip::StartThenIdle, 27},
    {PUZZLE, Clip::End, 8},
    {GREETENG, Clip::Start, 14, sound::kGobSaluteGamer01, 0.25f},
    {LOOK_UP, Clip::Start, 28},
    {LOOK_LEFT, Clip::Start, 31},
    {LOOK_RIGHT, Clip::Start, 30},
    {LOOK_DOWN, Clip::Start, 29},
    {FAIL, Clip::End, 12, sound::kNoCandySad01},
};

// The two ways the hero shows a WTF on the ground, one of them at random.
const ActView kPlainGroundWtf[] = {
    {WTF, Clip::Start, 16, sound::kGobIdle05},
    {WTF, Clip::Squash, 15, sound::kGobIdle04},
};

// Each excitement of a level in turn; the last one repeats.
const ActView kPlainGroundExcite[] = {
    {EXCITE, Clip::Squash, 9, sound::kGobHappyStar01},
    {EXCITE, Clip::Squash, 11, sound::kGobHappyStar02},
    {EXCITE, Clip::Squash, 10, sound::kGobHappyStar03},
};

const ActView kPlainAir[] = {
    // Half the time the idle in the air is silent.
    {IDLE, Clip::Start, 17, sound::kGobFly01OrNone},     {OPEN_MOUTH, Clip::Start, 18, sound::kCandyNear01},
    {CLOSE_MOUTH, Clip::Start, 19, sound::kCandyAway03}, {CHEW, Clip::End, 20, sound::kEatCandy01},
    {FAIL, Clip::End, 21, sound::kNoCandySad01},
};

const ActView kPlainWater[] = {
    {IDLE, Clip::Start, 33},
    {OPEN_MOUTH, Clip::Start, 34, sound::kCandyNear01},
    {CLOSE_MOUTH, Clip::Start, 35, sound::kCandyAway03},
    {CHEW, Clip::End, 36, sound::kEatCandy01},
    {DIVE, Clip::Squash, 32},
    {FAIL, Clip::End, 37, sound::kNoCandySad01},
};

} // namespace

Act Plain::onGround(Act a) {
    switch (a) {
    case WTF:
        show(kPlainGroundWtf[game_random::uniform(2)]);
        return IDLE;
    case EXCITE:
        // exciteCount 0, 1 and 2 pick clips 9, 11 and 10; from then on the index stays 2.
        show(kPlainGroundExcite[exciteCount < 2 ? exciteCount : 2]);
        ++exciteCount;
        return a;
    default:
        return showRowOf({kPlainGround}, a);
    }
}

// Without the test for WTF, showRowOf would return the present act; this way the act becomes IDLE,
// with no clip or sound started.
Act Plain::inAir(Act a) {
    return a == WTF ? IDLE : showRowOf({kPlainAir}, a);
}

Act Plain::inWater(Act a) {
    return a == WTF ? IDLE : showRowOf({kPlainWater}, a);
}

} // namespace gobbo::stateview
