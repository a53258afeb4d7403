/*
 * Carries objects along a curved channel laid through the level's list of pivots. initWith checks
 * the course, has data.build sample it into cells, turns the cells into sensor quads on one static
 * body, and registers for contacts only once all that has worked. The contact handlers then keep
 * data.affected, which maps an object to the quads it touches with a contact count for each;
 * update walks that map and drag turns the touched quads' cells into impulses. Cells are offsets
 * from the flow's position in design units. The fixtures point into data, so data must not be
 * built again while the body lives.
 */
#include "game/elements/flow/Flow.h"

#include "game/elements/flow/FlowRenderer.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A number of the course's JSON, or the fallback when it is missing or not a number.
float courseNumber(const json::Value& pivot, const char* key, float fallback) {
    const json::Value& v = pivot[key];
    return v.isNumeric() ? v.asFloat() : fallback;
}

// The z part of the cross product; summed round a quad's corners it gives twice the signed area.
float crossFlow(const Vector& a, const Vector& b) {
    return a.x * b.y - a.y * b.x;
}

float lengthOfFlow(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Whether every two corners of a quad (metres) lie farther apart than Box2D's welding distance, with room to spare.
bool cornersApart(const b2Vec2 (&points)[4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            // Squared distances are compared, which spares a root for each of the six pairs.
            if (b2DistanceSquared(points[i], points[j]) <= b2_linearSlop * b2_linearSlop) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

Flow* Flow::alloc() {
    return kaAlloc<Flow>();
}

Flow* Flow::initWith(GameScene* s, KaDictionary* attributes) {
    if (!s || !SingleBodyObject::initWith(s, 0)) {
        return nullptr;
    }
    surface = false;
    kind = GameBody::Flow;
    // Level units are doubled into design units, here and for the pivots, so "x" 50 becomes 100.
    x = 2 * design::number(attributes, "x", 0);
    y = 2 * design::number(attributes, "y", 0);
    maxSpeed = design::number(attributes, "max_speed", kDefaultMaxSpeed);
    centrelineForce = design::number(attributes, "centerline_force", kDefaultCentrelineForce);
    segments = design::integer(attributes, "segments", kDefaultSegments);
    // The order matters: the body is cut from the cells that readCourse builds. A failure in
    // either leaves the flow unregistered for contacts.
    if (!readCourse(attributes) || !createChannelBody()) {
        return nullptr;
    }
    setAnchors(LEFT | TOP);
    ContactListener::instance().addContactBeginDelegate(this);
    ContactListener::instance().addContactEndDelegate(this);
    // The renderer keeps a pointer to data, so it must not outlive this flow; dealloc resets it.
    setRenderer(std::make_unique<FlowMainRenderer>(&data));
    return this;
}

bool Flow::readCourse(KaDictionary* attributes) {
    // Written as a negated range so that NaN, which fails both comparisons, counts as out of
    // bounds. The NAN fallbacks below rely on this to reject a pivot that lacks a coordinate.
    const auto outOfBounds = [](float v, float low, float high) { return !(v >= low && v <= high); };
    // The plain > tests let NaN through, hence the isfinite calls. With the limits on pivots and
    // segments a line has at most 63 * 20 + 1 = 1261 cells, which makes at most 2520 quads.
    if (std::abs(x) > kMaxCoordinate || std::abs(y) > kMaxCoordinate || !std::isfinite(x) || !std::isfinite(y) ||
        outOfBounds(maxSpeed, 0, kMaxSpeedBound) || outOfBounds(centrelineForce, 0, kMaxCentrelineForce) ||
        segments < 1 || segments > kMaxSegments) {
        KaLog::warning("Flow: position, max_speed, centerline_force or segments out of range; the flow is not built");
        return false;
    }
    KaString* courseText = design::text(attributes, "flow");
    std::string text = courseText ? courseText->getUtf8() : std::string();
    // The course may be written with single quotes, which JSON does not accept as string marks.
    std::replace(text.begin(), text.end(), '\'', '"');
    json::Value course;
    if (!json::parse(text, course) || !course.isArray() || course.size() < 2 ||
        course.size() > static_cast<unsigned>(kMaxPivots)) {
        KaLog::warning("Flow: the course is not a list of 2 to %d pivots; the flow is not built", kMaxPivots);
        return false;
    }
    std::vector<FlowContinuousData::PivotPoint> pivots;
    for (const json::Value& p : course) {
        if (!p.isObject()) {
            KaLog::warning("Flow: a pivot is not an object; the flow is not built");
            return false;
        }
        FlowContinuousData::PivotPoint pivot{2 * courseNumber(p, "x", NAN),
                                             2 * courseNumber(p, "y", NAN),
                                             2 * courseNumber(p, "ex", NAN),
                                             2 * courseNumber(p, "ey", NAN),
                                             courseNumber(p, "centerline_force", centrelineForce),
                                             courseNumber(p, "max_speed", maxSpeed)};
        // The distance from centre to bank, which is half the width because the other bank is
        // mirrored. A level pivot with x 50, y 20, ex 50, ey 35 gives (100, 40) and (100, 70), so
        // 30.
        const float halfWidth = lengthOfFlow(Vector(pivot.ex - pivot.x, pivot.ey - pivot.y));
        if (outOfBounds(pivot.x, -kMaxCoordinate, kMaxCoordinate) ||
            outOfBounds(pivot.y, -kMaxCoordinate, kMaxCoordinate) ||
            outOfBounds(halfWidth, kMinHalfWidth, kMaxHalfWidth) ||
            outOfBounds(pivot.centrelineForce, 0, kMaxCentrelineForce) ||
            outOfBounds(pivot.maxSpeed, 0, kMaxSpeedBound)) {
            KaLog::warning("Flow: pivot %zu is missing a value or out of range; the flow is not built", pivots.size());
            return false;
        }
        // Under one design unit, or half a level unit, counts as a repeat; a repeated point can
        // cost a spline its match with the pivots.
        if (!pivots.empty() && lengthOfFlow(Vector(pivot.x - pivots.back().x, pivot.y - pivots.back().y)) < 1) {
            KaLog::warning("Flow: pivot %zu repeats the one before it; the flow is not built", pivots.size());
            return false;
        }
        pivots.push_back(pivot);
    }
    if (!data.build(pivots, segments)) {
        KaLog::warning("Flow: the channel's lines cannot be drawn through the pivots; the flow is not built");
        return false;
    }
    return true;
}

// Makes one static body at the flow's position with up to two rows of quads, one on either side of
// the centreline. Quads that are too small are left out, so a channel may have gaps; only a
// channel without a single quad fails.
bool Flow::createChannelBody() {
    b2World* w = world;
    if (!w) {
        return false;
    }
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = toWorld(Vector(x, y));
    b2Body* channel = w->CreateBody(&def);
    const int count = data.cellCount();
    for (int row = 1; row <= 2; ++row) {
        for (int col = 1; col < count; ++col) {
            const auto& a = data.cells[row - 1];
            const auto& b = data.cells[row];
            // Corners run along one line and back along the next, so they go round the quad
            // without crossing, as the area sum needs.
            Vector corners[4] = {Vector(a[col - 1].x, a[col - 1].y), Vector(a[col].x, a[col].y),
                                 Vector(b[col].x, b[col].y), Vector(b[col - 1].x, b[col - 1].y)};
            float area = 0;
            for (int i = 0; i < 4; ++i) {
                area += crossFlow(corners[i], corners[(i + 1) % 4]);
            }
            // Counter-clockwise in Box2D's frame.
            if (area < 0) {
                std::swap(corners[1], corners[3]);
            }
            // A quad squeezed to nothing by crossing banks has no fixture (Box2D refuses such a polygon).
            if (std::abs(area) / 2 < 4) {
                continue;
            }
            b2Vec2 points[4];
            for (int i = 0; i < 4; ++i) {
                points[i] = toWorld(corners[i]);
            }
            // Nor a sliver whose corners Box2D would weld together (pivots a unit apart): it stops the process.
            if (!cornersApart(points)) {
                continue;
            }
            b2PolygonShape shape;
            shape.Set(points, 4);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            // A sensor reports contacts but never blocks, so objects move freely through the
            // channel.
            fixture.isSensor = true;
            fixture.friction = 0.2f;
            fixture.density = 0;
            fixture.filter.categoryBits = 1;
            fixture.filter.maskBits = 0xFFFF;
            // The contact handlers read this pointer back to learn which quad was touched. It
            // points into the vector inside data, which must not grow or be cleared while the
            // fixture exists.
            fixture.userData.pointer = reinterpret_cast<uintptr_t>(data.fixtureData(row, col));
            channel->CreateFixture(&fixture);
        }
    }
    if (!channel->GetFixtureList()) {
        KaLog::warning("Flow: the channel is too narrow or too short for any quad; the flow is not built");
        // The body is not attached yet, so nothing else would remove it from the world.
        w->DestroyBody(channel);
        return false;
    }
    attachB2Body(channel);
    // The element stands where the level put it (top-left anchored); the body follows it.
    x = toDesign(channel->GetPosition().x);
    y = toDesign(channel->GetPosition().y);
    return true;
}

void Flow::dealloc() {
    // Unregistering comes first, so contacts that end later in the teardown no longer reach this
    // flow.
    ContactListener::instance().removeContactBeginDelegate(this);
    ContactListener::instance().removeContactEndDelegate(this);
    data.affected.clear();
    renderer.reset();
    SceneBodyHolder::dealloc();
}

// Null is allowed: the flow then still drags objects but draws nothing.
void Flow::setRenderer(std::unique_ptr<FlowRenderer> r) {
    renderer = std::move(r);
}

// Null when neither side is this flow; both handlers answer such a contact with false.
SingleBodyObject* Flow::otherOf(SingleBodyObject* a, SingleBodyObject* b) const {
    if (a == this) {
        return b;
    }
    return b == this ? a : nullptr;
}

bool Flow::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    SingleBodyObject* object = otherOf(a, b);
    if (!object || (object->kind & kIgnoredKinds) != 0 || object->sensor) {
        return false;
    }
    FlowContinuousData::FlowFixtureUserData* quad = nullptr;
    if (contact) {
        // Either fixture of the contact may be the channel's, so the one on this flow's body is
        // looked up.
        for (b2Fixture* f : {contact->GetFixtureA(), contact->GetFixtureB()}) {
            if (f->GetBody() == body) {
                quad = reinterpret_cast<FlowContinuousData::FlowFixtureUserData*>(f->GetUserData().pointer);
            }
        }
    }
    if (!quad) {
        return true;
    }
    // Contacts are counted per quad because an object with several fixtures can touch the same
    // quad more than once. A new entry starts at zero, so the first contact makes it 1.
    ++data.affected[object][quad];
    object->setTrappedByFlow(true);
    return true;
}

bool Flow::handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    SingleBodyObject* object = otherOf(a, b);
    if (!object || (object->kind & kIgnoredKinds) != 0 || object->sensor) {
        return false;
    }
    auto found = data.affected.find(object);
    if (found == data.affected.end()) {
        return true;
    }
    FlowContinuousData::FlowFixtureUserData* quad = nullptr;
    if (contact) {
        for (b2Fixture* f : {contact->GetFixtureA(), contact->GetFixtureB()}) {
            if (f->GetBody() == body) {
                quad = reinterpret_cast<FlowContinuousData::FlowFixtureUserData*>(f->GetUserData().pointer);
            }
        }
    }
    // A quad is dropped with its last contact: a count of 2 falls to 1 and the quad stays, a count
    // of 1 erases it. An object left with no quads is released.
    if (auto q = found->second.find(quad); q != found->second.end()) {
        if (q->second <= 1) {
            found->second.erase(q);
        } else {
            --q->second;
        }
    }
    if (found->second.empty()) {
        releaseBody(object);
    }
    return true;
}

// Gives the object its own gravity and damping back and forgets it. The erase invalidates
// iterators to its entry, so this must not run inside update's loop over data.affected.
void Flow::releaseBody(SingleBodyObject* object) {
    if (!object) {
        return;
    }
    if (object->getB2Body()) {
        object->restoreGravityAndDamping();
    }
    object->setTrappedByFlow(false);
    object->setDraggedByFlow(false);
    data.affected.erase(object);
}

void Flow::update(float dt) {
    if (renderer) {
        renderer->advance(dt);
    }
    for (auto& [object, quads] : data.affected) {
        if (object->interactsWith(GameBody::Flow)) {
            drag(object, quads);
        }
    }
    SceneBodyHolder::update(dt);
}

// Works out one direction, speed and pull from all touched quads, then applies three impulses.
// They scale with mass, so light and heavy objects change velocity alike.
void Flow::drag(SingleBodyObject* object, const FlowContinuousData::AffectedObjData& quads) {
    b2Body* moved = object->getB2Body();
    if (!moved || !body || quads.empty()) {
        return;
    }
    const b2Vec2 centre = moved->GetWorldCenter();
    bool over = false;
    for (b2Fixture* f = body->GetFixtureList(); f && !over; f = f->GetNext()) {
        // The test uses the quads' bounding boxes, so a centre just outside a slanted quad can
        // still count as over it. All quads are tried, not only the touched ones.
        const b2AABB& box = f->GetAABB(0);
        over = centre.x >= box.lowerBound.x && centre.x <= box.upperBound.x && centre.y >= box.lowerBound.y &&
               centre.y <= box.upperBound.y;
    }
    if (!over) {
        // The entry in data.affected stays, so dragging resumes once the centre is back over the
        // channel.
        object->restoreGravityAndDamping();
        object->setDraggedByFlow(false);
        return;
    }
    moved->SetGravityScale(0);
    moved->SetLinearDamping(kDraggedDamping);
    moved->SetAngularDamping(kDraggedDamping);
    object->setDraggedByFlow(true);

    const auto& centreline = data.cells[FlowContinuousData::kCentre];
    const Vector position = toDesign(centre);
    Vector direction;
    Vector pull;
    float speed = 0;
    float force = 0;
    const float count = static_cast<float>(quads.size());
    for (const auto& [quad, contacts] : quads) {
        Vector d = data.getCellDirection(quad->row, quad->col);
        // Each quad counts with a unit vector, so long cells do not outweigh short ones.
        // Directions (1,0) and (0,1) end as about (0.71, 0.71).
        if (const float l = lengthOfFlow(d); l > 0) {
            d = d * (1 / l);
        }
        direction = direction + d;
        const auto& c0 = centreline[static_cast<size_t>(quad->col - 1)];
        const auto& c1 = centreline[static_cast<size_t>(quad->col)];
        speed += c1.maxSpeed;
        force += c1.centrelineForce;
        // The position projected on the centreline's segment, taken as a whole line.
        const Vector from(c0.x + x, c0.y + y);
        const Vector along(c1.x - c0.x, c1.y - c0.y);
        const float span = along.x * along.x + along.y * along.y;
        // u is not clamped, so the foot may lie beyond the segment's ends. A segment of no length
        // gives 0, which pulls towards its start.
        const float u = span > 0 ? ((position.x - from.x) * along.x + (position.y - from.y) * along.y) / span : 0;
        pull = pull + (from + along * u - position);
    }
    // Opposite directions can cancel out; the near-zero sum is then left as it is rather than
    // divided by its length.
    if (const float l = lengthOfFlow(direction); l >= 1.1920929e-7f) {
        direction = direction * (1 / l);
    }
    speed /= count;
    force /= count;
    pull = pull * (1 / count);
    if (moved->GetType() != b2_dynamicBody) {
        return;
    }
    const float mass = moved->GetMass();
    const b2Vec2 d(direction.x, direction.y);
    const auto push = [&](const b2Vec2& impulse) { moved->ApplyLinearImpulseToCenter(impulse, true); };
    // Closes a tenth of the gap to the wanted speed per call: at rest with speed 0.2, the object
    // gains 0.02. One moving faster than the flow has a negative gap and is slowed.
    push(kDrive * mass * (speed - b2Dot(moved->GetLinearVelocity(), d)) * d);
    // The offset in metres: in design pixels the default force would throw the object across the channel.
    push(kCentrelineGain * force * mass * toWorld(pull));
    // The velocity is read again so that the damping also covers what the pull just added. With d
    // (1,0) and v (0.2, 0.3), the push takes 0.03 off the sideways part.
    const b2Vec2 v = moved->GetLinearVelocity();
    push(-kSideDamping * mass * (v - b2Dot(v, d) * d));
}

void Flow::collectPictures(std::vector<Texture2D*>& into) {
    if (renderer) {
        renderer->collectPictures(into);
    }
    SceneBodyHolder::collectPictures(into);
}

void Flow::draw() {
    if (renderer) {
        // Runs before preDraw, so nothing that preDraw sets up is in force for the renderer yet.
        renderer->draw(this);
    }
    preDraw();
    postDraw();
}
