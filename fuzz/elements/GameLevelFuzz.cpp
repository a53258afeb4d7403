// Untrusted bytes as a level file built with the game's own elements (pins, triggers, sensors, walking candies and
// the rest), the shipped design document, and stepped for a second. Nothing may stop the program.

#include "game/elements/GameElementFactory.h"
#include "game/world/level/KaMapLoader.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class GameLevelBuilder : public LevelDocumentDelegate {
public:
    void xmlLoaderFinished(XMLNode* root, KaString*, bool ok) override {
        if (!ok || !root) {
            return;
        }
        GameScene* scene = kaAlloc<GameScene>()->init();
        if (scene->loadMap(root)) {
            for (int i = 0; i < 60; ++i) {
                scene->update(GameScene::kStep * (i % 3 == 0 ? 2.0f : 1.0f));
            }
        }
        release(scene);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    GameElementFactory::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GameLevelBuilder builder;
    KaMapLoader* loader = kaAlloc<KaMapLoader>()->init(KaString::createWithUtf8("pyx3"), &builder);
    loader->loadMap(KaData::dataWithBytes(data, static_cast<int>(size)));
    release(loader);
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
