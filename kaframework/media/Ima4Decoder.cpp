/*
 * Decodes IMA4 packets into interleaved 16-bit samples. The outer loop takes one packet per
 * channel in turn, and each packet writes only its own channel's slots, so no decoding state
 * passes between packets.
 */
#include "kaframework/media/Ima4Decoder.h"

namespace {

inline int clampIndex(int index) {
    return index < 0 ? 0 : (index > IMA_MAX_STEP_INDEX ? IMA_MAX_STEP_INDEX : index);
}

} // namespace

void decompressIMAPacket(const uint8_t* packet, int16_t* out, int stride) {
    int header = (packet[0] << 8) | packet[1];
    // The cast restores the sign: header 0xFF85 gives predictor -128 and index 5.
    int predictor = static_cast<int16_t>(header & 0xFF80);
    // Seven bits reach 127: the header's index is clamped like every later one.
    int index = clampIndex(header & 0x7F);
    const uint8_t* codes = packet + 2;
    for (int i = 0; i < IMA4_PACKET_FRAMES / 2; ++i) {
        int byte = codes[i];
        out[0] = static_cast<int16_t>(imaExpandNibble(byte & 0x0F, predictor, index));
        out[stride] = static_cast<int16_t>(imaExpandNibble(byte >> 4, predictor, index));
        out += 2 * stride;
    }
}

void decodeIMA4(const uint8_t* packets, size_t packetCount, int channels, int16_t* out) {
    for (size_t i = 0; i < packetCount; ++i) {
        for (int c = 0; c < channels; ++c) {
            decompressIMAPacket(packets, out + c, channels);
            packets += IMA4_PACKET_BYTES;
        }
        // Stereo moves on by 128 samples, past both channels' packets.
        out += IMA4_PACKET_FRAMES * channels;
    }
}
