// Untrusted bytes as a level file: read through the level loader, hashed, built into a scene by the game's own
// element rows with the shipped design document, and stepped for a second while the screen is tapped here and there,
// so that pumps blow, bubbles pop and abilities start. Its corpus has a seed for every tag the builder knows.
// Nothing may stop the program.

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
#include "kaframework/visual/ElementFactory.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/MemoryAtlas.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The elements' art without GL: every image resource is a grid atlas in memory with quads enough for any part
// (the pixels are never uploaded, nothing is drawn), and every element-tree resource is read from its description
// in bundle-src/elements, by the catalogue's list of trees, on its first request. Both live as long as the process.
class MemoryArt : public ResourceProvider {
public:
    explicit MemoryArt(const std::string& bundleSources) : folder_(bundleSources + "/elements/") {
        std::ifstream list(bundleSources + "/catalogue/element_trees.csv");
        std::string line;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            int id = 0;
            char comma = 0;
            std::string name;
            if (fields >> id >> comma && comma == ',' && std::getline(fields, name) && !name.empty()) {
                treeNames_[id] = name;
            }
        }
    }

    ~MemoryArt() override {
        if (installed() == this) {
            install(nullptr);
        }
        for (auto& [id, tree] : trees_) {
            release(tree);
        }
        for (auto& [id, texture] : textures_) {
            release(texture);
        }
    }
    MemoryArt(const MemoryArt&) = delete;
    MemoryArt& operator=(const MemoryArt&) = delete;

    Texture2D* getTextureResource(int resourceId) override {
        Texture2D*& texture = textures_[resourceId];
        if (!texture) {
            texture = brixtest::newGridAtlas(resourceId, 64, 16, {{255, 255, 255, 255}, {90, 90, 90, 255}});
        }
        return texture;
    }

    BaseElement* getElementResource(int resourceId) override {
        auto known = trees_.find(resourceId);
        if (known != trees_.end()) {
            return known->second;
        }
        BaseElement* tree = nullptr;
        auto name = treeNames_.find(resourceId);
        if (name != treeNames_.end()) {
            if (XMLNode* root = worldtest::readXml(folder_ + name->second + ".xml")) {
                tree = ElementFactory::create()->generateElement(root);
                retain(tree);
            }
        }
        trees_[resourceId] = tree;
        return tree;
    }

private:
    std::string folder_;
    std::map<int, std::string> treeNames_;
    std::map<int, Texture2D*> textures_;
    std::map<int, BaseElement*> trees_;
};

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
            for (int i = 0; i < 60; ++i) {
                // A tap somewhere new every few steps, over the whole 640 x 960 screen.
                if (i % 5 == 0) {
                    const float x = static_cast<float>((i * 97) % 640);
                    const float y = static_cast<float>((i * 211) % 960);
                    scene->processTouchDown(x, y, 0);
                    scene->processTouchUp(x, y, 0);
                }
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
    static MemoryArt art(BRIX_BUNDLE_SOURCES);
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
