#pragma once
// SceneTimers: the clocks the scene runs on stepped time (frozen play does not count): the banner timer, which
// sends its banner event once 15 s into every level start, and the play timer, which runs from the player's first
// touch. Both start again with every level start. Beside them, the water timing sample: a measure of the device's
// frame rate taken once over the first frames of a level with water, which decides for good whether the water is
// drawn with its refraction pass. The scene owns one of each by value.

#include <cstdint>

struct SceneTimers {
    static constexpr float kBannerDelay = 15;

    // Stepped seconds since the level started, until the banner event is sent.
    float banner = 0;
    bool bannerSent = false;
    // Stepped seconds since the first touch, while running.
    float play = 0;
    bool playRunning = false;

    // A level start: both timers at 0, the play timer stopped, the banner event not sent.
    void reset();
    // One fixed step of play: true the one time the banner event is due.
    bool step(float dt);
};

struct WaterTimingSample {
    static constexpr int kSamples = 100;
    // Frame intervals from this long on (a pause, a level load) are not samples.
    static constexpr int64_t kLongestIntervalNanoseconds = 99999999;

    // The last clock reading (nanoseconds), the running average of the accepted intervals and their count.
    int64_t last = 0;
    double average = 0;
    int count = 0;

    bool complete() const { return count >= kSamples; }
    // A clock reading of this frame; true when it completes the sample.
    bool addReading(int64_t nowNanoseconds);
    // Whether the frames of the complete sample took longer than 1.3 steps of this length.
    bool slowerThan(float step) const { return average * 1e-9 > step * 1.3; }
};
