/*
 * Creates, empties and searches the per-kind lists through which the scene reaches its objects.
 * makeLists comes first: forget uses the flows and the other arrays without a null check, so it
 * may run only between makeLists and releaseAll. firstHero and firstCandy accept a missing or
 * empty list and answer null.
 */
#include "game/world/scene/SceneObjects.h"

#include "game/world/scene/MovableBodyObject.h"

#include <algorithm>

namespace {

template <class T>
KaArray<T>* newList() {
    return kaAlloc<KaArray<T>>()->initWithCapacity(10);
}

} // namespace

// The pointers are overwritten without a release, so the lists of an earlier level must have gone
// through releaseAll before. Water and boss are not touched here.
void SceneObjects::makeLists() {
    pins = newList<MovableBodyObject>();
    staticPolygons = newList<ScenePolygon>();
    dynamicPolygons = newList<ScenePolygon>();
    heroes = newList<SceneHero>();
    stars = newList<CollectibleItem>();
    candies = newList<SceneCandy>();
    pumps = newList<SingleBodyObject>();
    grabs = newList<SceneGrab>();
    triggers = newList<SingleBodyObject>();
    circleSquareTriggers = newList<SingleBodyObject>();
    tutorialSensors = newList<SceneTutorialSensor>();
    bubbles = newList<SceneBubble>();
    flows = newList<SceneBodyHolder>();
}

void SceneObjects::releaseAll() {
    releaseAndNull(boss);
    releaseAndNull(pins);
    releaseAndNull(staticPolygons);
    releaseAndNull(dynamicPolygons);
    if (heroes) {
        heroes->removeAllObjects();
    }
    releaseAndNull(heroes);
    releaseAndNull(stars);
    releaseAndNull(candies);
    releaseAndNull(pumps);
    releaseAndNull(grabs);
    releaseAndNull(triggers);
    releaseAndNull(circleSquareTriggers);
    ropes.clear();
    releaseAndNull(water);
    tutorialFingers.clear();
    releaseAndNull(tutorialSensors);
    releaseAndNull(bubbles);
    modifiableTerrains.clear();
    teleports.clear();
    surfaceObjects.clear();
    pinTriggerOrdinals.clear();
    releaseAndNull(flows);
}

void SceneObjects::forget(SingleBodyObject* object) {
    for (SceneBodyHolder* flow : *flows) {
        if (flow) {
            flow->releaseBody(object);
        }
    }
    // Every teleport is told before the erase below, so the leaving object may itself be one of
    // them.
    for (const auto& teleport : teleports) {
        teleport->releaseBody(object);
    }
    // A portal that leaves is no destination any more.
    teleports.erase(std::remove_if(teleports.begin(), teleports.end(),
                                   [object](const auto& teleport) { return teleport.get() == object; }),
                    teleports.end());
    staticPolygons->removeObject(object);
    dynamicPolygons->removeObject(object);
    pins->removeObject(object);
    stars->removeObject(object);
    candies->removeObject(object);
    circleSquareTriggers->removeObject(object);
    bubbles->removeObject(object);
    flows->removeObject(object);
    // The boss is a single reference, not a list entry, so it is compared as a SingleBodyObject
    // and dropped here.
    if (boss && static_cast<SingleBodyObject*>(boss) == object) {
        releaseAndNull(boss);
    }
}

// The result is a snapshot of raw pointers: a caller may change the ropes while looping over it,
// but it keeps no rope alive.
std::vector<SceneRope*> SceneObjects::liveRopes() const {
    std::vector<SceneRope*> alive;
    alive.reserve(ropes.size());
    for (const auto& rope : ropes) {
        if (rope) {
            alive.push_back(rope.get());
        }
    }
    return alive;
}

SceneHero* SceneObjects::firstHero() const {
    return heroes && heroes->count() > 0 ? heroes->objectAt(0) : nullptr;
}

SceneCandy* SceneObjects::firstCandy() const {
    return candies && candies->count() > 0 ? candies->objectAt(0) : nullptr;
}
