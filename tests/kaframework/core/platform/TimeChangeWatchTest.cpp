#include "kaframework/core/platform/TimeChangeWatch.h"

#include <gtest/gtest.h>

using KaNative::TimeChangeWatch;

namespace {

// Samples one second apart on the elapsed clock, from a baseline at elapsed 100 s, wall 1000 s, day 7, UTC+1.
TimeChangeWatch::Sample after(double seconds, double wallShift = 0, int64_t dayShift = 0, int64_t offsetShift = 0) {
    return {100 + seconds, 1000 + seconds + wallShift, 7 + dayShift, 3600 + offsetShift};
}

} // namespace

TEST(TimeChangeWatch, OnlyAJumpOfTheWallClockADateOrAnOffsetChangeIsSignificant) {
    struct Case {
        const char* what;
        TimeChangeWatch::Sample next;
        bool significant;
    } cases[] = {
        {"both clocks advance together", after(1), false},
        {"a long frame: both advance 30 s", after(30), false},
        {"the wall clock drifts half a second", after(1, 0.5), false},
        {"the wall clock is set two minutes ahead", after(1, 120), true},
        {"the wall clock is set back", after(1, -5), true},
        {"midnight passes", after(1, 0, 1), true},
        {"daylight saving starts", after(1, 0, 0, 3600), true},
    };
    for (const Case& c : cases) {
        TimeChangeWatch watch;
        EXPECT_FALSE(watch.observe(after(0))) << "the first sample is the baseline";
        EXPECT_EQ(c.significant, watch.observe(c.next)) << c.what;
        // The change is told once: the next steady sample is quiet again.
        TimeChangeWatch::Sample steady = c.next;
        steady.elapsed += 1;
        steady.wall += 1;
        EXPECT_FALSE(watch.observe(steady)) << c.what;
    }
}
