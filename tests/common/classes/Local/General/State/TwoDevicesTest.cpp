// Two data folders sharing one cloud file play two devices of one account: each changes its progress, each
// synchronises, and both end with everything either of them had.

#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/BrixCloudDataSlot.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/PlayerUtils.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SlotHasher.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/core/platform/EnvGuard.h"

#include <map>
#include <set>

using namespace brixtest;

namespace {

class TwoDevicesTest : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        env.set("BRIX_CLOUD", homePath("account-cloud.json").c_str());
        BrixAnalyticsSlot::setToday(10, 1, 2024);
    }

    // Starts the game on one device: its own data folder, its own keychain, the shared cloud.
    BrixFrameworkCloudAccessor* play(const char* device, int session) {
        setBrixCloudAccessor(nullptr);
        close();
        env.set("BRIX_HOME", homePath(device).c_str());
        forgetProcessState();
        open();
        CommonProps::COMMON_SESSION_NUMBER.set(session);
        BrixFrameworkCloudAccessor* accessor = setupBrixCloudAccessor();
        KaNative::CloudKeyValueStore::defaultStore().checkForExternalChange();
        return accessor;
    }

    // Everything the slots mirror, as text, lists as sets (each device keeps its own items first): equal on
    // two devices that converged.
    std::map<std::string, std::string> mirrored(BrixFrameworkCloudAccessor* accessor) {
        std::map<std::string, std::string> out;
        Json::Value all = accessor->localRecord()->getNSDictionary();
        for (const std::string& name : all.getMemberNames()) {
            if (!all[name].isString()) {
                out[name] = std::to_string(all[name].asDouble());
                continue;
            }
            std::set<std::string> items;
            for (const std::string& item : player_utils::split(all[name].asString(), ',')) {
                items.insert(item);
            }
            for (const std::string& item : items) {
                out[name] += item + "|";
            }
        }
        return out;
    }

    EnvGuard env;
};

} // namespace

TEST_F(TwoDevicesTest, BothDevicesEndWithEverythingEitherOneHad) {
    // Device A, first session: early levels, a tutorial, an achievement, a video, a sponsor's bonus.
    BrixFrameworkCloudAccessor* a = play("device-a", 1);
    StateHelper::setLevelStatus(0, 0, 0b11011);
    StateHelper::setLevelStatus(0, 1, 0b01011);
    StateHelper::setPackStatus(1, 1);
    CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
    AchievementPreferences::setAchievementPercent(Achievement::allAchievements()->objectAt(0)->identifier, 100.0);
    prefs->setStringForKey(key("11,12"), Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD, false);
    prefs->setStringForKey(key("sponsorA"), Pyx2Preferences::MAP_BONUS_TAKEN, false);
    CommonProps::COMMON_COHORT_DAY.set("5.1.2024");
    CommonProps::COMMON_MEDIA_SOURCE.set("media-a");
    CommonProps::COMMON_DAYS_PLAYED.set(4);
    SecureProps::SS_STARDUST.set(100);
    a->syncProgressWithCloud();
    a->storePurchasesInCloud();
    prefs->savePreferences();
    std::string balanceA = DefaultSlotHasher(Device::getUDID()).createKey("SS_STARDUST")->getUtf8();

    // Device B, its own first session: a better star count on level 1, a level of pack 1, other videos.
    BrixFrameworkCloudAccessor* b = play("device-b", 1);
    StateHelper::setLevelStatus(0, 1, 0b11011);
    StateHelper::setLevelStatus(1, 0, 0b01011);
    StateHelper::setPackStatus(1, 2);
    CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.set(true);
    prefs->setStringForKey(key("12,13"), Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD, false);
    prefs->setStringForKey(key("sponsorB"), Pyx2Preferences::MAP_BONUS_TAKEN, false);
    CommonProps::COMMON_COHORT_DAY.set("9.1.2024");
    CommonProps::COMMON_MEDIA_SOURCE.set("media-b");
    CommonProps::COMMON_DAYS_PLAYED.set(2);
    SecureProps::SS_STARDUST.set(30);
    b->syncProgressWithCloud();
    b->storePurchasesInCloud();
    prefs->savePreferences();
    std::string balanceB = DefaultSlotHasher(Device::getUDID()).createKey("SS_STARDUST")->getUtf8();

    // Back on device A, a later session.
    a = play("device-a", 2);
    a->syncProgressWithCloud();
    std::map<std::string, std::string> onA = mirrored(a);

    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(0, 0));
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(0, 1));
    EXPECT_EQ(0b01011, StateHelper::getLevelStatus(1, 0));
    EXPECT_EQ(2, StateHelper::getPackStatus(1));
    EXPECT_EQ(2, CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.get());
    EXPECT_EQ(1, CommonProps::COMMON_MAX_COMPLETED_LEVEL.get());
    EXPECT_TRUE(CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get());
    EXPECT_TRUE(CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.get());
    EXPECT_EQ(100.0,
              AchievementPreferences::getAchievementPercent(Achievement::allAchievements()->objectAt(0)->identifier));
    EXPECT_TRUE(prefs->getBooleanForKey(key("PREFS_PLAYER_WATCHED__13")));
    EXPECT_EQ("sponsorA,sponsorB", prefs->getStringForKey(Pyx2Preferences::MAP_BONUS_TAKEN)->getUtf8());
    std::vector<std::string> watched =
        player_utils::split(prefs->getStringForKey(Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD)->getUtf8(), ',');
    EXPECT_EQ((std::set<std::string>{"11", "12", "13"}), std::set<std::string>(watched.begin(), watched.end()));
    EXPECT_EQ("5.1.2024", CommonProps::COMMON_COHORT_DAY.get());
    EXPECT_EQ("media-a", CommonProps::COMMON_MEDIA_SOURCE.get());
    EXPECT_EQ(4, CommonProps::COMMON_DAYS_PLAYED.get());
    // Balances are each device's own, side by side in the record.
    EXPECT_EQ(100, SecureProps::SS_STARDUST.get());
    KaNative::CloudKeyValueStore::defaultStore().waitUntilIdle();
    Json::Value cloud;
    ASSERT_EQ(KaNative::JsonFile::Status::Ok, KaNative::JsonFile::read(homePath("account-cloud.json"), cloud));
    EXPECT_EQ(100, cloud["GAME_PROGRESS"][balanceA].asInt());
    EXPECT_EQ(30, cloud["GAME_PROGRESS"][balanceB].asInt());

    // B picks up what A had, and nothing moves again.
    b = play("device-b", 2);
    b->syncProgressWithCloud();
    EXPECT_EQ(onA, mirrored(b));
    EXPECT_EQ(30, SecureProps::SS_STARDUST.get());
}

TEST_F(TwoDevicesTest, AChangeOnOneDeviceIsNoticedByTheOtherThroughTheSharedFile) {
    BrixFrameworkCloudAccessor* a = play("device-a", 1);
    a->syncProgressWithCloud();
    prefs->savePreferences();
    // B changes the shared file while A is not looking.
    BrixFrameworkCloudAccessor* b = play("device-b", 1);
    StateHelper::setLevelStatus(2, 3, 0b01011);
    b->syncProgressWithCloud();
    prefs->savePreferences();

    a = play("device-a", 2);
    // Nothing has changed since A's start.
    EXPECT_FALSE(KaNative::CloudKeyValueStore::defaultStore().checkForExternalChange());
    // The other device writes again (its own process, here a plain file write).
    Json::Value cloud;
    ASSERT_EQ(KaNative::JsonFile::Status::Ok, KaNative::JsonFile::read(homePath("account-cloud.json"), cloud));
    cloud["GAME_PROGRESS"]["PREFS_LEVEL_STATUS__2_4"] = 1;
    ASSERT_TRUE(KaNative::JsonFile::write(homePath("account-cloud.json"), cloud));
    EXPECT_TRUE(KaNative::CloudKeyValueStore::defaultStore().checkForExternalChange());
    KaNative::MainThreadQueue::deliver(0);
    // The snapshot is made on the store's thread and lands at the next delivery.
    KaNative::CloudKeyValueStore::defaultStore().waitUntilIdle();
    KaNative::MainThreadQueue::deliver(0);
    ASSERT_TRUE(a->hasNewProgressNotification());
    a->turnOnOff(true);
    a->syncProgressWithPendingSnapshot();
    a->onCloudNotificationShown();
    EXPECT_EQ(0b01011, StateHelper::getLevelStatus(2, 3));
    EXPECT_EQ(1, StateHelper::getLevelStatus(2, 4));
}
