/*
 * Checks the stored list of local notifications: what scheduling keeps, what cancelling removes,
 * and how a damaged file is replaced by an empty list. The tests hold no object of their own; they
 * share state only through the static interface and its file in the temporary home, so each counts
 * on starting with an empty list.
 */
#include "kaframework/core/platform/LocalNotification.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

using KaNative::LocalNotification;

namespace {

// Keeps list order and repeated ids, so a comparison also catches a leftover duplicate.
std::vector<int> scheduledIds() {
    std::vector<int> ids;
    for (const auto& n : LocalNotification::scheduled()) {
        ids.push_back(n.id);
    }
    return ids;
}

} // namespace

TEST(LocalNotification, ScheduleKeepsTextFireTimeSoundAndBadge) {
    double before = static_cast<double>(std::time(nullptr));
    LocalNotification::schedule(39, KaString::createWithUtf8("Come back \xE2\x9C\x93"), 3600, true);
    LocalNotification::schedule(41, KaString::createWithAscii("Later"), 0, false);
    auto list = LocalNotification::scheduled();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(39, list[0].id);
    EXPECT_EQ("Come back \xE2\x9C\x93", list[0].text);
    EXPECT_TRUE(list[0].withSound);
    EXPECT_EQ(1, list[0].badge);
    // The clock is read in whole seconds, hence the spare second above: scheduled at 100.9, a fire
    // date could be 3700.9 while the time still reads 100, giving a bound of 3701.
    EXPECT_GE(list[0].fireDate, before + 3600);
    EXPECT_LE(list[0].fireDate, static_cast<double>(std::time(nullptr)) + 3601);
    EXPECT_FALSE(list[1].withSound);
    EXPECT_LE(list[1].fireDate, static_cast<double>(std::time(nullptr)) + 1);
}

TEST(LocalNotification, CancelRemovesEveryNotificationOfTheIdAndNothingElse) {
    LocalNotification::schedule(1, KaString::createWithAscii("a"), 10, false);
    LocalNotification::schedule(39, KaString::createWithAscii("b"), 10, false);
    LocalNotification::schedule(39, KaString::createWithAscii("c"), 20, false);
    // A fire time already past does not take the entry off the list.
    LocalNotification::schedule(41, KaString::createWithAscii("d"), -5, false);
    LocalNotification::cancel(39);
    EXPECT_EQ((std::vector<int>{1, 41}), scheduledIds());
    LocalNotification::cancel(42);
    EXPECT_EQ((std::vector<int>{1, 41}), scheduledIds());
}

TEST(LocalNotification, ADamagedListStartsEmptyAndTheBadgeIsKept) {
    std::ofstream(brixtest::homePath(LocalNotification::FILE_NAME)) << "garbage";
    brixtest::LogCapture log;
    EXPECT_TRUE(LocalNotification::scheduled().empty());
    EXPECT_TRUE(log.contains("is damaged: moved it to"));
    // Set before scheduling, so that a schedule which reset the badge would show.
    LocalNotification::setApplicationIconBadgeNumber(3);
    LocalNotification::schedule(1, KaString::createWithAscii("a"), 10, false);
    EXPECT_EQ(3, LocalNotification::applicationIconBadgeNumber());
    LocalNotification::setApplicationIconBadgeNumber(0);
    EXPECT_EQ(0, LocalNotification::applicationIconBadgeNumber());
    EXPECT_EQ(1u, LocalNotification::scheduled().size());
}
