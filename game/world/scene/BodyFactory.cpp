/*
 * Builds Box2D bodies from design dictionaries and answers spatial questions about the bodies in a
 * world. createBodyFor replaces out-of-range numbers, makes the body and hangs a circle, a box or
 * one fixture per triangle on it, while addBodyCost works out the load of such a body from the
 * design alone. A world is locked during its step, so sensor changes asked for then wait in a list
 * shared by all worlds until applyPendingSensorChanges runs after the step. The remaining
 * functions cast rays, find the fixtures at a point and measure bounds.
 */
#include "game/world/scene/BodyFactory.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/LevelCost.h"
#include "game/world/scene/SingleBodyObject.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr float kMaxDensity = 1.0e6f;
// Box2D welds polygon corners closer than this; a little more is kept clear of it.
constexpr float kWeldDistance = 0.5f * b2_linearSlop * 1.01f;

// A value Box2D would refuse, replaced by the fallback.
float checked(float value, float fallback, bool ok, const char* what) {
    // The caller's range test arrives as ok; the finite test still catches infinities and
    // not-a-number when the caller simply passes true.
    if (ok && std::isfinite(value)) {
        return value;
    }
    KaLog::warning("createBodyFor: \"%s\" %g is out of range, %g used", what, static_cast<double>(value),
                   static_cast<double>(fallback));
    return fallback;
}

float coordinate(float value, const char* what) {
    return checked(value, 0, std::fabs(value) <= kMaxWorldExtent, what);
}

float nonNegative(float value, float limit, const char* what) {
    return checked(value, 0, value >= 0 && value <= limit, what);
}

uint16_t categoryBits(int n) {
    // The double remainder folds negative numbers into 0 to 31: -1 gives 31 and 33 gives 1. Box2D
    // keeps 16 category bits, so 16 to 31 leave no bit at all, and under Box2D's default filter
    // such a fixture collides with nothing.
    const int bit = ((n % 32) + 32) % 32;
    return static_cast<uint16_t>((1u << bit) & 0xFFFFu);
}

b2Filter filterOf(KaDictionary* design) {
    b2Filter filter;
    filter.groupIndex = 0;
    filter.categoryBits = categoryBits(design::integer(design, "filter.category", 0));
    // Starts by colliding with everything, then narrows. For category 2, "like me" gives 0x0004
    // and "not like me" 0xFFFB; excluding "0,3" as well turns the latter into 0xFFF2.
    uint32_t mask = 0xFFFF;
    if (design::is(design, "filter.collideWith", "like me")) {
        mask = filter.categoryBits;
    } else if (design::is(design, "filter.collideWith", "not like me")) {
        mask = ~static_cast<uint32_t>(filter.categoryBits) & 0xFFFFu;
    }
    if (KaString* excluded = design::text(design, "filter.excludeCategories")) {
        std::istringstream list(excluded->getUtf8());
        std::string piece;
        while (std::getline(list, piece, ',')) {
            const int n = design::integerOf(KaString::createWithUtf8(piece.c_str()), 0);
            mask &= ~(1u << (((n % 32) + 32) % 32));
        }
    }
    filter.maskBits = static_cast<uint16_t>(mask & 0xFFFFu);
    return filter;
}

b2BodyType bodyTypeOf(KaDictionary* design) {
    if (design::is(design, "body_type", "dynamic")) {
        return b2_dynamicBody;
    }
    if (design::is(design, "body_type", "kinematic")) {
        return b2_kinematicBody;
    }
    // A body type that matches neither word ends up static.
    return b2_staticBody;
}

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// Whether Box2D can compute this body's rotational inertia: the inertia about the centre of mass, which it gets by
// subtracting m |c|^2 from the inertia about the origin in single precision, must not vanish in that subtraction.
bool inertiaIsComputable(const std::vector<std::array<b2Vec2, 3>>& triangles) {
    // Works in double precision to foresee what single precision would lose. The triangles must be
    // counterclockwise, as createBodyFor winds them, or their areas count as negative. Density is
    // left out because it scales both sides of the final comparison alike.
    double mass = 0, cx = 0, cy = 0, inertiaAtOrigin = 0;
    for (const auto& t : triangles) {
        const double sx = t[0].x, sy = t[0].y;
        const double e1x = t[1].x - sx, e1y = t[1].y - sy;
        const double e2x = t[2].x - sx, e2y = t[2].y - sy;
        const double d = cross(e1x, e1y, e2x, e2y);
        const double area = 0.5 * d;
        const double lx = (e1x + e2x) / 3, ly = (e1y + e2y) / 3;
        const double ix = e1x * e1x + e2x * e1x + e2x * e2x;
        const double iy = e1y * e1y + e2y * e1y + e2y * e2y;
        const double inertiaAtCorner = (0.25 / 3.0 * d) * (ix + iy);
        const double gx = sx + lx, gy = sy + ly;
        mass += area;
        cx += area * gx;
        cy += area * gy;
        // The corner inertia is moved by the parallel axis rule twice in one sum: area times l
        // squared is taken off to reach the triangle's centroid, and area times g squared is added
        // to reach the body's origin.
        inertiaAtOrigin += inertiaAtCorner + area * (gx * gx + gy * gy - (lx * lx + ly * ly));
    }
    // With no triangles there is no inertia to lose, and the divisions below need a mass above
    // zero.
    if (mass <= 0) {
        return true;
    }
    cx /= mass;
    cy /= mass;
    const double atCentre = inertiaAtOrigin - mass * (cx * cx + cy * cy);
    // A 1 by 1 square has 1/6 about its centre. Centred 50 from the origin, the limit is 0.0001 *
    // 2500.17, about 0.25, so it fails; centred 30 away, the limit is about 0.09 and it passes.
    return atCentre > 1e-4 * inertiaAtOrigin;
}

void addTriangleFixtures(b2Body* body, const b2FixtureDef& def, std::vector<std::array<b2Vec2, 3>>& triangles) {
    for (const auto& t : triangles) {
        b2PolygonShape shape;
        shape.Set(t.data(), 3);
        // The radius replaces the one the shape was constructed with. CreateFixture clones the
        // shape, so the local one may end with each turn of the loop.
        shape.m_radius = kPolygonSkin;
        b2FixtureDef fixture = def;
        fixture.shape = &shape;
        body->CreateFixture(&fixture);
    }
}

} // namespace

bool isUsableTriangle(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) {
    // Both sides stay squared, which saves the roots.
    const float weld = kWeldDistance * kWeldDistance;
    // Written so that a not-a-number corner fails every test.
    if (!(b2DistanceSquared(a, b) >= weld && b2DistanceSquared(b, c) >= weld && b2DistanceSquared(a, c) >= weld)) {
        return false;
    }
    // Corners can be far apart and still lie almost in one line. Box2D asserts that a polygon's
    // area exceeds b2_epsilon, and the factor 4 leaves room for rounding.
    const float area = 0.5f * std::fabs(b2Cross(b - a, c - a));
    return area > 4 * b2_epsilon;
}

void addBodyCost(LevelCost& cost, KaDictionary* design, bool drawn) {
    if (!design) {
        return;
    }
    const bool dynamic = bodyTypeOf(design) == b2_dynamicBody;
    // A circle or a rectangle is a single fixture, so 1 stands for both.
    uint64_t triangles = 1;
    float extent = 0;
    if (design::is(design, "shapeType", "polygon")) {
        KaString* outline = design::text(design, "polygon");
        const size_t pairs = SmoothPath::editorPathPoints(outline);
        // createBodyFor makes no body from so long an outline, so there is nothing to add.
        if (pairs > SmoothPath::kMaxEditorPathPoints) {
            return;
        }
        const int smoothFactor = design::integer(design, "smoothFactor", 1);
        cost.addOutline(outline, smoothFactor, drawn, drawn ? toDesign(kMaxWorldExtent) : 0);
        // An outline of n corners ear-clips into n - 2 triangles.
        const size_t samples = LevelCost::outlineSamples(pairs + 1, smoothFactor);
        // The test keeps the unsigned subtraction from wrapping: 12 samples give 10 triangles, 2
        // or fewer give none.
        triangles = samples > 2 ? samples - 2 : 0;
        // A polygon's size is its chord's: an outline of a closed chord c is no wider than c / 2.
        extent = static_cast<float>(std::min(LevelCost::editorPathChord(outline) / 2, 1e9));
    } else if (design::is(design, "shapeType", "circle")) {
        extent = 2 * design::number(design, "radius", 0);
    } else if (design::is(design, "shapeType", "rectangle")) {
        extent = std::max(design::number(design, "width", 0), design::number(design, "height", 0));
    } else {
        return;
    }
    // Static and kinematic bodies count here as well; the limits below concern dynamic ones only.
    cost.fixtures += triangles;
    if (!dynamic) {
        return;
    }
    cost.dynamicTriangles += triangles;
    char why[128];
    if (triangles > kMaxDynamicTriangles) {
        std::snprintf(why, sizeof why, "a dynamic body of %llu triangles, more than %zu",
                      static_cast<unsigned long long>(triangles), kMaxDynamicTriangles);
        cost.refuse(why);
    }
    // The short circuit lets the counter grow only for small bodies. The first one past the limit
    // is refused, and so is each small one after it.
    if (toWorld(extent) <= kSmallBodyExtent && ++cost.smallDynamicBodies > kMaxSmallDynamicBodies) {
        std::snprintf(why, sizeof why, "more than %d dynamic bodies no wider than %g pixels", kMaxSmallDynamicBodies,
                      static_cast<double>(toDesign(kSmallBodyExtent)));
        cost.refuse(why);
    }
}

b2Body* createBodyFor(b2World* world, KaDictionary* design, const std::vector<b2Vec2>* triangles,
                      std::vector<Vector>* outlineTriangles) {
    // This overload takes place and angle from the design: x and y are doubled before scaling, and
    // 90 degrees become about 1.571 radians. The other overload expects world units and radians as
    // they are.
    const b2Vec2 position(toWorld(design::number(design, "x", 0) * 2), toWorld(design::number(design, "y", 0) * 2));
    return createBodyFor(world, design, position, design::number(design, "angle", 0) * kDegreesToRadians, triangles,
                         outlineTriangles);
}

b2Body* createBodyFor(b2World* world, KaDictionary* design, b2Vec2 position, float angle,
                      const std::vector<b2Vec2>* triangles, std::vector<Vector>* outlineTriangles) {
    // The world owns the body that is returned. Null means that no body is left in the world, also
    // where one was made first and then destroyed. Given triangles take the place of the design's
    // outline, and with them a body without any fixture is a valid result.
    if (!world || !design) {
        KaLog::error("createBodyFor: no %s", world ? "design" : "world");
        return nullptr;
    }
    // Box2D does not allow bodies to be created during a step, so a call from a contact callback
    // ends here.
    if (world->IsLocked()) {
        KaLog::error("createBodyFor: the world is stepping; no body made");
        return nullptr;
    }
    const bool polygon = triangles || design::is(design, "shapeType", "polygon");
    const bool circle = !polygon && design::is(design, "shapeType", "circle");
    const bool rectangle = !polygon && design::is(design, "shapeType", "rectangle");
    if (!polygon && !circle && !rectangle) {
        return nullptr;
    }

    b2BodyDef def;
    def.type = bodyTypeOf(design);
    def.position.Set(coordinate(position.x, "x"), coordinate(position.y, "y"));
    def.angle = checked(angle, 0, true, "angle");
    def.linearVelocity.Set(checked(design::number(design, "linearVelocityX", 0), 0, true, "linearVelocityX"),
                           checked(design::number(design, "linearVelocityY", 0), 0, true, "linearVelocityY"));
    def.angularVelocity = checked(design::number(design, "angularVelocity", 0), 0, true, "angularVelocity");
    def.linearDamping = nonNegative(design::number(design, "linearDamping", 0), FLT_MAX, "linearDamping");
    def.angularDamping = nonNegative(design::number(design, "angularDamping", 0), FLT_MAX, "angularDamping");
    def.fixedRotation = design::flag(design, "fixedRotation", false);
    def.bullet = design::flag(design, "bullet", false);
    // Box2D's own default is 1; here a design without this key is not pulled by gravity.
    def.gravityScale = design::number(design, "gravityScale", 0);
    def.allowSleep = true;
    def.awake = true;
    def.enabled = true;

    b2FixtureDef fixture;
    fixture.friction = nonNegative(design::number(design, "friction", 0), FLT_MAX, "friction");
    fixture.restitution = nonNegative(design::number(design, "restitution", 0), FLT_MAX, "restitution");
    fixture.density = nonNegative(design::number(design, "density", 0), kMaxDensity, "density");
    fixture.isSensor = design::flag(design, "isSensor", false);
    fixture.filter = filterOf(design);

    // The count stays 0 for given triangles and for other shapes, so the limit applies only to an
    // outline still to be parsed. Testing before CreateBody leaves nothing to destroy.
    if (const size_t points = polygon && !triangles ? SmoothPath::editorPathPoints(design::text(design, "polygon")) : 0;
        points > SmoothPath::kMaxEditorPathPoints) {
        // Refused before its spline and triangulation, whose cost grows with the square of the points.
        KaLog::warning("createBodyFor: a polygon of %zu points, more than %zu; no body is made", points,
                       SmoothPath::kMaxEditorPathPoints);
        return nullptr;
    }
    b2Body* body = world->CreateBody(&def);
    // An outline the ear clipping refused has said so.
    bool outlineRefused = false;
    if (polygon) {
        std::vector<b2Vec2> corners;
        if (triangles) {
            corners = *triangles;
        } else {
            const std::vector<Vector> outline = SmoothPath::parseEditorPath(design::text(design, "polygon"), Vector());
            SmoothCyclePath* path =
                SmoothCyclePath::createWith(toDesign(position), outline, design::flag(design, "normalizeShape", false),
                                            design::integer(design, "smoothFactor", 1), 0);
            if (path) {
                const std::vector<Vector> clipped = path->getTrianglePoints(&outlineRefused);
                for (const Vector& p : clipped) {
                    corners.push_back(toWorld(p));
                }
                // The caller gets the corners as they were clipped, before the offset is added and
                // unusable triangles are dropped, even if the body is refused further down.
                if (outlineTriangles) {
                    *outlineTriangles = clipped;
                }
            }
        }
        const b2Vec2 offset(coordinate(toWorld(design::number(design, "offsetX", 0)), "offsetX"),
                            coordinate(toWorld(design::number(design, "offsetY", 0)), "offsetY"));
        std::vector<std::array<b2Vec2, 3>> kept;
        size_t dropped = 0;
        // An incomplete triple at the end is ignored: 7 corners give the triangles starting at 0
        // and 3. Adding 2 to i, rather than subtracting from the size, also keeps an empty list
        // from wrapping.
        for (size_t i = 0; i + 2 < corners.size(); i += 3) {
            std::array<b2Vec2, 3> t{corners[i] + offset, corners[i + 1] + offset, corners[i + 2] + offset};
            // A negative cross product means clockwise. Swapping two corners turns the winding
            // round without changing the shape, and inertiaIsComputable relies on it.
            if (b2Cross(t[1] - t[0], t[2] - t[0]) < 0) {
                std::swap(t[1], t[2]);
            }
            bool inside = true;
            for (const b2Vec2& c : t) {
                inside = inside && std::fabs(c.x) <= kMaxWorldExtent && std::fabs(c.y) <= kMaxWorldExtent;
            }
            if (inside && isUsableTriangle(t[0], t[1], t[2])) {
                kept.push_back(t);
            } else {
                ++dropped;
            }
        }
        // When a design's polygon keeps no triangle, the message further down covers it. Given
        // triangles never reach that message, so their losses are reported here in any case.
        if (dropped > 0 && (triangles || !kept.empty())) {
            KaLog::warning("createBodyFor: %zu of %zu triangles too thin or too far for a polygon were dropped",
                           dropped, corners.size() / 3);
        }
        // Only a dynamic body with mass and free rotation gets a rotational inertia, and Box2D
        // asserts that it is above zero. The test has to precede the fixtures, because adding one
        // with density recomputes the body's mass.
        if (def.type == b2_dynamicBody && fixture.density > 0 && !def.fixedRotation && !inertiaIsComputable(kept)) {
            KaLog::error("createBodyFor: a dynamic polygon lies too far from its body's origin for its size");
            world->DestroyBody(body);
            return nullptr;
        }
        addTriangleFixtures(body, fixture, kept);
    } else if (circle) {
        const float radius = toWorld(design::number(design, "radius", 0));
        // Zero is accepted. A refused radius adds no fixture, and the check for an empty body
        // below then destroys the body.
        if (radius >= 0 && radius <= kMaxWorldExtent) {
            b2CircleShape shape;
            shape.m_radius = radius;
            fixture.shape = &shape;
            body->CreateFixture(&fixture);
        } else {
            KaLog::warning("createBodyFor: circle radius %g is out of range; no body is made",
                           static_cast<double>(radius));
        }
    } else {
        // SetAsBox takes half sizes in metres, so a width of 200 gives 0.5 and a box 1 m wide.
        const float hx = design::number(design, "width", 0) / 400;
        const float hy = design::number(design, "height", 0) / 400;
        if (hx >= kWeldDistance && hy >= kWeldDistance && hx <= kMaxWorldExtent && hy <= kMaxWorldExtent) {
            b2PolygonShape shape;
            shape.SetAsBox(hx, hy);
            fixture.shape = &shape;
            body->CreateFixture(&fixture);
        } else {
            KaLog::warning("createBodyFor: a %g x %g m rectangle is out of range; no body is made",
                           static_cast<double>(hx * 2), static_cast<double>(hy * 2));
        }
    }
    // A body of a design whose shape made nothing would leave its object without the fixture every element reads;
    // a terrain's triangles may all be dug away.
    if (!triangles && !body->GetFixtureList()) {
        // A refused outline, circle or rectangle has already logged its reason; only this case
        // would otherwise end silently.
        if (polygon && !outlineRefused) {
            KaLog::warning("createBodyFor: the polygon has no usable triangle; no body is made");
        }
        world->DestroyBody(body);
        return nullptr;
    }
    return body;
}

namespace {

// One SetSensor call put off until its world is unlocked. The pointers are borrowed, so the
// fixture has to live until the change is applied or forgotten.
struct SensorChange {
    b2World* world;
    b2Fixture* fixture;
    bool sensor;
};

// Only ever filled while a world steps, and emptied right after that step.
std::vector<SensorChange>& pendingSensorChanges() {
    static std::vector<SensorChange> changes;
    return changes;
}

} // namespace

void setFixtureSensor(b2Fixture* fixture, bool sensor) {
    if (!fixture) {
        return;
    }
    b2World* world = fixture->GetBody()->GetWorld();
    // During a step the change is only queued, so the fixture's own flag keeps its old value until
    // applyPendingSensorChanges runs.
    if (world->IsLocked()) {
        pendingSensorChanges().push_back({world, fixture, sensor});
        return;
    }
    fixture->SetSensor(sensor);
}

void applyPendingSensorChanges(b2World* world) {
    std::vector<SensorChange>& changes = pendingSensorChanges();
    if (!world || world->IsLocked() || changes.empty()) {
        return;
    }
    // This world's changes leave the shared list before they are applied, and those of other
    // worlds stay queued. They keep their order, so the last of several for one fixture wins: true
    // and then false ends as false.
    std::vector<SensorChange> mine;
    std::erase_if(changes, [world, &mine](const SensorChange& change) {
        if (change.world != world) {
            return false;
        }
        mine.push_back(change);
        return true;
    });
    for (const SensorChange& change : mine) {
        change.fixture->SetSensor(change.sensor);
    }
}

void forgetPendingSensorChanges(b2World* world) {
    // Drops the changes without touching their fixtures, which suits a world about to be
    // destroyed, since its queued pointers would otherwise dangle.
    std::erase_if(pendingSensorChanges(), [world](const SensorChange& change) { return change.world == world; });
}

bool RayRange::castFrom(SingleBodyObject* caster, float length, unsigned mask) const {
    b2Body* body = caster ? caster->getB2Body() : nullptr;
    // Casts up to count rays and stops at the first that hits. Kind 1 sends parallel rays from
    // startX to endX; other kinds send a fan from the body's centre. The mask matters only for the
    // parallel rays and the length only for the fan, while objects sharing a kind bit with the
    // caster are passed over in both.
    if (!body || count <= 0) {
        return false;
    }
    b2World* world = body->GetWorld();
    for (int i = 0; i < count; ++i) {
        b2Vec2 from, to;
        unsigned excluded = caster->kind;
        if (kind == 1) {
            // Dividing by count leaves the far end out: from 4 to 0 with 4 rays, the heights are
            // 4, 3, 2 and 1.
            const float y = firstY - (firstY - lastY) / static_cast<float>(count) * static_cast<float>(i);
            from.Set(startX, y);
            to.Set(endX, y);
            excluded |= mask;
        } else {
            const float a = startAngle + (endAngle - startAngle) / static_cast<float>(count) * static_cast<float>(i);
            from = body->GetWorldCenter();
            // Angle 0 points along +y and grows counterclockwise, so a quarter turn points along
            // -x. The body's own rotation is not added.
            to = from + length * b2Vec2(-std::sin(a), std::cos(a));
        }
        // Box2D refuses a ray without length.
        if (!((to - from).LengthSquared() > 0.0f) || !from.IsValid() || !to.IsValid()) {
            continue;
        }
        RayCastCallback callback(excluded);
        world->RayCast(&callback, from, to);
        if (callback.hit) {
            return true;
        }
    }
    return false;
}

float RayCastCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) {
    SingleBodyObject* object = SingleBodyObject::objectOf(fixture->GetBody());
    // Box2D reports fixtures in no fixed order, so the nearest is found by comparison: fractions
    // 0.6, 0.3 and 0.8 leave 0.3. Bodies without an object, masked kinds and sensor objects let
    // the ray through.
    if (object && (object->kind & mask) == 0 && !object->sensor && fraction < bestFraction) {
        bestFraction = fraction;
        hitPoint = point;
        hitNormal = normal;
        hit = true;
    }
    // Minus one tells Box2D to ignore this fixture and carry on with the ray at full length.
    return -1;
}

namespace {

class MultipleFixtureCallback : public b2QueryCallback {
public:
    explicit MultipleFixtureCallback(b2Vec2 p) : point(p) {}
    bool ReportFixture(b2Fixture* fixture) override {
        // The query goes by bounding boxes, which may contain the point when the shape does not,
        // so the shape itself is tested.
        if (fixture->TestPoint(point)) {
            fixtures.push_back(fixture);
        }
        return true;
    }
    b2Vec2 point;
    std::vector<b2Fixture*> fixtures;
};

} // namespace

std::vector<b2Fixture*> queryForMultipleFixturesAt(const b2World* world, const Vector& point) {
    const b2Vec2 p = toWorld(point);
    MultipleFixtureCallback callback(p);
    if (!world || !p.IsValid()) {
        return callback.fixtures;
    }
    // Gives the box a little width near the origin. At larger coordinates, such as 10, rounding
    // swallows it and the box is the point itself, which still overlaps whatever box contains it.
    const b2Vec2 spread(1.1920929e-7f, 1.1920929e-7f);
    b2AABB box;
    box.lowerBound = p - spread;
    box.upperBound = p + spread;
    world->QueryAABB(&callback, box);
    return callback.fixtures;
}

namespace {

// The union of the bounds of all the body's shapes placed by the transform.
b2AABB boundsOfShapes(const b2Body* body, const b2Transform& transform) {
    b2AABB bounds;
    // Starts inside out so that the first shape's box replaces both corners. With a null body or
    // one without fixtures it stays that way, lower above upper, and a caller can tell it is empty
    // by that.
    bounds.lowerBound.Set(FLT_MAX, FLT_MAX);
    bounds.upperBound.Set(-FLT_MAX, -FLT_MAX);
    if (!body) {
        return bounds;
    }
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        // A shape may have several children, as a chain has one for each edge, and each has its
        // own box.
        for (int32 child = 0; child < shape->GetChildCount(); ++child) {
            b2AABB box;
            shape->ComputeAABB(&box, transform, child);
            bounds.lowerBound = b2Min(bounds.lowerBound, box.lowerBound);
            bounds.upperBound = b2Max(bounds.upperBound, box.upperBound);
        }
    }
    return bounds;
}

} // namespace

b2AABB getHonestAABB(const b2Body* body) {
    // The identity transform leaves out the body's position and angle, so the bounds are in the
    // body's own frame.
    b2Transform identity;
    identity.SetIdentity();
    return boundsOfShapes(body, identity);
}

b2AABB getWorldAABB(const b2Body* body) {
    // A null body has no transform to read; this path gives it the inside-out box instead.
    if (!body) {
        return getHonestAABB(body);
    }
    return boundsOfShapes(body, body->GetTransform());
}

bool AABBQueryCallback::ReportFixture(b2Fixture* fixture) {
    b2Body* body = fixture->GetBody();
    SingleBodyObject* object = SingleBodyObject::objectOf(body);
    // Collects dynamic level polygons only. The query calls this once per fixture, so a body made
    // of several triangles can be listed several times.
    if (object && object->kind == GameBody::LevelPolygon && body->GetType() == b2_dynamicBody) {
        bodies.push_back(body);
    }
    return true;
}
