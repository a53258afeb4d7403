/*
 * Watches the world's bodies for two effects: a swoosh when a slow candy is suddenly fast, and a
 * short memory of hard impacts. Contact begins reach UniversalSoundGenerator during Box2D's step;
 * it filters them by kind and speed and hands the contact point to DeltaCollision. Its update
 * walks the world's body list and keeps one retained AverageSpeedCalculator for each candy body,
 * so the world must still exist whenever update runs.
 */
#include "game/world/scene/CollisionEffects.h"

#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/SceneRoles.h"
#include "game/world/scene/SingleBodyObject.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"

#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kSwooshSound = 264; // and 265
constexpr float kSwooshSpeed = 2.6f;
constexpr float kSwooshCalmAverage = 1.0f;

} // namespace

std::set<int>& LoopSoundHelper::instance() {
    // Allocated once and never freed, so no static destructor takes the set away at process exit.
    static std::set<int>* sounds = new std::set<int>();
    return *sounds;
}

DeltaCollision* DeltaCollision::allocAndAutorelease() {
    return kaAllocAndAutorelease<DeltaCollision>();
}

void DeltaCollision::dealloc() {
    impacts.clear();
    BaseElement::dealloc();
}

bool DeltaCollision::addNewCollision(SingleBodyObject* a, SingleBodyObject* b, const Vector& point) {
    // Squared distances are compared, which saves the square root. With minDistance at 0 the limit
    // is 0, no distance is below it and each impact counts as new.
    const float limit = minDistance * minDistance;
    for (const Collision& kept : impacts) {
        const Vector d = kept.point - point;
        if (kept.a == a && kept.b == b && d.x * d.x + d.y * d.y < limit) {
            return false;
        }
    }
    // New records go to the back, so the deque stays sorted by expiry as long as duration is not
    // lowered while impacts are kept. The binary search in update depends on that order.
    impacts.push_back(Collision{a, b, point, clock + duration});
    return true;
}

void DeltaCollision::update(float dt) {
    BaseElement::update(dt);
    // In expiry order: the first record still due is found by binary search.
    auto keep = std::lower_bound(impacts.begin(), impacts.end(), clock,
                                 [](const Collision& c, float now) { return c.expiry < now; });
    // An impact whose expiry equals the clock stays, as the comparison is strict. The clock moves
    // on only after this, so an impact that runs out during this dt goes at the next update.
    impacts.erase(impacts.begin(), keep);
    clock += dt;
}

AverageSpeedCalculator* AverageSpeedCalculator::createFor(b2Body* tracked, unsigned flagBits) {
    AverageSpeedCalculator* calculator = kaAlloc<AverageSpeedCalculator>();
    calculator->init();
    calculator->body = tracked;
    calculator->flags = flagBits;
    return autorelease(calculator);
}

void AverageSpeedCalculator::addSample(const b2Vec2& linear, float angular) {
    linear_[next_] = linear;
    angular_[next_] = angular;
    // next_ is now the slot of the oldest sample, and the newest lies one before it.
    next_ = (next_ + 1) % kSamples;
    if (flags & 1) {
        b2Vec2 sum(0, 0);
        for (int i = 1; i <= 5; ++i) {
            // Adding kSamples keeps the index from going negative: with next_ at 2 the slots read
            // are 1, 0, 59, 58 and 57. The initial zeros count too, so the mean is pulled towards
            // zero until five samples are in.
            sum += linear_[(next_ - i + kSamples) % kSamples];
        }
        average5_ = 0.2f * sum;
    }
}

void AVEvaluator::takeReadings(const b2Body* body) {
    linear.ring[linear.index] = body->GetLinearVelocity();
    linear.advance();
    angular.ring[angular.index] = body->GetAngularVelocity();
    angular.advance();
}

UniversalSoundGenerator* UniversalSoundGenerator::allocAndAutorelease() {
    return kaAllocAndAutorelease<UniversalSoundGenerator>();
}

UniversalSoundGenerator* UniversalSoundGenerator::initWith(b2World* inWorld, DeltaCollision* impactMemory) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    world = inWorld;
    collisions = impactMemory;
    // Without an impact memory the swoosh check still works, and playSound returns at once.
    if (collisions) {
        addChild(collisions);
    }
    ContactListener::instance().addContactBeginDelegate(this);
    return this;
}

void UniversalSoundGenerator::dealloc() {
    // The listener holds a plain pointer to this object, so it must be taken off the list before
    // the memory goes.
    ContactListener::instance().removeContactBeginDelegate(this);
    for (auto& [body, calculator] : calculators) {
        // Balances the retain made in update when the calculator was stored.
        release(calculator);
    }
    calculators.clear();
    BaseElement::dealloc();
}

bool UniversalSoundGenerator::isSwooshable(unsigned kind) {
    return kind == GameBody::Candy || kind == GameBody::WalkingCandy;
}

bool UniversalSoundGenerator::isKickable(unsigned kind) {
    switch (kind) {
    case GameBody::LevelPolygon:
    case GameBody::ModifiableTerrain:
    case GameBody::Candy:
    case GameBody::WalkingCandy:
    case GameBody::Hero:
        return true;
    default:
        return false;
    }
}

bool UniversalSoundGenerator::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    if (!isKickable(a->kind) || !isKickable(b->kind) || !a->body || !b->body) {
        return false;
    }
    const float v = (a->body->GetLinearVelocity() - b->body->GetLinearVelocity()).Length();
    // At a relative speed of 2 the sum is 0.026 + 0.076 = 0.102 and the impact counts; at 1.9 it
    // is about 0.093 and does not. Only the bodies' linear velocities enter, not their spin.
    if (!(0.013f * v + 0.019f * v * v > 0.1f)) {
        return false;
    }
    // The kind is tested first because the cast to ScenePolygon holds only for a level polygon.
    if (a->kind == GameBody::LevelPolygon && static_cast<ScenePolygon*>(a)->polygonKind == ScenePolygon::Glass) {
        return false;
    }
    playSound(a, b, contact);
    return false;
}

void UniversalSoundGenerator::playSound(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) {
    // A contact that involves a sensor begins with no manifold points, so there would be no
    // position to record.
    if (!collisions || !contact || contact->GetManifold()->pointCount < 1) {
        return;
    }
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    collisions->addNewCollision(a, b, toDesign(manifold.points[0]));
}

void UniversalSoundGenerator::update(float dt) {
    BaseElement::update(dt);
    if (!world) {
        return;
    }
    // The candy bodies seen in this pass; the loop at the end drops the calculators of those not
    // in it.
    std::set<b2Body*> met;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        SingleBodyObject* object = SingleBodyObject::objectOf(body);
        if (!object || !isSwooshable(object->kind)) {
            continue;
        }
        met.insert(body);
        auto found = calculators.find(body);
        if (found == calculators.end()) {
            AverageSpeedCalculator* calculator = AverageSpeedCalculator::createFor(body, 1);
            retain(calculator);
            calculators[body] = calculator;
            // The first sight of a body only creates its calculator; speed checks and samples
            // start at the next update.
            continue;
        }
        AverageSpeedCalculator* calculator = found->second;
        const b2Vec2 velocity = body->GetLinearVelocity();
        // The average is read before this frame's sample is added, so it describes the motion
        // before the fling. A candy going from rest to a steady 3 passes with averages of 0 and
        // 0.6, then fails at 1.2.
        if (velocity.Length() > kSwooshSpeed && calculator->linearAverage5().Length() < kSwooshCalmAverage) {
            ::playSound(kSwooshSound + static_cast<int>(arc4random_uniform(2)));
        }
        calculator->addSample(velocity, body->GetAngularVelocity());
    }
    // A body missing from this pass has left the world or changed kind. It may already be
    // destroyed, so its pointer serves only as a key here and is not followed.
    for (auto it = calculators.begin(); it != calculators.end();) {
        if (met.count(it->first)) {
            ++it;
        } else {
            release(it->second);
            it = calculators.erase(it);
        }
    }
}

PROCESS_HOOK_RESET(ProcessHook::LoopSounds, [] { LoopSoundHelper::instance().clear(); })
