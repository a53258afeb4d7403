/*
 * Builds and runs a short burst of ray sprites that start on a ring round a point and turn to
 * follow their motion. burstAt copies the ray art, sets up the system and starts it; startSystem
 * fixes the angle between rays, and initParticle uses that angle to place each one. After that,
 * update reads the particle velocities back into the rotation of the matching children, so
 * particle i and child i must stay paired.
 */
#include "game/elements/hero/rays/GobboEatingRays.h"

#include "game/world/scene/GameScene.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/visual/AnimationsPool.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"

#include <cmath>

namespace {

constexpr float kRaysPi = 3.14159265f;

// The clip's own length: its length field is only set once it has played, and the prototype never plays.
float timelineLength(BaseElement* element) {
    Timeline* t = element ? element->getTimeline(0) : nullptr;
    return t ? t->getLength() : 0;
}

} // namespace

GobboEatingRays* GobboEatingRays::initWithBaseElement(BaseElement* element) {
    if (!initWithBaseElementandCapacity(element, kCapacity)) {
        return nullptr;
    }
    const float length = timelineLength(element);
    // One clip length serves as both the system's duration and a ray's base life, so a ray lasts
    // about as long as its animation.
    duration = length;
    gravity = Vector(0, 500);
    positionVariance = Vector(0, 0);
    speed = 200;
    speedVariance = 50;
    tangentialAccel = 0;
    tangentialAccelVariance = 0;
    radialAccel = -200;
    radialAccelVariance = 0;
    startScale = Vector(0.8f, 0.8f);
    startScaleVariance = Vector(0.2f, 0.2f);
    endScale = startScale;
    life = length;
    lifeVariance = 0.3f;
    startColor = RGBAColor(1, 1, 1, 1);
    startColorVariance = RGBAColor(0, 0, 0, 0);
    endColor = RGBAColor(1, 1, 1, 0);
    endColorVariance = RGBAColor(0, 0, 0, 0.5f);
    // No steady emission: the rays come from the count given to startSystem.
    emissionRate = 0;
    blendingMode = BLENDING_PREMULTIPLIED;
    return this;
}

void GobboEatingRays::startSystem(int count) {
    // Set before the base call because initParticle reads it. 20 rays give about 0.314 radians, or
    // 18 degrees, between neighbours; a count of zero or less gives 0 instead of a division by
    // zero.
    angleStep = count > 0 ? 2 * kRaysPi / static_cast<float>(count) : 0;
    ParticlesBaseElement::startSystem(count);
}

void GobboEatingRays::initParticle(Particle* p) {
    // particleCount serves as the index of the ray being set up, here for its angle and below for
    // its child.
    const float a = angleStep * static_cast<float>(particleCount) + angleJitter * particleRandom();
    const float r = ringRadius + ringRadiusVariance * particleRandom();
    const Vector source = emitPosition;
    // The emitter is moved to the ring point only while the base sets up this particle, then put
    // back; otherwise the next ray's ring would be centred on this one.
    emitPosition = Vector(source.x + std::cos(a) * r, source.y + std::sin(a) * r);
    direction = a * 180 / kRaysPi;
    ParticlesBaseElement::initParticle(p);
    emitPosition = source;
    if (BaseElement* ray = children->items[particleCount]) {
        ray->playTimeline(0);
    }
}

void GobboEatingRays::update(float dt) {
    ParticlesBaseElement::update(dt);
    for (int i = 0; i < particleCount && i <= children->lastIndex; ++i) {
        if (BaseElement* ray = children->items[i]) {
            const Vector v = particles[static_cast<size_t>(i)].velocity;
            // The 90 degrees fit art whose unrotated axis points towards negative y: velocity (0,
            // -1) gives -90 + 90 = 0, and (1, 0) gives 90.
            ray->rotation = std::atan2(v.y, v.x) * 180 / kRaysPi + 90;
        }
    }
}

bool GobboEatingRays::burstAt(GameScene* scene, float x, float y) {
    BaseElement* tree = elementTreeOfResource(kRayResource);
    BaseElement* ray = tree ? tree->clone(true, true, true) : nullptr;
    if (!scene || !scene->frontEffects || !ray) {
        return false;
    }
    ray->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    // The prototype is never a child: only its copies show, each while its particle lives.
    auto* rays = autorelease(kaAlloc<GobboEatingRays>());
    if (!rays->initWithBaseElement(ray)) {
        return false;
    }
    rays->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    rays->emitPosition = Vector(x, y);
    rays->delegate = scene->frontEffects;
    scene->frontEffects->addChild(rays);
    // With 15 and 20 the draw is over 6 and the cast drops the fraction, so a draw of 5.9 gives 5
    // and a burst of 20, which equals kCapacity.
    rays->startSystem(rays->minRays + static_cast<int>(game_random::uniform(rays->maxRays - rays->minRays + 1)));
    return true;
}
