#pragma once
// TutorialSensor: an invisible zone of a tutorial level. While a candy is inside an enabled sensor the scene ignores
// the player's touches. Only "tutorial" = "balloons_1candy" enables one; its "delay" marks the candy inside (a
// delay of -1 marks nothing). Made by the level loader (autoreleased); the scene's tutorial-sensor list keeps it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"

class GameScene;
class KaDictionary;

class TutorialSensor : public SceneTutorialSensor, public ContactBeginDelegate, public ContactEndDelegate {
public:
    static constexpr float kEmpty = -1.0f;

    static TutorialSensor* alloc();

    const char* className() const override { return "TutorialSensor"; }
    void dealloc() override;
    void update(float) override {}

    // The node's attributes over the design "tutorial_sensor".
    virtual TutorialSensor* initWith(GameScene* scene, KaDictionary* attributes);
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    bool blocksTouches() const override { return !disabled && candyInside != kEmpty; }

    float delay = 0;
    float candyInside = kEmpty;
    bool disabled = true;

private:
    bool isCandyEntering(SingleBodyObject* a, SingleBodyObject* b) const;
};
