#pragma once
// Apple's IMA4 variant of IMA ADPCM: 34-byte packets of 64 samples per channel, each packet starting afresh from
// its own two-byte header (predictor's top nine bits, step index).

#include <cstdint>
#include <vector>

namespace soundsynth {

constexpr int kIma4PacketBytes = 34;
constexpr int kIma4PacketFrames = 64;

// Encodes interleaved 16-bit frames (a whole number of 64-frame packets) into IMA4 packets; a stereo packet is
// the left channel's 34 bytes followed by the right channel's.
std::vector<uint8_t> encodeIma4(const std::vector<int16_t>& samples, int channels);

} // namespace soundsynth
