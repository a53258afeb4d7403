#pragma once
// GameElementFactory: the game's rows of the level builder's table, one per element kind of the level file, and the
// level's finger traces. The kinds whose elements are not written yet have rows too (their designs are checked,
// stars, triggers and pumps share the object counter): their nodes are logged as not built. install() makes it the
// scene's factory and the rope strips the scene's rope drawer; the process keeps one.

#include "game/world/scene/LevelObjectFactory.h"

class GameElementFactory : public LevelObjectFactory {
public:
    GameElementFactory();

    // The process's factory and rope drawer, installed for the scene.
    static void install();

    SceneFingerTraces* createFingerTraceSystem(GameScene*, int maximumFingers) override;
    SceneHint* createHint(GameScene* scene, const SceneHintRequest& request) override;
    SceneCurtains* createCurtains(GameScene* scene) override;
    BaseElement* createTutorialFinger(GameScene* scene, int type, float x, float y, float delay, float angle) override;
    std::unique_ptr<SceneAbilities> createAbilities(GameScene* scene, SceneHero* hero,
                                                    const std::vector<AbilityTemplate>& templates) override;
};
