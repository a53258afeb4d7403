#pragma once
// Apple's IMA4 variant of IMA ADPCM. A packet holds one channel's 64 samples in 34 bytes: a big-endian header
// whose top nine bits start the predictor and whose low seven bits are the starting step index, then 64 four-bit
// codes, two per byte, the low nibble first. A stereo file stores the left packet, then the right one.

#include <cstddef>
#include <cstdint>

constexpr int IMA4_PACKET_BYTES = 34;
constexpr int IMA4_PACKET_FRAMES = 64;

// The standard's step sizes by step index (0 to 88), and the step index change by four-bit code.
extern const int16_t IMA_STEP_TABLE[89];
extern const int8_t IMA_INDEX_TABLE[16];

// Decodes one packet into 64 samples at out[0], out[stride], out[2 * stride]...; stride 1 for mono, 2 for one
// channel of interleaved stereo. Every packet starts from its own header.
void decompressIMAPacket(const uint8_t* packet, int16_t* out, int stride);

// Decodes packetCount packets of one or two channels (a stereo packet is 68 bytes) into interleaved frames:
// out holds packetCount * 64 * channels samples.
void decodeIMA4(const uint8_t* packets, size_t packetCount, int channels, int16_t* out);
