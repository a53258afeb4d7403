/*
 * Builds frame-by-frame animations as timelines whose keyframes carry draw-quad actions. The
 * adding methods turn a range or an explicit sequence into a list of frames, and addFrames makes
 * the timeline from it and registers it under an id. The remaining methods find a timeline by that
 * id to extend its keyframes, change their actions or timing, or jump within it.
 */
#include "kaframework/visual/Animation.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cstdlib>

namespace {

// The draw-quad action list of one frame.
KaArray<Action>* frameActions(BaseElement* target, int frame) {
    KaArray<Action>* list = KaArray<Action>::create();
    // The frame number travels as two 16-bit halves, each small enough for a float to hold
    // exactly: frame 7 becomes 0 and 7, frame 65541 becomes 1 and 5.
    list->addObject(
        createAction(target, AC_SDQ, static_cast<float>(frame >> 16), static_cast<float>(frame & 0xffff), 0, 0));
    return list;
}

} // namespace

Animation* Animation::create(Texture2D* t) {
    return createOn<Animation>(t);
}

// The copy is created on the same texture and takes this element's quad settings; cloneIvarsFor
// then receives the three flags. Null when the copy cannot be created.
BaseElement* Animation::clone(bool children, bool timelines, bool shareActions) {
    Animation* copy = create(texture);
    if (!copy) {
        return nullptr;
    }
    copy->quadToDraw = quadToDraw;
    copy->restoreCutTransparency = restoreCutTransparency;
    cloneIvarsFor(copy, children, timelines, shareActions);
    return copy;
}

void Animation::addFrames(int id, float delay, TimeLineLoopType loop, const std::vector<int>& frames) {
    // Checked before frames[0] is read; an empty list leaves the id without a new timeline.
    if (frames.empty()) {
        KaLog::error("Animation: an animation needs at least one frame, none added at %d", id);
        return;
    }
    const int count = static_cast<int>(frames.size());
    // Room for every frame, the repeated last one, and at least one keyframe more: four frames
    // reserve six.
    Timeline* t = Timeline::createWithMaxKeyFrames(count + 2);
    t->state = TIMELINE_STOPPED;
    t->loopsLimit = -1;
    KaArray<Action>* actions = frameActions(this, frames[0]);
    // The first frame is due at once and the others carry the delay: three frames at 0.1 get the
    // times 0, 0.1 and 0.1.
    t->addKeyFrame(KeyFrame::makeActions(actions, 0));
    for (int i = 1; i < count; ++i) {
        actions = frameActions(this, frames[static_cast<size_t>(i)]);
        t->addKeyFrame(KeyFrame::makeActions(actions, delay));
    }
    // The last frame stays for a full delay before the animation ends or starts over.
    if (count > 1 && (loop == TIMELINE_NO_LOOP || loop == TIMELINE_REPLAY)) {
        // Repeats the last frame's list, so a three-frame replay has four keyframes and index 3 is
        // the hold. A single frame gets no hold.
        t->addKeyFrame(KeyFrame::makeActions(actions, delay));
    }
    t->loopType = loop;
    addTimelinewithID(t, id);
}

void Animation::addAnimationWithIDDelayLoopCountFirstLastArgumentList(int id, float delay, TimeLineLoopType loop,
                                                                      int count, int first, int last,
                                                                      const std::vector<int>& rest) {
    // count includes first, so rest must supply count - 1 frames. With count 5 and two in rest, it
    // is cut to 3.
    if (count - 1 > static_cast<int>(rest.size())) {
        KaLog::error("Animation: %d frames asked for, %d given", count, static_cast<int>(rest.size()) + 1);
        count = static_cast<int>(rest.size()) + 1;
    }
    std::vector<int> frames;
    // A count of zero or less leaves the list empty for addFrames to reject, and keeps the end
    // iterator from falling before rest.begin().
    if (count > 0) {
        frames.push_back(first);
        frames.insert(frames.end(), rest.begin(), rest.begin() + (count - 1));
    }
    addFrames(id, delay, loop, frames);
}

void Animation::addAnimationWithIDDelayLoopCountFirstLastArgumentList(int id, float delay, TimeLineLoopType loop,
                                                                      int count, int first, int last) {
    if (count > kMaxFrames) {
        KaLog::error("Animation: %d frames cut to %d", count, kMaxFrames);
        count = kMaxFrames;
    }
    // Here last gives only the direction and count the length: first 5, last 2 and count 4 yield
    // 5, 4, 3, 2. Equal ends step down, which does not show when count is 1.
    const int step = first < last ? 1 : -1;
    std::vector<int> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(first + i * step);
    }
    addFrames(id, delay, loop, frames);
}

void Animation::addAnimationWithIDDelayLoopFirstLast(int id, float delay, TimeLineLoopType loop, int first, int last) {
    // Both ends count, so 5 to 2 spans 4 frames. The wider type keeps the difference of two
    // distant ints from overflowing.
    const long long span = std::llabs(static_cast<long long>(last) - first) + 1;
    // One above the limit is enough for the called method to log and cut the range, and it still
    // fits an int.
    const int count = span > kMaxFrames ? kMaxFrames + 1 : static_cast<int>(span);
    addAnimationWithIDDelayLoopCountFirstLastArgumentList(id, delay, loop, count, first, last);
}

int Animation::addAnimationDelayLoopFirstLast(float delay, TimeLineLoopType loop, int first, int last) {
    // Taken before adding, so the first animation of an element without timelines gets id 0.
    const int id = getTimelinesCount();
    addAnimationWithIDDelayLoopFirstLast(id, delay, loop, first, last);
    return id;
}

int Animation::addAnimationWithDelayLoopedCountSequence(float delay, bool looped, int count, int first,
                                                        const std::vector<int>& rest) {
    const int id = getTimelinesCount();
    addAnimationWithIDDelayLoopCountFirstLastArgumentList(id, delay, looped ? TIMELINE_REPLAY : TIMELINE_NO_LOOP, count,
                                                          first, -1, rest);
    // The id is returned even if count was zero and addFrames added nothing.
    return id;
}

void Animation::addAnimationWithIDDelayLoopCountSequence(int id, float delay, TimeLineLoopType loop, int count,
                                                         int first, const std::vector<int>& rest) {
    addAnimationWithIDDelayLoopCountFirstLastArgumentList(id, delay, loop, count, first, -1, rest);
}

KeyFrame* Animation::actionKeyFrame(int index, int animation, const char* caller) {
    Timeline* t = getTimeline(animation);
    Track* track = t ? t->getTrack(TRACK_ACTION) : nullptr;
    // One check covers a missing animation, a timeline without an action track and an index out of
    // range; callers just skip their change on null.
    if (!track || index < 0 || index >= track->count()) {
        KaLog::error("Animation::%s: no keyframe %d in animation %d", caller, index, animation);
        return nullptr;
    }
    // The caller may change the keyframe's list: a copy's lists become its own first.
    track->ownActionLists();
    return &track->keyFrames[static_cast<size_t>(index)];
}

void Animation::setActionTargetParamSubParamAtIndexforAnimation(BaseAction action, BaseElement* target, int param,
                                                                int subParam, int index, int animation) {
    if (KeyFrame* kf = actionKeyFrame(index, animation, "setActionTargetParamSubParamAtIndexforAnimation")) {
        // Appended to the list, so the frame keeps its draw-quad action and the new one follows
        // it.
        kf->value.actions->addObject(
            createAction(target, action, static_cast<float>(param), static_cast<float>(subParam), 0, 0));
    }
}

void Animation::setPauseAtIndexforAnimation(int index, int animation) {
    setActionTargetParamSubParamAtIndexforAnimation(AC_PAT, this, 0, 0, index, animation);
}

void Animation::setDelayatIndexforAnimation(float delay, int index, int animation) {
    if (KeyFrame* kf = actionKeyFrame(index, animation, "setDelayatIndexforAnimation")) {
        // Sets the time of this one keyframe only. To change how long the last of three replayed
        // frames stays, use index 3, the hold.
        kf->time = delay;
    }
}

void Animation::switchToAnimationatEndOfAnimationDelay(int next, int animation, float delay) {
    Timeline* t = getTimeline(animation);
    if (!t) {
        KaLog::error("Animation::switchToAnimationatEndOfAnimationDelay: no animation %d", animation);
        return;
    }
    // Goes after the keyframes already there, including the hold, so the switch comes delay after
    // the last of them. The next animation's id is the action's second parameter.
    t->addKeyFrame(makeSingleAction(this, AC_PLT, 0, static_cast<float>(next), delay));
}

void Animation::jumpTo(int animation, int frame) {
    Timeline* t = getTimeline(animation);
    if (!t) {
        KaLog::error("Animation::jumpTo: no animation %d", animation);
        return;
    }
    // frame is a keyframe index, not a quad number: in an animation of frames 7, 8 and 9, frame 1
    // is the one that draws 8.
    t->jumpToTrackKeyFrame(TRACK_ACTION, frame);
}
