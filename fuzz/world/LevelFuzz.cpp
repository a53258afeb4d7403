// Untrusted bytes as a level file: read through the level loader, hashed, built into a scene by the game's own
// element rows with the shipped design document, and stepped for a second while the screen is tapped here and there,
// so that pumps blow, bubbles pop and abilities start, and swiped across (a touch down, moves, up) so that ropes are
// cut. Its corpus has a seed for every tag the builder knows. Nothing may stop the program.

#include "game/elements/GameElementFactory.h"
#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/world/level/KaMapLoader.h"
#include "game/world/level/LevelHash.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "tests/game/world/kit/MemoryArt.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr int kSteps = 60;
// A swipe takes this many steps: its touch down, a move on each of the next steps, and its touch up with the last.
constexpr int kSwipeSteps = 5;

// A second finger sweeps across the screen, one swipe after another: horizontal ones at heights a rope hangs at,
// then vertical and slanting ones, each cutting what it crosses as the player's finger does.
void swipeAcross(GameScene* scene, int step) {
    constexpr int kFinger = 1;
    const int swipe = step / kSwipeSteps;
    const int into = step % kSwipeSteps;
    const float f = static_cast<float>(into) / static_cast<float>(kSwipeSteps - 1);
    const float across = static_cast<float>((swipe * 173) % 960);
    float x = 0, y = 0;
    switch (swipe % 3) {
    case 0: // left to right
        x = -20 + f * 680;
        y = across;
        break;
    case 1: // top to bottom
        x = static_cast<float>((swipe * 131) % 640);
        y = -20 + f * 1000;
        break;
    default: // corner to corner
        x = f * 640;
        y = across * (1 - f) + (960 - across) * f;
        break;
    }
    if (into == 0) {
        scene->processTouchDown(x, y, kFinger);
        return;
    }
    scene->processTouchMove(x, y, kFinger);
    if (into == kSwipeSteps - 1) {
        scene->processTouchUp(x, y, kFinger);
    }
}

class Builder : public LevelDocumentDelegate {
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
            for (int i = 0; i < kSteps; ++i) {
                // A tap somewhere new every few steps, over the whole 640 x 960 screen.
                if (i % 5 == 0) {
                    const float x = static_cast<float>((i * 97) % 640);
                    const float y = static_cast<float>((i * 211) % 960);
                    scene->processTouchDown(x, y, 0);
                    scene->processTouchUp(x, y, 0);
                }
                swipeAcross(scene, i);
                scene->update(GameScene::kStep * (i % 3 == 0 ? 2.0f : 1.0f));
            }
        }
        release(scene);
        // A terrain's last task ends here, its result delivered (and dropped) with the level.
        ModifiableTerrain::settleWorker();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(getenv("FUZZLOG") != nullptr);
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    static worldtest::MemoryArt art(BRIX_BUNDLE_SOURCES);
    ResourceProvider::install(&art);
    worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    GameElementFactory::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Builder builder;
    KaMapLoader* loader = kaAlloc<KaMapLoader>()->init(KaString::createWithUtf8("pyx3"), &builder);
    loader->loadMap(KaData::dataWithBytes(data, static_cast<int>(size)));
    release(loader);
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
