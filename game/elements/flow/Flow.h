#pragma once
// Flow: a current along a curved channel. The level gives the channel as pivots (a centre point and a bank point
// each, the other bank mirrored); the flow cuts it into quads, each a sensor fixture of one static body. An object
// touching a quad is trapped; while its centre lies over a quad it is dragged: no gravity, light damping, pushed
// along the channel to the local speed, pulled to the centreline, its sideways motion damped. Leaving the last quad
// gives it its gravity and damping back. A renderer draws drifting sparkles along the channel.
// Made by the level loader (autoreleased); the scene's flow list keeps it.

#include "game/elements/flow/FlowData.h"
#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"

#include <memory>

class FlowRenderer;
class GameScene;
class KaDictionary;

class Flow : public SceneBodyHolder, public ContactBeginDelegate, public ContactEndDelegate {
public:
    static constexpr float kDefaultMaxSpeed = 0.2f;
    static constexpr float kDefaultCentrelineForce = 100;
    static constexpr int kDefaultSegments = 5;
    // Bounds on the level's values: far beyond any real level, short of what stalls a step or the renderer.
    static constexpr int kMaxPivots = 64;
    static constexpr int kMaxSegments = 20;
    static constexpr float kMaxCoordinate = 10000;
    static constexpr float kMinHalfWidth = 2;
    static constexpr float kMaxHalfWidth = 1000;
    static constexpr float kMaxSpeedBound = 20;
    static constexpr float kMaxCentrelineForce = 10000;
    // Kinds a flow never takes: rope points and wheelchair wheels.
    static constexpr GameBodyType kIgnoredKinds = 0x1004;
    // The share of the speed difference, and of the sideways velocity, given back per frame.
    static constexpr float kDrive = 0.1f;
    static constexpr float kSideDamping = 0.1f;
    static constexpr float kCentrelineGain = 0.01f;
    static constexpr float kDraggedDamping = 0.1f;

    static Flow* alloc();
    const char* className() const override { return "Flow"; }
    void dealloc() override;
    void update(float dt) override;
    void draw() override;
    // Its renderer's pictures too.
    void collectPictures(std::vector<Texture2D*>& into) override;

    // The node's position ("x", "y", level units), defaults and "flow" pivots (JSON). Null, with one log line,
    // when the course is missing, malformed, degenerate or out of bounds.
    virtual Flow* initWith(GameScene* scene, KaDictionary* attributes);
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    void releaseBody(SingleBodyObject* object) override;
    // Replaces the renderer (the old one is deleted).
    void setRenderer(std::unique_ptr<FlowRenderer> renderer);

    float maxSpeed = kDefaultMaxSpeed;
    float centrelineForce = kDefaultCentrelineForce;
    int segments = kDefaultSegments;
    FlowContinuousData data;
    std::unique_ptr<FlowRenderer> renderer;

private:
    SingleBodyObject* otherOf(SingleBodyObject* a, SingleBodyObject* b) const;
    bool readCourse(KaDictionary* attributes);
    bool createChannelBody();
    void drag(SingleBodyObject* object, const FlowContinuousData::AffectedObjData& quads);
};
