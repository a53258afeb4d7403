// Untrusted bytes as the master design document: every design it yields is built into a body of a scene's world
// (as a polygon, a rope point and, with a shipped level, as the level's objects) and stepped. Nothing may stop the
// program.

#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/MaterialPoint.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <box2d/b2_world.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

worldtest::TestFactory factory;
XMLNode* level = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    LevelObjectFactory::install(&factory);
    level = worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/grab_catches_candy.xml");
    if (level) {
        retain(level);
    }
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    const bool parsed = document->parseData(KaData::dataWithBytes(data, static_cast<int>(size)));
    MasterGameDesign* designs = MasterGameDesign::instance();
    designs->xmlLoaderFinished(parsed ? document->root : nullptr, KaString::createWithUtf8("fuzz"), parsed);
    release(document);

    GameScene* scene = kaAlloc<GameScene>()->init();
    KaArray<KaObject>* ids = designs->designs->allKeys();
    for (KaObject* id : *ids) {
        KaDictionary* design = designs->designCopyFor(static_cast<KaString*>(id));
        createBodyFor(scene->world, design, nullptr);
        MaterialPoint::allocAndAutorelease()->initWith(scene->world, static_cast<KaString*>(id), b2Vec2(1, 1));
    }
    for (int i = 0; i < 20; ++i) {
        scene->update(GameScene::kStep);
    }
    if (level) {
        scene->loadMap(level);
        for (int i = 0; i < 20; ++i) {
            scene->update(GameScene::kStep);
        }
    }
    release(scene);
    factory.starIds.clear();
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
