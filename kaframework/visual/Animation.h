#pragma once
// Animation: an image that flips through quads of its texture. Each animation is one timeline of the element
// (its index is the animation's id) whose action keyframes each make the image draw one quad; the element's
// ordinary timeline calls play, pause and stop them. Frames are quad indices; of a full quad id only the low 16
// bits count.

#include "kaframework/visual/Image.h"

#include <vector>

struct KeyFrame;

class Animation : public Image {
public:
    // Frames are cut to this many: a frame count sizes the timeline's keyframes.
    static constexpr int kMaxFrames = 1 << 16;

    // An autoreleased animation on the texture (quad 0, or the whole texture without quads); null without one.
    static Animation* create(Texture2D* t);

    const char* className() const override { return "Animation"; }
    BaseElement* clone(bool children, bool timelines, bool shareActions) override;

    // Frames first..last (either direction) at the next free timeline index; answers it.
    virtual int addAnimationDelayLoopFirstLast(float delay, TimeLineLoopType loop, int first, int last);
    virtual void addAnimationWithIDDelayLoopFirstLast(int id, float delay, TimeLineLoopType loop, int first, int last);
    // The frames first, then rest (count in all; frames beyond the list are not invented) at the next free index.
    virtual int addAnimationWithDelayLoopedCountSequence(float delay, bool looped, int count, int first,
                                                         const std::vector<int>& rest);
    virtual void addAnimationWithIDDelayLoopCountSequence(int id, float delay, TimeLineLoopType loop, int count,
                                                          int first, const std::vector<int>& rest);
    // Appends an action on target to the actions of keyframe index of the animation.
    virtual void setActionTargetParamSubParamAtIndexforAnimation(BaseAction action, BaseElement* target, int param,
                                                                 int subParam, int index, int animation);
    // Reaching the keyframe pauses the element's timeline 0.
    virtual void setPauseAtIndexforAnimation(int index, int animation);
    // The keyframe's distance from the one before it.
    virtual void setDelayatIndexforAnimation(float delay, int index, int animation);
    // delay seconds after its last keyframe the animation starts animation next.
    virtual void switchToAnimationatEndOfAnimationDelay(int next, int animation, float delay);
    virtual void jumpTo(int animation, int frame);
    // The list form: first, then the next count - 1 frames of rest; last is not used.
    virtual void addAnimationWithIDDelayLoopCountFirstLastArgumentList(int id, float delay, TimeLineLoopType loop,
                                                                       int count, int first, int last,
                                                                       const std::vector<int>& rest);
    // The range form: count frames from first, one step at a time towards last.
    virtual void addAnimationWithIDDelayLoopCountFirstLastArgumentList(int id, float delay, TimeLineLoopType loop,
                                                                       int count, int first, int last);

    // The variadic spellings of the sequence adders.
    template <class... Frames>
    int addAnimationWithDelayLoopedCountSequence(float delay, bool looped, int count, int first, Frames... rest) {
        return addAnimationWithDelayLoopedCountSequence(delay, looped, count, first,
                                                        std::vector<int>{static_cast<int>(rest)...});
    }
    template <class... Frames>
    void addAnimationWithIDDelayLoopCountSequence(int id, float delay, TimeLineLoopType loop, int count, int first,
                                                  Frames... rest) {
        addAnimationWithIDDelayLoopCountSequence(id, delay, loop, count, first,
                                                 std::vector<int>{static_cast<int>(rest)...});
    }

private:
    void addFrames(int id, float delay, TimeLineLoopType loop, const std::vector<int>& frames);
    // The action keyframe index of animation, or null (logged) when either does not exist.
    KeyFrame* actionKeyFrame(int index, int animation, const char* caller);
};
