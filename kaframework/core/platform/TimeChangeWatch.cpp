/*
 * Samples from now() go to observe(), which compares each with the one just before it.
 */
#include "kaframework/core/platform/TimeChangeWatch.h"

#include <cmath>
#include <ctime>

namespace KaNative {

namespace {

double seconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

TimeChangeWatch::Sample TimeChangeWatch::now() {
    Sample s;
    s.elapsed = seconds(CLOCK_BOOTTIME);
    s.wall = seconds(CLOCK_REALTIME);
    const time_t t = static_cast<time_t>(s.wall);
    tm local{};
    if (::localtime_r(&t, &local)) {
        // Days of the year stay below 1000, so dates cannot collide: 31 December 2023 gives
        // 123364, the next day 124000.
        s.localDay = static_cast<int64_t>(local.tm_year) * 1000 + local.tm_yday;
        s.utcOffset = local.tm_gmtoff;
    }
    return s;
}

bool TimeChangeWatch::observe(const Sample& sample) {
    if (!started_) {
        started_ = true;
        last_ = sample;
        return false;
    }
    // If wall time moves 5 s while 2 s elapse, drift is 3 and significant; a suspend moves both
    // clocks alike.
    const double drift = (sample.wall - last_.wall) - (sample.elapsed - last_.elapsed);
    const bool significant =
        std::fabs(drift) >= WALL_CLOCK_JUMP || sample.localDay != last_.localDay || sample.utcOffset != last_.utcOffset;
    last_ = sample;
    return significant;
}

} // namespace KaNative
