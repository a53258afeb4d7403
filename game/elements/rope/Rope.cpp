/*
 * Builds a rope as a chain of Box2D bodies between two end bodies, watches its tension and cuts
 * it. shapeOf turns a length into links; initWith makes the points and joints; update records
 * positions and swaps the last link between a length limit and a spring as the rope goes slack or
 * taut. A cut finds the segment a swipe meets, destroys that joint, adds two loose points there
 * and tells the ends. The joints carry the rope's pointer, by which jointBetween finds links, and
 * a missing link marks a gap. Methods that change joints first check that the world is not locked.
 */
#include "game/elements/rope/Rope.h"

#include "game/elements/rope/Bungee.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/LevelCost.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/MaterialPoint.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kRopeEpsilon = 1.1920929e-7f;
constexpr float kRopePi = 3.14159265358979f;
// Inverse step of the reaction forces: 1 / 0.0167 for the pull, 60 for the spring's push.
constexpr float kInverseStep = 59.88024f;
constexpr float kSpringInverseStep = 60;
// The end spring of a taut rope.
constexpr float kEndSpringHertz = 10;
constexpr float kEndSpringDamping = 0.3f;
// Metres: the longest rope without a link length (its one link) would reach across any level.
constexpr float kLongestLoneLink = 100;

Vector rotated(const Vector& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector(v.x * c - v.y * s, v.x * s + v.y * c);
}

float distance(const Vector& a, const Vector& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The side of the swipe line a point lies on (the sign of this), for the cut point's refinement.
float sideOfSwipe(const Vector& p, const Vector& a, const Vector& b) {
    // A vertical swipe has no slope, so the sign comes from x. Otherwise the value is the height
    // of the line at p.x less p.y: for a swipe from (0, 0) to (2, 2) and p = (1, 3) it is 1 - 3 =
    // -2.
    if (b.x == a.x) {
        return a.x - p.x;
    }
    const float k = (b.y - a.y) / (b.x - a.x);
    return k * (p.x - a.x) - (p.y - a.y);
}

// Whether the point x lies on the segment at some moment while the segment's ends move linearly from p0-q0 to
// p1-q1: x on its line at moment t is a quadratic in t, then x must lie between its ends then.
bool sweptOver(const Vector& x, const Vector& p0, const Vector& q0, const Vector& p1, const Vector& q1) {
    auto cross = [](double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; };
    const double d0x = q0.x - p0.x, d0y = q0.y - p0.y;
    const double ddx = (q1.x - p1.x) - d0x, ddy = (q1.y - p1.y) - d0y;
    const double mx = p1.x - p0.x, my = p1.y - p0.y;
    const double ex = x.x - p0.x, ey = x.y - p0.y;
    // Coefficients of the cross product of the moving segment and the way from its start to x,
    // which is zero when x is on the line. Segment (0, 0)-(2, 0) rising to (0, 2)-(2, 2) past x =
    // (1, 1) gives qa = 0, qb = -4, qc = 2, so t = 0.5.
    const double qa = -cross(ddx, ddy, mx, my);
    const double qb = cross(ddx, ddy, ex, ey) - cross(d0x, d0y, mx, my);
    const double qc = cross(d0x, d0y, ex, ey);
    auto onSegmentAt = [&](double t) {
        if (!(t >= 0 && t <= 1)) {
            return false;
        }
        const double dx = d0x + t * ddx, dy = d0y + t * ddy;
        const double length2 = dx * dx + dy * dy;
        if (length2 <= 0) {
            return false;
        }
        const double along = ((ex - t * mx) * dx + (ey - t * my) * dy) / length2;
        return along >= 0 && along <= 1;
    };
    // The equation is linear, as for a segment that moves without turning or stretching. With qb
    // also zero there is no single moment to test, and the edge tests in sweptAreaMeets have to
    // decide.
    if (qa == 0) {
        return qb != 0 && onSegmentAt(-qc / qb);
    }
    const double discriminant = qb * qb - 4 * qa * qc;
    if (discriminant < 0) {
        return false;
    }
    // The two roots without the cancellation of the schoolbook formula.
    const double q = -0.5 * (qb + std::copysign(std::sqrt(discriminant), qb));
    // q is zero only when qb and qc are, and then both roots are 0, which the first test has
    // covered.
    return onSegmentAt(q / qa) || (q != 0 && onSegmentAt(qc / q));
}

// Whether the swipe a-b meets the area a rope segment swept from p0-q0 to p1-q1: it crosses an edge of the area
// (the segment then or now, or the path of an end) or lies in it. A finger at rest meets nothing, as lineInLine.
bool sweptAreaMeets(const Vector& a, const Vector& b, const Vector& p0, const Vector& q0, const Vector& p1,
                    const Vector& q1) {
    if (a.x == b.x && a.y == b.y) {
        return false;
    }
    auto crosses = [&](const Vector& u, const Vector& v) { return lineInLine(a.x, a.y, b.x, b.y, u.x, u.y, v.x, v.y); };
    return crosses(p1, q1) || crosses(p0, q0) || crosses(p0, p1) || crosses(q0, q1) || sweptOver(a, p0, q0, p1, q1) ||
           sweptOver(b, p0, q0, p1, q1);
}

// An end offset (design pixels) from a level file: one that is no finite number, or lies beyond any level, is none.
Vector finiteOffset(const Vector& offset) {
    if (std::fabs(toWorld(offset.x)) <= kMaxWorldExtent && std::fabs(toWorld(offset.y)) <= kMaxWorldExtent) {
        return offset;
    }
    KaLog::error("Rope: an end offset of (%g, %g) is out of range; the rope is tied at the body's centre",
                 static_cast<double>(offset.x), static_cast<double>(offset.y));
    return Vector();
}

// A hint replay cuts ropes with its recorded touches (which cut as the player's did) and its recorded cuts; the
// player's own swipes cut nothing then.
bool replaying(GameScene* scene) {
    return scene && scene->replayMode && !scene->input.syntheticTouch;
}

} // namespace

Rope* Rope::alloc() {
    return kaAlloc<Rope>();
}

Rope* Rope::initWith(GameScene* owner, b2Body* first, b2Body* second, float length, Vector offset1, Vector offset2) {
    scene = owner;
    if (!initWith(owner ? owner->world : nullptr, first, second, length, offset1, offset2)) {
        return nullptr;
    }
    // Has to come after the inner initWith, which sets the default colours.
    if (owner && owner->decor == 5) {
        lightColor = RGBAColor(0.7058824f, 0.21176471f, 0.03137255f, 1);
        darkColor = RGBAColor(0.972549f, 0.49019608f, 0.007843138f, 1);
    }
    return this;
}

Rope* Rope::initWith(GameScene* owner, KaDictionary* attributes, const LevelIdTable& ids) {
    auto find = [&](const char* key) -> SingleBodyObject* {
        KaString* id = design::text(attributes, key);
        auto found = id ? ids.find(id) : ids.end();
        return found == ids.end() ? nullptr : found->second;
    };
    SingleBodyObject* one = find("body1_id");
    SingleBodyObject* two = find("body2_id");
    if (!one || !two) {
        return nullptr;
    }
    if (one == two) {
        KaLog::error("Rope: a rope's two ends are one object; it is not made");
        return nullptr;
    }
    one->onAttachedToRope(this);
    two->onAttachedToRope(this);
    const Vector offset1(2 * design::number(attributes, "x_shift_1", 0),
                         2 * design::number(attributes, "y_shift_1", 0));
    const Vector offset2(2 * design::number(attributes, "x_shift_2", 0),
                         2 * design::number(attributes, "y_shift_2", 0));
    return initWith(owner, one->getB2Body(), two->getB2Body(), lengthOf(attributes), offset1, offset2);
}

Rope* Rope::initWith(b2World* inWorld, b2Body* first, b2Body* second, float length, Vector offset1, Vector offset2) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    if (!inWorld || !first || !second) {
        KaLog::error("Rope: a rope needs a world and two end bodies; it is left empty");
        return nullptr;
    }
    if (first == second) {
        // Its one link would join a body to itself.
        KaLog::error("Rope: a rope's two ends are one body; it is left empty");
        return nullptr;
    }
    world = inWorld;
    firstBody = first;
    secondBody = second;
    firstOffset = finiteOffset(offset1);
    secondOffset = finiteOffset(offset2);
    pieceCount = 1;
    stretchJoint = nullptr;
    // A missing or unusable value becomes 0, for which makeSpring builds a rigid rod instead of a
    // spring.
    stretchFrequency = design::number(MasterGameDesign::designCopyFor("rope_design"), "stretch_hertz", 0);
    if (!std::isfinite(stretchFrequency)) {
        stretchFrequency = 0;
    }
    soundOn = true;
    for (b2Body* end : {first, second}) {
        SingleBodyObject* object = SingleBodyObject::objectOf(end);
        // An end that is a bare rope point is held like the rope's own points and let go with them
        // in dealloc; ends of other kinds are only pointed to.
        if (object && object->kind == GameBody::RopePoint) {
            kept.emplace_back(object);
        }
    }

    // Past the level's body bound the scene refuses the level anyway (said once): building the rest would only
    // cost seconds.
    const int budget = std::max(1, GameScene::kMaxLevelBodies + 1 - world->GetBodyCount());
    const RopeShape shape = shapeOf(length, std::min(kMaxPoints, budget));
    if (shape.noLength) {
        KaLog::error("Rope: a rope length of %g is no length; the rope is one short link", static_cast<double>(length));
    }
    if (shape.cutShort && (shape.segmentLength <= 0 || budget > kMaxPoints)) {
        KaLog::error("Rope: a rope of %g m would need more than %d points; it is cut short",
                     static_cast<double>(toWorld(length)), kMaxPoints);
    }
    segmentLength = shape.segmentLength;
    ropeLength = shape.length;
    pointCount = shape.pointCount;
    const float lastSegment = shape.lastSegment;
    const int inner = pointCount - 2;
    const b2Vec2 p1 = first->GetPosition();
    const b2Vec2 p2 = second->GetPosition();
    points.push_back(first);
    for (int k = 1; k <= inner; ++k) {
        // The inner points are spread from first to second, the last of them right on the second
        // body: with four, at 1/4, 1/2, 3/4 and 1. The links only limit the greatest distance, so
        // points may start closer than a link is long.
        points.push_back(newPoint(p1 + (static_cast<float>(k) / static_cast<float>(inner)) * (p2 - p1)));
    }
    points.push_back(second);
    for (int i = 0; i + 1 < pointCount; ++i) {
        // Offsets apply at the outer ends alone, and the last link takes what is left of the
        // length. With two points the single link joins the end bodies themselves, which may then
        // still collide with each other.
        const bool atFirst = points[i] == first && i == 0;
        const bool atSecond = i + 2 == pointCount;
        makeRopeJoint(points[i], points[i + 1], atFirst ? toWorld(firstOffset) : b2Vec2(0, 0),
                      atSecond ? toWorld(secondOffset) : b2Vec2(0, 0), atSecond ? lastSegment : segmentLength,
                      pointCount == 2);
    }

    strip = Bungee::createWithRope(this);
    addChild(strip);
    lightColor = RGBAColor(0.5568628f, 0.372549f, 0.22352941f, 1);
    darkColor = RGBAColor(0.30588236f, 0.20784314f, 0.1254902f, 1);
    // Needed for handleJointDestruction: Box2D destroys a body's joints with it, and stretchJoint
    // must not outlive its joint.
    DestructionListener::instance().addDelegate(this);
    return this;
}

RopeShape Rope::shapeOf(float length, int mostLinks) {
    RopeShape shape;
    shape.segmentLength = toWorld(2 * design::number(MasterGameDesign::designCopyFor("rope_design"), "bone_length", 0));
    if (!(shape.segmentLength > 0 && std::isfinite(shape.segmentLength))) {
        // No link length: the rope is one link from end to end.
        shape.segmentLength = 0;
    }
    float wanted = toWorld(length);
    if (!(wanted >= 0 && std::isfinite(wanted))) {
        // As a missing length, the shortest rope.
        shape.noLength = true;
        wanted = 0;
    }
    const float longest =
        shape.segmentLength > 0 ? static_cast<float>(kMaxPoints) * shape.segmentLength : kLongestLoneLink;
    shape.length = std::min(wanted, longest);
    shape.cutShort = wanted > longest;
    shape.lastSegment = shape.length;
    if (shape.segmentLength <= 0) {
        return shape;
    }
    // Whole links, then the rest as one more link (none when it is too short to tell).
    const float whole = std::floor(shape.length / shape.segmentLength);
    // The smallest is taken while still in float, so that a huge quotient is not cast to int.
    const int links =
        static_cast<int>(std::min({whole, static_cast<float>(kMaxPoints), static_cast<float>(std::max(1, mostLinks))}));
    const float rest = shape.length - static_cast<float>(links) * shape.segmentLength;
    // With links of 1 m, a rope of 3.2 m gets three whole links and one of 0.2 m: five points. One
    // of exactly 3 m gets four points and a last link of 1 m.
    if (std::fabs(rest) < kRopeEpsilon) {
        shape.pointCount = links + 1;
        shape.lastSegment = shape.segmentLength;
    } else {
        shape.pointCount = links + 2;
        shape.lastSegment = rest;
    }
    // A rope of no length has no links and would count one point; it is given two, with one link
    // of segmentLength between them.
    shape.pointCount = std::max(shape.pointCount, 2);
    return shape;
}

void Rope::addCost(LevelCost& cost, float length) {
    cost.addRope(shapeOf(length).pointCount);
}

float Rope::lengthOf(KaDictionary* attributes) {
    // A length gets twice the factor of the end offsets: 10 in the level is 40 design pixels here,
    // where a shift of 10 is 20. A missing length becomes 0, which shapeOf accepts.
    return 4 * design::number(attributes, "length", 0);
}

void Rope::dealloc() {
    // Comes first, so that joints destroyed along with the bodies below do not call back into a
    // rope half taken apart.
    DestructionListener::instance().removeDelegate(this);
    // The points go with the rope; their bodies take the rope's joints with them.
    points.clear();
    firstBody = secondBody = nullptr;
    stretchJoint = nullptr;
    kept.clear();
    SceneRope::dealloc();
}

b2Body* Rope::newPoint(b2Vec2 position) {
    MaterialPoint* point = MaterialPoint::allocAndAutorelease()->initWith(
        world, KaString::createWithAscii(scene ? "ropeMaterialPoint" : "ropeMaterialPoint_menu"), position);
    if (!point) {
        return nullptr;
    }
    point->scene = scene;
    // points holds bare bodies; this entry is what keeps the point and its body alive after the
    // autorelease.
    kept.emplace_back(point);
    return point->body;
}

namespace {

// A distance joint between two bodies at their anchors (metres), of a length.
b2DistanceJointDef distanceJoint(b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB, float length, bool collide) {
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = anchorA;
    def.localAnchorB = anchorB;
    def.length = std::max(length, b2_linearSlop);
    def.collideConnected = collide;
    return def;
}

} // namespace

b2Joint* Rope::makeRopeJoint(b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength, bool collide) {
    if (!a || !b || world->IsLocked()) {
        return nullptr;
    }
    b2DistanceJointDef def = distanceJoint(a, b, anchorA, anchorB, maxLength, collide);
    // Only the upper limit holds: without stiffness the bodies may come as close as they like, and
    // the link pulls at full length alone.
    def.minLength = 0;
    def.maxLength = def.length;
    // Marks the joint as this rope's; jointBetween ignores joints without the mark.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    return world->CreateJoint(&def);
}

b2Joint* Rope::makeSpring(b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB, float length, float hertz,
                          float dampingRatio, bool collide) {
    if (!a || !b || world->IsLocked()) {
        return nullptr;
    }
    b2DistanceJointDef def = distanceJoint(a, b, anchorA, anchorB, length, collide);
    if (hertz > 0) {
        // The limits are opened wide so that the spring alone holds the length, pulling when
        // longer and pushing when shorter.
        def.minLength = 0;
        def.maxLength = FLT_MAX;
        b2LinearStiffness(def.stiffness, def.damping, hertz, dampingRatio, a, b);
    } else {
        // No spring frequency: a rigid rod.
        def.minLength = def.maxLength = def.length;
    }
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    return world->CreateJoint(&def);
}

// Spans the rope from end to end, beside the chain of links, with no damping. A taut rope gets its
// stretch from it, and updateTension reads its force to tell when the rope goes slack.
void Rope::makeStretchJoint() {
    stretchJoint = makeSpring(firstBody, secondBody, toWorld(firstOffset), toWorld(secondOffset), ropeLength,
                              stretchFrequency, 0, true);
}

b2Joint* Rope::jointBetween(b2Body* a, b2Body* b) const {
    if (!a || !b) {
        return nullptr;
    }
    // Only a link of this rope: the stretch spring of a rope of two points joins the same two bodies, and another
    // rope, a pin or a grab's hook may join them too.
    for (b2JointEdge* edge = a->GetJointList(); edge; edge = edge->next) {
        if (edge->other == b && edge->joint != stretchJoint &&
            edge->joint->GetUserData().pointer == reinterpret_cast<uintptr_t>(this)) {
            return edge->joint;
        }
    }
    return nullptr;
}

bool Rope::joined(int index) const {
    return index >= 0 && index + 1 < static_cast<int>(points.size()) && jointBetween(points[index], points[index + 1]);
}

bool Rope::handleJointDestruction(b2Joint* joint) {
    // Links need no such care, since jointBetween looks them up in Box2D's lists each time;
    // stretchJoint is the one joint kept by pointer.
    if (joint && joint == stretchJoint) {
        stretchJoint = nullptr;
        return true;
    }
    return false;
}

float Rope::lastLinkLength() const {
    // The whole links before it are taken off: 3.2 m in 1 m links with five points leaves 3.2 - 3
    // = 0.2 m.
    return ropeLength - segmentLength * static_cast<float>(pointCount - 2);
}

Vector Rope::getBodyPosition(int index) const {
    if (index < 0 || index >= static_cast<int>(points.size()) || !points[index]) {
        return Vector();
    }
    const b2Body* body = points[index];
    const b2Vec2 c = body->GetWorldCenter();
    Vector p = toDesign(c);
    // An end's offset is fixed in its body's frame and turns with the body, so the rope stays on
    // the same spot of it.
    if (index == 0 && body == firstBody) {
        p = p + rotated(firstOffset, body->GetAngle());
    }
    if (index + 1 == static_cast<int>(points.size()) && body == secondBody) {
        p = p + rotated(secondOffset, body->GetAngle());
    }
    return p;
}

std::vector<Vector> Rope::getSegment(int piece) const {
    std::vector<Vector> out;
    // current rises at each gap. A cut after point 2 of five points leaves seven, with the gap
    // between 3 and 4: piece 0 is points 0 to 3, piece 1 points 4 to 6. A piece past the last
    // comes back empty.
    int current = 0;
    const int n = static_cast<int>(points.size());
    for (int i = 0; i < n && current <= piece; ++i) {
        if (current == piece && points[i]) {
            const b2Body* body = points[i];
            const b2Vec2 o = body->GetPosition();
            Vector p = toDesign(o);
            if (i == 0 && body == firstBody) {
                p = p + rotated(firstOffset, body->GetAngle());
            }
            if (i + 1 == n && body == secondBody) {
                p = p + rotated(secondOffset, body->GetAngle());
            }
            out.push_back(p);
        }
        if (i + 1 < n && !joined(i)) {
            ++current;
        }
    }
    return out;
}

float Rope::getActualLength() const {
    if (!firstBody || !secondBody) {
        return 0;
    }
    auto anchor = [](const b2Body* body, const Vector& offset) {
        const Vector o = rotated(offset, body->GetAngle());
        return body->GetWorldCenter() + toWorld(o);
    };
    return (anchor(firstBody, firstOffset) - anchor(secondBody, secondOffset)).Length();
}

void Rope::playSound(int firstId) {
    if (soundOn && !GameScene::sceneSettingUp) {
        ::playSound(firstId + static_cast<int>(game_random::uniform(2)));
    }
}

void Rope::update(float dt) {
    BaseElement::update(dt);
    // A cut rope has no tension to follow; BaseElement::update above still runs, and with it the
    // strip's burn.
    if (cutFlag || !firstBody || !secondBody) {
        return;
    }
    rememberPositions();
    updateTension(dt);
}

void Rope::updateTension(float dt) {
    // Relative speed of the ends, averaged over the last 59 steps.
    const float s = (firstBody->GetLinearVelocity() - secondBody->GetLinearVelocity()).Length();
    const size_t at = static_cast<size_t>(speedIndex);
    relativeSpeeds[at] = s;
    // The slot after the one just written holds the oldest speed. Trading it for the new one moves
    // the mean along without adding up the ring; 0.016949153 is 1 / 59.
    meanRelativeSpeed += (s - relativeSpeeds[(at + 1) % relativeSpeeds.size()]) * 0.016949153f;
    speedIndex = (speedIndex + 1) % static_cast<int64_t>(relativeSpeeds.size());

    // A slack rope calms down; one that moves fast swings freely.
    const float innerDamping = meanRelativeSpeed > 0.5f ? 0 : 5 * std::exp(-3 * meanRelativeSpeed);
    // Damping falls from 5 at rest to 5 * e^-1.5 = 1.12 at a mean of 0.5, then drops to 0. The end
    // bodies are left out of this loop.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        if (points[i]) {
            points[i]->SetLinearDamping(innerDamping);
        }
    }
    SingleBodyObject* firstObject = SingleBodyObject::objectOf(firstBody);
    SingleBodyObject* secondObject = SingleBodyObject::objectOf(secondBody);
    if (firstObject && secondObject) {
        const float endDamping = !taut ? 0.0f : (meanRelativeSpeed > 2 ? 0.3f : 0.1f);
        for (SingleBodyObject* end : {firstObject, secondObject}) {
            if (end->shouldSlowdownOnRopes() && end->getB2Body()) {
                end->getB2Body()->SetLinearDamping(endDamping);
            }
        }
    }

    const float actual = getActualLength();
    const float ratio = ropeLength > 0 ? actual / ropeLength : 1;
    swingCooldown -= dt;
    straightnessTimer -= dt;
    // The swing sound needs the rope near its full length for half a second: each step outside 0.8
    // to 1.2 starts the wait again.
    if (ratio > 1.2f || ratio < 0.8f) {
        straightnessTimer = 0.5f;
    }
    if (secondBody->GetLinearVelocity().Length() >= 2 && straightnessTimer <= 0 && swingCooldown <= 0 && soundOn) {
        playSound(kSwingSound);
        swingCooldown = 2;
    }
    pullWindow -= dt;
    // The pull sound belongs to a rope that snaps straight: from under half its length to 97
    // percent within 0.4 s. Clearing the window keeps it to one sound for each snap.
    if (ratio < 0.5f) {
        pullWindow = 0.4f;
    } else if (ratio >= 0.97f && pullWindow > 0 && soundOn) {
        playSound(kPullSound);
        pullWindow = 0;
    }

    // The force on the last link.
    const int last = pointCount - 2;
    // The link at the second body stands for the load of the whole rope; while the rope is taut
    // this is the end spring.
    b2Joint* lastJoint =
        last >= 0 && last < static_cast<int>(points.size()) ? jointBetween(points[last], secondBody) : nullptr;
    const float force = lastJoint ? lastJoint->GetReactionForce(kInverseStep).Length() : 0;
    strongPullBefore = strongPull;
    strongPull = force > 2;
    if (strongPull && !strongPullBefore && soundOn) {
        playSound(kStretchSound);
    }

    // A joint made in this call has not stepped: its reaction is not worked out yet.
    bool stretchJointNew = false;
    // Taut begins when the last link carries load and the ends are farther apart than the rope is
    // long, or at 1.5 times the length whatever the load. A locked world puts the change off to a
    // later step.
    if (!taut && ((force > 0.001f && actual > ropeLength) || actual > 1.5f * ropeLength) && !world->IsLocked()) {
        taut = true;
        stretchJointNew = true;
        b2Body* before = points[last];
        // The hard length limit gives way to a spring over the same link, so the end is caught
        // softly and not with a jerk.
        if (lastJoint) {
            world->DestroyJoint(lastJoint);
        }
        makeSpring(before, secondBody, before == firstBody ? toWorld(firstOffset) : b2Vec2(0, 0), toWorld(secondOffset),
                   lastLinkLength(), kEndSpringHertz, kEndSpringDamping, false);
        makeStretchJoint();
        stretchPullKnown = false;
        KaKeepAlive alive(this);
        if (firstObject) {
            firstObject->ropeStretched(this);
        }
        if (secondObject) {
            secondObject->ropeStretched(this);
        }
    }
    if (stretchJoint && taut && !stretchJointNew && !world->IsLocked()) {
        stretchPull = stretchJoint->GetReactionForce(kSpringInverseStep);
        stretchPullKnown = true;
        // Box2D gives the force on the joint's second body. Pulled, that body is drawn towards the
        // first, along first minus second, and the dot product is positive; a negative one means
        // the spring is shorter than its rest length and pushes.
        if (b2Dot(stretchPull, firstBody->GetPosition() - secondBody->GetPosition()) < 0) {
            // The spring pushes instead of pulling: slack again.
            taut = false;
            world->DestroyJoint(stretchJoint);
            stretchJoint = nullptr;
            stretchPullKnown = false;
            b2Body* before = points[last];
            if (b2Joint* spring = jointBetween(before, secondBody)) {
                world->DestroyJoint(spring);
            }
            makeRopeJoint(before, secondBody, before == firstBody ? toWorld(firstOffset) : b2Vec2(0, 0),
                          toWorld(secondOffset), lastLinkLength(), pointCount == 2);
        }
    }
}

// Walks the segment in equal steps and returns the middle of the step where the side of the swipe
// changes: 20 pixels in 5 steps puts the point within 2 pixels. If no step crosses, as can be when
// only the swept area was hit, the walk stops where the distance to the line starts to grow, or at
// the far end.
Vector Rope::refineCutPoint(int index, const Vector& a, const Vector& b, int steps) const {
    const Vector from = getBodyPosition(index);
    const Vector to = getBodyPosition(index + 1);
    const Vector step = (to - from) * (1.0f / static_cast<float>(steps));
    Vector p = from;
    float fp = sideOfSwipe(p, a, b);
    for (int k = 0; k < steps; ++k) {
        const Vector q = p + step;
        const float fq = sideOfSwipe(q, a, b);
        if (fp * fq <= 0) {
            return (p + q) * 0.5f;
        }
        if (std::fabs(fq) > std::fabs(fp)) {
            return p;
        }
        p = q;
        fp = fq;
    }
    return p;
}

// Picks the oldest record from sinceFrame on that is older than the current frame: for 10 at frame
// 13, with 11, 12 and 13 recorded, frame 11. The point counts must agree because crossedSegment
// reads both lists by one index. Null means that only the present positions are tested.
const std::vector<Vector>* Rope::positionsAfterStep(int sinceFrame) const {
    if (!scene || sinceFrame < 0 || sinceFrame >= scene->frameCounter) {
        return nullptr;
    }
    const PastPositions* found = nullptr;
    for (const PastPositions& past : pastPositions) {
        if (past.frame >= sinceFrame && past.frame < scene->frameCounter && past.points.size() == points.size() &&
            (!found || past.frame < found->frame)) {
            found = &past;
        }
    }
    return found ? &found->points : nullptr;
}

void Rope::rememberPositions() {
    if (!scene || isCut()) {
        return;
    }
    PastPositions& past = pastPositions[nextPastPositions];
    nextPastPositions = (nextPastPositions + 1) % pastPositions.size();
    past.frame = scene->frameCounter;
    past.points.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        past.points[i] = getBodyPosition(static_cast<int>(i));
    }
}

void Rope::forgetPositions() {
    for (PastPositions& past : pastPositions) {
        past.frame = -1;
    }
}

// Returns the first segment at or after from that the swipe meets, or -1. This is geometry only:
// the callers check that a link is there, and go on by asking again from i + 1.
int Rope::crossedSegment(const Vector& a, const Vector& b, const std::vector<Vector>* past, int from) const {
    for (int i = std::max(from, 0); i + 1 < static_cast<int>(points.size()); ++i) {
        const Vector p = getBodyPosition(i);
        const Vector q = getBodyPosition(i + 1);
        if (past ? sweptAreaMeets(a, b, (*past)[i], (*past)[i + 1], p, q)
                 : lineInLine(a.x, a.y, b.x, b.y, p.x, p.y, q.x, q.y)) {
            return i;
        }
    }
    return -1;
}

bool Rope::canBeCutWithVector(const Vector& a, const Vector& b, int sinceFrame, Vector* point) {
    if (point) {
        *point = Vector();
    }
    if (pieceCount > 1 || replaying(scene) || points.size() <= 1) {
        return false;
    }
    // Where the rope is now first, as a rope at rest is met; only then where it swept since the finger's last
    // sample, so that it cannot slip between two.
    const std::vector<Vector>* swept = positionsAfterStep(sinceFrame);
    for (int pass = 0; pass < (swept ? 2 : 1); ++pass) {
        const std::vector<Vector>* past = pass == 0 ? nullptr : swept;
        int crossing = -1;
        for (int i = crossedSegment(a, b, past, 0); i >= 0; i = crossedSegment(a, b, past, i + 1)) {
            if (joined(i)) {
                crossing = i;
            }
        }
        if (crossing >= 0) {
            if (point) {
                *point = refineCutPoint(crossing, a, b, 5);
            }
            return true;
        }
    }
    return false;
}

int Rope::cutWithVector(const Vector& a, const Vector& b, int sinceFrame) {
    if (pieceCount > 1 || replaying(scene) || points.size() <= 1) {
        return 0;
    }
    // As canBeCutWithVector: where the rope is now first, then where it swept.
    const std::vector<Vector>* swept = positionsAfterStep(sinceFrame);
    for (int pass = 0; pass < (swept ? 2 : 1); ++pass) {
        const std::vector<Vector>* past = pass == 0 ? nullptr : swept;
        for (int i = crossedSegment(a, b, past, 0); i >= 0; i = crossedSegment(a, b, past, i + 1)) {
            // The refinement reads the segment's two points, where they are now, before the joint goes.
            const Vector cutPoint = refineCutPoint(i, a, b, 20);
            if (!cutAfterPoint(i)) {
                continue;
            }
            // Listeners and end objects are called from here on, and one of them may drop the
            // rope.
            KaKeepAlive alive(this);
            makeFlash(cutPoint, b - a);
            const float length = toWorld(std::hypot(b.x - a.x, b.y - a.y));
            b2Vec2 impulse = toWorld(b - a);
            // Turns the swipe into a unit direction, so the push on the loose ends does not depend
            // on its length; a swipe of almost no length is left undivided.
            if (length >= kRopeEpsilon) {
                impulse *= 1 / length;
            }
            // Told before the split, while i still counts the uncut rope's points;
            // cutWithReplayData takes a segment in that same numbering.
            notify([&](RecordableObjectListener* listener) { listener->onRopeCut(this, cutPoint, i); });
            splitIntoSegmentsAterPoint(i, cutPoint, 0.001f * impulse);
            notifyAttachedObjects();
            return 1;
        }
    }
    return 0;
}

// Unlike a swipe, a recorded cut is given its segment, makes no flash, pushes nothing and does not
// call onRopeCut.
int Rope::cutWithReplayData(Vector point, int segment) {
    if (pieceCount <= 1 && cutAfterPoint(segment)) {
        splitIntoSegmentsAterPoint(segment, point, b2Vec2(0, 0));
        notifyAttachedObjects();
        return 1;
    }
    return 0;
}

// Only removes the joint; splitIntoSegmentsAterPoint must follow to give both pieces their loose
// ends. On false the rope is as it was.
bool Rope::cutAfterPoint(int index) {
    if (!world || world->IsLocked() || !hasLinkAfter(index)) {
        return false;
    }
    const size_t at = static_cast<size_t>(index);
    // Never the stretch spring itself, which would then be destroyed twice.
    b2Joint* joint = jointBetween(points[at], points[at + 1]);
    if (!joint) {
        return false;
    }
    // The stretch joint goes only with a link that is really cut: a bad segment leaves the rope as it was.
    if (stretchJoint) {
        world->DestroyJoint(stretchJoint);
        stretchJoint = nullptr;
    }
    world->DestroyJoint(joint);
    // These two set off the rest: the strip starts its burn at two pieces, and cutFlag stops the
    // tension updates.
    ++pieceCount;
    cutFlag = true;
    return true;
}

bool Rope::hasLinkAfter(int index) const {
    // In size_t: a journal's segment near the int's top must not wrap.
    return index >= 0 && static_cast<size_t>(index) + 1 < points.size();
}

void Rope::splitIntoSegmentsAterPoint(int index, Vector cutPoint, b2Vec2 impulse) {
    if (!hasLinkAfter(index)) {
        return;
    }
    const Vector before = getBodyPosition(index);
    const Vector after = getBodyPosition(index + 1);
    // Both start at the cut point and get no joint between them; that gap is what getSegment
    // splits at.
    b2Body* one = newPoint(toWorld(cutPoint));
    b2Body* two = newPoint(toWorld(cutPoint));
    if (!one || !two) {
        return;
    }
    one->ApplyLinearImpulseToCenter(impulse, true);
    two->ApplyLinearImpulseToCenter(impulse, true);
    // Cutting after point 2 puts the new points at 3 and 4 and moves the old point 3 to 5, hence
    // index + 3 for the right neighbour. pointCount stays that of the uncut rope.
    points.insert(points.begin() + index + 1, {one, two});
    b2Body* left = points[index];
    b2Body* right = points[index + 3];
    // Each stub is as long as the way from its neighbour to the cut, so neither piece jumps.
    makeRopeJoint(left, one, index == 0 && left == firstBody ? toWorld(firstOffset) : b2Vec2(0, 0), b2Vec2(0, 0),
                  toWorld(distance(before, cutPoint)), false);
    makeRopeJoint(two, right, b2Vec2(0, 0),
                  index + 4 == static_cast<int>(points.size()) && right == secondBody ? toWorld(secondOffset)
                                                                                      : b2Vec2(0, 0),
                  toWorld(distance(cutPoint, after)), false);
    // Loose pieces are lighter: each cut lightens every inner point again.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        b2Fixture* fixture = points[i] ? points[i]->GetFixtureList() : nullptr;
        if (fixture) {
            // Box2D does not recompute the mass after SetDensity; ResetMassData does. The first
            // and last points are skipped, so the end objects keep their weight.
            fixture->SetDensity(fixture->GetDensity() / 10);
            points[i]->ResetMassData();
        }
    }
    playSound(strongPull ? kCutLongSound : kCutShortSound);
}

void Rope::notifyAttachedObjects() {
    KaKeepAlive alive(this);
    if (SingleBodyObject* second = SingleBodyObject::objectOf(secondBody)) {
        second->onDetachedFromRope(this);
    }
    if (SingleBodyObject* first = SingleBodyObject::objectOf(firstBody)) {
        first->onDetachedFromRope(this);
    }
}

// Drops an end body from the rope. An uncut rope is first cut at the link next to it, while the
// body is still listed and the joint can be found by it; then the body leaves the list and its
// neighbour becomes the new end. Returns 0 for a body that is no end.
int Rope::cutWithBodyDestroyed(b2Body* body) {
    if (!body || (body != firstBody && body != secondBody) || points.empty()) {
        return 0;
    }
    const bool second = body == secondBody;
    if (pieceCount == 1 && points.size() >= 2) {
        const int index = second ? static_cast<int>(points.size()) - 2 : 0;
        if (cutAfterPoint(index)) {
            splitIntoSegmentsAterPoint(index, getBodyPosition(index), b2Vec2(0, 0));
            notifyAttachedObjects();
        }
    }
    SingleBodyObject* object = SingleBodyObject::objectOf(body);
    if (object && object->kind == GameBody::RopePoint) {
        kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const auto& k) { return k.get() == object; }),
                   kept.end());
    }
    if (second) {
        points.pop_back();
        secondBody = points.empty() ? nullptr : points.back();
    } else {
        points.erase(points.begin());
        firstBody = points.empty() ? nullptr : points.front();
    }
    forgetPositions();
    return 1;
}

// Moves one end to another body. The checks come before the first DestroyJoint, so a return of 0
// leaves the rope unchanged; a link already gone also gives 0.
int Rope::detachAndAttach(b2Body* from, b2Body* to) {
    if (!from || !to || !world || world->IsLocked()) {
        return 0;
    }
    const bool second = from == secondBody;
    if (!second && from != firstBody) {
        return 0;
    }
    const int neighbourIndex = second ? pointCount - 2 : 1;
    if (neighbourIndex < 0 || neighbourIndex >= static_cast<int>(points.size())) {
        return 0;
    }
    b2Body* neighbour = points[neighbourIndex];
    b2Joint* link = jointBetween(from, neighbour);
    if (!link) {
        return 0;
    }
    world->DestroyJoint(link);
    // The stretch spring joins the two ends: it goes with the end that moves, and is made again on the new one.
    const bool hadStretch = stretchJoint != nullptr;
    if (stretchJoint) {
        world->DestroyJoint(stretchJoint);
        stretchJoint = nullptr;
    }
    if (second) {
        secondBody = to;
        points.back() = to;
    } else {
        firstBody = to;
        points.front() = to;
    }
    // The end jumped to its new body: the way it came is no way the rope swept.
    forgetPositions();
    const float last = lastLinkLength();
    // With two points the neighbour is the other end itself, so the link must use that end's
    // offset rather than the point's centre.
    const bool direct = pointCount == 2;
    const b2Vec2 thisOffset = toWorld(second ? secondOffset : firstOffset);
    const b2Vec2 otherOffset = toWorld(second ? firstOffset : secondOffset);
    if (!taut) {
        makeRopeJoint(neighbour, to, direct ? otherOffset : b2Vec2(0, 0), thisOffset, last, direct);
        if (hadStretch) {
            makeStretchJoint();
        }
        return 1;
    }
    // The end spring sits on the last link, at the second body; a moved first end gets a plain
    // length limit, and the stretch spring is made anew for either.
    if (second) {
        makeSpring(neighbour, to, direct ? otherOffset : b2Vec2(0, 0), thisOffset, last, kEndSpringHertz,
                   kEndSpringDamping, false);
    } else {
        makeRopeJoint(neighbour, to, direct ? otherOffset : b2Vec2(0, 0), thisOffset, last, false);
    }
    makeStretchJoint();
    return 1;
}

void Rope::addToBatchDrawing() {
    MultipleBungeeDrawer::instance().add(strip);
}

void Rope::destroy() {
    notify([this](RecordableObjectListener* listener) { listener->onDeleted(this); });
    // Only a mark, set after the listeners are told: the rope is still there when Bungee::update,
    // running in its child, returns from this call.
    markedForRemoval = true;
}

void Rope::timelineFinished(Timeline* timeline) {
    BaseElement* particle = timeline ? timeline->element.get() : nullptr;
    // The flash's timelines belong to the particle's root or to its parts.
    while (particle && particle->parent.get() != this) {
        particle = particle->parent.get();
    }
    if (particle) {
        particle->markedForRemoval = true;
    }
}

void Rope::makeFlash(Vector cutPoint, Vector swipe) {
    const PseudoParticlesRopeFlash flash;
    const int count = flash.minCount + static_cast<int>(game_random::uniform(flash.maxCount - flash.minCount + 1));
    const float d = flash.distance + flash.distanceVariance * (2 * game_random::unit() - 1);
    const float fan = flash.fanAngle + flash.fanAngleVariance * (2 * game_random::unit() - 1);
    const float base = std::atan2(swipe.y, swipe.x) * 180 / kRopePi;
    for (float side : {0.0f, 180.0f}) {
        for (int k = 0; k < count; ++k) {
            const float n = static_cast<float>(count);
            // Spreads the particles evenly about the fan's middle. Four in 110 degrees stand at
            // -41.25, -13.75, 13.75 and 41.25, each then shifted by up to 15 at random.
            const float direction = base + side + fan * static_cast<float>(k) / n - fan / 2 + fan / (2 * n) +
                                    flash.directionJitter * (2 * game_random::unit() - 1);
            FlashAnimation* particle = copyAnimationResource(kFlashResource);
            if (!particle) {
                return;
            }
            const float radians = direction * kRopePi / 180;
            particle->rotation = direction + 90;
            particle->setAnchors(HCENTER | VCENTER);
            particle->x = cutPoint.x + d * std::cos(radians);
            particle->y = cutPoint.y + d * std::sin(radians);
            particle->scaleX = flash.scaleX + flash.scaleXVariance * (2 * game_random::unit() - 1);
            particle->scaleY = flash.scaleY + flash.scaleYVariance * (2 * game_random::unit() - 1);
            // The delegate call at the end of the timeline is what removes the particle, in
            // timelineFinished.
            particle->setDelegate(this);
            particle->playTimeline(0);
            addChild(particle);
        }
    }
}
