#pragma once
// ParticlesBaseElement: classic particles shown as copies of prototype elements. Copies are made ahead into a
// pool; child i of the system always shows particle i. The prototypes and the pooled copies are retained.

#include "kaframework/visual/ParticlesSystem.h"

#include <deque>

class ParticlesBaseElement : public ParticlesSystem {
public:
    const char* className() const override { return "ParticlesBaseElement"; }
    void dealloc() override;
    void draw() override;
    ParticlesBaseElement* initWithCapacity(int n) override;
    void initParticle(Particle* p) override;
    void onParticleUpdated(Particle* p, int index) override;
    void onParticleRemoved(Particle* p, int index) override;

    // Copies of the element (children and timelines, own actions); null for a null element.
    virtual ParticlesBaseElement* initWithBaseElementandCapacity(BaseElement* e, int n);
    // Each particle copies one of the elements, picked at random; null for a null or empty list.
    virtual ParticlesBaseElement* initWithBaseElementsandCapacity(KaArray<BaseElement>* list, int n);

    KaArray<BaseElement>* prototypes = nullptr;
    std::deque<BaseElement*> pool; // each retained once by the pool
    bool batched = false;

private:
    // n prepared copies.
    void initPool(int n);
    // A copy of a random prototype whose parent is this system, autoreleased.
    BaseElement* newParticleElement();
};
