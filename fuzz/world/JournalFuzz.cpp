// Untrusted bytes as a replay journal: read by the recorder as the bundle's journal would be, and, when they parse
// as a journal at all, played as a hint replay of a shipped level built by the game's own elements (the level
// tool's factory): the level whose hash the journal carries, else one chosen by the journal's size. Their hash and
// version are set to the level's; indices, steps and points stay as they come. The shipped hint journals seed it.
// Nothing may stop the program or make it hang.

#include "game/elements/GameElementFactory.h"
#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/world/level/LevelHash.h"
#include "game/world/replay/LwRecorder.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/SceneRoles.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/MemoryArt.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The shipped levels (retained for the process), and each one by its hash. Held from a plain pointer, so that they
// stay reachable past the static destructors when the leak check runs.
struct ShippedLevels {
    std::vector<XMLNode*> levels;
    std::map<std::string, XMLNode*> byHash;
};
ShippedLevels* shipped = nullptr;

void readShippedLevels() {
    shipped = new ShippedLevels();
    const std::filesystem::path folder = std::filesystem::path(BRIX_BUNDLE_SOURCES) / "levels";
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        XMLNode* root = worldtest::readXml(file);
        if (!root || !root->name || root->name->getUtf8() != "level") {
            continue;
        }
        retain(root);
        shipped->levels.push_back(root);
        shipped->byHash[countLevelHash(root)->getUtf8()] = root;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(getenv("FUZZLOG") != nullptr);
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    static worldtest::MemoryArt art(BRIX_BUNDLE_SOURCES);
    ResourceProvider::install(&art);
    worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    GameElementFactory::install();
    readShippedLevels();
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LwRecorder reader("0123456789abcdef0123456789abcdef");
    reader.parse(data, size);

    RecordLw::Journal journal;
    if (shipped && !shipped->levels.empty() && size <= LwRecorder::kMaxJournalBytes &&
        journal.ParsePartialFromArray(data, static_cast<int>(size))) {
        const auto own = shipped->byHash.find(journal.level_hash());
        XMLNode* level = own != shipped->byHash.end() ? own->second : shipped->levels[size % shipped->levels.size()];
        GameScene* scene = kaAlloc<GameScene>()->init();
        if (scene->loadMap(level) && scene->levelHash) {
            journal.set_level_hash(scene->levelHash->getUtf8());
            journal.set_version(1);
            std::string bytes;
            if (journal.IsInitialized() && journal.SerializeToString(&bytes) &&
                scene->mainRecorder->parse(bytes.data(), bytes.size())) {
                scene->switchToPowers(1);
                for (int i = 0; i < 300; ++i) {
                    // A hint the replay stops at is answered where it stands, as a player would.
                    if (scene->currentHint && scene->replayPaused) {
                        const float x = scene->currentHint->x, y = scene->currentHint->y;
                        scene->processTouchDown(x, y, 0);
                        scene->processTouchUp(x, y, 0);
                    }
                    scene->update(GameScene::kStep);
                }
            }
        }
        release(scene);
        // A terrain's last task ends here, its result delivered (and dropped) with the level.
        ModifiableTerrain::settleWorker();
    }
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
