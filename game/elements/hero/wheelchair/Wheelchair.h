#pragma once
// Wheelchair: the wheels the hero drives on in its mouse form. Small wheel bodies hinged to the hero's body by
// motorised revolute joints; pulled in they are sensors and touch nothing, pulled out they carry the hero. The hero
// makes one with every mouse body and releases it before that body goes.

#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/SingleBodyObject.h"
#include "kaframework/ios/KaObject.h"

#include <box2d/b2_math.h>

#include <vector>

class GameScene;
class b2Body;
class b2RevoluteJoint;

struct WheelchairConfig {
    float speed = 3.14f;
    float timeout = 4;
    float maxSlope = 0.6f;
    float driveFriction = 4;
    float torque = 1;
    float idleTorqueCoef = 0.2f;
    float wheelOffsetX = 1;
    float wheelOffsetY = 1;
    float middleWheelOffsetY = 2;
    // Metres, in the hero body's frame.
    std::vector<b2Vec2> wheelPositions;
    float wheelDensity = 1.13f;
    // Design pixels.
    float wheelRadius = 8;
};

class Wheelchair : public KaObject {
public:
    enum Direction : int { LEFT = -1, RIGHT = 1 };

    class Wheel : public SingleBodyObject {
    public:
        const char* className() const override { return "Wheel"; }
        // Flows do not act on the wheels.
        bool interactsWith(GameBodyType kind) override { return kind != GameBody::Flow; }

        float speed = 0;
        b2Body* owner = nullptr;
        b2RevoluteJoint* joint = nullptr;
        float torque = 0;
        float idleTorqueCoef = 0;
        b2Vec2 offset;
    };

    // An autoreleased wheelchair of one wheel per configured position, pulled in and stopped.
    static Wheelchair* create(GameScene* scene, const WheelchairConfig& config, b2Body* owner, GameBodyType kind);
    void dealloc() override;
    const char* className() const override { return "Wheelchair"; }

    void pullIn();
    void pullOut();
    void stop();
    void setGoing(Direction direction);
    void applyOffset(const b2Vec2& offset);
    void setLinearVelocity(const b2Vec2& velocity);

    std::vector<Wheel*> wheels; // retained
    bool pulledOut = false;
    bool going = false;
    Direction direction = RIGHT;
};
