#include "game/elements/GameElementFactory.h"

#include "game/elements/candy/Candy.h"
#include "game/elements/grab/Grab.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/elements/polygon/LevelPolygon.h"
#include "game/elements/rope/Bungee.h"
#include "game/elements/rope/Rope.h"
#include "game/elements/star/Star.h"
#include "game/elements/traces/FingerTraceSystem.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/ProcessHooks.h"

namespace {

// Initialised objects autoreleased; a refused one is freed and answered as null.
template <class T>
T* made(T* object, bool ok) {
    if (!ok) {
        release(object);
        return nullptr;
    }
    return autorelease(object);
}

void drawRopeStrips() {
    MultipleBungeeDrawer::instance().drawBungees();
}

} // namespace

void GameElementFactory::install() {
    static GameElementFactory factory;
    LevelObjectFactory::install(&factory);
    installSceneRopeBatchDrawer(drawRopeStrips);
}

SceneHero* GameElementFactory::createHero(GameScene* scene, KaDictionary* attributes) {
    Gobbo2* hero = Gobbo2::alloc();
    return made(hero, hero->initWith(scene, attributes, &scene->input.gestureManager) != nullptr);
}

SceneCandy* GameElementFactory::createCandy(GameScene* scene, KaDictionary* attributes) {
    Candy* candy = Candy::alloc();
    return made(candy, candy->initWith(scene, attributes) != nullptr);
}

SceneGrab* GameElementFactory::createGrab(GameScene* scene, KaDictionary* attributes) {
    Grab* grab = Grab::alloc();
    return made(grab, grab->initWith(scene, attributes) != nullptr);
}

CollectibleItem* GameElementFactory::createStar(GameScene* scene, KaDictionary* attributes, unsigned long long id) {
    Star* star = Star::alloc();
    return made(star, star->initWith(scene, attributes, id) != nullptr);
}

ScenePolygon* GameElementFactory::createPolygon(GameScene* scene, KaDictionary* design, int polygonKind) {
    LevelPolygon* polygon = LevelPolygon::alloc();
    return made(polygon, polygon->initWith(scene, design, polygonKind) != nullptr);
}

SceneRope* GameElementFactory::createRope(GameScene* scene, KaDictionary* attributes, const LevelIdTable& ids) {
    Rope* rope = Rope::alloc();
    return made(rope, rope->initWith(scene, attributes, ids) != nullptr);
}

SceneRope* GameElementFactory::createGrabRope(GameScene* scene, SceneGrab* grab, SingleBodyObject* target, float length,
                                              Vector targetOffset) {
    if (!grab->body || !target->body) {
        return nullptr;
    }
    Rope* rope = Rope::alloc();
    return made(rope, rope->initWith(scene, grab->body, target->body, length, Vector(0, 0), targetOffset) != nullptr);
}

void GameElementFactory::resetCollectedStars() {
    Star::collectedInLevel = 0;
}

SceneFingerTraces* GameElementFactory::createFingerTraceSystem(GameScene* scene, int maximumFingers) {
    FingerTraceSystem* traces = FingerTraceSystem::alloc();
    return made(traces, traces->initWithMaximumFingersRopes(scene, maximumFingers) != nullptr);
}

PROCESS_HOOK_RESET(ProcessHook::LevelObjects, [] {
    LevelObjectFactory::install(nullptr);
    installSceneRopeBatchDrawer(nullptr);
})
