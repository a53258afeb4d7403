/*
 * Fills the buffer sample by sample: the index picks the note, and the time since that note began
 * sets its sine and its decay.
 */
#include "tools/intro-movie/Tune.h"

#include <cmath>

namespace intromovie {

std::vector<float> pluckedTune(const std::vector<double>& notes, double seconds) {
    const int total = static_cast<int>(seconds * kTuneSampleRate);
    std::vector<float> samples(static_cast<size_t>(total > 0 ? total : 0), 0.0f);
    if (notes.empty()) {
        return samples;
    }
    const int noteLength = kTuneSampleRate / 4;
    const double twoPi = 2 * 3.14159265358979323846;
    for (int i = 0; i < total; ++i) {
        // A note lasts 22050 / 4 = 5512 samples, so sample 12000 belongs to note 2, which a list
        // of two notes wraps to its first.
        const double f = notes[static_cast<size_t>(i / noteLength) % notes.size()];
        if (f <= 0) {
            continue;
        }
        // Time restarts with each note, so its sine starts from zero and its decay from full
        // loudness.
        const double local = static_cast<double>(i % noteLength) / kTuneSampleRate;
        samples[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::exp(-local * 8) * std::sin(twoPi * f * local));
    }
    return samples;
}

} // namespace intromovie
