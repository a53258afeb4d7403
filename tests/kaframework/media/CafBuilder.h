#pragma once
// Builds CAF files byte by byte for the sound tests and the fuzz seeds: a header, then chunks in the order they
// are added, every field big-endian. Sizes are written as given, so a test can make a chunk lie about its size.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace brixtest {

struct CafDescription {
    double sampleRate = 22050;
    std::string format = "lpcm";
    uint32_t flags = 2; // little-endian samples
    uint32_t bytesPerPacket = 2;
    uint32_t framesPerPacket = 1;
    uint32_t channels = 1;
    uint32_t bitsPerChannel = 16;

    static CafDescription ima4(uint32_t channels, double rate = 22050) {
        return CafDescription{rate, "ima4", 0, 34 * channels, 64, channels, 0};
    }
    static CafDescription pcm16(uint32_t channels, bool littleEndian = true, double rate = 22050) {
        return CafDescription{rate, "lpcm", littleEndian ? 2u : 0u, 2 * channels, 1, channels, 16};
    }
    static CafDescription pcm8(uint32_t channels, double rate = 11025) {
        return CafDescription{rate, "lpcm", 0, channels, 1, channels, 8};
    }
};

class CafBuilder {
public:
    explicit CafBuilder(uint16_t version = 1) {
        put("caff");
        put16(version);
        put16(0);
    }

    CafBuilder& chunk(const std::string& type, const std::vector<uint8_t>& body, int64_t declaredSize) {
        put(type);
        put64(uint64_t(declaredSize));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        return *this;
    }
    CafBuilder& chunk(const std::string& type, const std::vector<uint8_t>& body) {
        return chunk(type, body, int64_t(body.size()));
    }
    CafBuilder& desc(const CafDescription& d) { return chunk("desc", description(d)); }
    // The audio data with its edit count; declaredSize -1 runs to the end of the file.
    CafBuilder& data(const std::vector<uint8_t>& audio) { return chunk("data", withEditCount(audio)); }
    CafBuilder& data(const std::vector<uint8_t>& audio, int64_t declaredSize) {
        return chunk("data", withEditCount(audio), declaredSize);
    }
    CafBuilder& pakt(int64_t packets, int64_t validFrames = 0) {
        CafBuilder body(0, true);
        body.put64(uint64_t(packets));
        body.put64(uint64_t(validFrames));
        body.put32(0);
        body.put32(0);
        return chunk("pakt", body.bytes_);
    }
    // Cuts the file after its first n bytes.
    CafBuilder& truncate(size_t n) {
        bytes_.resize(n);
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    static std::vector<uint8_t> description(const CafDescription& d) {
        CafBuilder b(0, true);
        uint64_t rate;
        std::memcpy(&rate, &d.sampleRate, sizeof rate);
        b.put64(rate);
        b.put(d.format);
        b.put32(d.flags);
        b.put32(d.bytesPerPacket);
        b.put32(d.framesPerPacket);
        b.put32(d.channels);
        b.put32(d.bitsPerChannel);
        return b.bytes_;
    }

private:
    CafBuilder(int, bool) {}
    static std::vector<uint8_t> withEditCount(const std::vector<uint8_t>& audio) {
        std::vector<uint8_t> body(4, 0);
        body.insert(body.end(), audio.begin(), audio.end());
        return body;
    }
    void put(const std::string& fourCC) { bytes_.insert(bytes_.end(), fourCC.begin(), fourCC.begin() + 4); }
    void put16(uint16_t v) {
        bytes_.push_back(uint8_t(v >> 8));
        bytes_.push_back(uint8_t(v));
    }
    void put32(uint32_t v) {
        put16(uint16_t(v >> 16));
        put16(uint16_t(v));
    }
    void put64(uint64_t v) {
        put32(uint32_t(v >> 32));
        put32(uint32_t(v));
    }

    std::vector<uint8_t> bytes_;
};

} // namespace brixtest
