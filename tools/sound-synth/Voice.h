#pragma once
// One layer of a recipe rendered into a mix: oscillator or noise, pitch sweeps, envelope, filter, panning.

#include "tools/sound-synth/Recipe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundsynth {

// Interleaved frames of one or two channels; a circular mix wraps what runs past its end to its start, so that
// a looping sound's last notes ring on into its first frames.
class Mix {
public:
    Mix(int channels, long frames, bool circular);

    int channels() const { return channels_; }
    long frames() const { return frames_; }
    bool circular() const { return circular_; }
    std::vector<double>& samples() { return samples_; }
    const std::vector<double>& samples() const { return samples_; }

    struct Pan {
        double left;
        double right;
    };
    // The channel gains of a position from -1 (left) to 1 (right), equal power.
    static Pan panGains(double pan);
    // Adds a mono value at frame, spread over the channels by pan (a mono mix takes it whole).
    void add(long frame, double value, const Pan& pan);

private:
    int channels_;
    long frames_;
    bool circular_;
    std::vector<double> samples_;
};

// A small deterministic generator: the same seed gives the same numbers on every machine and build.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform in [-1, 1).
    double bipolar();
    // Uniform in [0, 1).
    double unit();

private:
    uint64_t state_;
};

// Mixes seeds into a new one (for per-layer, per-note noise).
uint32_t mixSeed(uint32_t a, uint32_t b);

struct NoteContext {
    double start = 0;    // seconds
    double baseHz = 0;   // the note's frequency; 0: the layer's own freq
    double hold = 0;     // seconds the note (or the sound after the layer's start) lasts
    double velocity = 1; // gain
    double pan = 0;      // added to the layer's pan
    bool oneShot = false;
    bool sequenced = false; // a note of a sequence: its release follows the hold
    uint32_t seed = 0;
    // The layer spans a looping sound: rendered as one period of an endless signal (frequencies rounded to
    // whole cycles per loop, no envelope), so that its end joins its start.
    bool periodic = false;
};

// Renders one layer (all its repeats) into mix at the mix's rate. False with a message when the layer cannot be
// rendered as asked (no frequency for a tone, a sweep or pluck in a periodic layer).
bool renderLayer(const Layer& layer, const NoteContext& note, int rate, Mix& mix, std::string& error);

} // namespace soundsynth
