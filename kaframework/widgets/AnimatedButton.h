#pragma once
// The game's standard buttons: `Button`s whose look is a flash animation (child 0) with a press and a release
// timeline. `AnimatedButtonEx` places a caption or icon inside the animation, clicks, defers the release
// animation while the press animation still plays and takes part in the process-wide `ButtonLock`;
// `BouncingButton` loops an attention timeline; `AnimatedTimedButton` fires only after a hold.

#include "kaframework/ios/UpdateTickProvider.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/Button.h"

class FlashAnimation;

// Sound resources of the two clicks; one of them, at random, once at full volume.
constexpr int kClickSound1 = 290;
constexpr int kClickSound2 = 291;
// Through the application's sound manager; logged and skipped when there is none.
void playClickSound();
// A copy of an element-tree resource (children and timelines) as a flash animation, autoreleased; null, with an
// error line, when the resource is not loaded.
FlashAnimation* copyAnimationResource(int resourceId);
// The standard button animation.
constexpr int kButtonAnimation = 4;

class AnimatedButton : public Button {
public:
    const char* className() const override { return "AnimatedButton"; }
    Button* initWithID(int id) override;
    // Takes the child's size for every index, then setState(0).
    void addChildwithID(BaseElement* child, int index) override;
    // Shows the first frame of the press timeline unless the animation is playing something.
    void onViewShown() override;
    // Back to the first frame of the press timeline, state 0.
    void onViewHidden() override;

    int pressTimeline = -1;
    int releaseTimeline = -1;

protected:
    // Child 0, the animation.
    BaseElement* look() { return getChild(0); }
    // Plays the press timeline and stops it at once: its first frame shows.
    void showPressFirstFrame();
};

class AnimatedButtonEx : public AnimatedButton, public TimelineDelegate {
public:
    static AnimatedButtonEx* allocAndAutorelease();

    const char* className() const override { return "AnimatedButtonEx"; }
    void setState(int s) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    void timelineFinished(Timeline* t) override;

    // A null animation (its resource missing) leaves an empty button that never takes a touch (logged).
    virtual AnimatedButtonEx* initWith(FlashAnimation* animation, BaseElement* element, int press, int release, int id);
    virtual void setPressTimelineReleaseTimeline(int press, int release);
    // The element fills the animation's "_box" part and the touch zone is inset by the "_touch" part.
    void initModernButton(FlashAnimation* animation, BaseElement* element);
    // The element goes into the animation's "button" part.
    void initArchaicButton(FlashAnimation* animation, BaseElement* element);
    // Unlocks the button lock and tells the delegate and the press handlers, once per press.
    void fireDelegate();
    // State 0, the release animation, then fireDelegate.
    void onTouchUp();

    bool playSound = true;
    bool playReleaseAnimation = true;
    int idleTimeline = -1;
    FlashAnimation* animation = nullptr; // child 0
    bool fired = true;

protected:
    bool animationPlays(int timeline);
};

// One animated button at a time: a press locks it, a firing or 0.8 s of frame time opens it.
class ButtonLock : public UpdateTickProviderListener {
public:
    static constexpr float kLockDuration = 0.8f;

    // Made on first use; ticked by the update tick provider until exit.
    static ButtonLock* instance();
    ~ButtonLock() override;

    void update(float dt) override;
    void lock() { locked = true; }
    void unlock() {
        locked = false;
        elapsed = 0;
    }
    // Open, and listening to the update ticks again (tests, between two of them: their reset drops every listener).
    void reset();

    bool locked = false;
    float elapsed = 0;

private:
    ButtonLock();
};

class BouncingButton : public AnimatedButtonEx {
public:
    static BouncingButton* allocAndAutorelease();

    const char* className() const override { return "BouncingButton"; }
    // After the release or a bounce: the bounce again while bouncing, else the idle timeline.
    void timelineFinished(Timeline* t) override;

    int bounceTimeline = -1;
    bool bounce = false;
};

class AnimatedTimedButton : public AnimatedButtonEx {
public:
    static AnimatedTimedButton* allocAndAutorelease();

    const char* className() const override { return "AnimatedTimedButton"; }
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;

    float holdTime = 0;
    float remainingTime = -1;
    bool completed = false;
    int completionTimeline = -1;
};
