// Untrusted bytes as a replay journal: read by the recorder as the bundle's journal would be, and, when they parse
// as a journal at all, played as a hint replay of a shipped level (their hash and version set to the level's), with
// indices, steps and points as they come. Nothing may stop the program or make it hang.

#include "game/world/replay/LwRecorder.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

worldtest::TestFactory journalFactory;
XMLNode* journalLevel = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    LevelObjectFactory::install(&journalFactory);
    worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    journalLevel = worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/ropes_and_stars.xml");
    if (journalLevel) {
        retain(journalLevel);
    }
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LwRecorder reader("0123456789abcdef0123456789abcdef");
    reader.parse(data, size);

    RecordLw::Journal journal;
    if (journalLevel && size <= LwRecorder::kMaxJournalBytes &&
        journal.ParsePartialFromArray(data, static_cast<int>(size))) {
        GameScene* scene = kaAlloc<GameScene>()->init();
        if (scene->loadMap(journalLevel) && scene->levelHash) {
            journal.set_level_hash(scene->levelHash->getUtf8());
            journal.set_version(1);
            std::string bytes;
            if (journal.IsInitialized() && journal.SerializeToString(&bytes) &&
                scene->mainRecorder->parse(bytes.data(), bytes.size())) {
                scene->switchToPowers(1);
                for (int i = 0; i < 300; ++i) {
                    scene->update(GameScene::kStep);
                }
            }
        }
        release(scene);
    }
    journalFactory.starIds.clear();
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
