#pragma once
// AnimationsPool: an element holding fire-and-forget effects as children (elements that play a timeline once,
// classic particle systems). Whoever adds an effect makes the pool its timeline or particle delegate; the pool
// removes the finished child at its next update, never while the child is itself being updated.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ParticlesSystem.h"
#include "kaframework/visual/Timeline.h"

class AnimationsPool : public BaseElement, public TimelineDelegate, public ParticleSystemDelegate {
public:
    // Allocated and autoreleased; the caller then runs init.
    static AnimationsPool* allocAndAutorelease();

    AnimationsPool* init() override;
    void dealloc() override;
    const char* className() const override { return "AnimationsPool"; }
    // Removes the children queued since the last update, then updates the rest.
    void update(float dt) override;

    // Queue the timeline's element, or the system, for removal.
    void timelineFinished(Timeline* timeline) override;
    void particlesFinished(ParticlesSystem* system) override;

    KaArray<BaseElement>* finished = nullptr;
};
