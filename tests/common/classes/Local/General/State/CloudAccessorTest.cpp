#include "common/classes/Local/General/State/BrixCloudDataSlot.h"
#include "common/classes/Local/General/State/BrixCloudStorage.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SlotHasher.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/helpers/CloudStorage/CloudStorage.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LogCapture.h"

#include <thread>

using namespace brixtest;
using KaNative::CloudKeyValueStore;

namespace {

std::string cloudPath() {
    return homePath(CloudKeyValueStore::FILE_NAME);
}

// The record as the cloud file holds it once the store's thread wrote what it was handed.
Json::Value cloudOnDisk() {
    CloudKeyValueStore::defaultStore().waitUntilIdle();
    Json::Value all;
    KaNative::JsonFile::read(cloudPath(), all);
    return all["GAME_PROGRESS"];
}

// Another device writes the cloud file.
void writeCloudFile(const Json::Value& record) {
    Json::Value all(Json::objectValue);
    all["GAME_PROGRESS"] = record;
    ASSERT_TRUE(KaNative::JsonFile::write(cloudPath(), all));
}

// Another device writes the cloud file, and the store's thread has read it (its notice, if any, is not delivered).
void writeCloud(const Json::Value& record) {
    writeCloudFile(record);
    CloudKeyValueStore::defaultStore().checkForExternalChange();
}

// The snapshot a taken notice asked for: the store's thread makes it, and it lands at the main thread's next delivery.
void landSnapshot() {
    CloudKeyValueStore::defaultStore().waitUntilIdle();
    KaNative::MainThreadQueue::deliver(0);
}

// A storage that keeps every snapshot asked of it until the test lands it.
class HeldStorage : public BrixCloudStorage {
public:
    void setup(CloudStorageDelegate*, bool) override {}
    void refresh(std::function<void(bool)> callback) override { callback(true); }
    void saveProgressInCloud(KaDictionary*) override {}
    void addToCloudRecord(KaDictionary*) override {}
    bool isAvailable() override { return true; }
    KaDictionary* getCloudProgress() override { return KaDictionary::create(); }
    void readCloudProgressLater(std::function<void(KaDictionary*)> landed) override { asked.push_back(landed); }
    void resetCloudData() override {}
    void* getMetaData() override { return nullptr; }
    bool readCloudRecord(Json::Value& record) override {
        record = Json::Value(Json::objectValue);
        return true;
    }
    // Lands the oldest ask with a record holding one pack status.
    void landOldest(int packStatus) {
        auto landed = asked.front();
        asked.erase(asked.begin());
        landed(dict({{"PREFS_PACK_STATUS__1", integer(packStatus)}}));
    }
    std::vector<std::function<void(KaDictionary*)>> asked;
};

class CloudAccessorTest : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        open();
        BrixAnalyticsSlot::setToday(1, 3, 2024);
    }
    void TearDown() override {
        BrixAnalyticsSlot::useSystemToday();
        PlayerDataTest::TearDown();
    }
    // The root controller's wiring in a session of that number.
    BrixFrameworkCloudAccessor* wire(int session) {
        CommonProps::COMMON_SESSION_NUMBER.set(session);
        accessor = setupBrixCloudAccessor();
        // The store takes note of the cloud as it is at start; changes are counted from here.
        CloudKeyValueStore::defaultStore().checkForExternalChange();
        return accessor;
    }
    // A change made by another device, found by a look at the file and told on the main thread.
    void otherDeviceWrites(const Json::Value& record) {
        writeCloudFile(record);
        ASSERT_TRUE(CloudKeyValueStore::defaultStore().checkForExternalChange());
        KaNative::MainThreadQueue::deliver(0);
        landSnapshot();
    }

    BrixFrameworkCloudAccessor* accessor = nullptr;
};

} // namespace

TEST_F(CloudAccessorTest, TheSwitchIsTurnedOnInTheFirstSessionOnlyAndKeptAfterwards) {
    wire(1);
    EXPECT_TRUE(accessor->isTurnedOn());
    EXPECT_TRUE(storedDefaults().boolForKey("PREFS_CLOUD_STORAGE_ON"));
    EXPECT_EQ(accessor, brixCloudAccessor());
    EXPECT_EQ(static_cast<CloudStorageDelegate*>(accessor), CloudStorage::currentDelegate());

    relaunch();
    wire(2);
    EXPECT_TRUE(accessor->isTurnedOn());
    accessor->turnOnOff(false);
    relaunch();
    wire(3);
    EXPECT_FALSE(accessor->isTurnedOn());
    // A player who never had a first session here has it off.
    reinstall();
    wire(2);
    EXPECT_FALSE(accessor->isTurnedOn());
}

TEST_F(CloudAccessorTest, WithTheSwitchOffNothingIsWrittenOrApplied) {
    wire(2);
    writeCloud(Json::Value(Json::objectValue));
    writeCloud([] {
        Json::Value r;
        r["PREFS_PACK_STATUS__1"] = 2;
        return r;
    }());
    StateHelper::setLevelStatus(0, 0, 3);
    accessor->syncProgressWithCloud();
    accessor->storePurchasesInCloud();
    EXPECT_EQ(0, accessor->storeProgressInCloud()->count());
    EXPECT_EQ(0, StateHelper::getPackStatus(1));
    EXPECT_FALSE(cloudOnDisk().isMember("PREFS_LEVEL_STATUS__0_0"));
}

TEST_F(CloudAccessorTest, AStoreOnAnEmptyCloudSavesExactlyTheMergedEntries) {
    wire(1);
    StateHelper::setLevelStatus(0, 1, 0b01011);
    KaDictionary* merged = accessor->storeProgressInCloud();
    Json::Value onDisk = cloudOnDisk();
    EXPECT_EQ(static_cast<int>(onDisk.size()), merged->count());
    // 98 levels, 5 packs, 2 tutorials, 5 achievements, boss data, 11 analytics entries (an undated install
    // has no day number or year).
    EXPECT_EQ(98 + 5 + 2 + 5 + 1 + 11, merged->count());
    EXPECT_EQ(11, onDisk["PREFS_LEVEL_STATUS__0_1"].asInt());
    EXPECT_EQ("", onDisk["COMMON_COHORT_DAY"].asString());
    EXPECT_EQ(0, accessor->doMerge(nullptr, nullptr)->count());
    KaDictionary* local = dict({{"A", integer(1)}});
    KaDictionary* copy = accessor->doMerge(local, nullptr);
    EXPECT_NE(local, copy);
    EXPECT_EQ(1, intEntry(copy, "A"));
}

// What the game writes into its cloud record passes the reader's check entry for entry, whether or not the install
// has its first-session date yet: a sync after a win logs nothing dropped.
TEST_F(CloudAccessorTest, TheGamesOwnRecordPassesItsOwnCheck) {
    wire(1);
    for (const char* cohort : {"", "5.3.2015"}) {
        SCOPED_TRACE(std::string("cohort \"") + cohort + "\"");
        CommonProps::COMMON_COHORT_DAY.set(cohort);
        StateHelper::setLevelStatus(0, 1, 0b01011);
        accessor->storeProgressInCloud();
        accessor->storePurchasesInCloud();
        LogCapture log;
        accessor->syncProgressWithCloud();
        EXPECT_FALSE(log.contains("dropped as not valid")) << (log.lines().empty() ? "" : log.lines()[0]);
        EXPECT_EQ(cohort, CommonProps::COMMON_COHORT_DAY.get());
    }
}

TEST_F(CloudAccessorTest, ASyncKeepsEntriesNoSlotOwnsAndNeverTakesGarbage) {
    wire(1);
    std::string balanceKey = DefaultSlotHasher(key("OTHER")).createKey("SS_STARDUST")->getUtf8();
    Json::Value record(Json::objectValue);
    record[balanceKey] = 75;
    record["SOME_NEWER_KEY"] = "kept";
    // Garbage that, merged, would unlock and win every level.
    record["PREFS_LEVEL_STATUS__0_0"] = -1;
    record["PREFS_PACK_STATUS__1"] = 2;
    record["COMMON_SESSION_NUMBER"] = "lots";
    writeCloud(record);
    LogCapture log;
    accessor->syncProgressWithCloud();
    EXPECT_EQ(0, StateHelper::getLevelStatus(0, 0));
    EXPECT_EQ(2, StateHelper::getPackStatus(1));
    Json::Value onDisk = cloudOnDisk();
    EXPECT_EQ(75, onDisk[balanceKey].asInt());
    EXPECT_EQ("kept", onDisk["SOME_NEWER_KEY"].asString());
    EXPECT_EQ(0, onDisk["PREFS_LEVEL_STATUS__0_0"].asInt());
    EXPECT_TRUE(onDisk["COMMON_SESSION_NUMBER"].isIntegral());
    EXPECT_TRUE(log.contains("2 entries dropped as not valid"));
}

TEST_F(CloudAccessorTest, ADamagedCloudFileIsMovedAsideAndTheCloudStartsOver) {
    wire(1);
    {
        FILE* f = std::fopen(cloudPath().c_str(), "w");
        std::fputs("{\"GAME_PROGRESS\": {", f);
        std::fclose(f);
    }
    LogCapture log;
    StateHelper::setLevelStatus(0, 2, 3);
    accessor->syncProgressWithCloud();
    EXPECT_EQ(3, cloudOnDisk()["PREFS_LEVEL_STATUS__0_2"].asInt());
    EXPECT_TRUE(log.contains("is damaged: moved it to"));
}

TEST_F(CloudAccessorTest, ANoticeIsHeldUntilThePlayerAnswersAndAcceptingItAppliesEverything) {
    wire(1);
    SecureProps::SS_STARDUST.set(5);
    // This device's own balances, as an earlier installation here kept them.
    DefaultSlotHasher here(Device::getUDID());
    Json::Value record(Json::objectValue);
    record["PREFS_LEVEL_STATUS__1_0"] = 0b01011;
    record[here.createKey("SS_STARDUST")->getUtf8()] = 300;
    record[here.createHashKey("SS_STARDUST")->getUtf8()] = here.createHashedValue(300)->getUtf8();
    otherDeviceWrites(record);
    EXPECT_TRUE(storedDefaults().boolForKey("PREFS_CLOUD_NOTIFICATION"));
    EXPECT_TRUE(accessor->hasNewProgressNotification());
    // Only kept: nothing is merged or applied before the answer.
    EXPECT_EQ(0, StateHelper::getLevelStatus(1, 0));

    accessor->turnOnOff(true);
    accessor->syncProgressWithPendingSnapshot();
    accessor->syncPurchasesWithPendingSnapshot();
    accessor->onCloudNotificationShown();
    EXPECT_EQ(0b01011, StateHelper::getLevelStatus(1, 0));
    EXPECT_EQ(300, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(300, cloudOnDisk()[here.createKey("SS_STARDUST")->getUtf8()].asInt());
    EXPECT_FALSE(accessor->hasNewProgressNotification());
    EXPECT_EQ(nullptr, accessor->pendingSnapshot());

    // Answered: later changes are not taken.
    record["PREFS_LEVEL_STATUS__1_1"] = 1;
    otherDeviceWrites(record);
    EXPECT_FALSE(accessor->hasNewProgressNotification());
    EXPECT_FALSE(storedDefaults().boolForKey("PREFS_CLOUD_NOTIFICATION"));
}

TEST_F(CloudAccessorTest, ANoticeWhileOffIsNotTaken) {
    wire(2);
    Json::Value record(Json::objectValue);
    record["PREFS_PACK_STATUS__2"] = 1;
    otherDeviceWrites(record);
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION));
    EXPECT_EQ(nullptr, accessor->pendingSnapshot());
    // Nothing reaches the accessor before any set-up, either.
    setBrixCloudAccessor(nullptr);
    EXPECT_EQ(nullptr, CloudStorage::currentDelegate());
    otherDeviceWrites(Json::Value(Json::objectValue));
}

// The store's thread finds the change and only posts it: the accessor (its preference flags, its snapshot) is touched
// on the main thread alone, when the notice is delivered there.
TEST_F(CloudAccessorTest, ANoticeFoundOnAnotherThreadIsTakenOnTheMainThread) {
    wire(1);
    Json::Value record(Json::objectValue);
    record["PREFS_PACK_STATUS__3"] = 1;
    writeCloudFile(record);
    std::thread poller([] { CloudKeyValueStore::defaultStore().checkForExternalChange(); });
    poller.join();
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION));
    EXPECT_EQ(nullptr, accessor->pendingSnapshot());
    KaNative::MainThreadQueue::deliver(0);
    landSnapshot();
    ASSERT_TRUE(accessor->hasNewProgressNotification());
    EXPECT_EQ(1, intEntry(accessor->pendingSnapshot(), "PREFS_PACK_STATUS__3"));
    accessor->onCloudNotificationShown();
    EXPECT_FALSE(accessor->hasNewProgressNotification());
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION));
}

TEST_F(CloudAccessorTest, TheEngineSideWrapperForwardsToTheAccessor) {
    wire(1);
    CloudAccessorWrapper* wrapper = accessor->getWrapper();
    ASSERT_NE(nullptr, wrapper);
    EXPECT_STREQ("CloudAccessorWrapper", wrapper->className());
    EXPECT_TRUE(wrapper->isTurnedOn());
    int refreshed = 0;
    wrapper->refresh([&](bool ok) { refreshed += ok ? 1 : 100; });
    EXPECT_EQ(1, refreshed);
    KaDictionary* merged = wrapper->mergeClouds(nullptr, dict({{"X", integer(2)}}));
    EXPECT_EQ(2, intEntry(merged, "X"));
    KaDictionary* cloud = dict({{"Y", integer(1)}});
    EXPECT_EQ(cloud, wrapper->mergeProgresses(nullptr, cloud, false));
    EXPECT_EQ(0, wrapper->getLocalProgress()->count());
    writeCloud(Json::Value(Json::objectValue));
    wrapper->onCloudDataChanged();
    landSnapshot();
    EXPECT_TRUE(accessor->hasNewProgressNotification());
}

// The notice's record is checked and made into objects on the store's thread (a record near its bound cost a frame
// some 100 ms): the frame that takes the notice only asks for it, and the finished snapshot lands at a later delivery.
TEST_F(CloudAccessorTest, ATakenNoticeGetsItsRecordFromTheStoresThread) {
    wire(1);
    Json::Value record(Json::objectValue);
    record["PREFS_PACK_STATUS__2"] = 1;
    record["PREFS_LEVEL_STATUS__0_0"] = -1;
    writeCloud(record);
    // Before the notice is delivered: the store's thread checks the record as soon as it is asked.
    LogCapture log;
    KaNative::MainThreadQueue::deliver(0);
    EXPECT_EQ(nullptr, accessor->pendingSnapshot());
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION));
    landSnapshot();
    ASSERT_TRUE(accessor->hasNewProgressNotification());
    EXPECT_TRUE(storedDefaults().boolForKey("PREFS_CLOUD_NOTIFICATION"));
    EXPECT_EQ(1, intEntry(accessor->pendingSnapshot(), "PREFS_PACK_STATUS__2"));
    // Checked as every record is: garbage never reaches the snapshot.
    EXPECT_FALSE(hasEntry(accessor->pendingSnapshot(), "PREFS_LEVEL_STATUS__0_0"));
    EXPECT_TRUE(log.contains("1 entries dropped as not valid"));
}

// One snapshot on its way at a time; a notice meanwhile asks again once it lands. An answer to the notice, the switch
// turned off, or the accessor gone while a snapshot is on its way: it lands on nothing.
TEST_F(CloudAccessorTest, ASnapshotOnItsWayLandsOnlyWhileItsNoticeStillStands) {
    wire(1);
    auto storage = std::make_unique<HeldStorage>();
    HeldStorage& held = *storage;
    auto made = std::make_unique<BrixFrameworkCloudAccessor>(std::move(storage));
    accessor = made.get();
    setBrixCloudAccessor(std::move(made));

    accessor->onCloudDataChanged();
    accessor->onCloudDataChanged();
    ASSERT_EQ(1u, held.asked.size());
    held.landOldest(1);
    EXPECT_EQ(1, intEntry(accessor->pendingSnapshot(), "PREFS_PACK_STATUS__1"));
    EXPECT_TRUE(accessor->hasNewProgressNotification());
    ASSERT_EQ(1u, held.asked.size()) << "the notice that came meanwhile asks again";
    held.landOldest(2);
    EXPECT_EQ(2, intEntry(accessor->pendingSnapshot(), "PREFS_PACK_STATUS__1"));
    EXPECT_TRUE(held.asked.empty());

    // Answered while the next is on its way.
    accessor->onCloudDataChanged();
    accessor->onCloudNotificationShown();
    held.landOldest(3);
    EXPECT_EQ(nullptr, accessor->pendingSnapshot());
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION));

    // Turned off while on its way.
    prefs->setBooleanForKey(false, Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED, false);
    accessor->onCloudDataChanged();
    accessor->turnOnOff(false);
    held.landOldest(4);
    EXPECT_EQ(nullptr, accessor->pendingSnapshot());
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION));

    // Gone while on its way.
    accessor->turnOnOff(true);
    accessor->onCloudDataChanged();
    ASSERT_EQ(1u, held.asked.size());
    auto landed = held.asked.front();
    setBrixCloudAccessor(nullptr);
    landed(dict({{"PREFS_PACK_STATUS__1", integer(5)}}));
    EXPECT_FALSE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION));
}

// While the store's first read of the record is on its way, a sync saves nothing: a save then would replace the
// record with this device's entries alone. The next sync, with the record read, keeps everything.
TEST_F(CloudAccessorTest, ASyncBeforeTheRecordIsReadSavesNothing) {
    wire(1);
    EnvGuard env;
    env.set("BRIX_CLOUD", homePath("account.json").c_str());
    Json::Value all(Json::objectValue);
    all["GAME_PROGRESS"]["SOME_NEWER_KEY"] = "kept";
    ASSERT_TRUE(KaNative::JsonFile::write(homePath("account.json"), all));
    StateHelper::setLevelStatus(0, 2, 3);
    accessor->syncProgressWithCloud();
    CloudKeyValueStore::defaultStore().waitUntilIdle();
    Json::Value onDisk;
    KaNative::JsonFile::read(homePath("account.json"), onDisk);
    EXPECT_EQ(all.toStyledString(), onDisk.toStyledString());

    accessor->syncProgressWithCloud();
    CloudKeyValueStore::defaultStore().waitUntilIdle();
    KaNative::JsonFile::read(homePath("account.json"), onDisk);
    EXPECT_EQ("kept", onDisk["GAME_PROGRESS"]["SOME_NEWER_KEY"].asString());
    EXPECT_EQ(3, onDisk["GAME_PROGRESS"]["PREFS_LEVEL_STATUS__0_2"].asInt());
}

TEST_F(CloudAccessorTest, RestoringPurchasesIgnoresTheSwitchAndStoringThemKeepsTheProgress) {
    wire(2);
    DefaultSlotHasher here(Device::getUDID());
    Json::Value record(Json::objectValue);
    record[here.createKey("SS_HINTS")->getUtf8()] = 9;
    record[here.createHashKey("SS_HINTS")->getUtf8()] = here.createHashedValue(9)->getUtf8();
    record["PREFS_LEVEL_STATUS__0_5"] = 3;
    writeCloud(record);
    accessor->tryToRestorePurchasesFromCloud();
    EXPECT_EQ(9, SecureProps::SS_HINTS.get());

    accessor->turnOnOff(true);
    SecureProps::SS_HINTS.set(12);
    accessor->storePurchasesInCloud();
    Json::Value onDisk = cloudOnDisk();
    EXPECT_EQ(12, onDisk[here.createKey("SS_HINTS")->getUtf8()].asInt());
    EXPECT_EQ(3, onDisk["PREFS_LEVEL_STATUS__0_5"].asInt());
}
