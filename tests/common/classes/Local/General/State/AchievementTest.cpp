// The game's achievement records as Game Center sees them, across the reset that runs between two tests.

#include "common/classes/Local/General/State/Achievement.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/ProcessHooks.h"

#include <gtest/gtest.h>

// Game Center's own reset forgets the records it was given; the game's, made once when the program loads, must be
// handed back, or every later test would play without achievements.
TEST(AchievementsBetweenTests, TheRecordsStayWithGameCenterAndNoNotificationIsLeft) {
    ASSERT_TRUE(isProcessHookRegistered(ProcessHook::Achievements));
    ASSERT_NE(nullptr, Achievement::allAchievements());
    GameCenterAchievementRecords* records = GameCenter::achievementRecords();
    ASSERT_NE(nullptr, records);
    AchievementNotification::addAchievement(Achievement::forPack(0));

    resetProcessHooks();

    EXPECT_EQ(records, GameCenter::achievementRecords());
    EXPECT_EQ(5u, records->records().size());
    EXPECT_EQ(nullptr, AchievementNotification::queue());
}
