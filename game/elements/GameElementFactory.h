#pragma once
// GameElementFactory: the level object factory of the game's elements. The level loader asks it for the hero,
// candies, grabs and their ropes, ropes between objects, stars, level polygons and the finger traces; kinds whose
// elements are not built yet answer null (the loader logs them as skipped). install() makes it the scene's factory and
// the rope strips the scene's rope drawer; the process keeps one.

#include "game/world/scene/LevelObjectFactory.h"

class GameElementFactory : public LevelObjectFactory {
public:
    // The process's factory and rope drawer, installed for the scene.
    static void install();

    SceneHero* createHero(GameScene*, KaDictionary* attributes) override;
    SceneCandy* createCandy(GameScene*, KaDictionary* attributes) override;
    SceneGrab* createGrab(GameScene*, KaDictionary* attributes) override;
    CollectibleItem* createStar(GameScene*, KaDictionary* attributes, unsigned long long id) override;
    ScenePolygon* createPolygon(GameScene*, KaDictionary* design, int polygonKind) override;
    SceneRope* createRope(GameScene*, KaDictionary* attributes, const LevelIdTable& ids) override;
    SceneRope* createGrabRope(GameScene*, SceneGrab* grab, SingleBodyObject* target, float length,
                              Vector targetOffset) override;
    void resetCollectedStars() override;
    SceneFingerTraces* createFingerTraceSystem(GameScene*, int maximumFingers) override;
};
