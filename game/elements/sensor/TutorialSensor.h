#pragma once
// TutorialSensor: an invisible zone of a tutorial level. While a candy passes through an enabled sensor the scene
// ignores the player's touches, for kLongestHold at most: a candy that comes to rest inside must not lock the level.
// Only "tutorial" = "balloons_1candy" enables one; its "delay" marks the candy inside (a delay of -1 marks nothing).
// Made by the level loader (autoreleased); the scene's tutorial-sensor list keeps it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"

class GameScene;
class KaDictionary;

class TutorialSensor : public SceneTutorialSensor, public ContactBeginDelegate, public ContactEndDelegate {
public:
    static constexpr float kEmpty = -1.0f;
    // Seconds a candy's stay blocks the touches; past it the player may cut again.
    static constexpr float kLongestHold = 1.0f;

    static TutorialSensor* alloc();

    const char* className() const override { return "TutorialSensor"; }
    void dealloc() override;
    // Counts how long the candy has stayed inside.
    void update(float delta) override;

    // The node's attributes over the design "tutorial_sensor".
    virtual TutorialSensor* initWith(GameScene* scene, KaDictionary* attributes);
    // The design its body is made from: the node's attributes over the design "tutorial_sensor". Autoreleased.
    static KaDictionary* designFor(KaDictionary* attributes);
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool blocksTouches() const override { return !disabled && candyInside != kEmpty && heldFor < kLongestHold; }

    float delay = 0;
    float candyInside = kEmpty;
    // Seconds since the candy entered.
    float heldFor = 0;
    bool disabled = true;

private:
    bool isCandyEntering(SingleBodyObject* a, SingleBodyObject* b) const;
};
