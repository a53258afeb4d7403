/*
 * A particle emitter that stays on another element: initWith sets the look and motion of the
 * sparks, and each update moves the emitter to where the element is.
 */
#include "game/elements/traces/FireflyParticles.h"

#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/QuadHelpers.h"

FireflyParticles* FireflyParticles::createFollowing(BaseElement* element) {
    FireflyParticles* sparks = kaAllocAndAutorelease<FireflyParticles>();
    return sparks->initWith(element);
}

FireflyParticles* FireflyParticles::initWith(BaseElement* element) {
    if (!initWithFirstLastQuadCapacity(quadId(kResource, 1), quadId(kResource, 3), kCapacity)) {
        return nullptr;
    }
    followed = element;
    duration = 3600;
    emissionRate = 20;
    positionVariance = Vector(10, 10);
    gravity = Vector(0, 100);
    direction = 90;
    directionVariance = 110;
    speed = 40;
    speedVariance = 10;
    life = 0.6f;
    lifeVariance = 0.2f;
    startColor = RGBAColor(1, 1, 1, 1);
    startColorVariance = RGBAColor(0, 0, 0.2f, 0.1f);
    endColor = RGBAColor(0, 0, 0, 0);
    blendingMode = BLENDING_ALPHA_ADDITIVE;
    // Taking the position now keeps the emitter from standing elsewhere until its first update.
    if (element) {
        x = element->x;
        y = element->y;
    }
    return this;
}

void FireflyParticles::update(float dt) {
    Particles::update(dt);
    // The particles are advanced first, then the emitter moves. With no element to follow it stays
    // at its last position.
    if (BaseElement* element = followed.get()) {
        x = element->x;
        y = element->y;
    }
}
