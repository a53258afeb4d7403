// The hero's forms: what each transformation rebuilds and sets, the per-step rules of the bird and the fish, and
// the form-specific answers to pumps, flows, water and teleports.

#include "game/elements/hero/forms/GobboForms.h"

#include "game/elements/candy/Candy.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "game/elements/hero/forms/FormStateViews.h"
#include "game/elements/hero/wheelchair/Wheelchair.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/GameBodyType.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace gobbo {

// Writes over the oldest sample once the ring is full. count stops at the ring's size, while next
// keeps wrapping round.
void RunningMeans::add(float value) {
    samples[next] = value;
    next = (next + 1) % samples.size();
    if (count < samples.size()) {
        ++count;
    }
}

// Averages the latest samples, walking back from the one before next. With three samples added,
// mean(5) divides by 3 and not by 5, so an early mean is not pulled towards zero; with none it is
// 0. Adding the ring's size before subtracting keeps the unsigned index from wrapping below zero.
float RunningMeans::mean(std::size_t span) const {
    const std::size_t n = std::min(span, count);
    if (n == 0) {
        return 0;
    }
    float sum = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        sum += samples[(next + samples.size() - i) % samples.size()];
    }
    return sum / static_cast<float>(n);
}

void RunningMeans::reset() {
    samples.fill(0);
    next = 0;
    count = 0;
}

} // namespace gobbo

namespace {

constexpr float kFormMostlyUnderWater = 0.8f;
constexpr GameBodyType kGroundKinds = GameBody::LevelPolygon | GameBody::ModifiableTerrain | GameBody::SurfaceObject;
// A contact counts as footing within 45 degrees of straight down (the cosine).
constexpr float kFootingSteepness = 0.7071f;
// The moving plain hero's rolling resistance, in radii: on a 10 m/s² floor a rolling hero slows by about 0.7 m/s²,
// and on a slope under 1 in 10 it comes to rest.
constexpr float kRollingResistance = 0.1f;

// Brings an angle into the range from -pi up to, but not including, pi, so that the torques below
// turn a body the short way round. For 3pi/2, the shifted remainder is pi/2 and the result is
// -pi/2. fmod keeps the sign of its input, hence the extra 2pi for negative remainders.
float wrappedAngle(float a) {
    constexpr float pi = std::numbers::pi_v<float>;
    a = std::fmod(a + pi, 2 * pi);
    return (a < 0 ? a + 2 * pi : a) - pi;
}

// "11" or "3, 11": the bits of the listed numbers (each mod 32); 0 for an empty list.
unsigned maskOfList(const KaString* list, unsigned fallback) {
    // "3, 11" gives 8 + 2048 = 2056. The fallback serves only a missing list; items that do not
    // start with a number, or are negative, are skipped. strtol passes over the space after a
    // comma.
    if (!list) {
        return fallback;
    }
    std::stringstream in(list->getUtf8());
    std::string item;
    unsigned mask = 0;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long n = std::strtol(item.c_str(), &end, 10);
        if (end != item.c_str() && n >= 0) {
            mask |= 1u << (n % 32);
        }
    }
    return mask;
}

// Zero is accepted here; only negative and non-finite values fall back, with a warning. A value
// that must not be zero needs its own test in the caller.
float positiveOr(const KaDictionary* d, const char* key, float fallback) {
    const float v = design::number(d, key, fallback);
    if (!std::isfinite(v) || v < 0) {
        KaLog::warning("Gobbo2: design value \"%s\" is not usable; %g is used", key, fallback);
        return fallback;
    }
    return v;
}

// Every candy, walking ones too, turns to cheese for the mouse and back to its own skin after it.
void switchCandySkins(GameScene* scene, bool cheese) {
    if (!scene || !scene->objects.candies) {
        return;
    }
    for (SceneCandy* candy : *scene->objects.candies) {
        if (candy && (candy->kind & (GameBody::Candy | GameBody::WalkingCandy))) {
            auto* base = static_cast<CandyBase*>(candy);
            base->switchToSkin(cheese ? CandyBase::CHEESE : base->getDefaultSkin());
        }
    }
}

} // namespace

namespace gobbo {

// The defaults are the values a fresh FormDesign starts with, so each read passes the field's
// present value as its fallback.
FormDesign FormDesign::read(const KaDictionary* hero) {
    FormDesign d;
    d.scaleToggled = positiveOr(hero, "scale_toggled", d.scaleToggled);
    // A zero scale would pass positiveOr, but rebuildAs refuses a body of that scale.
    if (d.scaleToggled <= 0) {
        d.scaleToggled = FormDesign{}.scaleToggled;
    }
    d.hollowRadius = positiveOr(hero, "hollow_radius", d.hollowRadius);
    d.hollowYOffsetScale = design::number(hero, "hollow_y_offset_scale", d.hollowYOffsetScale);
    d.walkingTimeout = positiveOr(hero, "walking_timeout", d.walkingTimeout);
    // The design gives the slope in degrees and the field keeps radians: the default 25 becomes
    // about 0.436.
    d.walkingMaxSlope = positiveOr(hero, "walking_max_slope", 25) * kDegreesToRadians;
    d.walkingSpeed = positiveOr(hero, "walking_speed", d.walkingSpeed);
    d.walkingWalkFriction = positiveOr(hero, "walking_walk_friction", d.walkingWalkFriction);
    d.walkingTorque = positiveOr(hero, "walking_torque", d.walkingTorque);
    d.walkingIdleTorqueCoef = positiveOr(hero, "walking_idle_torque_coef", d.walkingIdleTorqueCoef);
    d.walkingWheelOffsetX = positiveOr(hero, "walking_wheel_offset_x", d.walkingWheelOffsetX);
    d.walkingWheelOffsetY = positiveOr(hero, "walking_wheel_offset_y", d.walkingWheelOffsetY);
    d.walkingMiddleWheelOffsetY = positiveOr(hero, "walking_middle_wheel_offset_y", d.walkingMiddleWheelOffsetY);
    d.walkingWheelDensity = positiveOr(hero, "walking_wheel_density", d.walkingWheelDensity);
    d.flyingSpeed = positiveOr(hero, "flying_speed", d.flyingSpeed);
    d.flyingHeight = positiveOr(hero, "flying_height", d.flyingHeight);
    d.flyingGravity = design::number(hero, "flying_gravity", d.flyingGravity);
    d.flyingDamping = positiveOr(hero, "flying_damping", d.flyingDamping);
    d.flyingUpDamping = positiveOr(hero, "flying_up_damping", d.flyingUpDamping);
    d.flyingSpeedThreshold = positiveOr(hero, "flying_speed_threshold", d.flyingSpeedThreshold);
    d.flyingPumpMultiplier = positiveOr(hero, "flying_pump_multiplier", d.flyingPumpMultiplier);
    d.diveSpeed = positiveOr(hero, "dive_speed", d.diveSpeed);
    d.diveGravityScale = design::number(hero, "dive_gravity_scale", d.diveGravityScale);
    d.diveLinearDamping = positiveOr(hero, "dive_linear_damping", d.diveLinearDamping);
    d.divePumpMult = positiveOr(hero, "dive_pump_mult", d.divePumpMult);
    d.angularImpulseUnderwater = positiveOr(hero, "angular_impulse_underwater", d.angularImpulseUnderwater);
    d.ghostCollisionMask = maskOfList(design::text(hero, "ghost_collision_mask"), d.ghostCollisionMask);
    d.ghostPushAsideRadius = positiveOr(hero, "ghost_push_aside_radius", d.ghostPushAsideRadius);
    return d;
}

} // namespace gobbo

// Replaces the hero's body with one made from the named design. False means that there was no
// world, that the scale or the design was refused before the old body was touched, or that no new
// body came of it. Gravity scale, damping or a collision mask set on the old body must be set
// again by the caller after this.
bool Gobbo2::rebuildAs(const char* designName, float scale, bool resized) {
    GameScene* s = getScene();
    if (!s || !s->world) {
        return false;
    }
    // Written as a negated comparison so that NaN is refused too. Callers that pass fullSize as
    // the scale are refused here while the hero is tiny, because fullSize is then 0.
    if (!(scale > 0) || !std::isfinite(scale)) {
        KaLog::warning("Gobbo2: a %s body at scale %g is refused", designName, scale);
        return false;
    }
    const std::string name = designName;
    KaDictionary* design = name == "gobbo_bird"    ? birdDesign.get()
                           : name == "gobbo_mouse" ? mouseDesign.get()
                           : name == "gobbo_fish"  ? fishDesign.get()
                                                   : bodyDesign;
    if (!design) {
        KaLog::warning("Gobbo2: the design \"%s\" is missing; the body stays", designName);
        return false;
    }
    // A hero that moved on its own keeps moving until it lands (settleRule): the level's resting hero rebuilt in
    // mid-air after a flight or a fall would hang there for the rest of the level. So does one of another size,
    // which no longer stands on the ground it stood on.
    const bool fixedDesign = !design::is(design, "body_type", "dynamic");
    // This has to be read before createBody replaces the body. A resting hero that toggles its
    // size passes resized, so it falls even though its old body was not dynamic.
    const bool falls = body && (body->GetType() == b2_dynamicBody || resized);
    if (falls && fixedDesign) {
        // The changes go into a copy, because the original design serves later rebuilds and must
        // still say that the hero rests.
        design = KaDictionary::dictionaryWithDictionary(design);
        design::setText(design, "body_type", "dynamic");
        // A resting design may leave these two out, but the falling body needs them; values the
        // design does give are kept.
        for (const char* key : {"density", "gravityScale"}) {
            if (!design::text(design, key)) {
                design::setNumber(design, key, 1);
            }
        }
    }
    // Its joints hang on the old body: the wheels go before it.
    wheelchair = nullptr;
    createBody(s->world, design, scale);
    // Only the hero's own design goes back to rest on landing; the other forms stay dynamic until
    // the next rebuild.
    settling = falls && fixedDesign && name == "gobbo";
    if (body && name == "gobbo_mouse") {
        buildWheelchair(scale);
    }
    return body != nullptr;
}

// Looks for one touching, solid contact that can carry the hero. The caller must make sure that
// the body exists.
bool Gobbo2::standsOnGround() const {
    for (const b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next) {
        const b2Contact* contact = edge->contact;
        if (!contact->IsTouching() || !contact->IsEnabled() || contact->GetFixtureA()->IsSensor() ||
            contact->GetFixtureB()->IsSensor()) {
            continue;
        }
        // Only ground that stays where it is: a box or a moving platform may leave the hero in the air.
        const b2Body* other = edge->other;
        const SingleBodyObject* owner = SingleBodyObject::objectOf(other);
        if (other->GetType() != b2_staticBody || !owner || !(owner->kind & kGroundKinds)) {
            continue;
        }
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        // Under it (y grows downward), not beside it: a wall the hero slides down is no footing. A body rebuilt
        // larger than the last one is first pushed out of the ground it was built in.
        const b2Vec2 d = manifold.points[0] - body->GetWorldCenter();
        // With an offset of (3, 4) to the contact point the length is 5 and 4 > 3.54, so it is
        // footing; with (4, 3) it is not. The separation is negative when the shapes overlap, so a
        // deep overlap has to be pushed out before the contact counts.
        if (d.y > kFootingSteepness * d.Length() && manifold.separations[0] >= -2 * b2_linearSlop) {
            return true;
        }
    }
    return false;
}

void Gobbo2::settleRule() {
    // A bubble or a flow only puts the landing off: settling stays set, and the rule tries again
    // on the next update. standsOnGround comes last because it walks the contact list.
    if (!settling || (state != gobbo::PLAIN && state != gobbo::TINY) || holdingBubble || isDraggedByFlow() ||
        !standsOnGround()) {
        return;
    }
    // Landed: the level's resting hero rests again where it is, as its design says.
    settling = false;
    body->SetType(b2_staticBody);
}

namespace {

// The inverse rotational inertia about the centre of mass; 0 for a body that does not turn.
float inverseCentralInertia(const b2Body* b) {
    // Box2D's GetInertia is taken about the body's origin, so the share of the offset mass centre
    // is subtracted to get the inertia about the centre itself.
    const float central = b->GetInertia() - b->GetMass() * b->GetLocalCenter().LengthSquared();
    return b->GetType() == b2_dynamicBody && central > 0 ? 1 / central : 0;
}

} // namespace

// Box2D's friction alone does not stop a rolling circle, so this takes some spin away at each
// contact. It uses the normal impulses left from the last step and leaves the linear velocity to
// friction in the next one.
void Gobbo2::rollingRule() {
    if ((state != gobbo::PLAIN && state != gobbo::TINY) || body->GetType() != b2_dynamicBody || holdingBubble) {
        return;
    }
    const b2Fixture* own = body->GetFixtureList();
    // A level's polygon hero comes to rest on a flat side of its own.
    if (!own || own->GetType() != b2Shape::e_circle) {
        return;
    }
    const float radius = own->GetShape()->m_radius;
    // Stays fixed through the loop, while the angular velocity is read anew for each contact; a
    // later contact therefore sees only the turning that the earlier ones left.
    const float invI = inverseCentralInertia(body);
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next) {
        b2Contact* contact = edge->contact;
        if (!contact->IsTouching() || !contact->IsEnabled() || contact->GetFixtureA()->IsSensor() ||
            contact->GetFixtureB()->IsSensor()) {
            continue;
        }
        // As Box2D 3 resists rolling: the turning against the other body loses at most an angular impulse of the
        // resistance times the normal impulse of the last step, shared as their inertias share it.
        const b2Manifold* manifold = contact->GetManifold();
        float pressed = 0;
        for (int i = 0; i < manifold->pointCount; ++i) {
            pressed += manifold->points[i].normalImpulse;
        }
        b2Body* other = edge->other;
        const float otherInvI = inverseCentralInertia(other);
        // A contact that pressed with no impulse gives no resistance, and two bodies that cannot
        // turn would mean a division by zero.
        if (!(pressed > 0) || !(invI + otherInvI > 0)) {
            continue;
        }
        const float most = kRollingResistance * radius * pressed;
        const float turning = body->GetAngularVelocity() - other->GetAngularVelocity();
        // The unclamped value would stop the relative turning exactly, so resistance can stop the
        // roll but not reverse it. With radius 0.5, pressed 2, invI 4 and a fixed ground, most is
        // 0.1; a turning of 1 asks for -0.25, gets -0.1, and the spin drops by 0.4 to 0.6.
        const float impulse = std::clamp(-turning / (invI + otherInvI), -most, most);
        body->SetAngularVelocity(body->GetAngularVelocity() + invI * impulse);
        // The other body takes the opposite impulse. Static ground has an inverse inertia of 0 and
        // is left alone.
        if (otherInvI > 0) {
            other->SetAngularVelocity(other->GetAngularVelocity() - otherInvI * impulse);
        }
    }
}

void Gobbo2::buildWheelchair(float scale) {
    const b2Fixture* first = body->GetFixtureList();
    if (!first) {
        return;
    }
    // The wheel offsets in the design are fractions of the body's half width and half height, so
    // the wheels follow the size of the first fixture.
    const b2AABB box = first->GetAABB(0);
    const float hw = (box.upperBound.x - box.lowerBound.x) / 2;
    const float hh = (box.upperBound.y - box.lowerBound.y) / 2;
    WheelchairConfig config;
    config.speed = formDesign.walkingSpeed;
    config.timeout = formDesign.walkingTimeout;
    config.maxSlope = formDesign.walkingMaxSlope;
    config.driveFriction = formDesign.walkingWalkFriction;
    config.torque = formDesign.walkingTorque;
    config.idleTorqueCoef = formDesign.walkingIdleTorqueCoef;
    config.wheelOffsetX = formDesign.walkingWheelOffsetX;
    config.wheelOffsetY = formDesign.walkingWheelOffsetY;
    config.middleWheelOffsetY = formDesign.walkingMiddleWheelOffsetY;
    config.wheelDensity = formDesign.walkingWheelDensity;
    config.wheelRadius = 8 * scale;
    config.wheelPositions = {b2Vec2(-config.wheelOffsetX * hw, config.wheelOffsetY * hh),
                             b2Vec2(0, config.middleWheelOffsetY * hh),
                             b2Vec2(config.wheelOffsetX * hw, config.wheelOffsetY * hh)};
    wheelchair = Wheelchair::create(getScene(), config, body, GameBody::WheelchairWheel);
    if (!wheelchair) {
        return;
    }
    // The chair starts stopped and pulled in; startWalking pulls the wheels out once the form has
    // changed.
    wheelchair->stop();
    const float a = body->GetAngle();
    // This is the body's own upward direction: at angle 0 it is (0, -0.2 * bodyHeight), with y
    // growing downward. The chair is given the same shift, so that the wheels keep their place
    // relative to the body.
    const b2Vec2 up = -0.2f * bodyHeight * b2Vec2(-std::sin(a), std::cos(a));
    body->SetTransform(body->GetPosition() + up, a);
    wheelchair->applyOffset(up);
    wheelchair->pullIn();
}

void Gobbo2::changeForm(gobbo::State newState, gobbo::Environment newEnvironment) {
    if (view) {
        // metamorphoseTo can only show a form that has a view, so one is secured first. fitView
        // runs after the switch, when the new form's view is in place.
        gobbo::forms::ensureFormView(view, newState, newState == gobbo::TINY ? formDesign.scaleToggled : 1.0f);
        view->metamorphoseTo(newState);
        fitView();
    }
    // Both are set before the idle act is asked for, so that the act starts with the new form and
    // environment in force.
    state = newState;
    environment = newEnvironment;
    doAction(gobbo::IDLE);
}

void Gobbo2::detachOwnRopes() {
    if (GameScene* s = getScene()) {
        s->detachRopes(this, false);
    }
}

// The body is rebuilt before the form changes, because the rebuild also makes the chair that is
// pulled out afterwards.
void Gobbo2::startWalking() {
    detachOwnRopes();
    // A timer at zero lets walkRule set off without the usual wait.
    form.walkTimer = 0;
    switchCandySkins(getScene(), true);
    rebuildAs("gobbo_mouse", static_cast<float>(fullSize));
    changeForm(gobbo::MOUSE, environment);
    if (wheelchair) {
        wheelchair->pullOut();
    }
    if (GameScene* s = getScene()) {
        s->cheesyPathActive = true;
    }
    // A listener may leave the set while it is told.
    const std::vector<GobboDelegate*> listeners(delegates.begin(), delegates.end());
    for (GobboDelegate* listener : listeners) {
        // The copy still lists a listener that an earlier one removed, so membership is checked
        // again before each call.
        if (delegates.count(listener) && *listener) {
            (*listener)(this, Vector(0, 0));
        }
    }
}

bool Gobbo2::stopWalking() {
    if (state == gobbo::MOUSE) {
        switchCandySkins(getScene(), false);
    }
    if (GameScene* s = getScene()) {
        s->cheesyPathActive = false;
    }
    // The full timeout keeps the walk from starting again straight away.
    form.walkTimer = formDesign.walkingTimeout;
    form.walking = false;
    if (wheelchair) {
        wheelchair->pullIn();
    }
    detachOwnRopes();
    rebuildAs("gobbo", static_cast<float>(fullSize));
    changeForm(gobbo::PLAIN, environment);
    return false;
}

// Under water the hero may take off only near the surface; elsewhere only chewing prevents it.
bool Gobbo2::canFly() {
    // With five samples taken all five must be under water, because four out of five give exactly
    // 0.8, which is not above the limit. y grows downward, so the test below allows a depth of up
    // to 10 design units.
    if (form.water.mean(5) > kFormMostlyUnderWater) {
        GameScene* s = getScene();
        return body && s && s->objects.water &&
               toDesign(body->GetPosition().y) - s->objects.water->surfaceLevel() <= 10;
    }
    return act != gobbo::CHEW;
}

bool Gobbo2::flyUp() {
    if (!rebuildAs("gobbo_bird", static_cast<float>(fullSize))) {
        return false;
    }
    // These belong to the new body, so they can only be set after the rebuild.
    body->SetGravityScale(formDesign.flyingGravity);
    body->SetLinearDamping(formDesign.flyingUpDamping);
    changeForm(gobbo::BIRD, gobbo::AIR);
    GameScene* s = getScene();
    if (s && s->levelTemplate.specialBirdStuff && !form.birdSpecialPlayed) {
        form.birdSpecialPlayed = true;
        doAction(gobbo::BIRD_SPECIAL);
    }
    form.startX = x;
    form.startY = y;
    form.targetX = x;
    // y grows downward, so the target lies flyingHeight above the start.
    form.targetY = y - formDesign.flyingHeight;
    form.rising = true;
    form.hitAbove = form.hitStaticAbove = form.reachedTarget = form.slow = false;
    // For this half second flightRule does not give the climb up merely because something above
    // blocks it.
    form.flightTimer = 0.5f;
    return true;
}

bool Gobbo2::stopFlying() {
    rebuildAs("gobbo", static_cast<float>(fullSize));
    changeForm(gobbo::PLAIN, gobbo::AIR);
    form.rising = false;
    // restoreGravityAndDamping chooses by state, so it must run after changeForm has left BIRD;
    // before that it would put the bird's values on the plain body.
    restoreGravityAndDamping();
    landed = false;
    return true;
}

void Gobbo2::toggleTiny() {
    GameScene* s = getScene();
    // Flips between 1 and 0, before the scale and the form below are chosen from it.
    fullSize = 1 - fullSize;
    detachOwnRopes();
    rebuildAs("gobbo", levelScale * (fullSize ? 1 : formDesign.scaleToggled), true);
    changeForm(fullSize ? gobbo::PLAIN : gobbo::TINY, gobbo::GROUND);
    // Shrinking is finished here; the rest makes room for a hero that has grown.
    if (!fullSize || !body) {
        return;
    }
    // Room to grow: the ground the tiny hero stood in gives way.
    if (s) {
        s->makeHole(Vector(x, y - formDesign.hollowYOffsetScale), formDesign.hollowRadius);
    }
    // Lifts the grown body by a fifth of its height so that it starts less deep in the ground. A
    // flow or a bubble decides the position itself, so there the hero is not moved.
    if (!isDraggedByFlow() && !holdingBubble) {
        const float a = body->GetAngle();
        body->SetTransform(body->GetPosition() - b2Vec2(0, 0.2f * bodyHeight), a);
    }
    // Grown too big for it, the hero bursts its bubble, with its burst and its sound.
    if (SceneBubble* bubble = holdingBubble) {
        bubble->dropHoldee(false, false);
        bubble->burstAndDie();
    }
}

// Shrinking is allowed everywhere. Growing is refused only when the body's centre position lies in
// a NoGrowUp area.
bool Gobbo2::canToggle() {
    if (fullSize) {
        return true;
    }
    GameScene* s = getScene();
    return !(s && body && s->testPointAgainstArea(toDesign(body->GetPosition()), GameScene::NoGrowUp));
}

bool Gobbo2::dive() {
    detachOwnRopes();
    if (!rebuildAs("gobbo_fish", static_cast<float>(fullSize))) {
        return false;
    }
    changeForm(gobbo::FISH, gobbo::WATER);
    // The fish swims level whatever the tilt the hero dived with: the hero's own element stops turning.
    rotationFollowsBody = false;
    rotation = 0;
    b2AABB box{};
    // Marks whether box holds a fixture yet. Joining the first fixture with the zeroed box would
    // stretch it to the world's origin.
    bool any = false;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2AABB& a = f->GetAABB(0);
        box = any ? b2AABB{b2Min(box.lowerBound, a.lowerBound), b2Max(box.upperBound, a.upperBound)} : a;
        any = true;
    }
    const float halfHeight = any ? toDesign(box.upperBound.y - box.lowerBound.y) / 2 : 0;
    // The lowest y the fish sinks to: the screen's bottom edge less half its height and 20 units.
    // With a bottom edge at 480 and a half height of 30, that is 430.
    form.diveDepth = ScreenSizeMgr::SCREEN.y + SCREEN_OFFSET.y - halfHeight - 20;
    return true;
}

bool Gobbo2::stopDiving() {
    if (state != gobbo::FISH) {
        return false;
    }
    rebuildAs("gobbo", static_cast<float>(fullSize));
    changeForm(gobbo::PLAIN, gobbo::WATER);
    // Undoes what dive switched off, so that the element turns with the body again.
    rotationFollowsBody = true;
    return true;
}

void Gobbo2::setCollisionMask(unsigned mask) {
    b2Fixture* first = body ? body->GetFixtureList() : nullptr;
    if (!first) {
        return;
    }
    // The first fixture's filter is copied to all the others, its category and group included.
    // Box2D masks have 16 bits, so listed numbers from 16 to 31 have no effect here.
    b2Filter filter = first->GetFilterData();
    filter.maskBits = static_cast<uint16_t>(mask & 0xFFFF);
    for (b2Fixture* f = first; f; f = f->GetNext()) {
        f->SetFilterData(filter);
        f->Refilter();
    }
}

void Gobbo2::setGhostMode(bool on) {
    GameScene* s = getScene();
    // Loose polygons are moved while the ghost's mask still applies. Were the full mask restored
    // first, the hero could be solid while standing inside one of them.
    if (form.ghost && !on && body && s && s->world) {
        pushLoosePolygonsAside();
    }
    detachOwnRopes();
    form.ghost = on;
    // The ghost keeps the same body, so changing the mask is enough and nothing is rebuilt.
    setCollisionMask(on ? formDesign.ghostCollisionMask : 0xFFFF);
    changeForm(on ? gobbo::GHOST : gobbo::PLAIN, environment);
    mouthOpen = false;
}

// Collects the bodies first and moves them after the query, because moving them changes the tree
// that the query walks. The caller has already checked the body, the scene and the world.
void Gobbo2::pushLoosePolygonsAside() {
    const float r = formDesign.ghostPushAsideRadius;
    const b2Vec2 centre = body->GetWorldCenter();
    struct Query : b2QueryCallback {
        std::vector<b2Body*> found;
        bool ReportFixture(b2Fixture* fixture) override {
            b2Body* b = fixture->GetBody();
            SingleBodyObject* owner = SingleBodyObject::objectOf(b);
            // A body with several fixtures is reported once for each; without the search it would
            // be pushed several times.
            if (b->GetType() == b2_dynamicBody && owner && (owner->kind & GameBody::LevelPolygon) &&
                std::find(found.begin(), found.end(), b) == found.end()) {
                found.push_back(b);
            }
            // True tells Box2D to go on with the query.
            return true;
        }
    } query;
    b2AABB box{centre - b2Vec2(r, r), centre + b2Vec2(r, r)};
    getScene()->world->QueryAABB(&query, box);
    for (b2Body* b : query.found) {
        const b2Vec2 d = b->GetWorldCenter() - centre;
        const float length = d.Length();
        // The query covers a square, so its corners reach beyond the radius. At distance zero
        // there is no direction to push in.
        if (length <= 0 || length > r) {
            continue;
        }
        // The push is a full radius, whatever the distance: with r = 2 and d = (0.6, 0.8) the body
        // moves by (1.2, 1.6) and ends up 3 away.
        b->SetTransform(b->GetPosition() + (r / length) * d, b->GetAngle());
    }
}

// Turns the climb into hovering: no gravity, the hover damping, and no vertical speed unless a
// flow holds the bird. hoverStart asks flightRule to clear the vertical speed once more; a caller
// that wants a flow or a pump to keep moving the bird clears it.
void Gobbo2::stopFlyingUp() {
    if (!body) {
        return;
    }
    if (!isTrappedByFlow()) {
        body->SetLinearVelocity(b2Vec2(body->GetLinearVelocity().x, 0));
        body->SetAwake(true);
    }
    body->SetLinearDamping(formDesign.flyingDamping);
    body->SetGravityScale(0);
    form.hoverStart = true;
    form.rising = false;
}

void Gobbo2::restoreGravityAndDamping() {
    if (!body) {
        return;
    }
    if (state == gobbo::BIRD) {
        body->SetGravityScale(formDesign.flyingGravity);
        // A climbing bird and a hovering one are damped differently, so rising must be up to date
        // before this is called.
        body->SetLinearDamping(form.rising ? formDesign.flyingUpDamping : formDesign.flyingDamping);
        return;
    }
    SingleBodyObject::restoreGravityAndDamping();
}

void Gobbo2::applyPumpImpulse(const b2Vec2& impulse, const b2Vec2& point, float power) {
    if (state == gobbo::BIRD) {
        if (form.rising) {
            // A pump does nothing to a climbing bird until it has slowed near the top; then the
            // pump ends the climb.
            if (!form.slow) {
                return;
            }
            stopFlyingUp();
            // Otherwise the next flightRule would wipe out the vertical speed this pump is about
            // to give.
            form.hoverStart = false;
        }
        SingleBodyObject::applyPumpImpulse(formDesign.flyingPumpMultiplier * impulse, point, power);
        return;
    }
    if (state == gobbo::FISH) {
        SingleBodyObject::applyPumpImpulse(formDesign.divePumpMult * impulse, point, power);
        return;
    }
    SingleBodyObject::applyPumpImpulse(impulse, point, power);
}

KaDictionary* Gobbo2::getDesignCopyForUnderWater() {
    KaDictionary* copy = SingleBodyObject::getDesignCopyForUnderWater();
    if (copy && state == gobbo::FISH) {
        // Only the fish replaces these two values; the other forms keep what the base class put in
        // the copy.
        design::setNumber(copy, "gravityScale", formDesign.diveGravityScale);
        design::setNumber(copy, "linearDamping", formDesign.diveLinearDamping);
    }
    return copy;
}

// Only flows are ever refused: by a ghost at all times, and by a climbing bird until it has slowed
// near the top.
bool Gobbo2::interactsWith(GameBodyType kind) {
    if (kind != GameBody::Flow) {
        return true;
    }
    if (form.ghost) {
        return false;
    }
    return form.rising ? form.slow : true;
}

void Gobbo2::onBeforeTeleportation(b2Vec2 destination) {
    if (state == gobbo::MOUSE && wheelchair) {
        wheelchair->pullIn();
    }
    if (state == gobbo::BIRD && form.rising && body) {
        form.correctionFromX = x;
        form.correctionFromY = y;
        form.correctionToX = toDesign(destination.x);
        form.correctionToY = toDesign(destination.y);
        // While this is set, updateForm leaves out flightRule, which would otherwise compare the
        // new position with the old target.
        form.correctionPending = true;
    }
}

void Gobbo2::onAfterTeleportation(b2Vec2) {
    if (state == gobbo::MOUSE && wheelchair) {
        wheelchair->pullOut();
    }
    if (state == gobbo::BIRD && form.rising && form.correctionPending) {
        form.correctionPending = false;
        // Shifts the target by the length of the jump, so that the rest of the climb stays the
        // same. From y 300 to y 100, a target of 220 becomes 20, and 80 units remain either way.
        form.targetX += form.correctionToX - form.correctionFromX;
        form.targetY += form.correctionToY - form.correctionFromY;
    }
}

void Gobbo2::updateForm(float dt) {
    if (!body) {
        return;
    }
    settleRule();
    rollingRule();
    // The running means count calls, not seconds. Each water sample is 0 or 1, so its mean is the
    // share of recent steps spent under water. The samples go in before the form's rule, which
    // reads them.
    form.water.add(underWater ? 1.0f : 0.0f);
    form.speed.add(body->GetLinearVelocity().LengthSquared());
    form.verticalSpeed.add(body->GetLinearVelocity().y);
    if (state == gobbo::BIRD && !form.correctionPending) {
        flightRule(dt);
    } else if (state == gobbo::FISH) {
        diveRule(dt);
    } else if (state == gobbo::MOUSE && wheelchair) {
        if (!eating) {
            walkRule(dt);
        } else if (wheelchair->going) {
            // The walking rule rests while the hero eats: without this the wheels drove on past the candy.
            wheelchair->stop();
        }
    }
    const float inertia = body->GetInertia() + body->GetMass() * body->GetLocalCenter().LengthSquared();
    const float theta = wrappedAngle(body->GetAngle());
    const float omega = body->GetAngularVelocity();
    // After more than half of the last 59 steps in water, the torque turns the hero upright. The
    // angular velocity counts a tenth as much as the angle and damps the swing: at an angle of 0.5
    // and a velocity of -5 the torque is zero.
    if (form.water.mean(59) > 0.5f && body->GetType() == b2_dynamicBody) {
        body->ApplyTorque(-(theta + omega / 10) * formDesign.angularImpulseUnderwater * inertia, true);
    }
}

// Drives the climb by setting the velocity itself on each step. The climb ends at the target
// height, when it is blocked from above and no longer moves, or when a flow catches the bird in
// its slow last part.
void Gobbo2::flightRule(float dt) {
    form.flightTimer -= dt;
    if (!form.rising) {
        if (form.hoverStart && !isTrappedByFlow()) {
            form.hoverStart = false;
            body->SetLinearVelocity(b2Vec2(body->GetLinearVelocity().x, 0));
        }
    } else {
        const float climb = y - form.targetY;
        // The short and the long mean must both be near zero before the bird counts as stuck, so a
        // brief stop does not end the climb.
        const bool moving =
            std::fabs(form.verticalSpeed.mean(5)) >= 0.1f || std::fabs(form.verticalSpeed.mean(14)) >= 0.1f;
        if (climb <= 0) {
            form.reachedTarget = true;
            stopFlyingUp();
        } else if (moving || !form.hitAbove || form.flightTimer > 0) {
            // k is the share of the height already climbed, held at 0 when the bird has been
            // pushed below its start. The speed runs from 0.101 of flyingSpeed at the bottom,
            // through 0.076 halfway, to 0.001 at the top; 1.01 instead of 1 keeps it above zero,
            // so the target is reached.
            const float k = std::max(0.0f, 1 - climb / formDesign.flyingHeight);
            const float speed = formDesign.flyingSpeed * (1.01f - k * k) * 0.1f;
            bool skip = false;
            if (speed < formDesign.flyingSpeed * 0.1f * formDesign.flyingSpeedThreshold) {
                form.slow = true;
                if (isTrappedByFlow()) {
                    stopFlyingUp();
                    form.hoverStart = false;
                    skip = true;
                }
            }
            if (!skip) {
                // The climb is held vertical, with sideways speed cancelled on each step, until
                // the target or something static above has been met.
                const float vx = form.reachedTarget || form.hitStaticAbove ? body->GetLinearVelocity().x : 0;
                body->SetLinearVelocity(b2Vec2(vx, -speed));
                body->SetAwake(true);
            }
        } else {
            stopFlyingUp();
        }
    }
    const float inertia = body->GetInertia() + body->GetMass() * body->GetLocalCenter().LengthSquared();
    const float theta = wrappedAngle(body->GetAngle());
    body->ApplyTorque(-200 * (theta + body->GetAngularVelocity() / 10) * inertia, true);
}

void Gobbo2::diveRule(float dt) {
    if (!eating) {
        // The mean over 29 steps evens out short jolts, and y grows downward, so a positive value
        // is sinking. At exactly 0.2 neither act starts.
        const float vertical = form.verticalSpeed.mean(29);
        if (!form.hovering && vertical < 0.2f && form.water.mean(59) > 0.5f) {
            form.hovering = true;
            doAction(gobbo::HOVER_START);
        } else if (form.hovering && vertical > 0.2f) {
            form.hovering = false;
            doAction(gobbo::HOVER_END);
        }
    }
    if (body->GetType() != b2_dynamicBody) {
        return;
    }
    if (y <= form.diveDepth) {
        if (!isDraggedByFlow()) {
            // Scaling by dt makes the push per second independent of the step length.
            body->ApplyLinearImpulse(b2Vec2(0, formDesign.diveSpeed * dt), body->GetWorldCenter(), true);
        }
    } else {
        body->SetLinearVelocity(b2Vec2(0, 0));
    }
}

// Sets the full timeout, so that walkRule waits before it starts again. The caller must have
// checked that the chair exists.
void Gobbo2::stopWheelchairWalk() {
    if (!wheelchair->going) {
        return;
    }
    form.walkTimer = formDesign.walkingTimeout;
    wheelchair->stop();
    form.walking = false;
    doAction(gobbo::IDLE);
}

void Gobbo2::walkRule(float dt) {
    using namespace gobbo;
    // Any other act keeps the wheels still, since driving on would move the hero during a clip
    // that is not a walking one.
    if (act != IDLE && act != OPEN_MOUTH && act != TRAVEL && act != TRAVEL_OPEN_MOUTH && act != TRAVEL_CLOSE_MOUTH) {
        if (wheelchair->going) {
            wheelchair->stop();
        }
        return;
    }
    GameScene* s = getScene();
    SceneCandy* candy = s ? s->objects.firstCandy() : nullptr;
    if (!candy || !candy->body) {
        return;
    }
    form.walkTimer = std::max(0.0f, form.walkTimer - dt);
    const float candyX = candy->body->GetPosition().x;
    // The distance is in design units, while the side is judged in world units; both compare the
    // same two bodies.
    const float dx = std::fabs(toDesign(candyX) - x);
    const bool toRight = body->GetPosition().x <= candyX;
    // Within 40 units the hero keeps facing as it does, so it does not flip back and forth when
    // the candy is nearly above or below it.
    if (dx > 40 && toRight != (facingRight == 1)) {
        facingRight = toRight ? 1 : 0;
    }
    const float a = wrappedAngle(body->GetAngle());
    // Positive means that the front points downhill, because y grows downward and a left-facing
    // hero has the sign reversed.
    const float slope = facingRight ? a : -a;
    if (!form.walking) {
        // The walk starts beyond 40 units and stops below 20, so a distance near either limit does
        // not switch it on and off. The wheels are set going on a later step.
        form.walking =
            dx > 40 && !isDraggedByFlow() && form.walkTimer <= 0 && std::fabs(a) < formDesign.walkingMaxSlope;
        return;
    }
    if (dx < 20) {
        stopWheelchairWalk();
        return;
    }
    // A walk under way tolerates more than the slope it may start on, and more downhill than
    // uphill: with 25 degrees, 47.5 down and 27.5 up.
    const float limit = formDesign.walkingMaxSlope * (slope >= 0 ? 1.9f : 1.1f);
    if (std::fabs(a) > limit) {
        stopWheelchairWalk();
        return;
    }
    if (dx > 40) {
        facingRight = toRight ? 1 : 0;
        const Wheelchair::Direction direction = toRight ? Wheelchair::RIGHT : Wheelchair::LEFT;
        if (form.water.mean(5) <= kFormMostlyUnderWater) {
            // setGoing and the travel act run only when the wheels stand or the side changes, so
            // the clip and the timer are not restarted on each step.
            if (!wheelchair->going || wheelchair->direction != direction) {
                wheelchair->setGoing(direction);
                form.walking = true;
                doAction(TRAVEL);
                form.walkTimer = formDesign.walkingTimeout;
            }
        } else if (form.water.mean(59) > 0.7f) {
            // Under water the body is pushed instead of driven by the wheels. Multiplying by the
            // mass gives the same acceleration to a light and a heavy body.
            body->ApplyForce(b2Vec2(1.5f * body->GetMass() * static_cast<float>(direction), 0), body->GetWorldCenter(),
                             true);
            form.walking = true;
        }
    }
    // The samples are squared speeds, so 0.001 stands for about 0.03 m/s. Both the short and the
    // long mean must be that low before the hero counts as standing.
    if (form.speed.mean(5) < 0.001f && form.speed.mean(29) < 0.001f) {
        if (form.walkTimer <= 0) {
            // A hero that makes no headway goes back to a standing act once the timer has run out,
            // keeping its mouth open if it was.
            if (act == TRAVEL_OPEN_MOUTH) {
                doAction(OPEN_MOUTH);
            } else if (act != IDLE && act != OPEN_MOUTH) {
                doAction(IDLE);
            }
            form.walkTimer = formDesign.walkingTimeout;
        }
        return;
    }
    // The hero is moving, so a standing act is changed to its travelling counterpart; acts that
    // already travel are left to play on.
    if (act == OPEN_MOUTH) {
        doAction(TRAVEL_OPEN_MOUTH);
    } else if (act == IDLE) {
        doAction(TRAVEL);
    }
}
