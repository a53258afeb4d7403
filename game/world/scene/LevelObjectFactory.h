#pragma once
// The builders of the level's game objects, which live in the layers above the scene: the level loader asks the
// installed factory for each object of the level file, and the game layer installs a factory that makes its
// elements (the hero, candies, ropes, stars ...) by their own initialisers. A kind the factory does not build
// answers null: the loader logs that the kind was skipped and builds the rest of the level.
// Every object is answered autoreleased; the scene keeps it.

#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Vector.h"

#include <unordered_map>
#include <vector>

class BaseElement;
class GameScene;
class KaDictionary;
class MovableBodyObject;
class CollectibleItem;
class SceneBodyHolder;
class SceneBoss;
class SceneBubble;
class SceneCandy;
class SceneFingerTraces;
class SceneGrab;
class SceneHero;
class ScenePolygon;
class SceneRope;
class SceneWater;
class SingleBodyObject;
class SmoothCyclePath;
class XMLNode;

struct KaStringContentHash {
    size_t operator()(const KaString* s) const { return s ? static_cast<size_t>(s->hash()) : 0; }
};
struct KaStringContentEqual {
    bool operator()(const KaString* a, const KaString* b) const { return a == b || (a && a->isEqualToString(b)); }
};
// The level's objects by "id" text, alive while the level is built.
using LevelIdTable = std::unordered_map<KaString*, SingleBodyObject*, KaStringContentHash, KaStringContentEqual>;

class LevelObjectFactory {
public:
    virtual ~LevelObjectFactory() = default;

    // The installed factory (not owned; null removes it). Without one every kind is skipped.
    static void install(LevelObjectFactory* factory);
    static LevelObjectFactory* installed();

    // "gobbo": the hero from the node's attributes (it merges its own designs).
    virtual SceneHero* createHero(GameScene*, KaDictionary* attributes) { return nullptr; }
    // "candy" and "walking_candy".
    virtual SceneCandy* createCandy(GameScene*, KaDictionary* attributes) { return nullptr; }
    virtual SceneCandy* createWalkingCandy(GameScene*, KaDictionary* attributes) { return nullptr; }
    virtual SceneWater* createWater(GameScene*, KaDictionary* attributes) { return nullptr; }
    virtual SceneBoss* createBoss(GameScene*, KaDictionary* attributes) { return nullptr; }
    virtual SceneGrab* createGrab(GameScene*, KaDictionary* attributes) { return nullptr; }
    virtual SceneBodyHolder* createTeleport(GameScene*, KaDictionary* attributes) { return nullptr; }
    virtual SceneBodyHolder* createFlow(GameScene*, KaDictionary* attributes) { return nullptr; }
    // Stars and triggers get the level's object id of their number.
    virtual CollectibleItem* createStar(GameScene*, KaDictionary* attributes, unsigned long long id) { return nullptr; }
    virtual SingleBodyObject* createTrigger(GameScene*, KaDictionary* attributes, unsigned long long id) {
        return nullptr;
    }
    virtual SingleBodyObject* createPump(GameScene*, KaDictionary* attributes, KaDictionary* pumpDesign) {
        return nullptr;
    }
    // A level polygon from its built design; kind 0 movable, 1 static, 2 glass.
    virtual ScenePolygon* createPolygon(GameScene*, KaDictionary* design, int polygonKind) { return nullptr; }
    virtual MovableBodyObject* createPin(GameScene*, KaDictionary* attributes) { return nullptr; }
    // Designs "bubble" and "tutorial_sensor" with the node's attributes merged over them.
    virtual SceneBubble* createBubble(GameScene*, KaDictionary* design) { return nullptr; }
    virtual SingleBodyObject* createTutorialSensor(GameScene*, KaDictionary* design) { return nullptr; }
    virtual SingleBodyObject* createSurfaceObject(GameScene*, KaDictionary* attributes) { return nullptr; }
    // Type 0 tap, 1 swipe.
    virtual BaseElement* createTutorialFinger(GameScene*, KaDictionary* attributes, int type) { return nullptr; }
    // One terrain of all "modifiable_terrain" pieces, at the first piece's origin.
    virtual SingleBodyObject* createModifiableTerrain(GameScene*, const std::vector<SmoothCyclePath*>& pieces,
                                                      Vector origin) {
        return nullptr;
    }
    // "rope_instance": null when its ends are not both in the table.
    virtual SceneRope* createRope(GameScene*, KaDictionary* attributes, const LevelIdTable& ids) { return nullptr; }
    // A grab's rope to its target (length and target offset in design pixels).
    virtual SceneRope* createGrabRope(GameScene*, SceneGrab* grab, SingleBodyObject* target, float length,
                                      Vector targetOffset) {
        return nullptr;
    }
    // "challenge" (fruit false) and "fruit_challenge"; false when no challenge is built.
    virtual bool setupChallenge(XMLNode* element, bool fruit) { return false; }
    // The level's stars are all in the scene: the count of stars collected in the level starts again at 0.
    virtual void resetCollectedStars() {}
    // The traces of up to that many fingers, made once the level is built.
    virtual SceneFingerTraces* createFingerTraceSystem(GameScene*, int maximumFingers) { return nullptr; }
};
