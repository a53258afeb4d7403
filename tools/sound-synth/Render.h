#pragma once
// A whole sound or music piece of a recipe rendered to 16-bit PCM: its layers and sequences mixed, then echo,
// reverb, offset removal, trimming, fades and the peak level.

#include "tools/sound-synth/Recipe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundsynth {

struct Rendered {
    int channels = 1;
    int rate = 22050;
    bool loop = false;
    std::vector<int16_t> samples; // interleaved frames; a loop's frame count is a whole number of IMA4 packets
    // Measures for the report.
    double peakDb = -120;
    double rmsDb = -120;
    double tailDb = -120; // the loudest of the last 10 ms before the final fade, relative to the peak

    long frames() const { return static_cast<long>(samples.size()) / channels; }
};

// Frames of one IMA4 packet: loops are a whole number of them so that they loop packet for packet.
constexpr long kFramesPerPacket = 64;

// False with a message when the sound names an unknown instrument or a layer cannot be rendered.
bool renderSound(const Sound& sound, const Recipe& recipe, Rendered& out, std::string& error);

} // namespace soundsynth
