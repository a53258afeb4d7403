#pragma once
// The busy overlay: while the game waits for something the player must not interrupt, the whole screen darkens,
// an animated flask and a caption show and every touch is swallowed. `Pyx2ProcessingSupervisor` shares one overlay
// among all who need it by counting: the first acquire shows it, the last yield fades it out.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/Timeline.h"

class ProcessingDelegate {
public:
    virtual ~ProcessingDelegate() = default;
    // The player lifted a finger on the overlay.
    virtual void handleUserProcessingInterrupt() = 0;
};

// A full-screen rectangle that takes every touch; removed from its parent when its hide timeline ends.
class Processing : public RectangleElement, public TimelineDelegate {
public:
    const char* className() const override { return "Processing"; }
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    void timelineFinished(Timeline* t) override;

    virtual Processing* initWith(ProcessingDelegate* delegate) = 0;

    ProcessingDelegate* delegate = nullptr; // not retained
};

class Pyx3Processing : public Processing {
public:
    static constexpr int kFlaskAnimation = 62;
    static constexpr int kLayoutAtlas = 165;
    static constexpr int kCaptionString = 0x14A0014;
    static constexpr int kShowTimeline = 0;
    static constexpr int kHideTimeline = 1;

    const char* className() const override { return "Pyx3Processing"; }
    // Missing flask or caption resources leave the darkening alone (logged).
    Pyx3Processing* initWith(ProcessingDelegate* delegate) override;
};

class Pyx2ProcessingSupervisor : public ProcessingDelegate {
public:
    static Pyx2ProcessingSupervisor* instance();

    // The first request puts a new overlay on top of the current screen; every request counts.
    void acquire();
    // One request fewer; the last one (or any at a count of 1 or less) fades the overlay out.
    void yield();
    // A touch does not dismiss the overlay.
    void handleUserProcessingInterrupt() override {}

    utility::shared<Pyx3Processing> overlay;
    int count = 0;
};
