#pragma once
// Magnetron: the magnet boss, a heavy body with a magnet that it switches on and off by its two intervals. While the
// magnet is on it pulls every candy (or the bubble holding it) towards itself and brakes it; a candy that touches
// it is caught and the heroes lose it. Knocked over and at rest, it stands itself up. It finishes when the candy is
// eaten or lost, or when it leaves the screen. Its behaviour is a state machine; its looks are the boss tree.
// Made by the level loader (autoreleased); the scene keeps it as its boss.

#include "game/elements/state/StateComponent.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"

#include <memory>

class FlashAnimation;
class GameScene;
class KaDictionary;

class Magnetron : public SceneBoss, public ContactBeginDelegate, public ContactPreSolveDelegate {
public:
    enum MagnetronState { Intro = 0, MagnetOff = 1, MagnetOn = 2, CandyCaught = 3, Finished = 4 };

    static constexpr int kTree = 1;
    // Design pixels beyond the screen at which the boss has left it (finished, and removed).
    static constexpr int kOutOfScreenMargin = 40;
    static constexpr int kMagnetStopSound = 208;
    static constexpr int kHumSound = 209;
    static constexpr int kMagnetStartSound = 210;
    static constexpr int kRoarSound = 214;
    static constexpr int kIntroSound = 217;
    static constexpr int kCatchSound = 282;
    static constexpr int kCatchMagnetSound = 283;
    static constexpr int kFinishSound = 328;
    static constexpr int kFinishMagnetSound = 329;
    static constexpr float kDefaultMagnetism = 1000;
    // Bounds on the level's values: far beyond any real level, short of what throws a candy out of the world.
    static constexpr float kMaxInterval = 3600;
    static constexpr float kMaxMagnetism = 100000;
    static constexpr float kMaxDamping = 100;
    // The stand-up's hole (design pixels): a screen's width at most.
    static constexpr float kMaxHole = 1000;

    static Magnetron* alloc();
    const char* className() const override { return "Magnetron"; }
    void dealloc() override;
    void update(float dt) override;
    KaDictionary* getDesignCopy() override;
    void createBody() override;

    // The node's attributes over the design "boss"; the magnet from "boss_magnet_design". Out-of-range values
    // are clamped with one log line.
    virtual Magnetron* initWith(GameScene* scene, KaDictionary* attributes);
    // The design its body is made from: the node's attributes over the design "boss". Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    void transitionTo(int state) override;
    MagnetronState state() const;

    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool handlePreSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;

    // Lying between 60 and 300 degrees and nearly at rest.
    bool hasFallen() const;
    // Upright again (on the ground's slope); then the body animation plays `next` (none when 0 or less).
    void standUp(int next);
    // Every candy's (or its bubble's) own gravity and damping back; the candies' conjure effects stop.
    void releaseCandies();
    // Whether the body is moving by its recent velocities.
    bool isMoving() const;

    KaDictionary* design = nullptr;
    float magnetOnInterval = 0;
    float magnetOffInterval = 0;
    float magnetism = kDefaultMagnetism;
    float candyDamping = 0;
    float bubbleDamping = 0;
    float holeRadius = 1;
    float holeYOffset = 0;
    float stateTime = 0;
    bool caught = false;
    float roarTimer = 0;
    AVEvaluator velocities;
    std::unique_ptr<StateComponent<MagnetronState>> states;
    FlashAnimation* glow = nullptr;
    FlashAnimation* endEffect = nullptr;
    FlashAnimation* bodyAnimation = nullptr;

private:
    void buildStates();
    void buildViews();
    void pullCandies();
    bool playing(int timeline) const;
    void play(int timeline);
    void armRoar();
    void showGlow(bool shown);
    void playEndEffect();
};
