#include "kaframework/media/Ima4Decoder.h"

// The tables of the IMA ADPCM standard.
const int16_t IMA_STEP_TABLE[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int8_t IMA_INDEX_TABLE[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

constexpr int MAX_INDEX = 88;

inline int clampIndex(int index) {
    return index < 0 ? 0 : (index > MAX_INDEX ? MAX_INDEX : index);
}

inline int expandNibble(int code, int& predictor, int& index) {
    int step = IMA_STEP_TABLE[index];
    index = clampIndex(index + IMA_INDEX_TABLE[code]);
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

} // namespace

void decompressIMAPacket(const uint8_t* packet, int16_t* out, int stride) {
    int header = (packet[0] << 8) | packet[1];
    int predictor = static_cast<int16_t>(header & 0xFF80);
    // Seven bits reach 127: the header's index is clamped like every later one.
    int index = clampIndex(header & 0x7F);
    const uint8_t* codes = packet + 2;
    for (int i = 0; i < IMA4_PACKET_FRAMES / 2; ++i) {
        int byte = codes[i];
        out[0] = static_cast<int16_t>(expandNibble(byte & 0x0F, predictor, index));
        out[stride] = static_cast<int16_t>(expandNibble(byte >> 4, predictor, index));
        out += 2 * stride;
    }
}

void decodeIMA4(const uint8_t* packets, size_t packetCount, int channels, int16_t* out) {
    for (size_t i = 0; i < packetCount; ++i) {
        for (int c = 0; c < channels; ++c) {
            decompressIMAPacket(packets, out + c, channels);
            packets += IMA4_PACKET_BYTES;
        }
        out += IMA4_PACKET_FRAMES * channels;
    }
}
