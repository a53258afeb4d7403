/*
 * Compares the engine's IMA4 decoder with a second, independent decoder and with samples worked
 * out by hand. Packets are either built from a header and a few codes or filled from a seeded
 * random generator, so each run sees the same input. Single packets check the arithmetic, the
 * clamping and the index limits; the last two tests check where samples land when channels are
 * interleaved, with marker values in the slots that must stay untouched.
 */
#include "kaframework/media/Ima4Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The IMA ADPCM reference decoder, written apart from the engine's from the standard's step table and its
// eight-entry index table over the code's magnitude.
constexpr int REFERENCE_STEPS[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code without its sign bit: small codes shrink the step slowly, large ones raise
// it fast.
constexpr int REFERENCE_INDEX_BY_MAGNITUDE[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Decodes one 34-byte packet: a 2-byte header, then 32 bytes with two codes each, giving 64
// samples.
std::vector<int16_t> referencePacket(const uint8_t* packet) {
    int header = packet[0] * 256 + packet[1];
    // The header is big-endian: its top nine bits are the starting predictor, its low seven the
    // step index. 0xFF80 is 65408, which becomes -128 below.
    int predictor = header & 0xFF80;
    if (predictor >= 0x8000) {
        predictor -= 0x10000;
    }
    // Seven bits reach 127 but the table ends at 88.
    int index = std::min(header & 0x7F, 88);
    std::vector<int16_t> out;
    for (int i = 0; i < 64; ++i) {
        int byte = packet[2 + i / 2];
        // The low half of each byte comes first.
        int code = i % 2 == 0 ? byte % 16 : byte / 16;
        int magnitude = code & 7;
        int step = REFERENCE_STEPS[index];
        // Each term is cut to a whole number on its own, as the standard does. Step 7 with
        // magnitude 5 gives 0 + 7 + 1 = 8, while one exact sum of 9.625 would give 9.
        int diff = step >> 3;
        for (int bit = 0; bit < 3; ++bit) {
            if (magnitude & (4 >> bit)) {
                diff += step >> bit;
            }
        }
        // Bit 3 of the code is the sign. The clamped value is carried into the next sample.
        predictor = std::clamp(code >= 8 ? predictor - diff : predictor + diff, -32768, 32767);
        // Moved only after the step was used, so a code affects the step of the next sample, not
        // its own.
        index = std::clamp(index + REFERENCE_INDEX_BY_MAGNITUDE[magnitude], 0, 88);
        out.push_back(int16_t(predictor));
    }
    return out;
}

// Pads the codes to 32 bytes by repeating the last one, or with zeros if there are none, so a test
// spells out only the start.
std::vector<uint8_t> packet(uint16_t header, std::vector<uint8_t> codes) {
    codes.resize(32, codes.empty() ? 0 : codes.back());
    // Sized first and copied into: GCC 12's Release build misreads an insert into the two-byte vector.
    std::vector<uint8_t> p(2 + codes.size());
    p[0] = uint8_t(header >> 8);
    p[1] = uint8_t(header);
    std::copy(codes.begin(), codes.end(), p.begin() + 2);
    return p;
}

std::vector<int16_t> decode(const std::vector<uint8_t>& p) {
    std::vector<int16_t> out(64);
    decompressIMAPacket(p.data(), out.data(), 1);
    return out;
}

// The header is random too, so step indexes above 88 can turn up.
std::vector<uint8_t> randomPacket(std::mt19937& random) {
    std::vector<uint8_t> p(34);
    for (uint8_t& b : p) {
        b = uint8_t(random());
    }
    return p;
}

} // namespace

TEST(Ima4Decoder, HeadersAndFirstCodesGiveTheStandardsFirstSamples) {
    // Code 7 at index 0 (step 7) gives 7/8 + 7 + 7/2 + 7/4 = 11; index 8 (step 16) and code 0 add 16/8.
    std::vector<int16_t> fromZero = decode(packet(0x0000, {0x07, 0x00}));
    // Both samples come from byte 0x07, low half first. Read the other way round, the first sample
    // would be 0.
    EXPECT_EQ(11, fromZero[0]);
    EXPECT_EQ(13, fromZero[1]);
    // 0xFF80: predictor -128 at index 0, where code 0 adds 7/8 = 0 and the index stays at 0.
    std::vector<int16_t> negative = decode(packet(0xFF80, {0x00}));
    EXPECT_EQ(-128, negative[0]);
    // The last sample shows that nothing drifts over all 64 codes.
    EXPECT_EQ(-128, negative[63]);
    // Index bits above 88 start at 88 (step 32767): code 1 adds 32767/8 + 32767/4.
    std::vector<int16_t> topIndex = decode(packet(0x007F, {0x01}));
    EXPECT_EQ(4095 + 8191, topIndex[0]);
}

TEST(Ima4Decoder, EveryPacketMatchesTheReferenceDecoder) {
    std::vector<std::vector<uint8_t>> packets = {
        packet(0x0000, {0x07, 0x00}),
        packet(0xFF80, {0x00}),
        packet(0x007F, {0x01}),
        // Up into the top clamp and on from it, then down through the bottom one.
        packet(0x7F80 | 88, {0x77, 0x77, 0x77, 0x70, 0x07, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0x8F, 0xFF,
                             0xFF, 0x00, 0x77}),
        packet(0x8000 | 60, {0xFF, 0xFF, 0xFF, 0x99, 0x88, 0x77, 0x77, 0x77, 0x77, 0x01, 0x23, 0x45, 0x67}),
    };
    // The fixed seed gives the same 200 packets each time, so a reported packet number can be
    // looked up again; numbers from 5 on are the random ones.
    std::mt19937 random(1234);
    for (int i = 0; i < 200; ++i) {
        packets.push_back(randomPacket(random));
    }
    // Guards the test itself: if the packets stopped reaching both limits, the clamping would go
    // unchecked without notice.
    bool hitTop = false;
    bool hitBottom = false;
    for (size_t i = 0; i < packets.size(); ++i) {
        std::vector<int16_t> expected = referencePacket(packets[i].data());
        ASSERT_EQ(expected, decode(packets[i])) << "packet " << i;
        hitTop = hitTop || std::count(expected.begin(), expected.end(), 32767) > 0;
        hitBottom = hitBottom || std::count(expected.begin(), expected.end(), -32768) > 0;
    }
    EXPECT_TRUE(hitTop);
    EXPECT_TRUE(hitBottom);
}

TEST(Ima4Decoder, ClampedSamplesHoldTheirLimitAndDecodingGoesOnFromIt) {
    // At index 88 (step 32767) code 7 adds 4095 + 32767 + 16383 + 8191 = 61436 and code 15 subtracts it.
    std::vector<int16_t> out = decode(packet(0x7F80 | 88, {0x77, 0x70, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(32767, out[0]);
    EXPECT_EQ(32767, out[1]);
    // The code before this one is 0 and lowers the index to 87; this code 7 brings it back to 88,
    // so the next step is 32767 again.
    EXPECT_EQ(32767, out[3]);
    // Down from the clamped value, not from the sum that overflowed.
    EXPECT_EQ(32767 - 61436, out[4]);
    EXPECT_EQ(-32768, out[5]);
    EXPECT_EQ(-32768, out[7]);
    // Code 0 at index 88 adds 4095 to the bottom limit.
    EXPECT_EQ(-32768 + 4095, out[8]);
}

TEST(Ima4Decoder, StereoPacketsInterleaveLeftAndRight) {
    std::mt19937 random(99);
    std::vector<uint8_t> stereo;
    std::vector<std::vector<int16_t>> left, right;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> l = randomPacket(random), r = randomPacket(random);
        left.push_back(referencePacket(l.data()));
        right.push_back(referencePacket(r.data()));
        // A stereo packet is the whole left packet followed by the whole right one; only the
        // output is interleaved.
        stereo.insert(stereo.end(), l.begin(), l.end());
        stereo.insert(stereo.end(), r.begin(), r.end());
    }
    // One slot more than the 3 * 128 samples needed, filled with a marker to show a write past the
    // end.
    std::vector<int16_t> out(3 * 128 + 1, 0x5A5A);
    decodeIMA4(stereo.data(), 3, 2, out.data());
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 64; ++k) {
            ASSERT_EQ(left[i][k], out[128 * i + 2 * k]) << "packet " << i << " frame " << k;
            ASSERT_EQ(right[i][k], out[128 * i + 2 * k + 1]) << "packet " << i << " frame " << k;
        }
    }
    EXPECT_EQ(0x5A5A, out.back());
}

TEST(Ima4Decoder, AStrideOfTwoWritesOnlyItsOwnSlots) {
    // 0x1234 splits into predictor 0x1200 (4608) and index 0x34 (52), so the packet starts away
    // from both limits.
    std::vector<uint8_t> p = packet(0x1234, {0x3C, 0xA5});
    std::vector<int16_t> out(128, -7);
    decompressIMAPacket(p.data(), out.data(), 2);
    std::vector<int16_t> expected = referencePacket(p.data());
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(expected[k], out[2 * k]);
        // The odd slots belong to the other channel and must keep their fill value.
        EXPECT_EQ(-7, out[2 * k + 1]);
    }
}
