// Sessions over a scripted clock (local time in UTC): launch, background, a short and a long return, several
// sessions on one day, midnight in the foreground and in the background, and an exit; the cohort of the first session;
// what each step tells the bus and the services.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/analytics/GameAnalytics.h"
#include "tests/game/analytics/AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace analyticstest;

// Watches the session helper from both sides: the posts it makes on the bus are kept as short
// texts in "posted", and what the processor makes of them is read from the first service's file.
class Sessions : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        startServices();
        GameAnalytics::createProcessor();
        GameAnalytics::createSessionHelper();
        starts = sharedEventBus().subscribe<Events::SessionStart>(
            [this](Events::SessionStart e) { posted.push_back("start " + std::to_string(e.sessionNumber)); });
        finishes = sharedEventBus().subscribe<Events::SessionFinish>(
            [this](Events::SessionFinish e) { posted.push_back("finish " + std::to_string(e.sessionNumber)); });
    }

    // Declared before the handles, and members are destroyed in reverse order, so the list the
    // callbacks write to outlives both handles.
    std::vector<std::string> posted;
    SubscriptionHandle starts;
    SubscriptionHandle finishes;
};

// Each row plays a fresh install at another date. The day number counts from 0 within the year: 5
// March 2015 is 31 + 28 + 4 = 63, 1 January is 0, and 31 December of the leap year 2016 is 365.
// The cohort day is written without leading zeros.
TEST_F(Sessions, TheFirstLaunchCountsSessionOneAndRecordsTheCohort) {
    struct Case {
        int64_t at;
        const char* cohortDay;
        int dayNumber;
        int year;
    };
    const Case cases[] = {
        {utc(2015, 3, 5, 10), "5.3.2015", 63, 2015},
        {utc(2016, 1, 1, 0, 0, 1), "1.1.2016", 0, 2016},
        {utc(2016, 12, 31, 23, 59, 59), "31.12.2016", 365, 2016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cohortDay);
        // A session number of 0 is what makes the next launch the first one. The played days are
        // cleared with it; otherwise the count would go on from the previous row and not come to
        // 1.
        CommonProps::COMMON_SESSION_NUMBER.set(0);
        CommonProps::COMMON_DAYS_PLAYED.set(0);
        CommonProps::COMMON_LAST_DAY_PLAYED.set(0);
        ScriptedClock::now = c.at;
        // The previous row's session was never ended, and its start and its lines must not be
        // counted for this row.
        posted.clear();
        lines.fresh(FIRST);
        sharedEventBus().post(Events::Launch{});
        EXPECT_EQ(posted, std::vector<std::string>{"start 1"});
        EXPECT_EQ(CommonProps::COMMON_SESSION_NUMBER.get(), 1);
        // The property holds whole seconds in an int; the cast loses nothing for these dates, the
        // latest being about 1.48 billion against a limit of 2.15 billion.
        EXPECT_EQ(CommonProps::COMMON_LAST_SESSION_START.get(), static_cast<int>(c.at));
        EXPECT_EQ(CommonProps::COMMON_COHORT_DAY.get(), c.cohortDay);
        EXPECT_EQ(CommonProps::COMMON_COHORT_DAY_NUMBER.get(), c.dayNumber);
        EXPECT_EQ(CommonProps::COMMON_COHORT_YEAR.get(), c.year);
        EXPECT_EQ(CommonProps::COMMON_DAYS_PLAYED.get(), 1);
        const std::vector<Json::Value> sent = lines.fresh(FIRST);
        // Has to stop the test on a mismatch, since sent[1] is read next.
        ASSERT_EQ(names(sent), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED"}));
        EXPECT_EQ(ownParams(sent[1], FIRST), object({{"time_offline", 0}}));
    }
}

// One install's days, step by step: each row moves the clock to a moment and does what the app does then.
TEST_F(Sessions, EachReturnStartsTheNextSessionAndEachNewCalendarDayCountsOnce) {
    enum Step { LAUNCH, BACKGROUND, FOREGROUND, EXIT };
    // "sent" lists all events of the step, but the parameter and its value are checked on the last
    // of them only.
    struct Case {
        const char* what;
        int64_t at;
        Step step;
        int session;    // the session number afterwards
        int daysPlayed; // afterwards
        std::vector<std::string> sent;
        const char* parameter; // "session_time" or "time_offline" of the last event sent
        int value;
    };
    // Midnight at the start of 5 March 2015; the rows add seconds to it, so 10 * 3600 is ten in
    // the morning.
    const int64_t day = utc(2015, 3, 5, 0);
    // A session's time runs from its start, and the time offline from the end of the session
    // before. The evening return is 85800 - 36601 = 49199 seconds after the last exit. The session
    // begun at 23:50 and left at 00:10 lasts 1200 seconds and still leaves one day played: a new
    // day counts when a session starts on it, here at 00:11. Days away are not made up for, so the
    // return after three days goes from 2 to 3.
    const Case cases[] = {
        {"launch", day + 10 * 3600, LAUNCH, 1, 1, {"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED"}, "time_offline", 0},
        {"to the background",
         day + 10 * 3600 + 600,
         BACKGROUND,
         1,
         1,
         {"LAUNCH_SESSION_COMPLETED"},
         "session_time",
         600},
        {"back within a second",
         day + 10 * 3600 + 601,
         FOREGROUND,
         2,
         1,
         {"LAUNCH_SESSION_STARTED"},
         "time_offline",
         1},
        {"out at once", day + 10 * 3600 + 601, BACKGROUND, 2, 1, {"LAUNCH_SESSION_COMPLETED"}, "session_time", 0},
        {"back the same evening",
         day + 23 * 3600 + 50 * 60,
         FOREGROUND,
         3,
         1,
         {"LAUNCH_SESSION_STARTED"},
         "time_offline",
         23 * 3600 + 50 * 60 - (10 * 3600 + 601)},
        {"out after midnight",
         day + 24 * 3600 + 10 * 60,
         BACKGROUND,
         3,
         1,
         {"LAUNCH_SESSION_COMPLETED"},
         "session_time",
         20 * 60},
        {"back on the new day",
         day + 24 * 3600 + 11 * 60,
         FOREGROUND,
         4,
         2,
         {"LAUNCH_SESSION_STARTED"},
         "time_offline",
         60},
        {"out again", day + 24 * 3600 + 12 * 60, BACKGROUND, 4, 2, {"LAUNCH_SESSION_COMPLETED"}, "session_time", 60},
        {"back after three days",
         day + 4 * 24 * 3600 + 12 * 60,
         FOREGROUND,
         5,
         3,
         {"LAUNCH_SESSION_STARTED"},
         "time_offline",
         3 * 24 * 3600},
        {"the app ends", day + 4 * 24 * 3600 + 15 * 60, EXIT, 5, 3, {"LAUNCH_SESSION_COMPLETED"}, "session_time", 180},
        {"the next launch the same day",
         day + 4 * 24 * 3600 + 20 * 60,
         LAUNCH,
         6,
         3,
         {"LAUNCH_SESSION_STARTED"},
         "time_offline",
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedClock::now = c.at;
        switch (c.step) {
        case LAUNCH:
            sharedEventBus().post(Events::Launch{});
            break;
        case BACKGROUND:
            sharedEventBus().post(Events::DidEnterBackground{});
            break;
        case FOREGROUND:
            sharedEventBus().post(Events::WillEnterForeground{});
            break;
        case EXIT:
            sharedEventBus().post(Events::Exit{});
            break;
        }
        EXPECT_EQ(CommonProps::COMMON_SESSION_NUMBER.get(), c.session);
        EXPECT_EQ(CommonProps::COMMON_DAYS_PLAYED.get(), c.daysPlayed);
        const std::vector<Json::Value> sent = lines.fresh(FIRST);
        // Ends the test on a mismatch: sent.back() needs at least one event, and the later rows
        // would start from a wrong state.
        ASSERT_EQ(names(sent), c.sent);
        EXPECT_EQ(ownParams(sent.back(), FIRST), object({{c.parameter, c.value}}));
    }
    // The cohort is the first session's, whatever came after.
    EXPECT_EQ(CommonProps::COMMON_COHORT_DAY.get(), "5.3.2015");
    // The last session started four days after the 5th, so the last day played is the 9th while
    // the cohort day stays the 5th.
    EXPECT_EQ(CommonProps::COMMON_LAST_DAY_PLAYED.get(), 9);
    EXPECT_EQ(CommonProps::COMMON_LAST_MONTH_PLAYED.get(), 3);
    EXPECT_EQ(CommonProps::COMMON_LAST_YEAR_PLAYED.get(), 2015);
    EXPECT_EQ(posted.front(), "start 1");
    // The last row is a launch, so no finish follows its start. The number goes on from the stored
    // count after an exit, too.
    EXPECT_EQ(posted.back(), "start 6");
}

// SetUp() has already made a helper. If it still listened next to the new one, this single launch
// would be counted twice and "posted" would hold two starts.
TEST_F(Sessions, AReplacedHelperCountsEachLaunchOnce) {
    GameAnalytics::createSessionHelper();
    sharedEventBus().post(Events::Launch{});
    EXPECT_EQ(CommonProps::COMMON_SESSION_NUMBER.get(), 1);
    EXPECT_EQ(posted, std::vector<std::string>{"start 1"});
}

} // namespace
