/*
 * Ties a scene element to one Box2D body. attachB2Body links the two through the body's user data,
 * and update then copies the body's position and angle into the element in design units and
 * degrees. destroyB2Body and forgetB2Body undo the link, while recreateBody swaps in a new body
 * that keeps the motion and the ropes. The state methods save the body's motion for a recording
 * and put it back. Most methods accept an object without a body and then do nothing to it.
 */
#include "game/world/scene/SingleBodyObject.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kBodyRadiansToDegrees = 180.0f / 3.14159265358979f;
}

// Out of line: the weak scene pointer needs the scene's full type.
SingleBodyObject::SingleBodyObject() = default;
SingleBodyObject::~SingleBodyObject() = default;

// Null for a null body and for one whose link was cleared, so callers in contact or query code
// must expect null.
SingleBodyObject* SingleBodyObject::objectOf(const b2Body* b) {
    return b ? reinterpret_cast<SingleBodyObject*>(const_cast<b2Body*>(b)->GetUserData().pointer) : nullptr;
}

SingleBodyObject* SingleBodyObject::initWith(GameScene* owner, unsigned long long objectId) {
    if (!initWith(owner ? owner->world : nullptr, objectId)) {
        return nullptr;
    }
    surface = false;
    scene = owner;
    return this;
}

SingleBodyObject* SingleBodyObject::initWith(b2World* inWorld, unsigned long long objectId) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    id = objectId;
    world = inWorld;
    holdingBubble = nullptr;
    trappedByFlow = false;
    surface = false;
    recreatePending = false;
    rotationFollowsBody = true;
    return this;
}

SingleBodyObject* SingleBodyObject::initWithGameSceneAndDesign(GameScene* owner, KaDictionary* design,
                                                               unsigned long long objectId) {
    if (!initWith(owner, objectId)) {
        return nullptr;
    }
    // Read after initWith, which resets surface to false.
    surface = design::flag(design, "is_surface", false);
    return this;
}

// The order matters: the pending removal is cancelled and the bubble lets go while the object is
// still whole, then the body goes, and the base class comes last.
void SingleBodyObject::dealloc() {
    if (GameScene* owner = scene.get()) {
        owner->unscheduleRemoveGameObject(this);
    }
    if (SceneBubble* bubble = holdingBubble) {
        // Cleared before the call, so that anything dropHoldee triggers no longer finds a bubble
        // here.
        holdingBubble = nullptr;
        bubble->dropHoldee(false, true);
    }
    destroyB2Body();
    BaseElement::dealloc();
}

// Lets go of the body without destroying it, and of the world too; the body is left to its world.
void SingleBodyObject::forgetB2Body() {
    if (body) {
        body->GetUserData().pointer = 0;
    }
    body = nullptr;
    world = nullptr;
}

void SingleBodyObject::destroyB2Body() {
    if (!body) {
        return;
    }
    // Ropes are detached while the object and its body still lead to each other; after the lines
    // below they could not be matched.
    if (GameScene* owner = scene.get()) {
        owner->detachRopes(this, false);
    }
    b2Body* old = body;
    // DestroyBody ends the body's contacts, and the listeners it calls then get null from objectOf
    // instead of a leaving object.
    old->GetUserData().pointer = 0;
    body = nullptr;
    b2World* bodyWorld = old->GetWorld();
    if (bodyWorld->IsLocked()) {
        // Box2D would abort: the scene destroys it once the step ends.
        GameScene* owner = scene.get();
        if (owner && owner->world == bodyWorld) {
            owner->destroyAfterStep(old);
        } else {
            KaLog::error("SingleBodyObject: a body was destroyed inside a step of a world without its scene (%s); it "
                         "is left to its world",
                         className());
        }
        return;
    }
    bodyWorld->DestroyBody(old);
}

// Takes over a body and reads the element's state from it. A body held before is not destroyed,
// which recreateBody relies on; null only clears the pointer.
void SingleBodyObject::attachB2Body(b2Body* newBody) {
    body = newBody;
    if (!body) {
        return;
    }
    world = body->GetWorld();
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
    x = toDesign(body->GetPosition().x);
    y = toDesign(body->GetPosition().y);
    rotation = body->GetAngle() * kBodyRadiansToDegrees;
    // The first fixture in the list speaks for the whole body; setSensor keeps all of them alike.
    const b2Fixture* first = body->GetFixtureList();
    sensor = first ? first->IsSensor() : false;
    savedGravityScale = body->GetGravityScale();
    savedLinearDamping = body->GetLinearDamping();
    fixtureCount = 0;
    for (const b2Fixture* f = first; f; f = f->GetNext()) {
        ++fixtureCount;
    }
}

void SingleBodyObject::attachVisualElement(BaseElement* element) {
    visualElement = element;
    if (!element) {
        return;
    }
    element->setAnchors(HCENTER | VCENTER);
    addChild(element);
    if (body) {
        x = toDesign(body->GetPosition().x);
        y = toDesign(body->GetPosition().y);
        rotation = body->GetAngle() * kBodyRadiansToDegrees;
    }
}

// Without a body only the flag changes, and the next attachB2Body overwrites it with what the
// fixture says.
void SingleBodyObject::setSensor(bool value) {
    if (value == sensor) {
        return;
    }
    sensor = value;
    if (body) {
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            setFixtureSensor(f, value);
        }
    }
}

bool SingleBodyObject::isOutOfScreen(int margin, int levelWidth, int levelHeight) {
    // With margin 50, a horizontal offset of 20, a level 320 wide and a screen 480 wide, m is 200
    // and the object is out below x -220 or from 700 on.
    const float m = static_cast<float>(margin + 150);
    const float offX = SCREEN_OFFSET.x;
    const float offY = SCREEN_OFFSET.y;
    // The screen's margins widen what is visible on both sides of the level: a wide window shows more beside it,
    // a tall one more above and below. A level larger than the screen keeps its own extent.
    const float right = std::max(static_cast<float>(levelWidth), ScreenSizeMgr::SCREEN.x) + offX + m;
    const float bottom = std::max(static_cast<float>(levelHeight), ScreenSizeMgr::SCREEN.y) + offY + m;
    if (x < -offX - m || x >= right || y < -offY - m || y >= bottom) {
        return true;
    }
    // Under water the sideways limit is 150 closer, but it counts only for a body that has almost
    // stopped, slower than 0.01 m/s (0.0001 squared).
    if (underWater &&
        (x > ScreenSizeMgr::SCREEN.x + offX + static_cast<float>(margin) || x < -offX - static_cast<float>(margin))) {
        return body && body->GetLinearVelocity().LengthSquared() < 0.0001f;
    }
    return false;
}

void SingleBodyObject::update(float dt) {
    if (recreatePending) {
        // Cleared first, so a request made during recreateBody survives to the next update. The
        // swap comes before the copying below, which then reads the new body.
        recreatePending = false;
        recreateBody();
    }
    BaseElement::update(dt);
    if (body) {
        x = toDesign(body->GetPosition().x);
        y = toDesign(body->GetPosition().y);
        if (rotationFollowsBody) {
            rotation = body->GetAngle() * kBodyRadiansToDegrees;
        }
    }
}

// Replaces the body while the old one still exists: its motion is read, createBody must leave a
// different body in the field, and the ropes move over before the old one is destroyed. It
// destroys directly, with no detour for a locked world, so it must run outside a physics step.
void SingleBodyObject::recreateBody() {
    b2Body* old = body;
    if (!old) {
        return;
    }
    const b2Vec2 position = old->GetPosition();
    const float angle = old->GetAngle();
    const b2Vec2 velocity = old->GetLinearVelocity();
    const float spin = old->GetAngularVelocity();
    // Removed before createBody, so that a picture attached there does not stand beside the old
    // one.
    if (visualElement) {
        removeChild(visualElement);
        visualElement = nullptr;
    }
    createBody();
    if (body == old || !body) {
        KaLog::error("SingleBodyObject: %s made no new body; the old one stays", className());
        body = old;
        return;
    }
    body->SetTransform(position, angle);
    if (body->GetType() != b2_staticBody) {
        body->SetLinearVelocity(velocity);
        body->SetAngularVelocity(spin);
    }
    restoreGravityAndDamping();
    if (GameScene* owner = scene.get()) {
        // Destroying a Box2D body also destroys its joints, so the ropes must have moved to the
        // new body by then.
        for (SceneRope* rope : owner->objects.liveRopes()) {
            rope->detachAndAttach(old, body);
        }
    }
    old->GetUserData().pointer = 0;
    old->GetWorld()->DestroyBody(old);
}

KaDictionary* SingleBodyObject::getDesignCopyForUnderWater() {
    KaDictionary* copy = getDesignCopy();
    if (!copy) {
        return nullptr;
    }
    KaDictionary* water = MasterGameDesign::designCopyFor("water_design");
    const float multiplier = design::number(water, "gravity_multiplier", 0);
    // Gravity is scaled but both dampings are replaced: a gravityScale of 2 with a multiplier of
    // 0.25 gives 0.5.
    design::setNumber(copy, "gravityScale", multiplier * design::number(copy, "gravityScale", 0));
    design::setNumber(copy, "linearDamping", design::number(water, "water_damping", 0));
    design::setNumber(copy, "angularDamping", design::number(water, "water_angular_damping", 0));
    return copy;
}

void SingleBodyObject::onAttachedToRope(SceneRope* rope) {
    if (rope) {
        ++ropeCount;
    }
}

void SingleBodyObject::onDetachedFromRope(SceneRope* rope) {
    if (rope) {
        --ropeCount;
    }
}

void SingleBodyObject::restoreGravityAndDamping() {
    if (body) {
        body->SetGravityScale(savedGravityScale);
        body->SetLinearDamping(savedLinearDamping);
    }
}

// A new state is due 60 frames after the last, or sooner once the body has moved over 0.5 m on an
// axis or turned over 10 degrees. Saved at frame 120, it is due at 180, or at 130 if x has changed
// by 0.6. A last frame of 0 counts as nothing saved.
bool SingleBodyObject::wouldSaveObjectState(int frame) const {
    if (!body) {
        return false;
    }
    const b2Vec2 p = body->GetPosition();
    return lastSavedFrame == 0 || frame >= lastSavedFrame + 60 || std::fabs(p.x - lastSavedX) > 0.5f ||
           std::fabs(p.y - lastSavedY) > 0.5f || std::fabs(body->GetAngle() - lastSavedAngle) > 0.17453292f;
}

void SingleBodyObject::dumpObjectState(BodyState* state, int frame, bool withVelocities) {
    if (!body || !state) {
        return;
    }
    const b2Vec2 p = body->GetPosition();
    state->x = p.x;
    state->y = p.y;
    state->angle = body->GetAngle();
    // Without velocities those fields stay as the caller left them.
    if (withVelocities) {
        state->vx = body->GetLinearVelocity().x;
        state->vy = body->GetLinearVelocity().y;
        state->angularVelocity = body->GetAngularVelocity();
    }
    // These become the reference that wouldSaveObjectState measures from.
    lastSavedFrame = frame;
    lastSavedX = p.x;
    lastSavedY = p.y;
    lastSavedAngle = body->GetAngle();
}

// Applies what the state holds: position and angle only together, the linear velocity only as a
// pair, the spin by itself. Absent or non-finite values leave the body as it is.
void SingleBodyObject::applyObjectState(const BodyState& state) {
    if (!body) {
        return;
    }
    if (state.x && state.y && state.angle && std::isfinite(*state.x) && std::isfinite(*state.y) &&
        std::isfinite(*state.angle) &&
        (body->GetPosition().x != *state.x || body->GetPosition().y != *state.y || body->GetAngle() != *state.angle)) {
        body->SetTransform(b2Vec2(*state.x, *state.y), *state.angle);
    }
    if (body->GetType() == b2_staticBody) {
        return;
    }
    if (state.vx && state.vy && std::isfinite(*state.vx) && std::isfinite(*state.vy)) {
        body->SetLinearVelocity(b2Vec2(*state.vx, *state.vy));
    }
    if (state.angularVelocity && std::isfinite(*state.angularVelocity)) {
        body->SetAngularVelocity(*state.angularVelocity);
    }
}

void SingleBodyObject::applyPumpImpulse(const b2Vec2& impulse, const b2Vec2& point, float power) {
    if (body && body->GetType() == b2_dynamicBody) {
        // The impulse acts at a world point, so one off the centre of mass also spins the body;
        // true wakes a sleeping one.
        body->ApplyLinearImpulse(power * impulse, point, true);
    }
}
