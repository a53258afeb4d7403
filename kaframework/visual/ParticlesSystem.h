#pragma once
// ParticlesSystem: the classic particle emitter. It emits particles at a rate for a duration, gives each a random
// start (position, direction and speed, accelerations, life, colour, scale, spin) and an end it moves towards,
// moves them every frame under gravity with radial and tangential accelerations, and drops them when their time
// runs out. How particles look is up to the subclasses (Particles: quads of one texture; ParticlesBaseElement:
// copies of elements). The records live in one fixed array; removal moves the last record into the hole.

#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/BaseElement.h"

#include <cstdint>
#include <vector>

class ParticlesSystem;

class ParticleSystemDelegate : public virtual utility::KaWeakObject {
public:
    virtual ~ParticleSystemDelegate() = default;
    // Told on every update while the system is stopped and has no particle left.
    virtual void particlesFinished(ParticlesSystem* system) = 0;
};

struct Particle {
    Vector startPosition;
    Vector position;
    Vector velocity;
    RGBAColor color;
    RGBAColor colorDelta;
    float radialAcceleration = 0;
    float tangentialAcceleration = 0;
    float rotation = 0;      // radians
    float rotationSpeed = 0; // radians per second
    Vector scale;
    Vector scaleDelta;
    float timeToLive = 0;
    float width = 0;
    float height = 0;
};

// A uniform draw in [-1, 1) from the classic particles' process-wide generator.
float particleRandom();
// A uniform integer in 0..bound (bound < 0 answers 0).
int particleRandomInt(int bound);

class ParticlesSystem : public BaseElement {
public:
    // Capacities above this are cut to it: the records are allocated at once.
    static constexpr int kMaxCapacity = 1 << 16;

    const char* className() const override { return "ParticlesSystem"; }
    void update(float dt) override;

    // Not touchable, inactive, n zeroed records, the defaults below.
    virtual ParticlesSystem* initWithCapacity(int n);
    // False when full.
    virtual bool addParticle();
    virtual void initParticle(Particle* p);
    // A burst of n particles (at most the capacity), then active.
    virtual void startSystem(int n);
    // No more emission; live particles run out their time.
    virtual void stopSystem();
    // The duration clock from 0 again; particles are left alone.
    virtual void resetSystem();
    virtual bool isFull();
    virtual void onParticleUpdated(Particle* p, int index) {}
    virtual void onParticleRemoved(Particle* p, int index) {}

    // (r1 * v.x, r * v.y): r is r1 again with uniformScaleVariance, else a second draw.
    Vector randomizedVector(const Vector& v);

    bool active = false;
    float duration = 0; // -1: without end
    float elapsed = 0;
    Vector gravity;
    Vector positionVariance;
    Vector emitPosition;
    float direction = 0;
    float directionVariance = 0;
    float rotationStart = 0;
    float rotationStartVariance = 0;
    float rotationSpeedStart = 0;
    float rotationSpeedVariance = 0;
    float speed = 0;
    float speedVariance = 0;
    float tangentialAccel = 0;
    float tangentialAccelVariance = 0;
    float radialAccel = 0;
    float radialAccelVariance = 0;
    Vector startScale;
    Vector startScaleVariance;
    Vector endScale;
    Vector endScaleVariance;
    bool uniformScaleVariance = true;
    float life = 0;
    float lifeVariance = 0;
    RGBAColor startColor;
    RGBAColor startColorVariance;
    RGBAColor endColor;
    RGBAColor endColorVariance;
    std::vector<Particle> particles;
    int particleCount = 0;
    int capacity = 0;
    float emissionRate = 0;
    float emitCounter = 0;
    utility::weak<ParticleSystemDelegate> delegate;
};
