/*
 * Emits, moves and expires particles held in a fixed array whose live entries are packed at the
 * front. Births go through addParticle, either as a burst from startSystem or at emissionRate from
 * update, which then ages and moves the live particles. Subclasses keep their visuals parallel to
 * the array through initParticle, onParticleUpdated and onParticleRemoved, so the moment
 * particleCount changes relative to these calls is part of the contract. The classic random draws
 * share one seeded generator, so their order affects every later value.
 */
#include "kaframework/visual/ParticlesSystem.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double kParticlesPi = 3.14159265358979323846;
// Marks emitPosition and endScale as not set, which leaves zero usable as a real value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Any uniform source serves the classic particles; a fixed seed keeps runs repeatable.
constexpr uint32_t kClassicSeed = 20240613u;

std::mt19937& classicGenerator() {
    static std::mt19937 generator(kClassicSeed);
    return generator;
}

RGBAColor randomizedColor(const RGBAColor& base, const RGBAColor& variance) {
    // Braced initialisers are evaluated left to right, so the four draws keep the order r, g, b,
    // a.
    return {base.r + variance.r * particleRandom(), base.g + variance.g * particleRandom(),
            base.b + variance.b * particleRandom(), base.a + variance.a * particleRandom()};
}

} // namespace

PROCESS_HOOK_RESET(ProcessHook::ParticleRandom, [] { classicGenerator().seed(kClassicSeed); })

float particleRandom() {
    // Maps the 32-bit output to -1..1: 2147483648 gives 0 and 3221225472 gives 0.5. The largest
    // outputs round up to exactly 1 in the cast to float.
    return static_cast<float>(classicGenerator()() / 4294967296.0 * 2.0 - 1.0);
}

int particleRandomInt(int bound) {
    // A bound of zero or less returns without a draw, so the generator does not advance.
    if (bound <= 0) {
        return 0;
    }
    return std::uniform_int_distribution<int>(0, bound)(classicGenerator());
}

ParticlesSystem* ParticlesSystem::initWithCapacity(int n) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    if (n < 0 || n > kMaxCapacity) {
        KaLog::error("%s::initWithCapacity: capacity %d cut to 0..%d", className(), n, kMaxCapacity);
        n = n < 0 ? 0 : kMaxCapacity;
    }
    touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    capacity = n;
    // All storage is set up here; births and removals only change particleCount, so particle
    // pointers stay valid until the next init.
    particles.assign(static_cast<size_t>(n), Particle{});
    particleCount = 0;
    active = false;
    duration = elapsed = 0;
    emitPosition = Vector(kNaN, kNaN);
    startScale = Vector(1, 1);
    startScaleVariance = Vector(0, 0);
    endScale = Vector(kNaN, kNaN);
    endScaleVariance = Vector(0, 0);
    uniformScaleVariance = true;
    emissionRate = emitCounter = 0;
    return this;
}

bool ParticlesSystem::isFull() {
    return particleCount == capacity;
}

bool ParticlesSystem::addParticle() {
    if (isFull()) {
        return false;
    }
    Particle* p = &particles[static_cast<size_t>(particleCount)];
    // The count rises last: during both calls particleCount is still the new particle's index,
    // which subclasses use as its slot.
    initParticle(p);
    onParticleUpdated(p, particleCount);
    ++particleCount;
    return true;
}

void ParticlesSystem::startSystem(int n) {
    particleCount = 0;
    if (n > capacity) {
        // Adding stops at the capacity: asking for more would never be satisfied.
        KaLog::warning("%s::startSystem: %d particles asked for, the capacity is %d", className(), n, capacity);
        n = capacity;
    }
    // Tests addParticle as well as the count, so a refused particle ends the burst instead of
    // looping forever.
    while (particleCount < n && addParticle()) {
    }
    active = true;
}

void ParticlesSystem::stopSystem() {
    // Ends emission only; update keeps moving the live particles until their time runs out.
    active = false;
    elapsed = duration;
    emitCounter = 0;
}

void ParticlesSystem::resetSystem() {
    elapsed = 0;
    emitCounter = 0;
}

Vector ParticlesSystem::randomizedVector(const Vector& v) {
    const float r1 = particleRandom();
    // One shared draw keeps the spread in proportion: a variance of (0.4, 0.2) with a draw of 0.5
    // gives (0.2, 0.1).
    const float r2 = uniformScaleVariance ? r1 : particleRandom();
    return {r1 * v.x, r2 * v.y};
}

void ParticlesSystem::initParticle(Particle* p) {
    const bool ownPosition = std::isnan(emitPosition.x) && std::isnan(emitPosition.y);
    const Vector source = ownPosition ? Vector(x, y) : emitPosition;
    // Stores the source without its random offset, so radial and tangential forces act around the
    // emission point.
    p->startPosition = source;
    p->position.x = source.x + positionVariance.x * particleRandom();
    p->position.y = source.y + positionVariance.y * particleRandom();

    const double angle = (direction + directionVariance * particleRandom()) * kParticlesPi / 180;
    const float v = speed + speedVariance * particleRandom();
    p->velocity = Vector(static_cast<float>(std::cos(angle) * v), static_cast<float>(std::sin(angle) * v));

    p->radialAcceleration = radialAccel + radialAccelVariance * particleRandom();
    p->tangentialAcceleration = tangentialAccel + tangentialAccelVariance * particleRandom();
    p->timeToLive = life + lifeVariance * particleRandom();

    p->color = randomizedColor(startColor, startColorVariance);
    const RGBAColor end = randomizedColor(endColor, endColorVariance);
    const float ttl = p->timeToLive;
    // Change per unit of time that reaches the end colour as the lifetime expires: alpha 1 to 0
    // over 2 gives -0.5. With a lifetime of zero or less these deltas are never applied, because
    // update removes the particle first.
    p->colorDelta = {(end.r - p->color.r) / ttl, (end.g - p->color.g) / ttl, (end.b - p->color.b) / ttl,
                     (end.a - p->color.a) / ttl};

    p->scale = startScale + randomizedVector(startScaleVariance);
    // The end scale counts as unset only when both components are NaN; the particle then keeps its
    // starting scale.
    if (!std::isnan(endScale.x) || !std::isnan(endScale.y)) {
        const Vector endValue = endScale + randomizedVector(endScaleVariance);
        p->scaleDelta = Vector((endValue.x - p->scale.x) / ttl, (endValue.y - p->scale.y) / ttl);
    } else {
        p->scaleDelta = Vector(0, 0);
    }

    p->rotation = static_cast<float>((rotationStart + rotationStartVariance * particleRandom()) * kParticlesPi / 180);
    p->rotationSpeed =
        static_cast<float>((rotationSpeedStart + rotationSpeedVariance * particleRandom()) * kParticlesPi / 180);
}

void ParticlesSystem::update(float dt) {
    BaseElement::update(dt);
    // Repeats on every update while the system stays empty and inactive with a delegate set.
    if (delegate && particleCount == 0 && !active) {
        delegate->particlesFinished(this);
        return;
    }
    bool emissionStopped = false;
    if (active) {
        bool emitted = false;
        if (emissionRate != 0) {
            const float interval = 1 / emissionRate;
            emitCounter += dt;
            // Time short of a full interval carries over: at rate 20 the interval is 0.05, so a dt
            // of 0.12 from a zero counter emits two particles and keeps 0.02. At capacity the time
            // stays in the counter and is spent once slots are free.
            while (emitCounter > interval && particleCount < capacity) {
                addParticle();
                emitted = true;
                emitCounter -= interval;
            }
        }
        // A subclass hook called by addParticle may have stopped the system; elapsed then stays as
        // stopSystem left it.
        emissionStopped = emitted && !active;
        if (!emissionStopped) {
            elapsed += dt;
            // A duration of -1 means emission without end.
            if (duration != -1 && duration < elapsed) {
                stopSystem();
            }
        }
    }

    int i = 0;
    while (i < particleCount) {
        Particle* p = &particles[static_cast<size_t>(i)];
        // Tested before the step, so a particle whose time runs out in this update is still shown
        // until the next one.
        if (p->timeToLive <= 0) {
            // Must precede both the copy and the decrement, since subclasses work out the last
            // slot from particleCount.
            onParticleRemoved(p, i);
            const int last = particleCount - 1;
            if (i != last) {
                particles[static_cast<size_t>(i)] = particles[static_cast<size_t>(last)];
            }
            --particleCount;
            // i stays put because the slot now holds the former last particle, which has not been
            // stepped yet.
            continue;
        }
        Vector radial(0, 0);
        Vector tangential(0, 0);
        // At the start position there is no outward direction, so only gravity acts. For an offset
        // of (3, 4) the radial direction is (0.6, 0.8) and the tangential one (-0.8, 0.6).
        if (!(p->position == p->startPosition)) {
            Vector d = p->position - p->startPosition;
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            const Vector n = length > 0 ? d * (1 / length) : Vector(0, 0);
            radial = n * p->radialAcceleration;
            tangential = Vector(-n.y, n.x) * p->tangentialAcceleration;
        }
        p->velocity = p->velocity + (gravity + radial + tangential) * dt;
        // Uses the velocity just updated; swapping these two steps would change the paths.
        p->position = p->position + p->velocity * dt;
        p->color = {p->color.r + p->colorDelta.r * dt, p->color.g + p->colorDelta.g * dt,
                    p->color.b + p->colorDelta.b * dt, p->color.a + p->colorDelta.a * dt};
        p->timeToLive -= dt;
        p->scale = p->scale + p->scaleDelta * dt;
        p->rotation += p->rotationSpeed * dt;
        onParticleUpdated(p, i);
        ++i;
    }
}
