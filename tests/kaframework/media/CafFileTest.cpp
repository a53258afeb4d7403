/*
 * Checks the way from raw CAF bytes to playable samples: files put together in memory are parsed,
 * then described and decoded, and the samples or the refusal are compared with a known answer.
 * Every test goes through one helper, which stops at a parse failure and otherwise demands that
 * describing and decoding agree, so a new case gets that cross-check for free. The accepting tests
 * cover linear PCM, byte order, IMA4 and chunk handling; the last test is a table of refused
 * files, each paired with a piece of the expected error text.
 */
#include "kaframework/media/CafFile.h"
#include "kaframework/media/Ima4Decoder.h"
#include "tests/kaframework/media/CafBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using brixtest::CafBuilder;
using brixtest::CafDescription;
using KaNative::AudioFormat;

namespace {

// Decodes the file; every file decoded here also checks that describing its samples (what loading a sound does)
// agrees with decoding them: the same answer, the same reason, the same shape.
bool load(const std::vector<uint8_t>& file, SoundSamples& samples, std::string& error) {
    CafAudio audio;
    // A file that fails here never reaches the comparison below, so error then holds the parser's
    // own reason.
    if (!readCaf(file.data(), file.size(), audio, error)) {
        return false;
    }
    SoundShape shape;
    std::string described;
    // The description gets its own string: with a shared one, the two reasons could not be
    // compared.
    const bool describes = describeCafSamples(audio, shape, described);
    const bool decodes = decodeCafSamples(audio, samples, error);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; the caller still gets its true or false.
    EXPECT_EQ(decodes, describes);
    if (!decodes) {
        EXPECT_EQ(error, described);
        return false;
    }
    EXPECT_EQ(samples.format, shape.format);
    EXPECT_EQ(samples.frequency, shape.frequency);
    EXPECT_EQ(samples.bytes.size(), shape.bytes);
    return true;
}

// A repeatable pattern: counting(3) is 1, 8, 15. The step 7 is odd, so no value comes back within
// 256 bytes and a shifted or swapped byte shows up. A byte depends only on its index and from, so
// a shorter run is a prefix of a longer one.
std::vector<uint8_t> counting(size_t n, uint8_t from = 1) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = uint8_t(from + i * 7);
    }
    return bytes;
}

// Joins byte pairs low byte first, whatever the host's byte order: 0x34, 0x12 becomes 0x1234. An
// odd last byte is dropped.
std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return out;
}

// One 34-byte mono packet decoded alone with stride 1, the yardstick for the same packet inside a
// whole file.
std::vector<int16_t> decodedPacket(const uint8_t* packet) {
    std::vector<int16_t> out(64);
    decompressIMAPacket(packet, out.data(), 1);
    return out;
}

} // namespace

TEST(CafFile, LinearPcmKeepsItsBytesAndItsLayout) {
    struct Case {
        const char* name;
        CafDescription description;
        AudioFormat format;
    };
    const Case cases[] = {
        {"16-bit mono", CafDescription::pcm16(1), AudioFormat::Mono16},
        {"16-bit stereo", CafDescription::pcm16(2), AudioFormat::Stereo16},
        {"8-bit mono", CafDescription::pcm8(1), AudioFormat::Mono8},
        {"8-bit stereo", CafDescription::pcm8(2), AudioFormat::Stereo8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 48 bytes divide evenly by the frame sizes used here (1, 2 and 4 bytes), so no partial
        // frame is cut and the output can equal the input.
        std::vector<uint8_t> audio = counting(48);
        SoundSamples samples;
        std::string error;
        ASSERT_TRUE(load(CafBuilder().desc(c.description).data(audio).bytes(), samples, error)) << error;
        EXPECT_EQ(c.format, samples.format);
        EXPECT_EQ(int(c.description.sampleRate), samples.frequency);
        EXPECT_EQ(audio, samples.bytes);
    }
}

TEST(CafFile, BigEndianSamplesAreTurnedLittleEndian) {
    SoundSamples samples;
    std::string error;
    ASSERT_TRUE(
        load(CafBuilder().desc(CafDescription::pcm16(2, false)).data({0x12, 0x34, 0x80, 0x01}).bytes(), samples, error))
        << error;
    // The swap stays within each 2-byte sample and leaves the channels in order; reversing whole
    // 4-byte frames would give 01 80 34 12 instead.
    EXPECT_EQ((std::vector<uint8_t>{0x34, 0x12, 0x01, 0x80}), samples.bytes);
}

TEST(CafFile, Ima4DecodesToSixtyFourFramesPerPacket) {
    std::vector<uint8_t> mono = counting(3 * 34);
    SoundSamples samples;
    std::string error;
    ASSERT_TRUE(load(CafBuilder().desc(CafDescription::ima4(1, 44100.7)).data(mono).bytes(), samples, error));
    EXPECT_EQ(AudioFormat::Mono16, samples.format);
    // The fraction of 44100.7 is cut off, not rounded up to 44101.
    EXPECT_EQ(44100, samples.frequency);
    // 64 frames of 2 bytes make 128 bytes for each mono packet.
    ASSERT_EQ(3u * 128, samples.bytes.size());
    std::vector<int16_t> pcm = asSamples(samples.bytes);
    // The last packet starts at byte 2 * 34 = 68 and its samples at 2 * 64 = 128, so a wrong
    // packet stride on either side fails here.
    EXPECT_EQ(decodedPacket(&mono[68]), std::vector<int16_t>(pcm.begin() + 128, pcm.end()));

    std::vector<uint8_t> stereo = counting(2 * 68, 3);
    // The same samples object is loaded again, so the size check below also proves that the
    // earlier mono result was replaced and not appended to.
    ASSERT_TRUE(load(CafBuilder().desc(CafDescription::ima4(2)).data(stereo).bytes(), samples, error));
    EXPECT_EQ(AudioFormat::Stereo16, samples.format);
    // A stereo packet is 68 bytes, 34 for each channel, and gives 64 frames * 2 channels * 2 bytes
    // = 256 bytes.
    ASSERT_EQ(2u * 256, samples.bytes.size());
    pcm = asSamples(samples.bytes);
    // Packet 1: its left half on the even samples from 128, its right half on the odd ones.
    std::vector<int16_t> left = decodedPacket(&stereo[68]);
    std::vector<int16_t> right = decodedPacket(&stereo[68 + 34]);
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(left[k], pcm[128 + 2 * k]);
        ASSERT_EQ(right[k], pcm[128 + 2 * k + 1]);
    }
}

TEST(CafFile, OtherChunksAreSkippedAndThePacketTableCountsThePackets) {
    std::vector<uint8_t> audio = counting(5 * 34);
    SoundSamples samples;
    std::string error;
    // Chunks we do not read, before and after the data; the packet table counts fewer packets than are stored.
    std::vector<uint8_t> file = CafBuilder()
                                    .desc(CafDescription::ima4(1))
                                    .chunk("free", std::vector<uint8_t>(13, 0))
                                    .pakt(4, 256)
                                    .data(audio)
                                    .chunk("info", {0, 0, 0, 0})
                                    .bytes();
    ASSERT_TRUE(load(file, samples, error)) << error;
    // Five packets are stored but the table counts four, so the fifth must be left out. The
    // opposite case, a table that counts more than is stored, is refused in the table of malformed
    // files.
    EXPECT_EQ(4u * 128, samples.bytes.size());

    // A data chunk of size -1 runs to the end of the file; a partial last frame is left out.
    ASSERT_TRUE(load(CafBuilder().desc(CafDescription::pcm16(2)).data(counting(10), -1).bytes(), samples, error))
        << error;
    // Ten bytes at 4 bytes a frame hold two whole frames, so the last 2 bytes go.
    EXPECT_EQ(std::vector<uint8_t>(counting(8)), samples.bytes);
}

TEST(CafFile, MalformedFilesAndUnknownFormatsAreRefusedWithAReason) {
    const std::vector<uint8_t> twoPackets = counting(68);
    CafDescription floats = CafDescription::pcm16(1);
    // Bit 0 marks floating-point samples and bit 1 little-endian ones. Size and depth are set to
    // match, so the description is consistent and the expected reason is the float flag.
    floats.flags = 3;
    floats.bitsPerChannel = 32;
    floats.bytesPerPacket = 4;
    CafDescription pcm24 = CafDescription::pcm16(1);
    pcm24.bitsPerChannel = 24;
    pcm24.bytesPerPacket = 3;
    CafDescription threeChannels = CafDescription::pcm16(3);
    CafDescription widePackets = CafDescription::ima4(1);
    widePackets.bytesPerPacket = 35;
    CafDescription shortPackets = CafDescription::ima4(1);
    shortPackets.framesPerPacket = 32;
    CafDescription noRate = CafDescription::ima4(1, 0);
    CafDescription nanRate = CafDescription::ima4(1, std::numeric_limits<double>::quiet_NaN());
    CafDescription aac = CafDescription::ima4(1);
    aac.format = "aac ";
    std::vector<uint8_t> descBody = CafBuilder::description(CafDescription::ima4(1));
    // The full body is 8 bytes of rate, 4 of format and five 4-byte fields, 32 in all; 24 bytes
    // leave out the channel count and the bit depth.
    std::vector<uint8_t> shortDesc(descBody.begin(), descBody.begin() + 24);
    // Layout: 8 bytes of file header, 12 + 32 for the description, 12 + 72 for the data (4 of edit
    // count, 68 of audio). The cut cases below count on these offsets.
    const std::vector<uint8_t> good = CafBuilder().desc(CafDescription::ima4(1)).data(twoPackets).bytes();

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        // A fragment to find in the message, not the whole text, so the wording around it may
        // change.
        const char* reason;
    };
    // Each file breaks one rule and is otherwise well formed as far as it goes, so the reason
    // shows which check fired. The chunk header cut ends 5 bytes into the data chunk's 12-byte
    // header. Dropping 10 bytes from the good file leaves 62 of the claimed 72.
    const Case cases[] = {
        {"empty file", {}, "truncated"},
        {"header cut", CafBuilder().truncate(6).bytes(), "truncated"},
        {"not a CAF file", {'R', 'I', 'F', 'F', 0, 1, 0, 0}, "not a CAF"},
        {"later version", CafBuilder(2).desc(CafDescription::ima4(1)).data(twoPackets).bytes(), "version 2"},
        {"chunk header cut", std::vector<uint8_t>(good.begin(), good.begin() + 8 + 12 + 32 + 5), "truncated"},
        {"truncated file", std::vector<uint8_t>(good.begin(), good.end() - 10), "claims 72 bytes but only 62"},
        {"data size beyond the file", CafBuilder().desc(CafDescription::ima4(1)).data(twoPackets, 5000).bytes(),
         "claims 5000"},
        {"description size too small", CafBuilder().chunk("desc", shortDesc).data(twoPackets).bytes(), "24 bytes"},
        {"description size lying past the data", CafBuilder().chunk("desc", descBody, 40).data(twoPackets).bytes(),
         "40 bytes, not 32"},
        {"negative chunk size", CafBuilder().desc(CafDescription::ima4(1)).chunk("free", {}, -7).bytes(), "negative"},
        {"size -1 outside the data", CafBuilder().desc(CafDescription::ima4(1)).chunk("free", {}, -1).bytes(),
         "negative"},
        {"description not first", CafBuilder().data(twoPackets).desc(CafDescription::ima4(1)).bytes(), "first"},
        {"two descriptions",
         CafBuilder().desc(CafDescription::ima4(1)).desc(CafDescription::ima4(1)).data(twoPackets).bytes(), "two"},
        {"no description", CafBuilder().bytes(), "no stream description"},
        {"no data", CafBuilder().desc(CafDescription::ima4(1)).bytes(), "no audio data"},
        {"data without edit count", CafBuilder().desc(CafDescription::ima4(1)).chunk("data", {0, 0}).bytes(),
         "edit count"},
        {"packet count beyond the data", CafBuilder().desc(CafDescription::ima4(1)).pakt(3).data(twoPackets).bytes(),
         "3 packets but the data holds 2"},
        {"negative packet count", CafBuilder().desc(CafDescription::ima4(1)).pakt(-1).data(twoPackets).bytes(),
         "negative packet count"},
        {"packet table cut", CafBuilder().desc(CafDescription::ima4(1)).chunk("pakt", {0, 0, 0, 1}).bytes(),
         "packet table"},
        {"unknown format", CafBuilder().desc(aac).data(twoPackets).bytes(), "'aac '"},
        {"floating-point samples", CafBuilder().desc(floats).data(counting(8)).bytes(), "floating"},
        {"24-bit samples", CafBuilder().desc(pcm24).data(counting(9)).bytes(), "24-bit"},
        {"three channels", CafBuilder().desc(threeChannels).data(counting(12)).bytes(), "3 channels"},
        {"IMA4 packets of 35 bytes", CafBuilder().desc(widePackets).data(counting(70)).bytes(), "35 bytes"},
        {"IMA4 packets of 32 frames", CafBuilder().desc(shortPackets).data(twoPackets).bytes(), "32 frames"},
        {"no sample rate", CafBuilder().desc(noRate).data(twoPackets).bytes(), "sample rate"},
        {"sample rate not a number", CafBuilder().desc(nanRate).data(twoPackets).bytes(), "sample rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundSamples samples;
        std::string error;
        // Non-fatal checks, so one wrong case does not hide the ones after it.
        EXPECT_FALSE(load(c.file, samples, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        // A refusal must leave no partly decoded bytes behind.
        EXPECT_TRUE(samples.bytes.empty());
    }
}
