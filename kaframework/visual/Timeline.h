#pragma once
// Timeline: a keyframe animation of one element with up to eight tracks, one per TrackType. The element owns its
// timelines (by index) and advances the playing ones in its update; a timeline owns its tracks, a track its
// keyframes and action lists. Action keyframes run Actions, which call handleAction on their target element.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementDefs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Timeline;

enum TimelineState : uint8_t {
    TIMELINE_STOPPED = 0,
    TIMELINE_PLAYING = 1,
    TIMELINE_PAUSED = 2,
};

// The code and parameters of one element action.
class ActionData : public KaObject {
public:
    static ActionData* create(uint8_t type, float p1, float p2, float p3, float p4);
    const char* className() const override { return "ActionData"; }

    uint8_t type = 0;
    float p1 = 0;
    float p2 = 0;
    float p3 = 0;
    float p4 = 0;
};

// An action on a target element. The target is not owned: it reads null once the element is gone.
class Action : public KaObject {
public:
    void dealloc() override;
    const char* className() const override { return "Action"; }

    utility::weak<BaseElement> target;
    ActionData* data = nullptr; // retained
};

// An autoreleased action with a new ActionData.
Action* createAction(BaseElement* target, BaseAction code, float p1, float p2, float p3, float p4);

// One keyframe: a value record, copied into its track. `time` is the duration from the previous keyframe of the
// same track (the first keyframe's time is its offset from the timeline's start); `transition` is the easing code
// of the interval that ends here.
struct KeyFrame {
    struct Value {
        // Position (x, y), scale (x, y), rotation, colour (r, g, b, a), skew (x, y); two floats for TRACK_FLOATS;
        // the custom value in [0].
        float v[4] = {0, 0, 0, 0};
        // TRACK_FLOATS: where each value goes (either may be null).
        float* ptr[2] = {nullptr, nullptr};
        // TRACK_ACTION: the actions run at this keyframe (the track retains the list).
        KaArray<Action>* actions = nullptr;
        // TRACK_CUSTOM: called with the interpolated value while the track moves here, and with the reached
        // count each time this keyframe is reached.
        struct Custom {
            std::function<void(float)> valueFunction;
            std::function<void(float)> reachedFunction;
        };
        // Held apart: a level's trees hold about a hundred thousand keyframes and few are custom ones. A copy of
        // the keyframe copies the functions.
        class CustomSlot {
        public:
            CustomSlot() = default;
            CustomSlot(const CustomSlot& other) : custom_(copyOf(other)) {}
            CustomSlot(CustomSlot&&) noexcept = default;
            CustomSlot& operator=(const CustomSlot& other) {
                if (this != &other) {
                    custom_ = copyOf(other);
                }
                return *this;
            }
            CustomSlot& operator=(CustomSlot&&) noexcept = default;
            ~CustomSlot() = default;
            // Null for a keyframe without functions.
            const Custom* get() const { return custom_.get(); }
            Custom& make() {
                if (!custom_) {
                    custom_ = std::make_unique<Custom>();
                }
                return *custom_;
            }

        private:
            static std::unique_ptr<Custom> copyOf(const CustomSlot& other) {
                return other.custom_ ? std::make_unique<Custom>(*other.custom_) : nullptr;
            }
            std::unique_ptr<Custom> custom_;
        };
        CustomSlot custom;
        int64_t reachedCount = 0;
    };

    float time = 0;
    uint8_t trackType = TRACK_POSITION;
    uint8_t transition = 0;
    Value value;

    static KeyFrame makePos(float x, float y, uint8_t transition, float time);
    static KeyFrame makeScale(float sx, float sy, uint8_t transition, float time);
    static KeyFrame makeRotation(float degrees, uint8_t transition, float time);
    static KeyFrame makeColor(RGBAColor c, uint8_t transition, float time);
    static KeyFrame makeSkew(float kx, float ky, uint8_t transition, float time);
    static KeyFrame makeFloats(float* p1, float v1, float* p2, float v2, uint8_t transition, float time);
    static KeyFrame makeActions(KaArray<Action>* actions, float time);
    static KeyFrame makeCustom(std::function<void(float)> valueFunction, std::function<void(float)> reachedFunction,
                               float value, uint8_t transition, float time);
};

// An action keyframe (transition 0) holding one action with p3 = p4 = 0.
KeyFrame makeSingleAction(BaseElement* target, BaseAction code, float p1, float p2, float time);

// Told of reached keyframes and of the end of a timeline; both empty by default. Held weakly by the timeline.
class TimelineDelegate : public virtual utility::KaWeakObject {
public:
    virtual ~TimelineDelegate() = default;
    virtual void timelinereachedKeyFramewithIndex(Timeline* timeline, KeyFrame* keyFrame, int index) {}
    virtual void timelineFinished(Timeline* timeline) {}
};

// One animated property of a timeline.
class Track : public KaObject {
public:
    Track* initWithTimelineTypeandMaxKeyFrames(Timeline* owner, TrackType trackType, int maxKeyFrames);
    void dealloc() override;
    const char* className() const override { return "Track"; }

    // Start and end time from the keyframes; the element at the first keyframe; the first interval prepared.
    void resetTrack();
    void setElementFromKeyFrame(KeyFrame* kf);
    void initKeyFrameStepFromTowithTime(KeyFrame* from, KeyFrame* to, float time);
    // Runs the keyframe's actions and waits `time` for the next one.
    void initActionKeyFrameandTime(KeyFrame* kf, float time);
    void runActions(KeyFrame* kf);
    int count() const { return static_cast<int>(keyFrames.size()); }
    // The element its timeline animates; null once either is gone.
    BaseElement* element() const;

    // The interval being played. Most tracks of a level's trees never play (the catalogue's trees are only
    // copied, and a copy plays a few of its timelines), so a track makes its interval when it first needs one.
    struct Interval {
        float keyFrameTimeLeft = 0;
        float elapsed = 0;
        float delta[4] = {0, 0, 0, 0};
        float start[4] = {0, 0, 0, 0};
        float* targets[2] = {nullptr, nullptr};
        float* sources[2] = {nullptr, nullptr};
        float overshoot = 0;
    };
    Interval& step();
    // Zeroes for a track that never played.
    const Interval& currentStep() const;
    // A track that shares its action lists with the one it was copied from gets lists of its own, with new actions
    // on its timeline's element (before one of them is changed).
    void ownActionLists();

    uint8_t type = TRACK_POSITION;
    bool active = false;
    bool relative = false;
    // Set when the track ended a pass in the direction recorded here: the same direction does not start it
    // again until a reset, a jump or a turn of direction (the sweep test would otherwise replay it when a fixed
    // step lands on its end).
    bool passDone = false;
    bool passDoneReverse = false;
    int nextKeyFrame = -1;
    float startTime = 0;
    float endTime = 0;
    std::vector<KeyFrame> keyFrames;
    utility::weak<Timeline> timeline;
    KaArray<KaArray<Action>>* actionLists = nullptr;
    // The lists are shared with the template this track was copied from (a copy with shared actions): each action
    // acts on this track's element, whatever its own target, as a copy's actions do. The hero's trees hold thousands
    // of action keyframes; a new action for each was a fifth of a level's load.
    bool actionsOnOwnElement = false;
    std::unique_ptr<Interval> interval;
};

class Timeline : public KaObject, public utility::KaWeakObject {
public:
    // Zeroed and autoreleased; the creator then initialises it in place.
    static Timeline* allocAndAutorelease();
    // allocAndAutorelease + initWithMaxKeyFramesOnTrack.
    static Timeline* createWithMaxKeyFrames(int n);

    Timeline* initWithMaxKeyFramesOnTrack(int n);
    void dealloc() override;
    const char* className() const override { return "Timeline"; }

    // Creates the track of the keyframe's type on first use and appends the keyframe.
    void addKeyFrame(const KeyFrame& kf);
    // Unless paused: time 0, forwards, tracks reset; then playing, and updated by 0 s.
    void playTimeline();
    // Resets every track; the longest track's end time.
    float getLength();
    // A stopped timeline becomes paused; a playing one moves to the sum of the times of keyframes 0..n.
    void jumpToTrackKeyFrame(TrackType trackType, int n);
    // The delegate's timelineFinished, then the completion function.
    void notifyOfCompletion();
    // A stopped copy with copies of every keyframe whose actions act on `target`: with shareActions the copy shares
    // the action lists and their data (the source is a template that stays as it is), otherwise its action
    // keyframes get new actions with copies of the data.
    Timeline* clone(BaseElement* target, bool shareActions);
    void deactivateTracks();
    Track* getTrack(TrackType t) const { return t < TRACKS_COUNT ? tracks[t] : nullptr; }

    uint8_t state = TIMELINE_STOPPED;
    uint8_t loopType = TIMELINE_NO_LOOP;
    bool reverse = false;
    utility::weak<BaseElement> element;
    utility::weak<TimelineDelegate> delegate;
    float time = 0;
    float length = 0;
    int loopsLimit = -1;
    float frameDuration = 0;
    int maxKeyFrames = 0;
    Track* tracks[TRACKS_COUNT] = {};
    std::function<void(Timeline*)> completion;
};

// The eased fraction of an interval from its elapsed and remaining time, capped at 1.
float calculatePercentTime(float elapsed, float remaining, uint8_t transition);
void updateTrack(Track* track, float dt);
void updateActionTrack(Track* track, float dt);
void updateTimeline(Timeline* timeline, float dt);
