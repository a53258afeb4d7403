#pragma once
// MapGobbo: the hero standing on the pack page next to the level last played. A tap on a level makes him jump
// there; the page opens the level when the jump ends. While he is hungry a tap calls onHungryTap instead of a jump.
// Made through the page's hero maker (autoreleased, owned by the element tree). Main thread only.

#include "common/classes/EventBus/EventBus.h"
#include "game/screens/map/BookHero.h"

class MapGobbo : public BookHero {
public:
    // The hero's element tree and its timelines.
    static constexpr int kTree = 41;
    enum HeroTimeline { IDLE = 0, JUMP = 1, HUNGRY_IDLE = 2, BECOME_HUNGRY = 3 };
    static constexpr int kJumpSound = 280;
    // The position timeline of a jump takes this share of the jump animation.
    static constexpr float kJumpMoveShare = 0.8f;
    // The jump's sound follows its start by this much.
    static constexpr float kJumpSoundDelay = 0.01f;
    // Closer than this (the sum of both axes' distances) counts as standing on the target.
    static constexpr float kArrivedDistance = 0.1f;

    // New, initialised, autoreleased.
    static MapGobbo* create();

    MapGobbo* init() override;
    const char* className() const override { return "MapGobbo"; }

    // Jumps to the target (the parent's coordinates). Ignored while a jump runs; a target already reached reports
    // the end of the jump at once, without a jump or a sound.
    void jumpTo(Vector const& target) override;

    // The page's hero fields: animation (null when tree 41 is not loaded), hungry, onJumpFinished, onHungryTap.
    SubscriptionHandle subscription;

private:
    void hungerChanged(bool nowHungry);
    void jumpFinished();
};
