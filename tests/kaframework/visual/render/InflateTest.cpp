/*
 * Checks the Inflate decoder against streams packed by zlib and against raw blocks written bit by
 * bit, comparing the decoded bytes, the written count and the success result. The data comes from
 * fixed seeds, so a failure repeats with the same bytes. sample() makes the plain data, deflate()
 * packs it, and BitWriter spells out blocks whose exact codes matter. The last test calls the
 * static table builders directly, without a stream.
 */
#include "kaframework/visual/render/PngDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Packs the input as one zlib stream. The two-argument deflate() inside still reaches zlib's
// function although this helper hides the name: argument-dependent lookup finds it through
// z_stream, which lives in the global namespace.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& input, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
    // Z_FINISH completes in a single call only with room for the whole stream, so the buffer
    // starts at zlib's upper bound and is cut to total_out afterwards.
    std::vector<uint8_t> out(deflateBound(&z, input.size()) + 16);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> sample(const std::string& kind) {
    std::vector<uint8_t> data;
    uint32_t seed = 7;
    if (kind == "noise") {
        for (int i = 0; i < 50000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            data.push_back(static_cast<uint8_t>(seed >> 24));
        }
    } else if (kind == "text") {
        const std::string words = "the quick brown fox jumps over the lazy dog; ";
        while (data.size() < 90000) {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the first 0 to 15 characters of the 45-character sentence varies the match
            // lengths and distances; the last piece may carry the size past 90000.
            data.insert(data.end(), words.begin() + (seed >> 28), words.end());
        }
    } else if (kind == "runs") {
        // Long runs copy from one byte back: overlapping matches.
        for (int i = 0; i < 70000; ++i) {
            data.push_back(static_cast<uint8_t>((i / 1000) % 3));
        }
    } else if (kind == "far") {
        // A block repeated beyond 32 KiB of distance only partly, so matches span the whole window.
        std::vector<uint8_t> block;
        for (int i = 0; i < 30000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            block.push_back(static_cast<uint8_t>(seed >> 27));
        }
        data = block;
        // The second copy can match at distance 30000, just inside the 32768-byte window.
        data.insert(data.end(), block.begin(), block.end());
        data.insert(data.end(), block.begin(), block.begin() + 5000);
    }
    return data;
}

TEST(Inflate, AgreesWithZlibOnEveryBlockKind) {
    const struct {
        int level;
        int strategy;
        const char* what;
    } streams[] = {{0, Z_DEFAULT_STRATEGY, "stored"},
                   {1, Z_DEFAULT_STRATEGY, "fast"},
                   {6, Z_DEFAULT_STRATEGY, "default"},
                   {9, Z_DEFAULT_STRATEGY, "best"},
                   {6, Z_FIXED, "fixed codes"},
                   {6, Z_HUFFMAN_ONLY, "literals only"},
                   {6, Z_RLE, "runs"}};
    for (const char* kind : {"noise", "text", "runs", "far"}) {
        const std::vector<uint8_t> input = sample(kind);
        for (const auto& s : streams) {
            SCOPED_TRACE(testing::Message() << kind << ", " << s.what);
            const std::vector<uint8_t> packed = deflate(input, s.level, s.strategy);
            std::vector<uint8_t> out(input.size());
            size_t written = 0;
            Inflate inflate;
            ASSERT_TRUE(inflate.inflateZlib(packed.data(), packed.size(), out.data(), out.size(), &written));
            EXPECT_EQ(written, input.size());
            EXPECT_EQ(out, input);
        }
    }
}

TEST(Inflate, StopsAtTheEndOfInputAndAtTheEndOfOutput) {
    const std::vector<uint8_t> input = sample("text");
    const std::vector<uint8_t> packed = deflate(input, 6, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(input.size());
    size_t written = 0;
    Inflate inflate;
    EXPECT_FALSE(inflate.inflateZlib(packed.data(), packed.size() / 2, out.data(), out.size(), &written));
    EXPECT_LT(written, input.size());
    // The buffer itself is large enough; only the stated size is one byte short, and the count
    // must respect that size.
    EXPECT_FALSE(inflate.inflateZlib(packed.data(), packed.size(), out.data(), input.size() - 1, &written));
    EXPECT_LE(written, input.size() - 1);
    EXPECT_FALSE(inflate.inflateZlib(packed.data(), 1, out.data(), out.size(), &written));
    EXPECT_FALSE(inflate.inflateZlib(nullptr, 0, out.data(), out.size(), &written));
}

// DEFLATE's bit order: fields least significant bit first, Huffman codes most significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    // Bits taken in the last byte. Starting at 8 counts as full, so the first bit appends a byte.
    int used = 8;
    void bit(unsigned b) {
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        bytes.back() = static_cast<uint8_t>(bytes.back() | (b & 1) << used++);
    }
    void bits(unsigned value, int n) {
        for (int i = 0; i < n; ++i) {
            bit(value >> i);
        }
    }
    void code(unsigned value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bit(value >> i);
        }
    }
};

TEST(Inflate, RefusesCorruptStreams) {
    const std::vector<uint8_t> input = sample("text");
    const std::vector<uint8_t> packed = deflate(input, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(input.size());
    size_t written = 0;
    // One object serves the whole test, so the valid stream further down has to decode even after
    // two refused ones.
    Inflate inflate;
    // A reserved block type (3) right at the start.
    const std::vector<uint8_t> reserved = {0x78, 0x9c, 0x07, 0x00};
    EXPECT_FALSE(inflate.inflateZlib(reserved.data(), reserved.size(), out.data(), out.size(), &written));
    // A fixed block: literal 'a', then a match of length 3 at distance code d (0: one back, 1: two back).
    auto literalThenMatch = [](unsigned d) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        // In the fixed code, literals 0 to 143 take eight bits from 0x30 up, so 'a' (97) becomes
        // 0x91. The seven-bit codes 1 and 0 below are length 3 (symbol 257) and end of block
        // (symbol 256).
        w.code(0x30 + 'a', 8);
        w.code(1, 7);
        w.code(d, 5);
        w.code(0, 7);
        return w.bytes;
    };
    const std::vector<uint8_t> tooFar = literalThenMatch(1);
    EXPECT_FALSE(inflate.inflateRaw(tooFar.data(), tooFar.size(), out.data(), out.size(), &written));
    EXPECT_EQ(written, 1u) << "a distance reaching before the start of the output";
    const std::vector<uint8_t> repeat = literalThenMatch(0);
    ASSERT_TRUE(inflate.inflateRaw(repeat.data(), repeat.size(), out.data(), out.size(), &written));
    // One literal plus three copies from one back, each reading the byte just written.
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(written)), "aaaa");
    uint32_t seed = 99;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> changed = packed;
        seed = seed * 1664525u + 1013904223u;
        // The index skips the two header bytes, and the mask lies in 1 to 255, so the byte really
        // changes. The decoder's result is ignored because a changed stream may still parse; only
        // the output limit must hold.
        changed[2 + (seed >> 8) % (changed.size() - 2)] ^= static_cast<uint8_t>(1 + (seed >> 3) % 255);
        inflate.inflateZlib(changed.data(), changed.size(), out.data(), out.size(), &written);
        EXPECT_LE(written, out.size());
    }
}

TEST(Inflate, BuildsTheBaseTablesAndRefusesOversubscribedCodes) {
    uint8_t bits[30];
    uint16_t base[30];
    // Length codes: entries 0 to 7 have no extra bits, then the extra bits grow by one every four
    // entries. Each base adds the span of the entry before it, so entry 27 is 195 + 32 = 227.
    Inflate::BuildBitsBase(bits, base, 4, 3);
    EXPECT_EQ(base[0], 3);
    EXPECT_EQ(base[8], 11);
    EXPECT_EQ(bits[8], 1);
    EXPECT_EQ(base[27], 227);
    EXPECT_EQ(bits[27], 5);
    Inflate::BuildBitsBase(bits, base, 2, 1);
    EXPECT_EQ(base[4], 5);
    EXPECT_EQ(base[29], 24577);
    EXPECT_EQ(bits[29], 13);

    InflateTree tree;
    // Three one-bit codes would need 3/2 of the code space.
    const uint8_t three[3] = {1, 1, 1};
    EXPECT_FALSE(Inflate::BuildTree(&tree, three, 3));
    const uint8_t tooLong[2] = {16, 1};
    EXPECT_FALSE(Inflate::BuildTree(&tree, tooLong, 2));
    // 1/2 + 1/4 + 1/8 + 1/8 fills the code space exactly.
    const uint8_t complete[4] = {1, 2, 3, 3};
    EXPECT_TRUE(Inflate::BuildTree(&tree, complete, 4));
}

} // namespace
