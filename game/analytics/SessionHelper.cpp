/*
 * Turns application life-cycle events into numbered sessions and a count of days played. Launch
 * and foreground events lead to startSession, which stores the new number and time and then posts
 * SessionStart. The helper subscribes to that event itself, and countDay does the calendar work
 * from there.
 */
#include "game/analytics/SessionHelper.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/StateHelper.h"

#include <ctime>
#include <string>

namespace {

int32_t now() {
    return static_cast<int32_t>(StateHelper::clock());
}

std::tm localDate(int32_t seconds) {
    const std::time_t t = seconds;
    std::tm date{};
    localtime_r(&t, &date);
    return date;
}

} // namespace

iOSSessionHelper::iOSSessionHelper(EventBusImplementation::EventBus& bus) : bus_(bus) {
    using namespace Events;
    subscriptions_.push_back(bus.subscribe<Launch>([this](Launch) { startSession(); }));
    subscriptions_.push_back(bus.subscribe<WillEnterForeground>([this](WillEnterForeground) { startSession(); }));
    subscriptions_.push_back(bus.subscribe<DidEnterBackground>([this](DidEnterBackground) { finishSession(); }));
    subscriptions_.push_back(bus.subscribe<Exit>([this](Exit) { finishSession(); }));
    subscriptions_.push_back(bus.subscribe<SessionStart>([this](SessionStart e) { countDay(e.sessionNumber); }));
}

void iOSSessionHelper::startSession() {
    // The number is stored before the post, so the event carries the new one: a stored 0 becomes
    // 1, which countDay takes as the first session.
    CommonProps::COMMON_SESSION_NUMBER.set(CommonProps::COMMON_SESSION_NUMBER.get() + 1);
    CommonProps::COMMON_LAST_SESSION_START.set(now());
    bus_.post(
        Events::SessionStart{CommonProps::COMMON_SESSION_NUMBER.get(), CommonProps::COMMON_LAST_SESSION_START.get()});
}

// Leaves the session number alone, so the finish event carries the same number as the start before
// it.
void iOSSessionHelper::finishSession() {
    CommonProps::COMMON_LAST_SESSION_FINISH.set(now());
    bus_.post(
        Events::SessionFinish{CommonProps::COMMON_SESSION_NUMBER.get(), CommonProps::COMMON_LAST_SESSION_FINISH.get()});
}

void iOSSessionHelper::countDay(int sessionNumber) {
    const std::tm date = localDate(now());
    const int day = date.tm_mday;
    // The month in std::tm counts from 0 and the year from 1900: 5 March 2024 comes as 2 and 124,
    // and gives "5.3.2024" below. The day of the year also counts from 0, so that date is stored
    // as 64.
    const int month = date.tm_mon + 1;
    const int year = date.tm_year + 1900;
    if (sessionNumber == 1) {
        CommonProps::COMMON_COHORT_DAY.set(std::to_string(day) + "." + std::to_string(month) + "." +
                                           std::to_string(year));
        CommonProps::COMMON_COHORT_YEAR.set(year);
        CommonProps::COMMON_COHORT_DAY_NUMBER.set(date.tm_yday);
    }
    // All three parts must match, since the day alone would repeat every month. A second session
    // on the same date leaves the count as it is.
    if (day == CommonProps::COMMON_LAST_DAY_PLAYED.get() && month == CommonProps::COMMON_LAST_MONTH_PLAYED.get() &&
        year == CommonProps::COMMON_LAST_YEAR_PLAYED.get()) {
        return;
    }
    CommonProps::COMMON_LAST_DAY_PLAYED.set(day);
    CommonProps::COMMON_LAST_MONTH_PLAYED.set(month);
    CommonProps::COMMON_LAST_YEAR_PLAYED.set(year);
    CommonProps::COMMON_DAYS_PLAYED.set(CommonProps::COMMON_DAYS_PLAYED.get() + 1);
}
