#pragma once
// MapGobbo: the hero standing on the pack page next to the level last played. A tap on a level makes him jump
// there; the page opens the level when the jump ends. While he is hungry a tap calls onHungryTap instead of a jump.
// Made by the page (autoreleased, owned by the element tree). Main thread only.

#include "common/classes/EventBus/EventBus.h"
#include "kaframework/visual/BaseElement.h"

#include <cstdint>
#include <functional>

class FlashAnimation;

class MapGobbo : public BaseElement {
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
    void jumpTo(Vector const& target);
    // Whether a jump's position timeline runs.
    bool jumping();

    FlashAnimation* animation = nullptr; // child of the hero, or null when tree 41 is not loaded
    int32_t hungry = 0;
    std::function<void(MapGobbo*)> onJumpFinished;
    std::function<void(MapGobbo*)> onHungryTap;
    SubscriptionHandle subscription;

private:
    void hungerChanged(bool nowHungry);
    void jumpFinished();
};
