#pragma once
// LevelObjectFactory: what the layers above the scene give the level loader: the rows of the element kinds they
// build (LevelRows.h) and the finger traces of a level. The game's element factory installs one for the process;
// the tests install their stand-ins. Without one, every kind of the level file but the scene's own is skipped.

#include "game/world/level/LevelTemplate.h"
#include "game/world/scene/LevelRows.h"

#include <memory>
#include <vector>

class SceneAbilities;
class SceneCurtains;
class SceneFingerTraces;
class SceneHero;
class SceneHint;
struct SceneHintRequest;

class LevelObjectFactory {
public:
    LevelObjectFactory() = default;
    virtual ~LevelObjectFactory() = default;
    // Rows may hold on to their factory: it stays where it was made.
    LevelObjectFactory(const LevelObjectFactory&) = delete;
    LevelObjectFactory& operator=(const LevelObjectFactory&) = delete;

    // The installed factory (not owned; null removes it).
    static void install(LevelObjectFactory* factory);
    static LevelObjectFactory* installed();

    // The traces of up to that many fingers, made once the level is built (autoreleased); null for none.
    virtual SceneFingerTraces* createFingerTraceSystem(GameScene*, int maximumFingers) { return nullptr; }
    // A hint of the hint replay (autoreleased); null for none, and the replay then does not stop there.
    virtual SceneHint* createHint(GameScene*, const SceneHintRequest&) { return nullptr; }
    // The level's curtains (autoreleased); null for none.
    virtual SceneCurtains* createCurtains(GameScene*) { return nullptr; }
    // A tutorial finger (type 0 tap, 1 swipe) at a level point (half design pixels), autoreleased; null for none.
    virtual BaseElement* createTutorialFinger(GameScene*, int type, float x, float y, float delay, float angle) {
        return nullptr;
    }

    // The abilities of a level built for its first hero (none when it has no hero); null for none.
    virtual std::unique_ptr<SceneAbilities> createAbilities(GameScene*, SceneHero* hero,
                                                            const std::vector<AbilityTemplate>& templates) {
        return nullptr;
    }

    // The kinds this factory builds, one row each.
    std::vector<LevelRow> rows;
};
