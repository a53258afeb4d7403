#include "kaframework/visual/render/PngDecoder.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/ImageDecoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---- DEFLATE

namespace {

// The order in which a dynamic block sends its code-length code lengths.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

unsigned reverseBits(unsigned code, int length) {
    unsigned r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

} // namespace

Inflate::Inflate() {
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) {
        lengths[i] = 8;
    }
    for (int i = 144; i < 256; ++i) {
        lengths[i] = 9;
    }
    for (int i = 256; i < 280; ++i) {
        lengths[i] = 7;
    }
    for (int i = 280; i < 288; ++i) {
        lengths[i] = 8;
    }
    BuildTree(&fixedLiterals_, lengths, 288);
    for (int i = 0; i < 32; ++i) {
        lengths[i] = 5;
    }
    BuildTree(&fixedDistances_, lengths, 32);

    BuildBitsBase(lengthBits_, lengthBase_, 4, 3);
    lengthBits_[28] = 0;
    lengthBase_[28] = 258;
    BuildBitsBase(distanceBits_, distanceBase_, 2, 1);
}

void Inflate::BuildBitsBase(uint8_t* bits, uint16_t* base, int delta, int first) {
    for (int i = 0; i < 30; ++i) {
        bits[i] = static_cast<uint8_t>(i < delta ? 0 : (i - delta) / delta);
    }
    int sum = first;
    for (int i = 0; i < 30; ++i) {
        base[i] = static_cast<uint16_t>(sum);
        sum += 1 << bits[i];
    }
}

bool Inflate::BuildTree(InflateTree* tree, const uint8_t* lengths, unsigned n) {
    std::memset(tree->counts, 0, sizeof(tree->counts));
    std::memset(tree->fast, 0, sizeof(tree->fast));
    if (n > 288) {
        return false;
    }
    for (unsigned i = 0; i < n; ++i) {
        if (lengths[i] > 15) {
            return false;
        }
        tree->counts[lengths[i]]++;
    }
    tree->counts[0] = 0;
    // More codes of a length than the code space leaves would make the decoding ambiguous.
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left <<= 1;
        left -= tree->counts[len];
        if (left < 0) {
            return false;
        }
    }
    uint16_t offsets[16];
    unsigned nextCode[16];
    offsets[1] = 0;
    nextCode[1] = 0;
    for (int len = 1; len < 15; ++len) {
        offsets[len + 1] = static_cast<uint16_t>(offsets[len] + tree->counts[len]);
        nextCode[len + 1] = (nextCode[len] + tree->counts[len]) << 1;
    }
    for (unsigned symbol = 0; symbol < n; ++symbol) {
        const int len = lengths[symbol];
        if (len == 0) {
            continue;
        }
        tree->symbols[offsets[len]++] = static_cast<uint16_t>(symbol);
        const unsigned code = nextCode[len]++;
        if (len <= InflateTree::kFastBits) {
            // The stream sends codes most significant bit first into a reader that takes bits from the bottom.
            const unsigned reversed = reverseBits(code, len);
            for (unsigned fill = reversed; fill < (1u << InflateTree::kFastBits); fill += 1u << len) {
                tree->fast[fill] = static_cast<uint16_t>(symbol << 4 | static_cast<unsigned>(len));
            }
        }
    }
    return true;
}

bool Inflate::refill(int n) {
    while (bitCount_ <= 56 && inPos_ < inLength_) {
        bitBuffer_ |= static_cast<uint64_t>(in_[inPos_++]) << bitCount_;
        bitCount_ += 8;
    }
    return bitCount_ >= n;
}

int Inflate::ReadBits(int n, int base) {
    if (n == 0) {
        return base;
    }
    if (bitCount_ < n && !refill(n)) {
        return -1;
    }
    const int value = static_cast<int>(bitBuffer_ & ((uint64_t(1) << n) - 1));
    bitBuffer_ >>= n;
    bitCount_ -= n;
    return base + value;
}

int Inflate::DecodeSymbol(const InflateTree* tree) {
    if (bitCount_ < 15) {
        refill(15);
    }
    const uint16_t entry = tree->fast[bitBuffer_ & ((1u << InflateTree::kFastBits) - 1)];
    if (entry != 0 && (entry & 15) <= bitCount_) {
        bitBuffer_ >>= (entry & 15);
        bitCount_ -= (entry & 15);
        return entry >> 4;
    }
    // The canonical walk, a bit at a time, for the long codes.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        if (bitCount_ == 0) {
            return -1;
        }
        code |= static_cast<int>(bitBuffer_ & 1);
        bitBuffer_ >>= 1;
        --bitCount_;
        const int count = tree->counts[len];
        if (code - first < count) {
            return tree->symbols[index + code - first];
        }
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

namespace {

// The fast decoding tables of one block, rebuilt from the canonical trees at the start of every block: an entry
// for every kLutBits-bit input, holding everything the symbol means so the hot loop needs no second lookup.
// Entry: bits 0-7 the code length (0: a longer code, decoded the slow way), bits 8-11 the kind, bits 12-15 the
// extra bits that follow, bits 16-31 the value (the literal, or the base of a length or distance).
constexpr int kLutBits = 11;
constexpr uint32_t kLutMask = (1u << kLutBits) - 1;
enum : uint32_t { kLiteral = 0, kLength = 1, kEndOfBlock = 2, kInvalid = 3 };

uint32_t literalEntry(int symbol, int length, const uint8_t* lengthBits, const uint16_t* lengthBase) {
    const uint32_t len = static_cast<uint32_t>(length);
    if (symbol < 256) {
        return (static_cast<uint32_t>(symbol) << 16) | (kLiteral << 8) | len;
    }
    if (symbol == 256) {
        return kEndOfBlock << 8 | len;
    }
    const int index = symbol - 257;
    if (index >= 29) {
        return kInvalid << 8 | len;
    }
    return (uint32_t(lengthBase[index]) << 16) | (uint32_t(lengthBits[index]) << 12) | (kLength << 8) | len;
}

uint32_t distanceEntry(int symbol, int length, const uint8_t* distanceBits, const uint16_t* distanceBase) {
    const uint32_t len = static_cast<uint32_t>(length);
    if (symbol >= 30) {
        return kInvalid << 8 | len;
    }
    return (uint32_t(distanceBase[symbol]) << 16) | (uint32_t(distanceBits[symbol]) << 12) | (kLiteral << 8) | len;
}

// Codes come in canonical order: symbols[] lists them by code, shorter codes first.
template <class MakeEntry>
void buildLut(const InflateTree* tree, uint32_t* lut, MakeEntry make) {
    std::memset(lut, 0, sizeof(uint32_t) << kLutBits);
    unsigned code = 0;
    int index = 0;
    for (int len = 1; len <= kLutBits; ++len) {
        for (int k = 0; k < tree->counts[len]; ++k, ++code, ++index) {
            const uint32_t entry = make(tree->symbols[index], len);
            for (unsigned fill = reverseBits(code, len); fill <= kLutMask; fill += 1u << len) {
                lut[fill] = entry;
            }
        }
        code <<= 1;
    }
}

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v; // little-endian hosts only, like the rest of the engine's readers
}

} // namespace

bool Inflate::InflateBlockData(const InflateTree* literals, const InflateTree* distances) {
    uint32_t literalLut[1 << kLutBits];
    uint32_t distanceLut[1 << kLutBits];
    buildLut(literals, literalLut,
             [this](int symbol, int len) { return literalEntry(symbol, len, lengthBits_, lengthBase_); });
    buildLut(distances, distanceLut,
             [this](int symbol, int len) { return distanceEntry(symbol, len, distanceBits_, distanceBase_); });
    // Room for the longest match plus the overcopy of the eight-byte copies.
    constexpr size_t kFastRoom = 258 + 16;
    while (true) {
        // The fast loop: eight input bytes and room for any match, so one refill per symbol and no output checks
        // but the match's distance. A literal/length code, its extra bits, a distance code and its extra bits
        // take at most 15 + 5 + 15 + 13 = 48 bits; a refill leaves at least 56.
        while (inLength_ - inPos_ >= 8 && outCapacity_ - outPos_ >= kFastRoom) {
            bitBuffer_ |= load64(in_ + inPos_) << bitCount_;
            inPos_ += static_cast<size_t>((63 - bitCount_) >> 3);
            bitCount_ |= 56;
            uint32_t entry = literalLut[bitBuffer_ & kLutMask];
            if (entry == 0) {
                const int symbol = DecodeSymbol(literals);
                if (symbol < 0) {
                    return false;
                }
                entry = literalEntry(symbol, 0, lengthBits_, lengthBase_);
            }
            bitBuffer_ >>= entry & 0xFF;
            bitCount_ -= static_cast<int>(entry & 0xFF);
            const uint32_t kind = entry >> 8 & 0xF;
            if (kind == kLiteral) {
                out_[outPos_++] = static_cast<uint8_t>(entry >> 16);
                // A second literal often fits in the same refill.
                const uint32_t next = literalLut[bitBuffer_ & kLutMask];
                if (next != 0 && (next >> 8 & 0xF) == kLiteral && static_cast<int>(next & 0xFF) <= bitCount_) {
                    bitBuffer_ >>= next & 0xFF;
                    bitCount_ -= static_cast<int>(next & 0xFF);
                    out_[outPos_++] = static_cast<uint8_t>(next >> 16);
                }
                continue;
            }
            if (kind == kEndOfBlock) {
                return true;
            }
            if (kind == kInvalid) {
                return false;
            }
            const uint32_t lengthExtra = entry >> 12 & 0xF;
            const size_t length = (entry >> 16) + static_cast<size_t>(bitBuffer_ & ((uint64_t(1) << lengthExtra) - 1));
            bitBuffer_ >>= lengthExtra;
            bitCount_ -= static_cast<int>(lengthExtra);
            uint32_t d = distanceLut[bitBuffer_ & kLutMask];
            if (d == 0) {
                const int symbol = DecodeSymbol(distances);
                if (symbol < 0) {
                    return false;
                }
                d = distanceEntry(symbol, 0, distanceBits_, distanceBase_);
            }
            bitBuffer_ >>= d & 0xFF;
            bitCount_ -= static_cast<int>(d & 0xFF);
            if ((d >> 8 & 0xF) == kInvalid) {
                return false;
            }
            const uint32_t distanceExtra = d >> 12 & 0xF;
            const size_t distance = (d >> 16) + static_cast<size_t>(bitBuffer_ & ((uint64_t(1) << distanceExtra) - 1));
            bitBuffer_ >>= distanceExtra;
            bitCount_ -= static_cast<int>(distanceExtra);
            if (distance > outPos_) {
                return false;
            }
            uint8_t* to = out_ + outPos_;
            const uint8_t* from = to - distance;
            outPos_ += length;
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else if (distance >= 8) {
                // Eight bytes at a time: each read lies in bytes already written; the overcopy stays in the room.
                for (size_t i = 0; i < length; i += 8) {
                    std::memcpy(to + i, from + i, 8);
                }
            } else if (distance == 1) {
                std::memset(to, *from, length);
            } else if (distance >= 4) {
                for (size_t i = 0; i < length; i += 4) {
                    std::memcpy(to + i, from + i, 4);
                }
            } else {
                for (size_t i = 0; i < length; ++i) {
                    to[i] = from[i];
                }
            }
        }

        // Near the end of the input or the output: one symbol at a time, every read and write checked.
        const int symbol = DecodeSymbol(literals);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 256) {
            if (outPos_ >= outCapacity_) {
                return false;
            }
            out_[outPos_++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) {
            return true;
        }
        const int lengthIndex = symbol - 257;
        if (lengthIndex >= 29) {
            return false;
        }
        const int length = ReadBits(lengthBits_[lengthIndex], lengthBase_[lengthIndex]);
        const int distanceSymbol = DecodeSymbol(distances);
        if (length < 0 || distanceSymbol < 0 || distanceSymbol >= 30) {
            return false;
        }
        const int distance = ReadBits(distanceBits_[distanceSymbol], distanceBase_[distanceSymbol]);
        if (distance <= 0 || static_cast<size_t>(distance) > outPos_ ||
            static_cast<size_t>(length) > outCapacity_ - outPos_) {
            return false;
        }
        uint8_t* to = out_ + outPos_;
        const uint8_t* from = to - distance;
        // Byte by byte: an overlapping copy repeats the pattern.
        for (int i = 0; i < length; ++i) {
            to[i] = from[i];
        }
        outPos_ += static_cast<size_t>(length);
    }
}

bool Inflate::decodeDynamicTrees() {
    const int hlit = ReadBits(5, 257);
    const int hdist = ReadBits(5, 1);
    const int hclen = ReadBits(4, 4);
    if (hlit < 0 || hdist < 0 || hclen < 0 || hlit > 286 || hdist > 30) {
        return false;
    }
    uint8_t lengths[288 + 32] = {};
    for (int i = 0; i < hclen; ++i) {
        const int len = ReadBits(3, 0);
        if (len < 0) {
            return false;
        }
        lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(len);
    }
    if (!BuildTree(&codeLengths_, lengths, 19)) {
        return false;
    }
    std::memset(lengths, 0, sizeof(lengths));
    const int total = hlit + hdist;
    int n = 0;
    while (n < total) {
        const int symbol = DecodeSymbol(&codeLengths_);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths[n++] = static_cast<uint8_t>(symbol);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (n == 0) {
                return false;
            }
            value = lengths[n - 1];
            repeat = ReadBits(2, 3);
        } else if (symbol == 17) {
            repeat = ReadBits(3, 3);
        } else {
            repeat = ReadBits(7, 11);
        }
        if (repeat < 0 || n + repeat > total) {
            return false;
        }
        std::memset(lengths + n, value, static_cast<size_t>(repeat));
        n += repeat;
    }
    // Without an end-of-block code the block could never end.
    if (lengths[256] == 0) {
        return false;
    }
    return BuildTree(&literals_, lengths, static_cast<unsigned>(hlit)) &&
           BuildTree(&distances_, lengths + hlit, static_cast<unsigned>(hdist));
}

bool Inflate::inflateBlocks() {
    while (true) {
        const int final = ReadBits(1, 0);
        const int type = ReadBits(2, 0);
        if (final < 0 || type < 0) {
            return false;
        }
        bool ok = false;
        if (type == 0) {
            // Stored: the rest of the current byte is dropped, then LEN and its complement (not checked).
            const int drop = bitCount_ % 8;
            bitBuffer_ >>= drop;
            bitCount_ -= drop;
            int length = ReadBits(16, 0);
            if (length < 0 || ReadBits(16, 0) < 0 || static_cast<size_t>(length) > outCapacity_ - outPos_) {
                return false;
            }
            while (length > 0 && bitCount_ >= 8) {
                out_[outPos_++] = static_cast<uint8_t>(ReadBits(8, 0));
                --length;
            }
            if (static_cast<size_t>(length) > inLength_ - inPos_) {
                return false;
            }
            std::memcpy(out_ + outPos_, in_ + inPos_, static_cast<size_t>(length));
            outPos_ += static_cast<size_t>(length);
            inPos_ += static_cast<size_t>(length);
            ok = true;
        } else if (type == 1) {
            ok = InflateBlockData(&fixedLiterals_, &fixedDistances_);
        } else if (type == 2) {
            ok = decodeDynamicTrees() && InflateBlockData(&literals_, &distances_);
        }
        // Type 3 is reserved: a stream that uses it is corrupt.
        if (!ok) {
            return false;
        }
        if (final) {
            return true;
        }
    }
}

bool Inflate::inflateRaw(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity, size_t* written) {
    in_ = in;
    inLength_ = in ? inLength : 0;
    inPos_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;
    out_ = out;
    outCapacity_ = out ? outCapacity : 0;
    outPos_ = 0;
    const bool ok = inflateBlocks();
    if (written) {
        *written = outPos_;
    }
    return ok;
}

bool Inflate::inflateZlib(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity, size_t* written) {
    if (!in || inLength < 2) {
        if (written) {
            *written = 0;
        }
        return false;
    }
    return inflateRaw(in + 2, inLength - 2, out, outCapacity, written);
}

// ---- PNG

namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Adds and averages eight-bit lanes of a 32-bit word without carries between them.
inline uint32_t addLanes(uint32_t a, uint32_t b) {
    return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}
inline uint32_t averageLanes(uint32_t a, uint32_t b) {
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Undoes one row's filter in place; prev is the row above, already undone (zeros for the first row).
bool unfilterRow(uint8_t filter, uint8_t* cur, const uint8_t* prev, size_t rowBytes, size_t distance, size_t y) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        if (distance == 4) {
            uint32_t left = 0;
            for (size_t i = 0; i + 4 <= rowBytes; i += 4) {
                left = addLanes(load32(cur + i), left);
                store32(cur + i, left);
            }
            return true;
        }
        for (size_t i = distance; i < rowBytes; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + cur[i - distance]);
        }
        return true;
    case 2:
        for (size_t i = 0; i < rowBytes; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
        }
        return true;
    case 3:
        if (distance == 4) {
            uint32_t left = 0;
            for (size_t i = 0; i + 4 <= rowBytes; i += 4) {
                left = addLanes(load32(cur + i), averageLanes(left, load32(prev + i)));
                store32(cur + i, left);
            }
            return true;
        }
        for (size_t i = 0; i < distance && i < rowBytes; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + (prev[i] >> 1));
        }
        for (size_t i = distance; i < rowBytes; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + ((cur[i - distance] + prev[i]) >> 1));
        }
        return true;
    case 4:
        for (size_t i = 0; i < distance && i < rowBytes; ++i) {
            cur[i] = static_cast<uint8_t>(cur[i] + prev[i]); // left and upper left are zero: Paeth picks up
        }
        for (size_t i = distance; i < rowBytes; ++i) {
            // Branch-free predictor: the same choice as the specification's order of ties.
            const int a = cur[i - distance], b = prev[i], c = prev[i - distance];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            cur[i] = static_cast<uint8_t>(cur[i] + predicted);
        }
        return true;
    default:
        KaLog::error("PngDecoder: Unsupported filter %d in row %zu", filter, y);
        return false;
    }
}

} // namespace

std::unique_ptr<PngImage> PngDecoder::DecodeImage(const uint8_t* data, size_t length) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!data || length < 8 || std::memcmp(data, kSignature, 8) != 0) {
        KaLog::error("PngDecoder: PNG signature is not valid");
        return nullptr;
    }

    const uint8_t* ihdr = nullptr;
    const uint8_t* palette = nullptr;
    size_t paletteLength = 0;
    const uint8_t* trns = nullptr;
    size_t trnsLength = 0;
    std::vector<uint8_t> compressed;
    // The data chunks never add up to more than the file: one allocation, no regrowth.
    compressed.reserve(length);
    bool sawIdat = false;
    size_t pos = 8;
    while (pos + 8 <= length) {
        const size_t chunkLength = be32(data + pos);
        const uint8_t* type = data + pos + 4;
        const uint8_t* body = data + pos + 8;
        if (chunkLength > length - pos - 8) {
            KaLog::error("PngDecoder: chunk '%.4s' of %zu bytes runs past the end of the file", type, chunkLength);
            return nullptr;
        }
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (chunkLength < 13) {
                KaLog::error("PngDecoder: IHDR of %zu bytes is too short", chunkLength);
                return nullptr;
            }
            ihdr = body;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette = body;
            paletteLength = chunkLength;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            trns = body;
            trnsLength = chunkLength;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The stream may be split over several IDATs: joined here into one piece.
            compressed.insert(compressed.end(), body, body + chunkLength);
            sawIdat = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        // The CRC is not checked; a missing one after the last chunk is tolerated.
        if (chunkLength + 12 > length - pos) {
            break;
        }
        pos += 12 + chunkLength;
    }
    if (!ihdr || !sawIdat) {
        KaLog::error("PngDecoder: Missing required chunks (%s)", ihdr ? "IDAT" : "IHDR");
        return nullptr;
    }

    const uint32_t width = be32(ihdr);
    const uint32_t height = be32(ihdr + 4);
    const int bitDepth = ihdr[8], colorType = ihdr[9], compressMeth = ihdr[10], filterMeth = ihdr[11],
              interMeth = ihdr[12];
    // Depths below 8 exist only for palettes (and for grey, which is refused anyway).
    const bool depthOk =
        colorType == 3 ? (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8) : bitDepth == 8;
    const bool typeOk = colorType == 2 || colorType == 3 || colorType == 4 || colorType == 6;
    if (!typeOk || !depthOk || compressMeth != 0 || filterMeth != 0 || interMeth != 0) {
        KaLog::error("PngDecoder: Wrong png type: colortype = %i compressMeth = %i bitDepth = %i filterMeth = %i "
                     "interMeth = %i",
                     colorType, compressMeth, bitDepth, filterMeth, interMeth);
        return nullptr;
    }
    if (!ImageDecoding::checkImageSize(width, height, "PngDecoder")) {
        return nullptr;
    }
    if (colorType == 3 && !palette) {
        KaLog::error("PngDecoder: palette image without a PLTE chunk");
        return nullptr;
    }

    const size_t channels = colorType == 2 ? 3 : colorType == 3 ? 1 : colorType == 4 ? 2 : 4;
    const size_t bitsPerPixel = channels * static_cast<size_t>(bitDepth);
    const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
    const size_t distance = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
    const size_t inflatedSize = size_t(height) * (rowBytes + 1);
    // Refuse before allocating when the stream could not possibly hold the picture.
    if (inflatedSize / ImageDecoding::kMaxInflateRatio > compressed.size()) {
        KaLog::error("PngDecoder: %zu bytes of image data cannot hold a %ux%u picture", compressed.size(), width,
                     height);
        return nullptr;
    }

    // One buffer for the inflated rows and the pixels: the rows are inflated into its tail and converted into its
    // head, row by row. A pixel row never reaches past the start of the next inflated row (four bytes a pixel
    // out, at most rowBytes + 1 in), so nothing is overwritten before it is read; each row is undone into a small
    // row buffer first, which also keeps the previous row for the filters.
    const size_t pixelBytes = size_t(width) * size_t(height) * 4;
    const size_t bufferSize = std::max(pixelBytes, inflatedSize);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize]);
    uint8_t* const raw = buffer.get() + (bufferSize - inflatedSize);
    size_t written = 0;
    if (!inflate_.inflateZlib(compressed.data(), compressed.size(), raw, inflatedSize, &written)) {
        KaLog::error("PngDecoder: the image data is corrupt or truncated (%zu of %zu bytes inflated)", written,
                     inflatedSize);
        return nullptr;
    }
    if (written != inflatedSize) {
        KaLog::error("PngDecoder: the image data ends early (%zu of %zu bytes)", written, inflatedSize);
        return nullptr;
    }
    auto image = std::make_unique<PngImage>();
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels = std::move(buffer);
    uint8_t* out = image->pixels.get();

    // Palette entries beyond PLTE are opaque black, as other decoders do; alpha from tRNS where it reaches.
    uint8_t lookup[256][4];
    if (colorType == 3) {
        const size_t entries = std::min<size_t>(paletteLength / 3, 256);
        const size_t alphas = trns ? std::min<size_t>(trnsLength, 256) : 0;
        for (size_t i = 0; i < 256; ++i) {
            const bool known = i < entries;
            lookup[i][0] = known ? palette[i * 3 + 2] : 0;
            lookup[i][1] = known ? palette[i * 3 + 1] : 0;
            lookup[i][2] = known ? palette[i * 3] : 0;
            lookup[i][3] = i < alphas ? trns[i] : 255;
        }
    }
    // Row by row, the filter undone and the pixels converted while the row is in the cache.
    std::vector<uint8_t> rows(rowBytes * 2, 0);
    const uint8_t* prev = rows.data() + rowBytes; // zeros above the first row
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = raw + y * (rowBytes + 1);
        uint8_t* cur = rows.data() + (y % 2) * rowBytes;
        std::memcpy(cur, in + 1, rowBytes);
        if (!unfilterRow(in[0], cur, prev, rowBytes, distance, y)) {
            return nullptr;
        }
        prev = cur;
        const uint8_t* row = cur;
        uint8_t* o = out + y * size_t(width) * 4;
        switch (colorType) {
        case 2:
            for (size_t x = 0; x < width; ++x, row += 3, o += 4) {
                o[0] = row[2];
                o[1] = row[1];
                o[2] = row[0];
                o[3] = 255;
            }
            break;
        case 6:
            // Red and blue swap places: a rotation of the word's middle bytes would move alpha, so mask them.
            for (size_t x = 0; x < width; ++x, row += 4, o += 4) {
                const uint32_t v = load32(row);
                store32(o, (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16);
            }
            break;
        case 4:
            for (size_t x = 0; x < width; ++x, row += 2, o += 4) {
                o[0] = o[1] = o[2] = row[0];
                o[3] = row[1];
            }
            break;
        default: {
            const unsigned mask = (1u << bitDepth) - 1;
            for (size_t x = 0; x < width; ++x, o += 4) {
                const size_t bit = x * static_cast<size_t>(bitDepth);
                const unsigned index = (row[bit / 8] >> (8 - bitDepth - bit % 8)) & mask;
                std::memcpy(o, lookup[index], 4);
            }
            break;
        }
        }
    }
    return image;
}
