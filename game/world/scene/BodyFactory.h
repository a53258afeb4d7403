#pragma once
// Bodies from design dictionaries, and the small queries over the world that several elements share.
// A design's keys (all text): "x", "y" (level units), "angle" (degrees), "body_type", velocities, dampings,
// "fixedRotation", "bullet", "gravityScale" (absent: 0, no gravity), fixture "friction", "restitution", "density",
// "isSensor", the "filter.*" keys, and the shape: "shapeType" "polygon" (an editor path in "polygon", with
// "normalizeShape", "smoothFactor", "offsetX", "offsetY"), "circle" ("radius") or "rectangle" ("width", "height"),
// sizes in design pixels (the world's metres are at the scale of WorldScale.h).
// Values that would stop Box2D (not finite, negative dampings or density, coordinates beyond any level, triangles
// too thin for a polygon) are replaced or dropped with a log line: level files are outside input.

#include "game/world/scene/GameBodyType.h"
#include "kaframework/ios/Vector.h"

#include <box2d/b2_collision.h>
#include <box2d/b2_math.h>
#include <box2d/b2_world_callbacks.h>

#include <vector>

class b2Body;
class b2Fixture;
class b2World;
class KaDictionary;
class SingleBodyObject;
struct LevelCost;

// The largest coordinate or size (metres) a design may give.
constexpr float kMaxWorldExtent = 10000.0f;
// The polygon skin of level bodies (Box2D's own default is five times larger).
constexpr float kPolygonSkin = 0.002f;

// Reads "x", "y" and "angle" from the design.
b2Body* createBodyFor(b2World* world, KaDictionary* design, const std::vector<b2Vec2>* triangles,
                      std::vector<Vector>* outlineTriangles = nullptr);
// Position in metres, angle in radians; triangles (may be null) are three corners each, metres, body frame.
// Null when the design is null or names no usable shape. outlineTriangles (may be null) receives the ear clipping
// of a free polygon's outline as SmoothCyclePath::getTrianglePoints gives it (design pixels, the outline's frame,
// thin ones too): a picture of the outline takes them instead of clipping it again.
b2Body* createBodyFor(b2World* world, KaDictionary* design, b2Vec2 position, float angle,
                      const std::vector<b2Vec2>* triangles, std::vector<Vector>* outlineTriangles = nullptr);

// The most triangles a dynamic body of a level may have: each may touch every triangle of a body it falls on, and
// those pairs are solved at every step (a 99-triangle fan on another took 11 s a step). Shipped levels move boxes.
constexpr size_t kMaxDynamicTriangles = 24;
// Dynamic bodies no wider than Box2D's margin on each side: a pile of them makes a contact of every neighbour (1,200
// boxes of 16 pixels took 0.7 s a step). A level may have this many; shipped levels have two.
constexpr int kMaxSmallDynamicBodies = 200;
constexpr float kSmallBodyExtent = 2 * b2_aabbExtension;

// What createBodyFor makes of the design, counted into a level's cost before anything is built (the same keys read
// the same way): a polygon's outline splined and ear-clipped, a circle or a rectangle one fixture. A dynamic body
// past kMaxDynamicTriangles, or the small dynamic body past kMaxSmallDynamicBodies, refuses the level (the cost's
// refusal).
// A drawn body (a static level polygon) is charged its fill, rim and decorations too.
void addBodyCost(LevelCost& cost, KaDictionary* design, bool drawn = false);

// Whether Box2D accepts the three corners as a polygon: no two closer than its weld distance, an area above its
// epsilon.
bool isUsableTriangle(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c);

// Turns one fixture into a sensor or back into a solid. Box2D must not see a fixture change sides in the middle of
// its step (from a contact callback: the hero eating the candy, a bubble letting it go): a contact it judged or timed
// on the other side would reach its solver with no point, which aborts. While the world steps the change waits for
// applyPendingSensorChanges, which the scene calls right after each step.
void setFixtureSensor(b2Fixture* fixture, bool sensor);
// The sensor changes asked for during the last step of this world, applied in the order asked.
void applyPendingSensorChanges(b2World* world);
// Drops this world's changes not applied yet (a world stepped by other hands, going away).
void forgetPendingSensorChanges(b2World* world);

// A row (kind 1) or a fan (kind 0) of rays cast from an object; coordinates in world metres.
struct RayRange {
    int kind = 0;
    float startX = 0;
    float firstY = 0;
    float endX = 0;
    float lastY = 0;
    float startAngle = 0;
    float endAngle = 0;
    int count = 0;

    // True when a ray hits an acceptable fixture (not a sensor, not of the caster's kind, nor, for a row, of the
    // mask). Rays of zero length are skipped.
    bool castFrom(SingleBodyObject* caster, float length, unsigned mask) const;
};

// Keeps the nearest acceptable fixture of a ray; reports every fixture.
class RayCastCallback : public b2RayCastCallback {
public:
    explicit RayCastCallback(unsigned excludedKinds) : mask(excludedKinds) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

    unsigned mask;
    bool hit = false;
    b2Vec2 hitPoint{0, 0};
    b2Vec2 hitNormal{0, 0};
    float bestFraction = 3.4028235e38f;
};

// Every fixture whose shape contains the point (design pixels), in the order the world reports them.
std::vector<b2Fixture*> queryForMultipleFixturesAt(const b2World* world, const Vector& point);

// The union of the bounds of all the body's shapes in its own frame (metres); inverted extremes without fixtures.
b2AABB getHonestAABB(const b2Body* body);
// The same where the body stands in the world.
b2AABB getWorldAABB(const b2Body* body);

// For QueryAABB: the body of every reported fixture of a dynamic level polygon, once per fixture.
class AABBQueryCallback : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override;
    std::vector<b2Body*> bodies;
};
