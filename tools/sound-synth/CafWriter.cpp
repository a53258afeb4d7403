/*
 * Lays out finished samples as complete CAF or WAVE files in memory and puts such bytes on disk.
 * Both builders append to a Writer in file order, and each chunk's size goes in before its
 * contents, so the sizes are computed up front rather than patched afterwards. PCM audio goes
 * through one shared conversion, while IMA4 audio comes from the encoder.
 */
#include "tools/sound-synth/CafWriter.h"

#include "tools/sound-synth/Ima4Encoder.h"
#include "tools/sound-synth/Render.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace soundsynth {

namespace {

class Writer {
public:
    void bytes(const char* text, size_t n) { out.insert(out.end(), text, text + n); }
    void u16(uint16_t v) { bigEndian(v, 2); }
    void u32(uint32_t v) { bigEndian(v, 4); }
    void u64(uint64_t v) { bigEndian(v, 8); }
    // Copies the bit pattern into an integer first, so the shifts put the bytes in file order
    // whatever the host's byte order is.
    void f64(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
    void le16(uint16_t v) { littleEndian(v, 2); }
    void le32(uint32_t v) { littleEndian(v, 4); }
    std::vector<uint8_t> out;

private:
    void bigEndian(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void littleEndian(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
};

std::vector<uint8_t> littleEndianPcm(const std::vector<int16_t>& samples) {
    Writer w;
    for (int16_t s : samples) {
        w.le16(static_cast<uint16_t>(s));
    }
    return w.out;
}

} // namespace

std::vector<uint8_t> cafBytes(const Rendered& sound, Format format) {
    const uint32_t channels = static_cast<uint32_t>(sound.channels);
    const uint64_t frames = static_cast<uint64_t>(sound.frames());
    std::vector<uint8_t> audio;
    uint64_t packets = frames;
    if (format == Format::Ima4) {
        // Rounds up to whole packets, since the encoder drops a partial one: 100 frames become 2
        // packets, or 128 frames, the last 28 of them zeros.
        packets = (frames + kIma4PacketFrames - 1) / kIma4PacketFrames;
        std::vector<int16_t> padded = sound.samples;
        padded.resize(packets * kIma4PacketFrames * channels, 0);
        audio = encodeIma4(padded, sound.channels);
    } else {
        audio = littleEndianPcm(sound.samples);
    }

    Writer w;
    w.bytes("caff", 4);
    w.u16(1); // file version
    w.u16(0); // file flags

    w.bytes("desc", 4);
    // The size of the fields that follow: an 8-byte rate and six 4-byte fields. A field added or
    // removed here must change it too.
    w.u64(32);
    w.f64(static_cast<double>(sound.rate));
    if (format == Format::Ima4) {
        w.bytes("ima4", 4);
        w.u32(0);
        w.u32(kIma4PacketBytes * channels);
        w.u32(kIma4PacketFrames);
        w.u32(channels);
        w.u32(0); // compressed: no bits per channel
    } else {
        w.bytes("lpcm", 4);
        w.u32(2); // little-endian signed integers
        w.u32(2 * channels);
        w.u32(1);
        w.u32(channels);
        w.u32(16);
    }

    if (format == Format::Ima4) {
        // Constant-size packets need no table, only the counts: the padding of the last packet is its remainder.
        w.bytes("pakt", 4);
        w.u64(24);
        w.u64(packets);
        w.u64(frames);
        w.u32(0);
        w.u32(static_cast<uint32_t>(packets * kIma4PacketFrames - frames));
    }

    w.bytes("data", 4);
    // The 4 extra bytes are the edit count, which belongs to the chunk's contents.
    w.u64(4 + audio.size());
    w.u32(0); // edit count
    w.out.insert(w.out.end(), audio.begin(), audio.end());
    return w.out;
}

std::vector<uint8_t> wavBytes(const Rendered& sound) {
    const std::vector<uint8_t> pcm = littleEndianPcm(sound.samples);
    const uint32_t channels = static_cast<uint32_t>(sound.channels);
    Writer w;
    w.bytes("RIFF", 4);
    // All that follows this field except the samples: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's header.
    w.le32(static_cast<uint32_t>(36 + pcm.size()));
    w.bytes("WAVEfmt ", 8);
    w.le32(16);
    w.le16(1);
    w.le16(static_cast<uint16_t>(channels));
    w.le32(static_cast<uint32_t>(sound.rate));
    w.le32(static_cast<uint32_t>(sound.rate) * 2 * channels);
    w.le16(static_cast<uint16_t>(2 * channels));
    w.le16(16);
    w.bytes("data", 4);
    w.le32(static_cast<uint32_t>(pcm.size()));
    w.out.insert(w.out.end(), pcm.begin(), pcm.end());
    return w.out;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check makes a failed final flush show in the stream's state; the
        // destructor would hide it. A file that could not be opened ends in the same branch.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace soundsynth
