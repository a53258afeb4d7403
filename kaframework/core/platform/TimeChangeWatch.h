#pragma once
// What stands in for the phone's significant-time-change notification. Between two looks at the clocks it is
// significant when the wall clock moved apart from the clock of elapsed time (set by hand, or stepped by time
// synchronisation), when the local date changed (midnight passed, also during a suspend) or when the local time's
// offset from UTC changed (daylight saving). The shell looks once per turn of its loop.

#include <cstdint>

namespace KaNative {

class TimeChangeWatch {
public:
    // A wall clock that drifts less than this from the elapsed time between two looks has not jumped.
    static constexpr double WALL_CLOCK_JUMP = 1.0;

    struct Sample {
        double elapsed = 0; // seconds since boot, suspends included
        double wall = 0;    // seconds since the epoch
        int64_t localDay = 0;
        int64_t utcOffset = 0; // seconds east of UTC
    };

    // The clocks as they stand.
    static Sample now();
    // Whether the change since the previous sample is significant; the first sample only sets the baseline.
    bool observe(const Sample& sample);

private:
    bool started_ = false;
    Sample last_;
};

} // namespace KaNative
