#include "kaframework/visual/render/PngDecoder.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/ImageDecoders.h"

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

bool Inflate::InflateBlockData(const InflateTree* literals, const InflateTree* distances) {
    while (true) {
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
        if (distance >= 8 && outCapacity_ - outPos_ >= static_cast<size_t>(length) + 8) {
            // Eight bytes at a time: each read lies wholly in bytes already written. The last step may write
            // up to seven bytes past the match, inside the buffer, where the next symbols write anyway.
            for (int i = 0; i < length; i += 8) {
                uint64_t chunk;
                std::memcpy(&chunk, from + i, 8);
                std::memcpy(to + i, &chunk, 8);
            }
        } else {
            // Byte by byte: an overlapping copy repeats the pattern.
            for (int i = 0; i < length; ++i) {
                to[i] = from[i];
            }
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
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<uint8_t>(a);
    }
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filters in place: each row is one filter byte followed by rowBytes bytes.
bool unfilter(uint8_t* data, size_t rows, size_t rowBytes, size_t distance) {
    std::vector<uint8_t> zeros(rowBytes, 0);
    const uint8_t* prev = zeros.data();
    for (size_t y = 0; y < rows; ++y) {
        uint8_t* row = data + y * (rowBytes + 1);
        const uint8_t filter = row[0];
        uint8_t* cur = row + 1;
        switch (filter) {
        case 0:
            break;
        case 1:
            for (size_t i = distance; i < rowBytes; ++i) {
                cur[i] = static_cast<uint8_t>(cur[i] + cur[i - distance]);
            }
            break;
        case 2:
            for (size_t i = 0; i < rowBytes; ++i) {
                cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
            }
            break;
        case 3:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= distance ? cur[i - distance] : 0;
                cur[i] = static_cast<uint8_t>(cur[i] + ((left + prev[i]) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= distance ? cur[i - distance] : 0;
                const int upLeft = i >= distance ? prev[i - distance] : 0;
                cur[i] = static_cast<uint8_t>(cur[i] + paeth(left, prev[i], upLeft));
            }
            break;
        default:
            KaLog::error("PngDecoder: Unsupported filter %d in row %zu", filter, y);
            return false;
        }
        prev = cur;
    }
    return true;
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

    // Filled by the inflate to the last byte, or refused below.
    std::unique_ptr<uint8_t[]> raw = std::make_unique_for_overwrite<uint8_t[]>(inflatedSize);
    size_t written = 0;
    if (!inflate_.inflateZlib(compressed.data(), compressed.size(), raw.get(), inflatedSize, &written)) {
        KaLog::error("PngDecoder: the image data is corrupt or truncated (%zu of %zu bytes inflated)", written,
                     inflatedSize);
        return nullptr;
    }
    if (written != inflatedSize) {
        KaLog::error("PngDecoder: the image data ends early (%zu of %zu bytes)", written, inflatedSize);
        return nullptr;
    }
    if (!unfilter(raw.get(), height, rowBytes, distance)) {
        return nullptr;
    }

    auto image = std::make_unique<PngImage>();
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    // Every byte is written below: no need to clear it first.
    image->pixels = std::make_unique_for_overwrite<uint8_t[]>(image->byteSize());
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
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = raw.get() + y * (rowBytes + 1) + 1;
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
            for (size_t x = 0; x < width; ++x, row += 4, o += 4) {
                o[0] = row[2];
                o[1] = row[1];
                o[2] = row[0];
                o[3] = row[3];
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
