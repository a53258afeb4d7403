// The application object: the reminders (texts in turn, moved out of the night, none while off or past, the
// foreground cancelling them all), the pause of a second resign-active, the language of a first start, the app name
// by device model. Times run on a fixed clock in the UTC zone.

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaString.h"
#include "tests/game/screens/root/ScreenFlowFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace flowtest;

namespace {

constexpr int64_t kNoon = 1797249600;    // 2026-12-14 12:00:00 UTC
constexpr int64_t kThreeAm = 1797217200; // 2026-12-14 03:00:00 UTC
constexpr int kWeeklyBase = stringIdOf(115);

// The clock handed to StateHelper in SetUp is a lambda without captures, so the time it returns
// has to live in a global. A test moves time by assigning here before it schedules or sends an
// application event.
int64_t gNow = kNoon;

// Runs the launched application with time frozen at gNow and the zone forced to UTC, so that
// "night" falls on the same hours on every machine. Tests start with empty `scheduled` and
// `cancelled` lists, act, then look reminders up by id.
class Reminders : public ScreenFlow {
protected:
    void SetUp() override {
        ScreenFlow::SetUp();
        const char* zone = std::getenv("TZ");
        savedZone = zone ? zone : "";
        // An unset TZ and an empty one both give an empty savedZone; this flag tells them apart so
        // that TearDown can unset the variable again. The value is copied because setenv may
        // invalidate the pointer from getenv.
        hadZone = zone != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        gNow = kNoon;
        // Set before launch() so that whatever the start-up reads from this clock is already the
        // fixed time.
        StateHelper::clock = [] { return gNow; };
        launch();
        // Drops anything the launch itself recorded; the tests then count only their own calls.
        scheduled.clear();
        cancelled.clear();
    }
    void TearDown() override {
        ScreenFlow::TearDown();
        if (hadZone) {
            ::setenv("TZ", savedZone.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Gives the first recorded reminder with this id, or null. The pointer goes into `scheduled`,
    // so it must not be used after the list is cleared or filled again.
    const Reminder* find(int id) const {
        for (const Reminder& r : scheduled) {
            if (r.id == id) {
                return &r;
            }
        }
        return nullptr;
    }
    Preferences* prefs() { return Preferences::instance; }

    std::string savedZone;
    bool hadZone = false;
};

TEST_F(Reminders, TheWeeklyTextsComeInTurnAndAForeignValueStartsOver) {
    struct Case {
        int stored;
        int expected;
    };
    const Case cases[] = {
        {0, kWeeklyBase},                   // never set
        {kWeeklyBase, kWeeklyBase + 1},     // 115 -> 116
        {kWeeklyBase + 2, kWeeklyBase + 3}, // 117 -> 118
        {kWeeklyBase + 3, kWeeklyBase},     // 118 wraps to 115
        {kWeeklyBase - 1, kWeeklyBase},     // the one before the first still gives the first
        {12345, kWeeklyBase},               // foreign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs()->setIntForKey(c.stored, Pyx2Preferences::PREFS_LOCAL_NOTIF_WEEKLY_STR_ID, false);
        scheduled.clear();
        scheduleLocalNotifications();
        // The preference is both input and output: it holds the id of the text last used, and
        // scheduling replaces it with the one used now.
        EXPECT_EQ(prefs()->getIntForKey(Pyx2Preferences::PREFS_LOCAL_NOTIF_WEEKLY_STR_ID), c.expected);
        const Reminder* weekly = find(BrixApplication::WEEKLY_REMINDER);
        ASSERT_NE(weekly, nullptr);
        // From noon, a week's delay ends at noon again, so the night rule adds nothing.
        EXPECT_EQ(weekly->seconds, BrixApplication::WEEK);
        EXPECT_FALSE(weekly->sound);
    }
}

TEST_F(Reminders, ADelayEndingInTheNightMovesToNineAndAPastSaleEndSchedulesNothing) {
    struct Case {
        const char* what;
        int64_t now;
        double saleEnd; // seconds since 1970, 0 none
        int weekly;     // expected delay of reminder 1
        int sale;       // expected delay of reminder 41, -1 none
    };
    // At 03:00 a week's delay would end at 03:00, so six hours are added to reach 09:00. A sale
    // ending at 04:00 is one hour away but is also announced at 09:00, 21600 seconds from now. In
    // the last case the sale ended at 02:00: moving that to 09:00 would put it in the future, yet
    // nothing is expected, so the past check must use the unmoved time.
    const Case cases[] = {
        {"noon", kNoon, 0, BrixApplication::WEEK, -1},
        {"three in the morning", kThreeAm, 0, BrixApplication::WEEK + 6 * 3600, -1},
        {"sale ends in two hours", kNoon, kNoon + 7200.0, BrixApplication::WEEK, 7200},
        {"sale ends at four in the morning", kThreeAm, kThreeAm + 3600.0, BrixApplication::WEEK + 6 * 3600, 6 * 3600},
        {"sale ended an hour ago", kNoon, kNoon - 3600.0, BrixApplication::WEEK, -1},
        {"sale ended in the night", kThreeAm, kThreeAm - 3600.0, BrixApplication::WEEK + 6 * 3600, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gNow = c.now;
        // Written for every case, zero included, so that no sale end carries over from the case
        // before.
        CommonProps::COMMON_START_SALE_NOTIFICATION_TIME.set(c.saleEnd);
        scheduled.clear();
        scheduleLocalNotifications();
        ASSERT_NE(find(BrixApplication::WEEKLY_REMINDER), nullptr);
        EXPECT_EQ(find(BrixApplication::WEEKLY_REMINDER)->seconds, c.weekly);
        const Reminder* sale = find(BrixApplication::START_SALE_REMINDER);
        if (c.sale < 0) {
            EXPECT_EQ(sale, nullptr);
        } else {
            ASSERT_NE(sale, nullptr);
            EXPECT_EQ(sale->seconds, c.sale);
            EXPECT_TRUE(sale->sound);
        }
    }
}

TEST_F(Reminders, OffMeansNoneAndTheForegroundStillCancelsAll) {
    prefs()->setBooleanForKey(true, Pyx2Preferences::PREFS_NOTIFICATIONS_OFF, false);
    scheduleLocalNotifications();
    EXPECT_TRUE(scheduled.empty());
    // Scheduling with reminders off cancels nothing by itself; the cancelling comes from the
    // foreground event below.
    EXPECT_TRUE(cancelled.empty());
    KaF::Application::instance()->onApplicationWillEnterForeground();
    // Ids 1 to 42 are cancelled although none was scheduled here: the foreground does not depend
    // on what is pending.
    ASSERT_EQ(cancelled.size(), 42u);
    EXPECT_EQ(cancelled.front(), 1);
    EXPECT_EQ(cancelled.back(), 42);
    // Without a reward bowl running there is no bowl reminder either.
    prefs()->setBooleanForKey(false, Pyx2Preferences::PREFS_NOTIFICATIONS_OFF, false);
    scheduleLocalNotifications();
    EXPECT_EQ(find(BrixApplication::BOWL_REMINDER), nullptr);
    // Finding the weekly reminder proves that scheduling did run, so the missing bowl reminder is
    // not just the off switch at work.
    EXPECT_NE(find(BrixApplication::WEEKLY_REMINDER), nullptr);
}

TEST_F(Reminders, ASecondResignActiveOnlyReschedulesTheReminders) {
    switchStore(true);
    KaF::Application* app = KaF::Application::instance();
    app->onApplicationWillResignActive();
    EXPECT_TRUE(root->paused);
    const int returnStart = SecureProps::SS_SALE_RETURN_START.get();
    EXPECT_GT(returnStart, kNoon);
    ASSERT_NE(find(BrixApplication::RETURN_SALE_REMINDER), nullptr);

    scheduled.clear();
    gNow = kNoon + 10 * 24 * 3600; // past the window: a first resign-active would move it
    app->onApplicationWillResignActive();
    EXPECT_EQ(SecureProps::SS_SALE_RETURN_START.get(), returnStart);
    // The kept return start now lies in the past, so it yields no reminder. The weekly one shows
    // that the second call still rescheduled.
    EXPECT_EQ(find(BrixApplication::RETURN_SALE_REMINDER), nullptr);
    EXPECT_NE(find(BrixApplication::WEEKLY_REMINDER), nullptr);

    // While paused the root changes nothing; becoming active resumes it.
    const float accumulated = root->serverTimeRefresher.elapsed;
    frame();
    // Exact float equality is meant: a paused root must add nothing at all to the elapsed time.
    EXPECT_EQ(root->serverTimeRefresher.elapsed, accumulated);
    app->onApplicationDidBecomeActive();
    EXPECT_FALSE(root->paused);
    frame();
    EXPECT_GT(root->serverTimeRefresher.elapsed, accumulated);
}

TEST_F(Reminders, TheFirstStartsLanguageAndTheAppName) {
    struct Case {
        const char* language;
        const char* localeAll;
        const char* stored; // "" : the engine's own choice, never "tzh" or "br"
    };
    // A bare "zh" does not settle the script, so LC_ALL decides: zh_TW gives "tzh", zh_CN does
    // not. Both Portuguese regions give "br".
    const Case cases[] = {
        {"zh-Hant-TW", "", "tzh"},    {"zh_TW", "", "tzh"},      {"zh_HK", "", "tzh"}, {"zh-Hans", "", ""},
        {"zh", "zh_TW.UTF-8", "tzh"}, {"zh", "zh_CN.UTF-8", ""}, {"pt_PT", "", "br"},  {"pt_BR", "", "br"},
    };
    KaF::Application* app = KaF::Application::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ::setenv("LANGUAGE", c.language, 1);
        ::setenv("LC_ALL", c.localeAll, 1);
        // Emptied each round, since a language stored by the previous case would otherwise be
        // kept.
        prefs()->setStringForKey(KaString::createWithAscii(""), Preferences::PREFS_LOCALE, false);
        app->determineLocale();
        KaString* stored = prefs()->getStringForKey(Preferences::PREFS_LOCALE);
        const std::string chosen = stored ? stored->getUtf8() : std::string();
        if (*c.stored) {
            EXPECT_EQ(chosen, c.stored);
        } else {
            EXPECT_NE(chosen, "tzh");
            EXPECT_NE(chosen, "br");
        }
    }
    // Once a language is stored the preferred one is not asked again.
    ::setenv("LANGUAGE", "pt_BR", 1);
    // With LANGUAGE at pt_BR a fresh choice would be "br", so "de" surviving shows that the stored
    // value wins.
    prefs()->setStringForKey(KaString::createWithAscii("de"), Preferences::PREFS_LOCALE, false);
    app->determineLocale();
    EXPECT_EQ(prefs()->getStringForKey(Preferences::PREFS_LOCALE)->getUtf8(), "de");
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");

    EXPECT_STREQ(BrixApplication::appNameForModel("iPad mini"), "pyx_m_hd");
    EXPECT_STREQ(BrixApplication::appNameForModel("iPhone"), "pyx_m");
    // A model that names neither device gets the same name as the iPhone.
    EXPECT_STREQ(BrixApplication::appNameForModel("x86_64"), "pyx_m");
}

} // namespace
