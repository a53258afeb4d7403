#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/IntegritySettings.h"
#include "kaframework/core/platform/Keychain.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"

using namespace brixtest;

namespace {

class StateHelperTest : public PlayerDataTest {};

} // namespace

TEST_F(StateHelperTest, TheTableHasFivePacksOfTheirLevelsWithBossesAtTheEnds) {
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    const size_t sizes[] = {15, 17, 22, 22, 22};
    ASSERT_EQ(5u, info.packs.size());
    int levels = 0;
    for (size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(sizes[p], info.packs[p].levels.size());
        EXPECT_EQ(1, info.packs[p].levels.back().boss);
        levels += static_cast<int>(info.packs[p].levels.size());
    }
    EXPECT_EQ(98, levels);
    EXPECT_EQ(1, info.packs[4].levels[10].boss);
    EXPECT_EQ(5u, allLevelPacks().size());
}

TEST_F(StateHelperTest, AStatusReadsBackOnlyWithItsCompanionFromThisDevice) {
    open();
    EXPECT_EQ(2, StateHelper::getPackStatus(0));
    EXPECT_EQ(0, StateHelper::getPackStatus(1));
    StateHelper::setLevelStatus(2, 5, 0b11011);
    EXPECT_EQ("PREFS_LEVEL_STATUS__2_5", StateHelper::levelStatusKey(2, 5)->getUtf8());
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(2, 5));
    prefs->savePreferences();
    relaunch();
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(2, 5));

    // The value edited without its companion counts as never played once the cache is stale.
    prefs->setIntForKey(0b11111, StateHelper::levelStatusKey(2, 5), true);
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(2, 5));
    relaunch();
    EXPECT_EQ(0, StateHelper::getLevelStatus(2, 5));
    EXPECT_EQ(0, prefs->getIntForKey(StateHelper::levelStatusKey(2, 5)));

    // Copied from another device: another identifier, another companion.
    StateHelper::setLevelStatus(0, 1, 3);
    prefs->savePreferences();
    close();
    ::unlink(homePath(KaNative::Keychain::FILE_NAME).c_str());
    relaunch();
    EXPECT_EQ(0, StateHelper::getLevelStatus(0, 1));
}

TEST_F(StateHelperTest, TheCompanionIsAnMd5OfTheValueKeyAndDevice) {
    open();
    KaString* k = StateHelper::levelStatusKey(0, 3);
    std::string a = calculateHash(k, 3)->getUtf8();
    EXPECT_EQ(32u, a.size());
    EXPECT_EQ(a, calculateHash(k, 3)->getUtf8());
    EXPECT_NE(a, calculateHash(k, 4)->getUtf8());
    EXPECT_NE(a, calculateHash(StateHelper::levelStatusKey(0, 4), 3)->getUtf8());
    EXPECT_EQ(24, KaString::createWithUtf8(IntegritySettings::levelStatusPhrase().c_str())->length());
}
