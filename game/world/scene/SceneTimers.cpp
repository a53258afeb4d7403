/*
 * Advances the banner and play clocks by stepped time and folds frame intervals into a running
 * average.
 */
#include "game/world/scene/SceneTimers.h"

void SceneTimers::reset() {
    banner = 0;
    bannerSent = false;
    play = 0;
    playRunning = false;
}

bool SceneTimers::step(float dt) {
    bool bannerDue = false;
    // Adding and sending are separate branches, so the event falls on the step after banner passes
    // 15.
    if (banner <= kBannerDelay) {
        banner += dt;
    } else if (!bannerSent) {
        bannerSent = true;
        bannerDue = true;
    }
    if (playRunning) {
        play += dt;
    }
    return bannerDue;
}

bool WaterTimingSample::addReading(int64_t nowNanoseconds) {
    const int64_t interval = nowNanoseconds - last;
    last = nowNanoseconds;
    if (interval > kLongestIntervalNanoseconds) {
        return false;
    }
    ++count;
    // The newest interval weighs half: from 0, two of 16 give 8, then 12.
    average = (static_cast<double>(interval) + average) * 0.5;
    return count == kSamples;
}
