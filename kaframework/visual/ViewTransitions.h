#pragma once
// The ways a view switches between child views: at once, one frame later (with or without drawing meanwhile),
// through a full-screen colour fade (queued or legacy), or behind a closing and opening iris. Each reports to its
// delegate (the view that owns and retains it): transitionStarted, then viewDeactivated and viewActivated at the
// moment of the switch, then transitionFinished. Delegates and views are not owned.

#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/View.h"

#include <deque>

class RectangleElement;

// Switches inside startTransition; never in progress.
class ImmediateTransition : public ViewTransitionInterface {
public:
    static ImmediateTransition* createWithDelegate(ViewTransitionDelegate* delegate);
    const char* className() const override { return "ImmediateTransition"; }

    void startTransition(View* from, View* to) override;
    bool inProgress() override { return false; }
    void update(float dt) override {}
    void draw() override {}

    utility::weak<ViewTransitionDelegate> delegate;
};

// Switches at the next update; meanwhile draws the outgoing view.
class LegacyImmediateTransition : public ViewTransitionInterface {
public:
    static LegacyImmediateTransition* create(ViewTransitionDelegate* delegate);
    const char* className() const override { return "LegacyImmediateTransition"; }

    void startTransition(View* from, View* to) override;
    bool inProgress() override { return !switched; }
    void update(float dt) override;
    void draw() override;
    void switchViews();

    bool switched = true;
    utility::weak<View> to;
    utility::weak<View> from;
    utility::weak<ViewTransitionDelegate> delegate;
};

// The same, drawing nothing of either view in the frame before the switch.
class NoDrawLegacyImmediateTransition : public LegacyImmediateTransition {
public:
    static NoDrawLegacyImmediateTransition* create(ViewTransitionDelegate* delegate);
    const char* className() const override { return "NoDrawLegacyImmediateTransition"; }
    void draw() override {}
};

// A timed transition that queues the switches asked for while it runs. Subclasses draw.
class ViewTransition : public ViewTransitionInterface {
public:
    struct TransitionParams {
        utility::weak<View> from;
        utility::weak<View> to;
    };

    void startTransition(View* from, View* to) override;
    bool inProgress() override { return progress >= 0 && progress < 1; }
    void update(float dt) override;
    // Resets progress and elapsed time for a new switch.
    virtual void initTransitionParams();

    float elapsed = 0;
    float duration = 0;
    std::deque<TransitionParams> pending;
    utility::weak<View> from;
    utility::weak<View> to;
    float progress = -1;
    utility::weak<ViewTransitionDelegate> delegate;

protected:
    // progress = elapsed / duration; a transition of no length is over at once.
    void advance(float dt);
    // Starts the next queued switch, if any.
    void startPending();
};

// Fades to the overlay colour and back, switching at the middle; queues further switches.
class ColorTransition : public ViewTransition {
public:
    // The overlay covers the whole screen in opaque white.
    static ColorTransition* createWithDelegate(ViewTransitionDelegate* delegate, float duration);
    void dealloc() override;
    const char* className() const override { return "ColorTransition"; }

    void update(float dt) override;
    void draw() override;
    void initTransitionParams() override;

    bool switched = false;
    BaseElement* overlay = nullptr; // retained
};

// The older colour fade: the switch always lands on the midpoint; the frame time may be clamped to 0.032 s.
class LegacyColorTransition : public ViewTransitionInterface {
public:
    static LegacyColorTransition* create(ViewTransitionDelegate* delegate, float duration, RGBAColor colour,
                                         bool clampFrameTime);
    void dealloc() override;
    const char* className() const override { return "LegacyColorTransition"; }

    void startTransition(View* from, View* to) override;
    bool inProgress() override { return progress < 1 && progress != -1; }
    void update(float dt) override;
    void draw() override;
    void switchViews();

    bool switched = false;
    float elapsed = 0;
    float duration = 0;
    utility::weak<View> from;
    utility::weak<View> to;
    float progress = -1;
    float previousProgress = -1;
    bool clampFrameTime = false;
    utility::weak<ViewTransitionDelegate> delegate;
    RectangleElement* overlay = nullptr; // retained
};

// An iris (element tree 82, a flash animation) closes over the outgoing view, the views switch, and it opens
// over the incoming one.
class AppertureTransition : public ViewTransitionInterface, public TimelineDelegate {
public:
    // The catalogue's iris tree is copied; without it the transition switches at once (with an error line).
    static AppertureTransition* create(ViewTransitionDelegate* delegate);
    void dealloc() override;
    const char* className() const override { return "AppertureTransition"; }

    void startTransition(View* from, View* to) override;
    bool inProgress() override { return phase != 2; }
    void update(float dt) override;
    void draw() override;
    void timelineFinished(Timeline* timeline) override;

    // Resource id of the iris element tree.
    static constexpr int kIrisResourceId = 82;

    utility::weak<ViewTransitionDelegate> delegate;
    BaseElement* container = nullptr; // retained
    BaseElement* iris = nullptr;      // a child of container
    utility::weak<View> from;
    utility::weak<View> to;
    int phase = 2; // 0 closing, 1 opening, 2 idle
};
