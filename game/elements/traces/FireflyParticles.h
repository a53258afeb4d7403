#pragma once
// FireflyParticles: the sparks that trail the finger's firefly tip, quads 1 to 3 of the firefly picture rising and
// fading under a light upward pull; the system keeps to the element it follows (not retained: the tip is its
// sibling in the trace system, which owns both). Autoreleased.

#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/Particles.h"

class FireflyParticles : public Particles {
public:
    static constexpr int kResource = 98;
    static constexpr int kCapacity = 30;

    static FireflyParticles* createFollowing(BaseElement* followed);
    const char* className() const override { return "FireflyParticles"; }
    // Null when the firefly picture is not loaded.
    virtual FireflyParticles* initWith(BaseElement* followed);
    void update(float dt) override;

    utility::weak<BaseElement> followed;
};
