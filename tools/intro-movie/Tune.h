#pragma once
// The movies' little tunes: plucked tones, one note a quarter second, mono floats at kTuneSampleRate.

#include <vector>

namespace intromovie {

constexpr int kTuneSampleRate = 22050;

// notes: Hz, 0 = rest, repeated to fill the length; a sine with a quick decay per note, quiet enough to sit
// under the game's own sounds.
std::vector<float> pluckedTune(const std::vector<double>& notes, double seconds);

} // namespace intromovie
