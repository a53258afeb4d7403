#pragma once
// GobboEatingRays: the burst of rays that flies out of the hero when it eats the candy. A particle system whose
// particles are copies of the ray element; each ray starts on a ring round the hero, flies outward and turns along
// its flight. Made by the hero at the eat contact (autoreleased) and handed to the scene's front animation pool,
// which removes it when it is over.

#include "kaframework/visual/ParticlesBaseElement.h"

class GameScene;

class GobboEatingRays : public ParticlesBaseElement {
public:
    static constexpr int kRayResource = 7;
    static constexpr int kCapacity = 20;

    const char* className() const override { return "GobboEatingRays"; }
    // The system made of copies of the element (its timeline 0 gives the duration and the life).
    GobboEatingRays* initWithBaseElement(BaseElement* element);
    // One burst of `count` rays, evenly spaced round the ring before the jitter.
    void startSystem(int count) override;
    void initParticle(Particle* p) override;
    // Every ray points along its flight.
    void update(float dt) override;

    // A burst of minRays to maxRays rays at a point (design pixels) in the scene's front pool; false without the ray
    // art or the pool.
    static bool burstAt(GameScene* scene, float x, float y);

    float ringRadius = 50;
    float ringRadiusVariance = 6;
    int minRays = 15;
    int maxRays = 20;
    float angleJitter = 0.3f;
    float angleStep = 0;
};
