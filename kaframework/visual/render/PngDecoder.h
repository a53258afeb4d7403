#pragma once
// The engine's own PNG decoder and the DEFLATE (RFC 1951) decoder under it. Colour types 2, 3, 4 and 6 at the
// depths PNG allows for them (1, 2, 4, 8 for palettes, 8 for the others), not interlaced; anything else is refused
// with a log line. Every read is bounded by the input's length and every write by the size the header promises.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A decoded picture: width x height pixels of four bytes, blue, green, red, alpha, straight alpha, rows packed.
struct PngImage {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;

    size_t byteSize() const { return size_t(width) * size_t(height) * 4; }
};

// Canonical Huffman code: how many codes of each length, then the symbols ordered by code. fast maps the next
// kFastBits input bits (least significant first) to symbol << 4 | length for codes that short, 0 otherwise.
struct InflateTree {
    static constexpr int kFastBits = 9;
    uint16_t counts[16] = {};
    uint16_t symbols[288] = {};
    uint16_t fast[1 << kFastBits] = {};
};

class Inflate {
public:
    Inflate();

    // A zlib stream (RFC 1950: two header bytes, DEFLATE blocks, four check bytes, neither checked) into out.
    // Answers false when the stream is corrupt, ends early, or would write past outCapacity. *written holds the
    // bytes produced either way.
    bool inflateZlib(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity, size_t* written);
    // Bare DEFLATE blocks.
    bool inflateRaw(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity, size_t* written);

    // The decoder's steps, with the base tables of RFC 1951.
    static void BuildBitsBase(uint8_t* bits, uint16_t* base, int delta, int first);
    // False for an over-subscribed code or a length above 15.
    static bool BuildTree(InflateTree* tree, const uint8_t* lengths, unsigned n);
    // base + the next n bits, least significant first; past the end of the input it answers -1.
    int ReadBits(int n, int base);
    // The next symbol, or -1 for a code the tree lacks or the end of the input.
    int DecodeSymbol(const InflateTree* tree);
    bool InflateBlockData(const InflateTree* literals, const InflateTree* distances);

private:
    bool inflateBlocks();
    bool decodeDynamicTrees();
    bool refill(int n);

    const uint8_t* in_ = nullptr;
    size_t inLength_ = 0;
    size_t inPos_ = 0;
    uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
    uint8_t* out_ = nullptr;
    size_t outCapacity_ = 0;
    size_t outPos_ = 0;

    InflateTree fixedLiterals_;
    InflateTree fixedDistances_;
    InflateTree literals_;
    InflateTree distances_;
    InflateTree codeLengths_;
    uint8_t lengthBits_[30] = {};
    uint16_t lengthBase_[30] = {};
    uint8_t distanceBits_[30] = {};
    uint16_t distanceBase_[30] = {};
};

class PngDecoder {
public:
    PngDecoder() = default;

    // Null for data that is not a PNG we support; the log says why.
    std::unique_ptr<PngImage> DecodeImage(const uint8_t* data, size_t length);

private:
    Inflate inflate_;
};
