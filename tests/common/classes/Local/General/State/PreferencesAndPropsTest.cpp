/*
 * Tests of the game store's start-up and of the props that read and write through it. The start-up
 * tests check what a first, a later and an identifier-less start leave in the store, then that a
 * store listens to the event bus only while it lives. The prop tests cover plain values, which
 * reach the file only with a later save, and access with no store at all. Much of the proof comes
 * from relaunching, which drops what was held in memory, or from reading the file through a second
 * reader.
 */
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "kaframework/core/platform/Keychain.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/support/LogCapture.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace brixtest;

namespace {

class CountingPreferences : public BrixPreferences {
public:
    // Counts the call, then hands it on, so the real synchronisation still runs under test.
    void savePreferencesSync() override {
        ++syncs;
        BrixPreferences::savePreferencesSync();
    }
    int syncs = 0;
};

class BrixPreferencesTest : public PlayerDataTest {};
class PropTest : public PlayerDataTest {};

} // namespace

TEST_F(BrixPreferencesTest, TheFirstRunSetsUpTheRecordAndSavesIt) {
    open();
    EXPECT_STREQ("BrixPreferences", prefs->className());
    // Read straight from the file with no save asked for here, so the values below show that the
    // first run saved by itself.
    KaNative::UserDefaults disk = storedDefaults();
    EXPECT_TRUE(disk.boolForKey("COMMON_EXIST"));
    EXPECT_TRUE(disk.boolForKey("COMMON_SHOULD_PLAY_INTRO"));
    EXPECT_EQ(7, disk.integerForKey("AUDIO_STATE"));
    EXPECT_EQ(1, disk.integerForKey("SS_INITIAL_VALUES"));
    // The first signing of a fresh store counts as 1 and a signed write adds one, so 2 means one
    // signed write followed it.
    EXPECT_EQ(2, disk.integerForKey("SS_CHANGE_COUNT"));
    EXPECT_EQ(1, disk.integerForKey("SS_FORMAT_VERSION"));
    for (const PropBase* prop : CommonProps::allProps) {
        std::string name = prop->key()->getUtf8();
        if (name == "COMMON_EXIST" || name == "COMMON_SHOULD_PLAY_INTRO") {
            continue;
        }
        Json::Value v = disk.objectForKey(name);
        SCOPED_TRACE(name);
        // A missing key would come back null; this tells a stored zero or empty text from a value
        // that was never written.
        ASSERT_FALSE(v.isNull());
        EXPECT_TRUE(v.isString() ? v.asString().empty() : v.asDouble() == 0.0);
    }
    for (const auto& [id, prop] : SecureProps::registry()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(id == "SS_INITIAL_VALUES" ? "1" : (prop->getTypeName() == "int" ? "0" : ""),
                  prop->insecureStringValue());
    }
}

TEST_F(BrixPreferencesTest, ALaterLaunchKeepsTheRecordAndOnlyALostExistMarkStartsItOver) {
    open();
    CommonProps::COMMON_SESSION_NUMBER.set(4);
    SecureProps::SS_STARDUST.set(25);
    StateHelper::setLevelStatus(1, 2, StateHelper::UNLOCKED | StateHelper::WON);
    StateHelper::setPackStatus(1, 2);
    prefs->setIntForKey(3, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    // The pack above was written without a save; this write asks for one and takes it into the
    // file. Without it the relaunch would lose the pack.
    prefs->setIntForKey(1, Preferences::AUDIO_STATE, true);
    // Taken after the last signed write; an equal count after the relaunch shows that starting
    // over an existing record signs nothing anew.
    int count = SecureProps::SS_CHANGE_COUNT.get();

    relaunch();
    EXPECT_EQ(count, SecureProps::SS_CHANGE_COUNT.get());
    EXPECT_EQ(4, CommonProps::COMMON_SESSION_NUMBER.get());
    EXPECT_EQ(25, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(1, prefs->getIntForKey(Preferences::AUDIO_STATE));

    // The removal has to reach the file, because the relaunch reads only that. Afterwards props
    // and sound start over, while level, pack status and current pack stay.
    prefs->deleteKey(CommonProps::COMMON_EXIST.key(), true);
    relaunch();
    EXPECT_EQ(0, CommonProps::COMMON_SESSION_NUMBER.get());
    EXPECT_EQ(0, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(7, prefs->getIntForKey(Preferences::AUDIO_STATE));
    EXPECT_EQ(StateHelper::UNLOCKED | StateHelper::WON, StateHelper::getLevelStatus(1, 2));
    EXPECT_EQ(2, StateHelper::getPackStatus(1));
    EXPECT_EQ(3, prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK));
}

// Without the identifier the grant cannot be signed: the first start plays with sound on but leaves the record
// unstarted, so that the next start that reads the keychain makes it, grant and all.
TEST_F(BrixPreferencesTest, AFirstStartWithoutTheIdentifierLeavesTheRecordForTheNextStart) {
    const std::string keychain = KaNative::Keychain::path();
    // A folder where the keychain file belongs makes reading it fail, which differs from the file
    // being absent.
    ASSERT_EQ(0, ::mkdir(keychain.c_str(), 0700));
    {
        LogCapture log;
        open();
        EXPECT_EQ(7, prefs->getIntForKey(Preferences::AUDIO_STATE));
        EXPECT_TRUE(log.contains("The player's record is not started this run"));
        // Even an explicit save must not put the exist mark in the file, or the next start would
        // take the record as made and skip the grant.
        prefs->savePreferences();
        EXPECT_FALSE(storedDefaults().boolForKey("COMMON_EXIST"));
    }
    ASSERT_EQ(0, ::rmdir(keychain.c_str()));
    relaunch();
    EXPECT_TRUE(storedDefaults().boolForKey("COMMON_EXIST"));
    EXPECT_EQ(1, SecureProps::SS_INITIAL_VALUES.get());
    EXPECT_TRUE(SecureProps::assertValidness());
}

TEST_F(BrixPreferencesTest, ResigningActiveSynchronisesOnceUntilTheStoreIsGone) {
    auto* counting = kaAlloc<CountingPreferences>();
    // The fixture's pointer owns the store, so close() frees it; counting dangles from then on,
    // and its counter is not read after the second event.
    prefs = counting->init();
    sharedEventBus().post(Events::WillResignActive{});
    EXPECT_EQ(1, counting->syncs);
    close();
    // The subscription went with the store.
    sharedEventBus().post(Events::WillResignActive{});
}

TEST_F(PropTest, PropsReadAndWriteTheStoreWithoutSaving) {
    open();
    EXPECT_EQ("", CommonProps::COMMON_PURCHASED_PACKS.get());
    CommonProps::COMMON_STORE_WATCHED_SALES += "/sale1/";
    EXPECT_EQ("/sale1/", CommonProps::COMMON_STORE_WATCHED_SALES.get());
    CommonProps::COMMON_STORE_WATCHED_SALES += "sale2/";
    EXPECT_EQ("/sale1/sale2/", CommonProps::COMMON_STORE_WATCHED_SALES.get());
    // The explicit length keeps the NUL inside the string: 7 letters, the NUL and 4 more make 12
    // bytes. The store cuts at the NUL, leaving the first 7.
    CommonProps::COMMON_MEDIA_SOURCE.set(std::string("organic\0tail", 12));
    EXPECT_EQ("organic", CommonProps::COMMON_MEDIA_SOURCE.get());

    CommonProps::COMMON_BOWL_LAUNCHES.set(6);
    CommonProps::COMMON_BOWL_LAUNCHES.reset();
    EXPECT_EQ(0, prefs->getIntForKey(CommonProps::COMMON_BOWL_LAUNCHES.key()));
    EXPECT_TRUE(prefs->isCached(CommonProps::COMMON_BOWL_LAUNCHES.key()));

    CommonProps::COMMON_DAYS_PLAYED.set(3);
    prefs->savePreferences();
    // 3 was saved and 4 is only in memory, so the relaunch must find 3; the two values set next
    // were never saved and fall back to zero and false.
    CommonProps::COMMON_DAYS_PLAYED.set(4);
    CommonProps::COMMON_ENERGY_TIMESTAMP.set(2.5);
    CommonProps::COMMON_ALREADY_RATED.set(true);
    // Killed before any save: the next launch reads what was saved.
    relaunch();
    EXPECT_EQ(3, CommonProps::COMMON_DAYS_PLAYED.get());
    EXPECT_EQ(0.0, CommonProps::COMMON_ENERGY_TIMESTAMP.get());
    EXPECT_FALSE(CommonProps::COMMON_ALREADY_RATED.get());
}

// Nothing is opened here, so this also relies on earlier tests having released their store.
TEST_F(PropTest, WithoutAStoreAPropReadsZeroAndDropsItsWrites) {
    LogCapture log;
    EXPECT_EQ(nullptr, Preferences::instance);
    CommonProps::COMMON_DAYS_PLAYED.set(3);
    EXPECT_EQ(0, CommonProps::COMMON_DAYS_PLAYED.get());
    EXPECT_EQ("", CommonProps::COMMON_COHORT_DAY.get());
    SecureProps::SS_STARDUST.set(5);
    EXPECT_EQ(0, SecureProps::SS_STARDUST.get());
    EXPECT_TRUE(log.contains("COMMON_DAYS_PLAYED used before the preferences store exists"));
    EXPECT_TRUE(log.contains("SS_STARDUST set before the preferences store exists"));
}
