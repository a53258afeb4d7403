#pragma once
// Apple's IMA4 variant of IMA ADPCM. A packet holds one channel's 64 samples in 34 bytes: a big-endian header
// whose top nine bits start the predictor and whose low seven bits are the starting step index, then 64 four-bit
// codes, two per byte, the low nibble first. A stereo file stores the left packet, then the right one.

#include <cstddef>
#include <cstdint>

constexpr int IMA4_PACKET_BYTES = 34;
constexpr int IMA4_PACKET_FRAMES = 64;

// The standard's step sizes by step index (0 to 88), and the step index change by four-bit code. Header-only, so
// that the bundle's sound encoder tracks exactly the steps the game decodes with.
inline constexpr int IMA_MAX_STEP_INDEX = 88;
inline constexpr const int16_t IMA_STEP_TABLE[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int8_t IMA_INDEX_TABLE[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One code's step: the predictor moves by the code's share of the step at index (0 to 88) and stays within 16
// bits; index moves by the code and stays within 0 to 88. Returns the new predictor.
inline int imaExpandNibble(int code, int& predictor, int& index) {
    int step = IMA_STEP_TABLE[index];
    index += IMA_INDEX_TABLE[code];
    index = index < 0 ? 0 : (index > IMA_MAX_STEP_INDEX ? IMA_MAX_STEP_INDEX : index);
    int diff = step >> 3;
    if (code & 4) {
        diff += step;
    }
    if (code & 2) {
        diff += step >> 1;
    }
    if (code & 1) {
        diff += step >> 2;
    }
    predictor += (code & 8) ? -diff : diff;
    predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
    return predictor;
}

// Decodes one packet into 64 samples at out[0], out[stride], out[2 * stride]...; stride 1 for mono, 2 for one
// channel of interleaved stereo. Every packet starts from its own header.
void decompressIMAPacket(const uint8_t* packet, int16_t* out, int stride);

// Decodes packetCount packets of one or two channels (a stereo packet is 68 bytes) into interleaved frames:
// out holds packetCount * 64 * channels samples.
void decodeIMA4(const uint8_t* packets, size_t packetCount, int channels, int16_t* out);
