#include "kaframework/visual/Timeline.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kReachedEpsilon = 1e-6f;

KeyFrame makeValueKeyFrame(TrackType type, float a, float b, float c, float d, uint8_t transition, float time) {
    KeyFrame kf;
    kf.time = time;
    kf.trackType = type;
    kf.transition = transition;
    kf.value.v[0] = a;
    kf.value.v[1] = b;
    kf.value.v[2] = c;
    kf.value.v[3] = d;
    return kf;
}

// The element property a track of types 0 to 4 animates, as up to four floats.
int readProperty(BaseElement* e, uint8_t type, float* out) {
    switch (type) {
    case TRACK_POSITION:
        out[0] = e->x;
        out[1] = e->y;
        return 2;
    case TRACK_SCALE:
        out[0] = e->scaleX;
        out[1] = e->scaleY;
        return 2;
    case TRACK_ROTATION:
        out[0] = e->rotation;
        return 1;
    case TRACK_COLOR:
        out[0] = e->color.r;
        out[1] = e->color.g;
        out[2] = e->color.b;
        out[3] = e->color.a;
        return 4;
    case TRACK_SKEW:
        out[0] = e->skewX;
        out[1] = e->skewY;
        return 2;
    default:
        return 0;
    }
}

void writeProperty(BaseElement* e, uint8_t type, const float* v) {
    switch (type) {
    case TRACK_POSITION:
        e->x = v[0];
        e->y = v[1];
        break;
    case TRACK_SCALE:
        e->scaleX = v[0];
        e->scaleY = v[1];
        break;
    case TRACK_ROTATION:
        e->rotation = v[0];
        break;
    case TRACK_COLOR:
        e->color = RGBAColor(v[0], v[1], v[2], v[3]);
        break;
    case TRACK_SKEW:
        e->skewX = v[0];
        e->skewY = v[1];
        break;
    default:
        break;
    }
}

int componentCount(uint8_t type) {
    switch (type) {
    case TRACK_ROTATION:
        return 1;
    case TRACK_COLOR:
        return 4;
    default:
        return 2;
    }
}

// Advances a track by its carried overshoot, cleared first so that the step can set a new one. When a callback
// of this step stopped or paused the timeline the overshoot is dropped: it resumes from the new interval.
void applyOvershoot(Track* t) {
    if (t->interval && t->interval->overshoot > 0) {
        float o = t->interval->overshoot;
        t->interval->overshoot = 0;
        if (t->timeline->state != TIMELINE_PLAYING) {
            return;
        }
        if (t->type == TRACK_ACTION) {
            updateActionTrack(t, o);
        } else {
            updateTrack(t, o);
        }
    }
}

bool mayStartPass(const Track* t) {
    return !t->passDone || t->passDoneReverse != t->timeline->reverse;
}

void endPass(Track* t) {
    t->active = false;
    t->passDone = true;
    t->passDoneReverse = t->timeline->reverse;
}

} // namespace

// ---- actions ----

ActionData* ActionData::create(uint8_t type, float p1, float p2, float p3, float p4) {
    ActionData* d = autorelease(kaAlloc<ActionData>());
    d->type = type;
    d->p1 = p1;
    d->p2 = p2;
    d->p3 = p3;
    d->p4 = p4;
    return d;
}

void Action::dealloc() {
    releaseAndNull(data);
    target = nullptr;
    KaObject::dealloc();
}

Action* createAction(BaseElement* target, BaseAction code, float p1, float p2, float p3, float p4) {
    Action* a = autorelease(kaAlloc<Action>());
    a->target = target;
    retainInto(a->data, ActionData::create(code, p1, p2, p3, p4));
    return a;
}

// ---- keyframes ----

KeyFrame KeyFrame::makePos(float x, float y, uint8_t transition, float time) {
    return makeValueKeyFrame(TRACK_POSITION, x, y, 0, 0, transition, time);
}

KeyFrame KeyFrame::makeScale(float sx, float sy, uint8_t transition, float time) {
    return makeValueKeyFrame(TRACK_SCALE, sx, sy, 0, 0, transition, time);
}

KeyFrame KeyFrame::makeRotation(float degrees, uint8_t transition, float time) {
    return makeValueKeyFrame(TRACK_ROTATION, degrees, 0, 0, 0, transition, time);
}

KeyFrame KeyFrame::makeColor(RGBAColor c, uint8_t transition, float time) {
    return makeValueKeyFrame(TRACK_COLOR, c.r, c.g, c.b, c.a, transition, time);
}

KeyFrame KeyFrame::makeSkew(float kx, float ky, uint8_t transition, float time) {
    return makeValueKeyFrame(TRACK_SKEW, kx, ky, 0, 0, transition, time);
}

KeyFrame KeyFrame::makeFloats(float* p1, float v1, float* p2, float v2, uint8_t transition, float time) {
    KeyFrame kf = makeValueKeyFrame(TRACK_FLOATS, v1, v2, 0, 0, transition, time);
    kf.value.ptr[0] = p1;
    kf.value.ptr[1] = p2;
    return kf;
}

KeyFrame KeyFrame::makeActions(KaArray<Action>* actions, float time) {
    KeyFrame kf = makeValueKeyFrame(TRACK_ACTION, 0, 0, 0, 0, 0, time);
    kf.value.actions = actions;
    return kf;
}

KeyFrame KeyFrame::makeCustom(std::function<void(float)> valueFunction, std::function<void(float)> reachedFunction,
                              float value, uint8_t transition, float time) {
    KeyFrame kf = makeValueKeyFrame(TRACK_CUSTOM, value, 0, 0, 0, transition, time);
    if (valueFunction || reachedFunction) {
        KeyFrame::Value::Custom& custom = kf.value.custom.make();
        custom.valueFunction = std::move(valueFunction);
        custom.reachedFunction = std::move(reachedFunction);
    }
    return kf;
}

KeyFrame makeSingleAction(BaseElement* target, BaseAction code, float p1, float p2, float time) {
    KaArray<Action>* list = KaArray<Action>::create();
    list->addObject(createAction(target, code, p1, p2, 0, 0));
    return KeyFrame::makeActions(list, time);
}

// ---- tracks ----

Track* Track::initWithTimelineTypeandMaxKeyFrames(Timeline* owner, TrackType trackType, int maxKeyFrames) {
    timeline = owner;
    type = trackType;
    active = false;
    relative = false;
    nextKeyFrame = -1;
    // maxKeyFrames is a description's bound, not a size to hold: most tracks have a handful of keyframes, and the
    // trees of a level hold tens of thousands of tracks.
    (void)maxKeyFrames;
    if (type == TRACK_ACTION) {
        actionLists = kaAlloc<KaArray<KaArray<Action>>>()->init();
    }
    return this;
}

void Track::dealloc() {
    releaseAndNull(actionLists);
    keyFrames.clear();
    interval.reset();
    KaObject::dealloc();
}

namespace {

// A new list with a new action on target for each action of the list, sharing or copying its data.
KaArray<Action>* actionsOn(BaseElement* target, const KaArray<Action>* list, bool copyData) {
    KaArray<Action>* made = KaArray<Action>::create();
    for (Action* a : *list) {
        if (!a) {
            continue;
        }
        Action* na = autorelease(kaAlloc<Action>());
        na->target = target;
        ActionData* d = a->data;
        retainInto(na->data, d && copyData ? ActionData::create(d->type, d->p1, d->p2, d->p3, d->p4) : d);
        made->addObject(na);
    }
    return made;
}

} // namespace

BaseElement* Track::element() const {
    return timeline ? timeline->element.get() : nullptr;
}

void Track::ownActionLists() {
    if (!actionsOnOwnElement) {
        return;
    }
    actionsOnOwnElement = false;
    BaseElement* target = element();
    KaArray<KaArray<Action>>* owned = kaAlloc<KaArray<KaArray<Action>>>()->init();
    for (KeyFrame& kf : keyFrames) {
        if (kf.value.actions) {
            kf.value.actions = actionsOn(target, kf.value.actions, false);
            owned->addObject(kf.value.actions);
        }
    }
    release(actionLists);
    actionLists = owned;
}

Track::Interval& Track::step() {
    if (!interval) {
        interval = std::make_unique<Interval>();
    }
    return *interval;
}

const Track::Interval& Track::currentStep() const {
    static const Interval none;
    return interval ? *interval : none;
}

void Track::runActions(KeyFrame* kf) {
    KaArray<Action>* list = kf->value.actions;
    if (!list) {
        return;
    }
    // An action may remove the timeline (and this track with it): keep the list until the walk ends.
    KaKeepAlive alive(list);
    for (int i = 0; i <= list->lastIndex; ++i) {
        Action* a = list->items[i];
        if (!a) {
            continue;
        }
        BaseElement* target = actionsOnOwnElement ? element() : a->target.get();
        if (target && a->data) {
            KaKeepAlive targetAlive(target);
            target->handleAction(a->data);
        }
    }
}

void Track::setElementFromKeyFrame(KeyFrame* kf) {
    BaseElement* e = element();
    switch (type) {
    case TRACK_POSITION:
    case TRACK_SCALE:
    case TRACK_ROTATION:
    case TRACK_COLOR: {
        if (!e) {
            return;
        }
        float v[4];
        int n = componentCount(type);
        const float* from = currentStep().start;
        for (int i = 0; i < n; ++i) {
            v[i] = relative ? from[i] + kf->value.v[i] : kf->value.v[i];
        }
        writeProperty(e, type, v);
        break;
    }
    case TRACK_SKEW:
        if (e && !relative) {
            writeProperty(e, type, kf->value.v);
        }
        break;
    case TRACK_FLOATS:
        if (!relative) {
            Interval& s = step();
            for (int i = 0; i < 2; ++i) {
                s.sources[i] = kf->value.ptr[i];
                if (s.sources[i]) {
                    *s.sources[i] = kf->value.v[i];
                }
            }
        }
        break;
    case TRACK_ACTION:
        runActions(kf);
        break;
    case TRACK_CUSTOM:
        step().start[0] = kf->value.v[0];
        break;
    default:
        break;
    }
}

void Track::initKeyFrameStepFromTowithTime(KeyFrame* from, KeyFrame* to, float stepTime) {
    Interval& s = step();
    s.keyFrameTimeLeft = stepTime;
    s.elapsed = 0;
    setElementFromKeyFrame(from);
    BaseElement* e = element();
    if (type <= TRACK_SKEW) {
        float current[4] = {0, 0, 0, 0};
        if (e) {
            readProperty(e, type, current);
        }
        for (int i = 0; i < 4; ++i) {
            s.start[i] = current[i];
            // A relative interval moves by the keyframe's value from where it starts.
            s.delta[i] = relative ? to->value.v[i] : to->value.v[i] - s.start[i];
        }
    } else if (type == TRACK_FLOATS) {
        for (int i = 0; i < 2; ++i) {
            s.start[i] = s.sources[i] ? *s.sources[i] : 0;
            s.targets[i] = to->value.ptr[i];
            s.delta[i] = s.targets[i] ? to->value.v[i] - *s.targets[i] : 0;
        }
    } else if (type == TRACK_CUSTOM) {
        s.start[0] = from->value.v[0];
        s.delta[0] = to->value.v[0] - s.start[0];
    }
    applyOvershoot(this);
}

void Track::initActionKeyFrameandTime(KeyFrame* kf, float waitTime) {
    runActions(kf);
    Interval& s = step();
    s.keyFrameTimeLeft = waitTime;
    s.elapsed = 0;
}

void Track::resetTrack() {
    if (keyFrames.empty()) {
        return;
    }
    active = false;
    passDone = false;
    if (interval) {
        interval->overshoot = 0;
    }
    startTime = keyFrames[0].time;
    endTime = 0;
    for (const KeyFrame& kf : keyFrames) {
        endTime += kf.time;
    }
    // Action keyframes run when the time sweeps over them, never on a reset.
    if (type == TRACK_ACTION) {
        return;
    }
    setElementFromKeyFrame(&keyFrames[0]);
    if (count() >= 2) {
        initKeyFrameStepFromTowithTime(&keyFrames[0], &keyFrames[1], keyFrames[1].time);
    } else {
        initKeyFrameStepFromTowithTime(&keyFrames[0], &keyFrames[0], 0);
    }
}

float calculatePercentTime(float elapsedTime, float remaining, uint8_t transition) {
    float total = elapsedTime + std::max(remaining, 0.0f);
    // An interval of no length is over at once (0 / 0 would put NaN into the element).
    if (total <= 0) {
        return 1;
    }
    float t = elapsedTime / total;
    float p;
    switch (transition) {
    case 1:
        p = 1;
        break;
    case 2:
        p = t * t;
        break;
    case 3:
        p = 1 - (t - 1) * (t - 1);
        break;
    case 4: {
        float u = 2 * t;
        p = u < 1 ? u * u * 0.5f : 1 - 0.5f * (u - 2) * (u - 2);
        break;
    }
    case 5: {
        float u = 2 * t;
        p = u < 1 ? 0.5f * (1 - (u - 1) * (u - 1)) : 0.5f * ((u - 1) * (u - 1) + 1);
        break;
    }
    case 6:
        p = 0;
        break;
    default:
        p = t;
        break;
    }
    return std::min(p, 1.0f);
}

void updateTrack(Track* t, float dt) {
    Timeline* tl = t->timeline;
    if (!t->active) {
        float now = tl->time;
        if (now < t->startTime || now > t->endTime || !mayStartPass(t)) {
            return;
        }
        if (t->count() < 2) {
            t->setElementFromKeyFrame(&t->keyFrames[0]);
            return;
        }
        t->active = true;
        if (!tl->reverse) {
            t->step().overshoot = now - t->startTime;
            t->nextKeyFrame = 1;
            t->initKeyFrameStepFromTowithTime(&t->keyFrames[0], &t->keyFrames[1], t->keyFrames[1].time);
        } else {
            int last = t->count() - 1;
            t->step().overshoot = t->endTime - now;
            t->nextKeyFrame = last - 1;
            t->initKeyFrameStepFromTowithTime(&t->keyFrames[last], &t->keyFrames[last - 1], t->keyFrames[last].time);
        }
        return;
    }

    Track::Interval& s = t->step();
    s.keyFrameTimeLeft -= dt;
    s.elapsed += dt;
    float e = s.elapsed;
    float r = s.keyFrameTimeLeft;
    if (tl->frameDuration != 0) {
        float q = tl->frameDuration * std::floor(s.elapsed / tl->frameDuration);
        r = r + s.elapsed - q;
        e = q;
    }
    const int target = t->nextKeyFrame;
    float p = calculatePercentTime(e, r, t->keyFrames[target].transition);
    BaseElement* element = tl->element;
    if (t->type <= TRACK_SKEW) {
        if (element) {
            float v[4];
            for (int i = 0; i < 4; ++i) {
                v[i] = s.start[i] + p * s.delta[i];
            }
            writeProperty(element, t->type, v);
        }
    } else if (t->type == TRACK_FLOATS) {
        for (int i = 0; i < 2; ++i) {
            if (s.targets[i]) {
                *s.targets[i] = s.start[i] + p * s.delta[i];
            }
        }
    } else if (t->type == TRACK_CUSTOM) {
        const KeyFrame::Value::Custom* custom = t->keyFrames[target].value.custom.get();
        if (custom && custom->valueFunction) {
            custom->valueFunction(s.start[0] + p * s.delta[0]);
        }
    }

    if (s.keyFrameTimeLeft > kReachedEpsilon) {
        return;
    }
    if (tl->delegate) {
        tl->delegate->timelinereachedKeyFramewithIndex(tl, &t->keyFrames[target], target);
    }
    if (t->type == TRACK_CUSTOM) {
        KeyFrame& kf = t->keyFrames[target];
        ++kf.value.reachedCount;
        const KeyFrame::Value::Custom* custom = kf.value.custom.get();
        if (custom && custom->reachedFunction) {
            custom->reachedFunction(static_cast<float>(kf.value.reachedCount));
        }
    }
    s.overshoot = -s.keyFrameTimeLeft;
    if (target == t->count() - 1 || target == 0) {
        t->setElementFromKeyFrame(&t->keyFrames[target]);
        endPass(t);
        return;
    }
    if (!tl->reverse) {
        t->nextKeyFrame = target + 1;
        t->initKeyFrameStepFromTowithTime(&t->keyFrames[target], &t->keyFrames[target + 1],
                                          t->keyFrames[target + 1].time);
    } else {
        t->nextKeyFrame = target - 1;
        t->initKeyFrameStepFromTowithTime(&t->keyFrames[target], &t->keyFrames[target - 1], t->keyFrames[target].time);
    }
}

void updateActionTrack(Track* t, float dt) {
    Timeline* tl = t->timeline;
    if (!t->active) {
        float now = tl->time;
        if (!tl->reverse) {
            if (now - dt > t->endTime || now < t->startTime) {
                return;
            }
        } else if (now + dt < t->startTime || now > t->endTime) {
            return;
        }
        if (!mayStartPass(t)) {
            return;
        }
        if (t->count() < 2) {
            t->runActions(&t->keyFrames[0]);
            return;
        }
        t->active = true;
        if (!tl->reverse) {
            t->step().overshoot = now - t->startTime;
            t->nextKeyFrame = 1;
            t->initActionKeyFrameandTime(&t->keyFrames[0], t->keyFrames[1].time);
        } else {
            int last = t->count() - 1;
            t->step().overshoot = t->endTime - now;
            t->nextKeyFrame = last - 1;
            t->initActionKeyFrameandTime(&t->keyFrames[last], t->keyFrames[last].time);
        }
        applyOvershoot(t);
        return;
    }

    Track::Interval& s = t->step();
    s.keyFrameTimeLeft -= dt;
    if (s.keyFrameTimeLeft > kReachedEpsilon) {
        return;
    }
    const int reached = t->nextKeyFrame;
    if (tl->delegate) {
        tl->delegate->timelinereachedKeyFramewithIndex(tl, &t->keyFrames[reached], reached);
    }
    s.overshoot = -s.keyFrameTimeLeft;
    t->runActions(&t->keyFrames[reached]);
    if (reached == t->count() - 1 || reached == 0) {
        endPass(t);
        return;
    }
    if (!tl->reverse) {
        t->nextKeyFrame = reached + 1;
        s.keyFrameTimeLeft = t->keyFrames[reached + 1].time;
    } else {
        t->nextKeyFrame = reached - 1;
        s.keyFrameTimeLeft = t->keyFrames[reached].time;
    }
    applyOvershoot(t);
}

// ---- timelines ----

Timeline* Timeline::allocAndAutorelease() {
    return kaAllocAndAutorelease<Timeline>();
}

Timeline* Timeline::createWithMaxKeyFrames(int n) {
    return allocAndAutorelease()->initWithMaxKeyFramesOnTrack(n);
}

Timeline* Timeline::initWithMaxKeyFramesOnTrack(int n) {
    maxKeyFrames = n;
    time = 0;
    length = 0;
    state = TIMELINE_STOPPED;
    loopsLimit = -1;
    loopType = TIMELINE_NO_LOOP;
    return this;
}

void Timeline::dealloc() {
    for (Track*& t : tracks) {
        releaseAndNull(t);
    }
    KaObject::dealloc();
}

void Timeline::addKeyFrame(const KeyFrame& kf) {
    if (kf.trackType >= TRACKS_COUNT) {
        KaLog::error("Timeline::addKeyFrame: no track type %d", kf.trackType);
        return;
    }
    Track*& track = tracks[kf.trackType];
    if (!track) {
        track = kaAlloc<Track>()->initWithTimelineTypeandMaxKeyFrames(this, static_cast<TrackType>(kf.trackType),
                                                                      maxKeyFrames);
    }
    const bool actions = kf.trackType == TRACK_ACTION && kf.value.actions;
    if (actions) {
        // The new keyframe's actions keep their own targets.
        track->ownActionLists();
    }
    track->keyFrames.push_back(kf);
    if (actions) {
        track->actionLists->addObject(kf.value.actions);
    }
}

float Timeline::getLength() {
    float longest = 0;
    for (Track* t : tracks) {
        if (t) {
            t->resetTrack();
            longest = std::max(longest, t->endTime);
        }
    }
    return longest;
}

void Timeline::playTimeline() {
    KaKeepAlive alive(this);
    // A timeline paused without ever starting (a jump on a stopped one) has no length yet: it starts afresh.
    if (state != TIMELINE_PAUSED || length == 0) {
        time = 0;
        reverse = false;
        length = getLength();
    }
    state = TIMELINE_PLAYING;
    updateTimeline(this, 0);
}

void Timeline::deactivateTracks() {
    for (Track* t : tracks) {
        if (t) {
            t->active = false;
        }
    }
}

void Timeline::jumpToTrackKeyFrame(TrackType trackType, int n) {
    Track* track = getTrack(trackType);
    if (!track || track->count() == 0) {
        KaLog::error("Timeline::jumpToTrackKeyFrame: the timeline has no track of type %d", trackType);
        return;
    }
    if (n < 0 || n >= track->count()) {
        KaLog::error("Timeline::jumpToTrackKeyFrame: keyframe %d of %d", n, track->count());
        n = std::clamp(n, 0, track->count() - 1);
    }
    if (state == TIMELINE_STOPPED) {
        state = TIMELINE_PAUSED;
    }
    float target = 0;
    for (int i = 0; i <= n; ++i) {
        target += track->keyFrames[i].time;
    }
    if (state == TIMELINE_PLAYING) {
        // A jump may land the time before finished passes: they may run again.
        for (Track* t : tracks) {
            if (t) {
                t->passDone = false;
            }
        }
    }
    updateTimeline(this, target - time);
}

void Timeline::notifyOfCompletion() {
    KaKeepAlive alive(this);
    if (delegate) {
        delegate->timelineFinished(this);
    }
    if (completion) {
        auto fn = completion; // it may replace itself
        fn(this);
    }
}

Timeline* Timeline::clone(BaseElement* target, bool shareActions) {
    Timeline* copy = createWithMaxKeyFrames(maxKeyFrames);
    copy->frameDuration = frameDuration;
    copy->loopType = loopType;
    for (Track* t : tracks) {
        if (!t) {
            continue;
        }
        Track* made = kaAlloc<Track>()->initWithTimelineTypeandMaxKeyFrames(copy, static_cast<TrackType>(t->type),
                                                                            maxKeyFrames);
        copy->tracks[t->type] = made;
        made->relative = t->relative;
        made->keyFrames = t->keyFrames;
        const bool actions = t->type == TRACK_ACTION;
        made->actionsOnOwnElement = actions && shareActions;
        for (KeyFrame& k : made->keyFrames) {
            k.value.reachedCount = 0;
            if (!actions || !k.value.actions) {
                continue;
            }
            if (!shareActions) {
                k.value.actions = actionsOn(target, k.value.actions, true);
            }
            made->actionLists->addObject(k.value.actions);
        }
    }
    return copy;
}

namespace {

// A replayed pass begins inside the update that wrapped: its action keyframes from time 0 to the carried time run
// now, as its other tracks start from the reset. A lone keyframe at time 0 would otherwise be swept by the first
// pass only; it ends its pass here, so a next update that still touches time 0 does not run it twice.
void sweepStartOfPass(Timeline* tl) {
    for (Track* t : tl->tracks) {
        if (!t || t->type != TRACK_ACTION) {
            continue;
        }
        updateActionTrack(t, tl->time);
        if (t->count() < 2 && t->startTime <= tl->time) {
            endPass(t);
        }
    }
}

// A timeline of no length whose tracks each set one absolute value: each replay only puts the element back in
// that pose, which needs no full reset of those tracks (a pose held by a looping clip; the hero's parts hold
// hundreds of them, replayed every frame). Its action track, if any, still starts a new pass.
bool holdsOnePose(const Timeline* tl) {
    if (tl->length > kReachedEpsilon) {
        return false;
    }
    for (const Track* t : tl->tracks) {
        if (t && t->type != TRACK_ACTION && (t->count() != 1 || t->relative || t->type > TRACK_SKEW)) {
            return false;
        }
    }
    return true;
}

} // namespace

void updateTimeline(Timeline* tl, float dt) {
    if (!tl || tl->state != TIMELINE_PLAYING) {
        return;
    }
    KaKeepAlive alive(tl);
    tl->time += tl->reverse ? -dt : dt;
    for (Track* t : tl->tracks) {
        if (!t) {
            continue;
        }
        if (t->type == TRACK_ACTION) {
            updateActionTrack(t, dt);
        } else {
            updateTrack(t, dt);
        }
    }

    switch (tl->loopType) {
    case TIMELINE_REPLAY:
        if (tl->time >= tl->length - kReachedEpsilon) {
            if (tl->loopsLimit > 0 && --tl->loopsLimit == 0) {
                tl->state = TIMELINE_STOPPED;
                tl->deactivateTracks();
                tl->notifyOfCompletion();
            }
            const bool again = tl->loopsLimit != 0;
            if (again) {
                const bool pose = holdsOnePose(tl);
                for (Track* t : tl->tracks) {
                    if (!t) {
                        continue;
                    }
                    if (pose && t->type != TRACK_ACTION) {
                        t->setElementFromKeyFrame(&t->keyFrames[0]);
                    } else {
                        t->resetTrack();
                    }
                }
            }
            tl->time = std::max(0.0f, std::min(tl->time - tl->length, tl->length));
            if (again) {
                sweepStartOfPass(tl);
            }
        }
        break;
    case TIMELINE_PING_PONG:
        if (!tl->reverse) {
            if (tl->time >= tl->length - kReachedEpsilon) {
                tl->time = std::max(tl->length - (tl->time - tl->length), 0.0f);
                tl->reverse = true;
            }
        } else if (tl->time <= kReachedEpsilon) {
            if (tl->loopsLimit > 0 && --tl->loopsLimit == 0) {
                if (BaseElement* e = tl->element) {
                    e->stopTimeline(e->getTimelineIndex(tl));
                } else {
                    tl->state = TIMELINE_STOPPED;
                    tl->deactivateTracks();
                }
                tl->notifyOfCompletion();
            }
            tl->time = std::min(-tl->time, tl->length);
            tl->reverse = false;
        }
        break;
    default:
        if (tl->time >= tl->length - kReachedEpsilon) {
            tl->state = TIMELINE_STOPPED;
            tl->deactivateTracks();
            tl->notifyOfCompletion();
        }
        break;
    }
}
