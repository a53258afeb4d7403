#pragma once
// Water: the level's one body of water, a surface across the whole screen. Every frame it switches each dynamic
// object between its normal and its under-water behaviour (buoyancy growing over the first 80 design pixels of
// depth, the under-water dampings), throws a splash when something falls in fast, records entry impacts, sends
// rising bubbles now and then and where the player touches the water, and draws its images in two passes (the back
// wave behind the level's objects, the rest in front). The surface may move by "flowspeed"; the images stay.
// Made by the level loader (autoreleased); the scene keeps it as its water and child.

#include "game/world/scene/SceneRoles.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/visual/ParticlesBaseElement.h"

#include <map>
#include <vector>

class DeltaCollision;
class GameScene;
class KaDictionary;
class Timeline;

// A stream of rising bubbles that fade out over their last 12 design pixels before the surface.
class ParticlesWaterBubbles : public ParticlesBaseElement {
public:
    const char* className() const override { return "ParticlesWaterBubbles"; }
    void update(float dt) override;
    void initParticle(Particle* p) override;
    // How far below the emitter's start the surface lies, minus 5.
    float surfaceDepth = 0;
};

class Water : public SceneWater, public ParticleSystemDelegate {
public:
    static constexpr int kImageResource = 201;
    static constexpr int kAmbienceSound = 261;
    // Children by drawing order.
    enum Child { BackWave = 0, SurfaceBand = 1, Body = 2, FrontWave = 3, Rays = 4, BubbleLayer = 5 };
    static constexpr int kRayCount = 7;
    // Full buoyancy this far below the surface (design pixels).
    static constexpr float kFullDepth = 80;
    // A fall faster than this (m/s, downwards) into the water splashes.
    static constexpr float kSplashSpeed = 2.5f;
    // After leaving the water an object is remembered this long (s): a quick re-entry makes no second entry sound.
    static constexpr float kWetMemory = 0.06f;
    // Bounds on the level's values (design pixels, and per second).
    static constexpr float kMaxLevel = 20000;
    static constexpr float kMaxFlowSpeed = 1000;

    struct WaterBodyParams {
        bool valid = false;
        int version = 0;
        float normalAngularDamping = 0;
        float waterGravityScale = 0;
        float waterLinearDamping = 0;
        float waterAngularDamping = 0;
    };

    static Water* alloc();
    const char* className() const override { return "Water"; }
    void dealloc() override;
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;
    void particlesFinished(ParticlesSystem* system) override;
    void drawLayer(int pass) override;

    // The node's "y" (level units) and "flowspeed"; the look from the design "water_design". Null, with one log
    // line, when the level is out of bounds.
    virtual Water* initWith(GameScene* scene, KaDictionary* attributes);

    // A looping scale timeline (1, from) -> (1, to) -> (1, from), `time` seconds each way.
    static Timeline* generateTimeline(float from, float to, float time);
    // A stream of bubbles from (x, y), y from the water's top; long: ambient (10.2 s), else a touch's (1.2 s).
    void generateBubbles(float x, float y, bool longStream);

    GameScene* scene = nullptr;
    float flowspeed = 0;
    KaArray<BaseElement>* bubblePrototypes = nullptr;
    float bubbleTimer = 0;
    DeltaCollision* collisionEffects = nullptr;
    BaseElement* bubbleLayer = nullptr;
    std::map<SingleBodyObject*, float> recentlyWet;
    std::map<SingleBodyObject*, WaterBodyParams> parameters;
    // Drawn in the order they were made, the newest over the older.
    std::vector<BaseElement*> splashes;

private:
    void buildImages(KaDictionary* look);
    void buildRays(BaseElement* holder);
    void buildBubblePrototypes();
    void armBubbleTimer();
    WaterBodyParams paramsOf(SingleBodyObject* object);
    void splashAt(float x);
    void treatBodies();
};
