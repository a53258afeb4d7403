/*
 * Watches one zone for a candy and keeps the state from which blocksTouches answers. initWith
 * builds the body and joins both contact lists; a begin contact marks the candy inside and
 * restarts the count, update adds up the stay, and an end contact clears the mark. dealloc leaves
 * both lists again.
 */
#include "game/elements/sensor/TutorialSensor.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"

TutorialSensor* TutorialSensor::alloc() {
    return kaAlloc<TutorialSensor>();
}

void TutorialSensor::dealloc() {
    ContactListener::instance().removeContactBeginDelegate(this);
    ContactListener::instance().removeContactEndDelegate(this);
    SceneTutorialSensor::dealloc();
}

KaDictionary* TutorialSensor::designFor(KaDictionary* attributes) {
    return MasterGameDesign::designUnder("tutorial_sensor", attributes);
}

TutorialSensor* TutorialSensor::initWith(GameScene* s, KaDictionary* attributes) {
    if (!s || !SingleBodyObject::initWith(s, 0)) {
        return nullptr;
    }
    KaDictionary* design = designFor(attributes);
    attachB2Body(createBodyFor(s->world, design, nullptr));
    if (!body) {
        return nullptr;
    }
    // Read from the node's own attributes, not from the merged design, so a delay written in the
    // design has no effect here.
    delay = design::number(attributes, "delay", 0);
    disabled = !design::is(attributes, "tutorial", "balloons_1candy");
    kind = GameBody::TutorialSensor;
    candyInside = kEmpty;
    ContactListener::instance().addContactBeginDelegate(this);
    ContactListener::instance().addContactEndDelegate(this);
    return this;
}

void TutorialSensor::update(float delta) {
    if (candyInside != kEmpty && delta > 0) {
        heldFor += delta;
    }
}

bool TutorialSensor::isCandyEntering(SingleBodyObject* a, SingleBodyObject* b) const {
    return !disabled && b == this && a && (a->kind == GameBody::Candy || a->kind == GameBody::WalkingCandy);
}

bool TutorialSensor::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) {
    if (!isCandyEntering(a, b)) {
        return false;
    }
    // A delay of 0, the default, differs from kEmpty and so marks the candy; a delay of -1 equals
    // it and leaves the zone empty.
    candyInside = delay;
    heldFor = 0;
    return true;
}

bool TutorialSensor::handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) {
    if (!isCandyEntering(a, b)) {
        return false;
    }
    candyInside = kEmpty;
    return true;
}
