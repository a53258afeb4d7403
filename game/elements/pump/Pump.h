#pragma once
// Pump: a fixed air blower that the level places and turns. A tap near it blows once: five rays fan out into a cone
// in front of it (upwards at rotation 0), and every object they meet within the cone's reach gets an impulse that
// weakens with its distance; the pump plays its blow, puffs a dust cloud and a blow sound. It has no body of its
// own: it reads the world when tapped. Made by the level loader (autoreleased); the scene's pump list keeps it.

#include "game/world/scene/SingleBodyObject.h"
#include "kaframework/visual/ParticlesSystem.h"

#include <box2d/b2_world_callbacks.h>

#include <vector>

class FlashAnimation;
class GameScene;
class KaDictionary;

// Collects the distinct bodies the rays of one blow meet (at most kMaxBodies), skipping those no blow moves.
class PumpRayCastCallback : public b2RayCastCallback {
public:
    static constexpr int kMaxBodies = 9;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    std::vector<b2Body*> bodies;
};

class Pump : public SingleBodyObject, public ParticleSystemDelegate {
public:
    static constexpr int kAnimationResource = 63;
    static constexpr int kDustResource = 87;
    static constexpr int kFirstDustQuad = 21;
    static constexpr int kLastDustQuad = 23;
    static constexpr int kFirstSound = 245;
    static constexpr int kSoundVariants = 3;
    // A tap this far from the pump's centre (design pixels) or farther is not the pump's.
    static constexpr float kTapRadius = 90;
    static constexpr float kDustDistance = 60;
    // Bounds on the level's and the design's values: far beyond any real level, short of what breaks a step.
    static constexpr float kMaxPower = 100;
    static constexpr float kMaxCone = 50;

    static Pump* alloc();
    const char* className() const override { return "Pump"; }
    void update(float dt) override;
    void draw() override;

    // The node's "x", "y" (level units), "angle" and "power", with the cone of the design "pump_design".
    virtual Pump* initWith(GameScene* scene, KaDictionary* attributes);
    // Blows when the touch (design screen pixels) lands within the tap radius; true when it blew.
    bool processTouchDown(float x, float y, int touchId) override;
    void particlesFinished(ParticlesSystem* system) override;

    // One blow from the pump as it stands: the bodies pushed, in the order found (none when the cone has no reach).
    std::vector<b2Body*> blow();

    float power = 0;
    // Metres: the cone's reach in front of the pump and its width at the far end.
    float coneHeight = 0;
    float coneWidth = 0;
    bool debug = false;
    // The pump's animation: 0 the idle loop, 1 the blow (back to idle when it ends); null without the art.
    FlashAnimation* view = nullptr;
    int blows = 0;
};
