/*
 * Reads a CAF file already held in memory and turns its audio into 16-bit samples that tests can
 * compare. parseCaf walks the chunks once, copying header fields and the raw audio into a Caf, and
 * samplesOf then decodes from that record alone. samplesOf does not look at ok, so callers check
 * it first.
 */
#pragma once
// The tests' own reading of CAF files and Apple IMA4 packets, written from the formats and the IMA ADPCM tables
// alone, so the sound tool's output is checked against an independent decoder.

#include "kaframework/media/Ima4Decoder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cafcheck {

// Fields keep their defaults until their chunk is met. After a failure ok stays false, problem
// says why, and whatever was read before it remains.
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

// The caller makes sure that n bytes exist from at, with n at most 8. The cast to uint8_t keeps
// bytes of 0x80 and above from sign-extending over the earlier ones. Bytes 00 00 56 22 give 22050.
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
        // Subtracting avoids the wrap that at + size could have with a huge 64-bit size; the
        // header check above keeps at within bytes.size().
        if (size > bytes.size() - at) {
            return fail("chunk " + type + " runs past the end");
        }
        caf.chunkOrder.push_back(type);
        if (type == "desc") {
            if (size != 32) {
                return fail("desc is not 32 bytes");
            }
            const uint64_t rateBits = bigEndian(bytes, at, 8);
            // The eight bytes are the bit pattern of a double, so they are copied, not converted
            // as a number.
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
            // The chunk's size counts the four bytes of the edit count, so the audio is four
            // shorter.
            caf.audio = bytes.substr(at + 4, size - 4);
            haveData = true;
        }
        // Chunks of other types are stepped over too, but stay listed in chunkOrder.
        at += size;
    }
    if (!haveDesc || !haveData) {
        return fail("desc or data missing");
    }
    caf.ok = true;
    return caf;
}

// The file's audio as interleaved 16-bit frames (IMA4 decoded, linear PCM as stored).
inline std::vector<int16_t> samplesOf(const Caf& caf) {
    std::vector<int16_t> samples;
    const int channels = static_cast<int>(caf.channels);
    if (caf.formatId == "ima4") {
        // The division drops an incomplete last packet. In stereo, 680 bytes make 10 packets and
        // 1280 samples, with the last packet's padding still included.
        const size_t packets = caf.audio.size() / (34 * caf.channels);
        samples.resize(packets * 64 * channels);
        for (size_t p = 0; p < packets; ++p) {
            for (int c = 0; c < channels; ++c) {
                // Channels alternate by whole packets in the file but by sample in the result. In
                // stereo, p = 1 and c = 1 reads from byte 102 and writes from sample 129, every
                // second place.
                const auto* packet = reinterpret_cast<const uint8_t*>(caf.audio.data()) + (p * channels + c) * 34;
                decompressIMAPacket(packet, &samples[p * 64 * channels + c], channels);
            }
        }
    } else {
        // Every format other than ima4 is read as 16-bit little-endian; an odd last byte is
        // dropped.
        samples.resize(caf.audio.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(static_cast<uint8_t>(caf.audio[2 * i]) |
                                              (static_cast<uint8_t>(caf.audio[2 * i + 1]) << 8));
        }
    }
    return samples;
}

} // namespace cafcheck
