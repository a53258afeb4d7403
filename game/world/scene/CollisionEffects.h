#pragma once
// The level's collision effects: DeltaCollision remembers recent impacts (deduplicated by pair and distance),
// UniversalSoundGenerator plays a swoosh when a candy is suddenly flung and records hard impacts between kickable
// objects, AverageSpeedCalculator and AVEvaluator keep moving averages of a body's velocity, and LoopSoundHelper
// remembers the looping sounds the level started.

#include "game/world/scene/ContactListener.h"
#include "kaframework/ios/MovingAverage.h"
#include "kaframework/visual/BaseElement.h"

#include <box2d/b2_math.h>

#include <deque>
#include <map>
#include <set>

class b2Body;
class b2World;
class SingleBodyObject;

// Impacts kept for `duration` seconds; a new one between the same pair (same order) closer than `minDistance`
// to a kept one is not added.
class DeltaCollision : public BaseElement {
public:
    struct Collision {
        SingleBodyObject* a;
        SingleBodyObject* b;
        Vector point;
        float expiry;
    };

    static DeltaCollision* allocAndAutorelease();

    void dealloc() override;
    const char* className() const override { return "DeltaCollision"; }
    // Drops the expired impacts, then advances the clock.
    void update(float dt) override;

    // Whether the impact was new (recorded).
    bool addNewCollision(SingleBodyObject* a, SingleBodyObject* b, const Vector& point);

    float duration = 0;
    float minDistance = 0;
    float clock = 0;
    std::deque<Collision> impacts;
};

// The last 60 linear and angular velocities of one body (oldest first, zeros at the start) and the averages that
// its flags select (bit 0: the mean of the newest 5 linear velocities).
class AverageSpeedCalculator : public KaObject {
public:
    static constexpr int kSamples = 60;

    // Retained by its owner; the body is not owned.
    static AverageSpeedCalculator* createFor(b2Body* body, unsigned flags);

    const char* className() const override { return "AverageSpeedCalculator"; }

    void addSample(const b2Vec2& linear, float angular);
    const b2Vec2& linearAverage5() const { return average5_; }

    b2Body* body = nullptr;
    unsigned flags = 0;

private:
    b2Vec2 linear_[kSamples] = {};
    float angular_[kSamples] = {};
    int next_ = 0;
    b2Vec2 average5_{0, 0};
};

// Running means of a body's linear and angular velocity over the last 5, 14, 29 and 59 readings.
struct AVEvaluator {
    math_util::mavg<b2Vec2, 5, 14, 29, 59> linear;
    math_util::mavg<float, 5, 14, 29, 59> angular;

    void takeReadings(const b2Body* body);
};

// Child of the scene for one level: swoosh and impact memory.
class UniversalSoundGenerator : public BaseElement, public ContactBeginDelegate {
public:
    static UniversalSoundGenerator* allocAndAutorelease();

    // Registers for contact begins; the impact memory becomes a child.
    UniversalSoundGenerator* initWith(b2World* world, DeltaCollision* collisions);
    void dealloc() override;
    const char* className() const override { return "UniversalSoundGenerator"; }
    // The swoosh check over every candy and walking candy of the world.
    void update(float dt) override;

    // Records a hard impact between kickable objects; never stops the dispatch.
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    // Records the contact's first point (design pixels).
    void playSound(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact);

    static bool isSwooshable(unsigned kind);
    static bool isKickable(unsigned kind);

    b2World* world = nullptr;
    DeltaCollision* collisions = nullptr;
    std::map<b2Body*, AverageSpeedCalculator*> calculators;
};

// The looping sounds the level started, to be played again after the pause menu.
class LoopSoundHelper {
public:
    static std::set<int>& instance();
};
