#pragma once
// SceneObjects: the level's game objects as the scene keeps them by kind, for its step, its drawing and the other
// objects' queries. The lists retain their objects, but what keeps an object alive is the scene's children: every
// object is also one of them. Ropes and tutorial fingers are held weakly: one that dies leaves an empty slot, which
// every loop skips. The scene owns one by value; its initScene makes the lists and its deinitScene drops them.

#include "game/world/scene/SceneRoles.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/utility/shared.h"

#include <string>
#include <unordered_map>
#include <vector>

class CollectibleItem;
class MovableBodyObject;

struct SceneObjects {
    // New empty lists (a new level).
    void makeLists();
    // Drops every list and reference, the objects' own order kept (the heroes are emptied one by one first).
    void releaseAll();
    // An object leaving the scene: the flows and teleports let go of it and it leaves the lists of objects that
    // can leave (both polygon lists, pins, stars, candies, circle/square triggers, bubbles, flows, teleports; not
    // the heroes, grabs, pumps, triggers or tutorial sensors).
    void forget(SingleBodyObject* object);

    // The ropes still alive, in order.
    std::vector<SceneRope*> liveRopes() const;
    // The level's first hero and first candy, or null.
    SceneHero* firstHero() const;
    SceneCandy* firstCandy() const;

    // The first hero is the hero.
    KaArray<SceneHero>* heroes = nullptr;
    KaArray<SceneCandy>* candies = nullptr;
    KaArray<CollectibleItem>* stars = nullptr;
    KaArray<SceneGrab>* grabs = nullptr;
    KaArray<MovableBodyObject>* pins = nullptr;
    KaArray<SingleBodyObject>* pumps = nullptr;
    KaArray<SceneBubble>* bubbles = nullptr;
    KaArray<SceneBodyHolder>* flows = nullptr;
    KaArray<SingleBodyObject>* triggers = nullptr;
    KaArray<SingleBodyObject>* circleSquareTriggers = nullptr;
    KaArray<SceneTutorialSensor>* tutorialSensors = nullptr;
    KaArray<ScenePolygon>* staticPolygons = nullptr;
    KaArray<ScenePolygon>* dynamicPolygons = nullptr;
    std::vector<utility::shared<SceneTerrain>> modifiableTerrains;
    std::vector<utility::shared<SceneBodyHolder>> teleports;
    std::vector<utility::shared<SingleBodyObject>> surfaceObjects;
    std::vector<utility::weak<SceneRope>> ropes;
    std::vector<utility::weak<BaseElement>> tutorialFingers;
    // By a pin's name, the ordinal of the last trigger that names it (its colour): a pin finds it without walking
    // every trigger's targets.
    std::unordered_map<std::string, unsigned long long> pinTriggerOrdinals;
    // At most one of each (retained).
    SceneWater* water = nullptr;
    SceneBoss* boss = nullptr;
};
