/*
 * Gives a body a set of motorised wheels that can be switched between solid and non-colliding.
 * create makes one circle body per configured position and hangs it on the owner with a revolute
 * joint; the wheels start as sensors with their motors braking. pullOut and pullIn change only
 * whether the wheels collide, while setGoing and stop change only the motors, so the two states
 * are independent. applyOffset and setLinearVelocity carry the wheels along when the owner is
 * moved or given a velocity from outside the physics step.
 */
#include "game/elements/hero/wheelchair/Wheelchair.h"

#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

// Returns an autoreleased chair, or null without a scene, world or owner. A wheel that fails to
// initialise is released and skipped, so the chair may hold fewer wheels than there are configured
// positions.
Wheelchair* Wheelchair::create(GameScene* scene, const WheelchairConfig& config, b2Body* owner, GameBodyType kind) {
    if (!scene || !scene->world || !owner) {
        return nullptr;
    }
    Wheelchair* chair = autorelease(kaAlloc<Wheelchair>());
    chair->init();
    for (const b2Vec2& p : config.wheelPositions) {
        Wheel* wheel = kaAlloc<Wheel>();
        if (!wheel->initWith(scene, 0)) {
            release(wheel);
            continue;
        }
        wheel->kind = kind;
        wheel->speed = config.speed;
        wheel->torque = config.torque;
        wheel->idleTorqueCoef = config.idleTorqueCoef;
        wheel->offset = p;
        wheel->owner = owner;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // The wheel starts at the owner's centre, not at its anchor; the joint then draws it out
        // to p as the world steps.
        def.position = owner->GetPosition();
        def.angle = 0;
        def.awake = true;
        def.allowSleep = true;
        def.bullet = false;
        def.gravityScale = 1;
        b2Body* body = scene->world->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 2 * toWorld(config.wheelRadius);
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.friction = config.driveFriction;
        fixture.density = config.wheelDensity;
        fixture.restitution = 0;
        // Starts pulled in: a sensor reports overlaps but gets no collision response. Its density
        // still counts, so the wheel adds mass even while pulled in.
        fixture.isSensor = true;
        fixture.filter.categoryBits = 1;
        fixture.filter.maskBits = 0xFFFF;
        fixture.filter.groupIndex = 0;
        body->CreateFixture(&fixture);
        wheel->attachB2Body(body);
        b2RevoluteJointDef joint;
        joint.bodyA = owner;
        joint.bodyB = body;
        joint.localAnchorA = p;
        joint.localAnchorB.SetZero();
        // The wheel overlaps its owner, so contacts between the two would fight the joint once the
        // wheel is solid.
        joint.collideConnected = false;
        joint.enableLimit = false;
        joint.enableMotor = true;
        joint.motorSpeed = 0;
        // Zero speed with a small torque limit makes the motor a weak brake: torque 1 and
        // coefficient 0.1 resist turning with at most 0.1.
        joint.maxMotorTorque = config.torque * config.idleTorqueCoef;
        wheel->joint = static_cast<b2RevoluteJoint*>(scene->world->CreateJoint(&joint));
        body->SetBullet(true);
        chair->wheels.push_back(wheel);
    }
    return chair;
}

// Releases the reference that create kept from kaAlloc for each wheel, and empties the list before
// the base class finishes.
void Wheelchair::dealloc() {
    for (Wheel* wheel : wheels) {
        // The joint goes with the wheel's body.
        wheel->joint = nullptr;
        release(wheel);
    }
    wheels.clear();
    KaObject::dealloc();
}

// Only the collision response goes: bodies, joints and motor settings stay, so a chair that was
// going still has its motors driven.
void Wheelchair::pullIn() {
    pulledOut = false;
    for (Wheel* wheel : wheels) {
        b2Fixture* f = wheel->body ? wheel->body->GetFixtureList() : nullptr;
        if (f && !f->IsSensor()) {
            wheel->body->SetAwake(true);
            f->SetSensor(true);
        }
    }
}

void Wheelchair::pullOut() {
    pulledOut = true;
    for (Wheel* wheel : wheels) {
        if (!wheel->body || !wheel->owner) {
            continue;
        }
        // Brings the wheel back to the owner's centre with angle 0 before it turns solid, so it
        // comes out from inside the owner rather than from wherever it drifted. This happens even
        // if the wheel is already solid.
        wheel->body->SetTransform(wheel->owner->GetPosition(), 0);
        b2Fixture* f = wheel->body->GetFixtureList();
        if (f && f->IsSensor()) {
            wheel->body->SetAwake(true);
            setFixtureSensor(f, false);
        }
    }
}

void Wheelchair::stop() {
    for (Wheel* wheel : wheels) {
        if (wheel->joint) {
            wheel->joint->SetMotorSpeed(0);
            // The motor stays enabled, so the idle torque holds the wheels back instead of letting
            // them roll freely.
            wheel->joint->SetMaxMotorTorque(wheel->torque * wheel->idleTorqueCoef);
        }
    }
    going = false;
}

void Wheelchair::setGoing(Direction newDirection) {
    for (Wheel* wheel : wheels) {
        if (wheel->joint) {
            // The enum's numeric value is the multiplier, so changing it changes the wheel speed:
            // a value of -1 with speed 3.14 asks for -3.14 radians per second.
            wheel->joint->SetMotorSpeed(static_cast<float>(newDirection) * wheel->speed);
            wheel->joint->SetMaxMotorTorque(wheel->torque);
            wheel->joint->EnableMotor(true);
            wheel->joint->EnableLimit(false);
        }
    }
    going = true;
    direction = newDirection;
}

// Shifts the wheels by a world-space offset and keeps their angles and velocities. The owner is
// not moved here; unless it shifts by the same amount, the joints pull the two back together.
void Wheelchair::applyOffset(const b2Vec2& offset) {
    for (Wheel* wheel : wheels) {
        if (wheel->body) {
            wheel->body->SetTransform(wheel->body->GetPosition() + offset, wheel->body->GetAngle());
        }
    }
}

void Wheelchair::setLinearVelocity(const b2Vec2& velocity) {
    for (Wheel* wheel : wheels) {
        if (wheel->body && wheel->body->GetType() != b2_staticBody) {
            wheel->body->SetLinearVelocity(velocity);
            // A zero velocity does not wake a sleeping wheel.
            if (velocity.LengthSquared() > 0) {
                wheel->body->SetAwake(true);
            }
        }
    }
}
