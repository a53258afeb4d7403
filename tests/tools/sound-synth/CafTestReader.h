#pragma once
// The tests' own reading of CAF files and Apple IMA4 packets, written from the formats and the IMA ADPCM tables
// alone, so the sound tool's output is checked against an independent decoder.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cafcheck {

struct Caf {
    bool ok = false;
    std::string problem;
    std::vector<std::string> chunkOrder;
    double rate = 0;
    std::string formatId;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t channels = 0;
    uint32_t bitsPerChannel = 0;
    bool hasPacketTable = false;
    int64_t packets = 0;
    int64_t validFrames = 0;
    int32_t primingFrames = 0;
    int32_t remainderFrames = 0;
    uint32_t editCount = 0;
    std::string audio; // the data chunk's audio bytes
};

inline uint64_t bigEndian(const std::string& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    }
    return v;
}

inline Caf parseCaf(const std::string& bytes) {
    Caf caf;
    auto fail = [&](const std::string& why) {
        caf.problem = why;
        return caf;
    };
    if (bytes.size() < 8 || bytes.compare(0, 4, "caff") != 0 || bigEndian(bytes, 4, 2) != 1 ||
        bigEndian(bytes, 6, 2) != 0) {
        return fail("no 'caff' header of version 1");
    }
    size_t at = 8;
    bool haveDesc = false;
    bool haveData = false;
    while (at < bytes.size()) {
        if (at + 12 > bytes.size()) {
            return fail("a chunk header runs past the end");
        }
        const std::string type = bytes.substr(at, 4);
        const uint64_t size = bigEndian(bytes, at + 4, 8);
        at += 12;
        if (size > bytes.size() - at) {
            return fail("chunk " + type + " runs past the end");
        }
        caf.chunkOrder.push_back(type);
        if (type == "desc") {
            if (size != 32) {
                return fail("desc is not 32 bytes");
            }
            const uint64_t rateBits = bigEndian(bytes, at, 8);
            std::memcpy(&caf.rate, &rateBits, 8);
            caf.formatId = bytes.substr(at + 8, 4);
            caf.formatFlags = static_cast<uint32_t>(bigEndian(bytes, at + 12, 4));
            caf.bytesPerPacket = static_cast<uint32_t>(bigEndian(bytes, at + 16, 4));
            caf.framesPerPacket = static_cast<uint32_t>(bigEndian(bytes, at + 20, 4));
            caf.channels = static_cast<uint32_t>(bigEndian(bytes, at + 24, 4));
            caf.bitsPerChannel = static_cast<uint32_t>(bigEndian(bytes, at + 28, 4));
            haveDesc = true;
        } else if (type == "pakt") {
            if (size < 24) {
                return fail("pakt is shorter than its counts");
            }
            caf.hasPacketTable = true;
            caf.packets = static_cast<int64_t>(bigEndian(bytes, at, 8));
            caf.validFrames = static_cast<int64_t>(bigEndian(bytes, at + 8, 8));
            caf.primingFrames = static_cast<int32_t>(bigEndian(bytes, at + 16, 4));
            caf.remainderFrames = static_cast<int32_t>(bigEndian(bytes, at + 20, 4));
        } else if (type == "data") {
            if (size < 4) {
                return fail("data has no edit count");
            }
            caf.editCount = static_cast<uint32_t>(bigEndian(bytes, at, 4));
            caf.audio = bytes.substr(at + 4, size - 4);
            haveData = true;
        }
        at += size;
    }
    if (!haveDesc || !haveData) {
        return fail("desc or data missing");
    }
    caf.ok = true;
    return caf;
}

const int kStepTable[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One 34-byte packet to 64 samples written at out[0], out[stride], ...
inline void decodePacket(const uint8_t* packet, int16_t* out, int stride) {
    const int header = (packet[0] << 8) | packet[1];
    int predictor = static_cast<int16_t>(header & 0xFF80);
    int index = header & 0x7F;
    for (int i = 0; i < 64; ++i) {
        const int code = (packet[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
        index = index < 0 ? 0 : (index > 88 ? 88 : index);
        const int step = kStepTable[index];
        index += kIndexTable[code];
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
        out[i * stride] = static_cast<int16_t>(predictor);
    }
}

// The file's audio as interleaved 16-bit frames (IMA4 decoded, linear PCM as stored).
inline std::vector<int16_t> samplesOf(const Caf& caf) {
    std::vector<int16_t> samples;
    const int channels = static_cast<int>(caf.channels);
    if (caf.formatId == "ima4") {
        const size_t packets = caf.audio.size() / (34 * caf.channels);
        samples.resize(packets * 64 * channels);
        for (size_t p = 0; p < packets; ++p) {
            for (int c = 0; c < channels; ++c) {
                const auto* packet = reinterpret_cast<const uint8_t*>(caf.audio.data()) + (p * channels + c) * 34;
                decodePacket(packet, &samples[p * 64 * channels + c], channels);
            }
        }
    } else {
        samples.resize(caf.audio.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(static_cast<uint8_t>(caf.audio[2 * i]) |
                                              (static_cast<uint8_t>(caf.audio[2 * i + 1]) << 8));
        }
    }
    return samples;
}

} // namespace cafcheck
