// Untrusted bytes as a level file: read through the level loader, hashed, built into a scene with the stand-in
// elements and the shipped design document, and stepped for a second. Nothing may stop the program.
// Built a second time with the game's own elements (BRIX_FUZZ_GAME_ELEMENTS), whose scene is also tapped while it
// steps, so that pumps blow and bubbles pop.

#ifdef BRIX_FUZZ_GAME_ELEMENTS
#include "game/elements/GameElementFactory.h"
#endif
#include "game/world/level/KaMapLoader.h"
#include "game/world/level/LevelHash.h"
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

worldtest::TestFactory factory;

class Builder : public XMLDomLoaderDelegate {
public:
    void xmlLoaderFinished(XMLNode* root, KaString*, bool ok) override {
        if (!ok || !root) {
            return;
        }
        if (countLevelHash(root)->length() != 32) {
            __builtin_trap();
        }
        GameScene* scene = kaAlloc<GameScene>()->init();
        if (scene->loadMap(root)) {
            for (int i = 0; i < 60; ++i) {
#ifdef BRIX_FUZZ_GAME_ELEMENTS
                // A tap somewhere new every few steps, over the whole 640 x 960 screen.
                if (i % 5 == 0) {
                    const float x = static_cast<float>((i * 97) % 640);
                    const float y = static_cast<float>((i * 211) % 960);
                    scene->processTouchDown(x, y, 0);
                    scene->processTouchUp(x, y, 0);
                }
#endif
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
#ifdef BRIX_FUZZ_GAME_ELEMENTS
    GameElementFactory::install();
#else
    LevelObjectFactory::install(&factory);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Builder builder;
    KaMapLoader* loader = kaAlloc<KaMapLoader>()->init(KaString::createWithUtf8("pyx3"), &builder);
    loader->loadMap(KaData::dataWithBytes(data, static_cast<int>(size)));
    release(loader);
    factory.starIds.clear();
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
