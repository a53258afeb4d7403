/*
 * Gathers the elements whose timeline or particle system has ended and drops them from the
 * children at the start of the next update, so the removal happens outside the callback that
 * reported the end.
 */
#include "kaframework/visual/AnimationsPool.h"

AnimationsPool* AnimationsPool::allocAndAutorelease() {
    return kaAllocAndAutorelease<AnimationsPool>();
}

AnimationsPool* AnimationsPool::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    releaseAndNull(finished);
    finished = kaAlloc<KaArray<BaseElement>>()->initWithCapacity(10);
    return this;
}

void AnimationsPool::dealloc() {
    releaseAndNull(finished);
    BaseElement::dealloc();
}

void AnimationsPool::timelineFinished(Timeline* timeline) {
    if (timeline && timeline->element) {
        finished->addObject(timeline->element);
    }
}

void AnimationsPool::particlesFinished(ParticlesSystem* system) {
    if (system) {
        finished->addObject(system);
    }
}

void AnimationsPool::update(float dt) {
    for (BaseElement* e : *finished) {
        // Removed once; a second entry for the same element finds nothing.
        for (int i = 0; i <= children->lastIndex; ++i) {
            if (children->items[i] == e) {
                // The parent link is cleared only while it still names this pool; a child that has
                // meanwhile been given another parent keeps that link.
                if (e->parent == this) {
                    e->parent = nullptr;
                }
                children->removeObjectAtIndex(i);
                break;
            }
        }
    }
    finished->removeAllObjects();
    BaseElement::update(dt);
}
