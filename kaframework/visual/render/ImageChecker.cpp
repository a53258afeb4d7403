/*
 * Sorts picture bytes by their leading signature, then either reads the size straight from the
 * header or runs the matching decoder to prove that the picture opens. getImageFormat is the
 * common first step: readSize and decodes both switch on its code and then trust the fixed field
 * offsets of that format. The size readers work in unsigned 32-bit values, and readSize narrows
 * them to int only after the range check. isImage does the full decode and throws the pixels away,
 * so it costs as much as loading the picture.
 */
#include "kaframework/visual/render/ImageChecker.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/PngDecoder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace KaNative {

namespace {

// The length test comes first, so memcmp never runs past the data. A PVR signature at offset 44
// therefore needs at least 48 bytes.
bool matches(const char* data, size_t length, size_t offset, const char* signature, size_t size) {
    return length >= offset + size && std::memcmp(data + offset, signature, size) == 0;
}

// The decoded picture is a local that is dropped on return; only success or failure matters here.
// The path serves the raw format alone, whose stream may go on in files named after it.
bool decodes(const uint8_t* data, size_t length, const std::string& path) {
    ImageDecoding::DecodedPicture picture;
    switch (ImageChecker::getImageFormat(reinterpret_cast<const char*>(data), length)) {
    case ImageChecker::IMAGE_FORMAT_PNG:
        return PngDecoder().DecodeImage(data, length) != nullptr;
    case ImageChecker::IMAGE_FORMAT_JPEG:
        return ImageDecoding::decodeJpeg(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_WEBP:
        return ImageDecoding::decodeWebp(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_DDS:
        return ImageDecoding::decodeDds(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_PVR:
        return ImageDecoding::decodePvr(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_RAW:
        // Bytes without a file have no part files to continue in.
        return ImageDecoding::decodeRaw(
            data, length, path.empty() ? ImageDecoding::RawPartReader() : ImageDecoding::rawPartFiles(path), picture);
    default:
        return false;
    }
}

uint32_t be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t be32(const uint8_t* p) {
    // be16 already returns 32 unsigned bits, so the shift by 16 loses nothing and cannot reach a
    // sign bit.
    return be16(p) << 16 | be16(p + 2);
}
uint32_t le16(const uint8_t* p) {
    return uint32_t(p[1]) << 8 | p[0];
}
uint32_t le24(const uint8_t* p) {
    return uint32_t(p[2]) << 16 | le16(p);
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | le24(p);
}

// The first frame header's size: baseline, progressive and the other start-of-frame markers.
bool jpegSize(const uint8_t* d, size_t length, uint32_t& w, uint32_t& h) {
    // Starts behind the two-byte FF D8 marker and hops from segment to segment. Four bytes must
    // remain for the marker and its length.
    size_t i = 2;
    while (i + 4 <= length) {
        if (d[i] != 0xff) {
            return false;
        }
        const uint8_t marker = d[i + 1];
        // Extra FF bytes may pad a marker, so only one byte is skipped and the next FF is tried as
        // the marker's start.
        if (marker == 0xff) {
            ++i;
            continue;
        }
        // These markers stand alone without a length field; reading one would take the next
        // marker's bytes for a length.
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;
            continue;
        }
        const size_t segment = be16(d + i + 2);
        // The length counts its own two bytes, so a value below 2 is corrupt.
        if (segment < 2) {
            return false;
        }
        // C4, C8 and CC lie inside the frame range but do not start a frame, so their contents
        // must not be read as a size.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // After marker (2), length (2) and precision (1) come height at 5 and width at 7,
            // height first. The last byte read is i + 8.
            if (i + 9 > length) {
                return false;
            }
            h = be16(d + i + 5);
            w = be16(d + i + 7);
            return true;
        }
        // Scan data or the end of the picture came before a frame header; what follows is no
        // longer a chain of segments.
        if (marker == 0xda || marker == 0xd9) {
            return false;
        }
        i += 2 + segment;
    }
    return false;
}

// Reads the size from the first chunk, whose name at offset 12 picks one of three layouts. The
// 30-byte minimum covers the furthest read, the VP8X height in bytes 27 to 29.
bool webpSize(const uint8_t* d, size_t length, uint32_t& w, uint32_t& h) {
    if (length < 30) {
        return false;
    }
    if (std::memcmp(d + 12, "VP8 ", 4) == 0) {
        // Only the low 14 bits are the side; the top two hold a scaling hint.
        w = le16(d + 26) & 0x3fff;
        h = le16(d + 28) & 0x3fff;
        return true;
    }
    if (std::memcmp(d + 12, "VP8L", 4) == 0) {
        // Both sides are packed into one word as side minus one, 14 bits each. For 100 x 50 the
        // low bits hold 99 and the next 14 hold 49.
        const uint32_t bits = le32(d + 21);
        w = (bits & 0x3fff) + 1;
        h = ((bits >> 14) & 0x3fff) + 1;
        return true;
    }
    if (std::memcmp(d + 12, "VP8X", 4) == 0) {
        w = le24(d + 24) + 1;
        h = le24(d + 27) + 1;
        return true;
    }
    return false;
}

} // namespace

// On false, width and height keep the values the caller gave them. A true result covers the header
// only; the pixel data may still be damaged.
bool ImageChecker::readSize(const char* data, size_t length, int& width, int& height) {
    const auto* d = reinterpret_cast<const uint8_t*>(data);
    uint32_t w = 0;
    uint32_t h = 0;
    bool known = false;
    switch (getImageFormat(data, length)) {
    case IMAGE_FORMAT_PNG:
        // The size is read only if IHDR is the first chunk; its two big-endian sides end at byte
        // 24.
        known = length >= 24 && std::memcmp(d + 12, "IHDR", 4) == 0;
        if (known) {
            w = be32(d + 16);
            h = be32(d + 20);
        }
        break;
    case IMAGE_FORMAT_JPEG:
        known = jpegSize(d, length, w, h);
        break;
    case IMAGE_FORMAT_WEBP:
        known = webpSize(d, length, w, h);
        break;
    case IMAGE_FORMAT_RAW:
        known = length >= ImageDecoding::kRawHeaderSize && le16(d) == ImageDecoding::kRawMagic;
        if (known) {
            w = le16(d + 2);
            h = le16(d + 4);
        }
        break;
    case IMAGE_FORMAT_DDS:
        known = length >= 20;
        if (known) {
            // DDS and PVR both store the height before the width.
            h = le32(d + 12);
            w = le32(d + 16);
        }
        break;
    case IMAGE_FORMAT_PVR:
        known = length >= 52;
        if (known) {
            h = le32(d + 4);
            w = le32(d + 8);
        }
        break;
    default:
        break;
    }
    // The side caps are tested before the product and before the cast, so a huge header value
    // cannot turn into a negative int.
    if (!known || w == 0 || h == 0 || w > uint32_t(ImageDecoding::kMaxImageSide) ||
        h > uint32_t(ImageDecoding::kMaxImageSide) || size_t(w) * h > ImageDecoding::kMaxImagePixels) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

int ImageChecker::getImageFormat(const char* data, size_t length) {
    if (!data) {
        return IMAGE_FORMAT_UNKNOWN;
    }
    if (matches(data, length, 0, "\x89PNG\r\n\x1a\n", 8)) {
        return IMAGE_FORMAT_PNG;
    }
    // FF D8 FF DB: a JPEG that starts straight with its quantisation tables (no JFIF or Exif block).
    if (matches(data, length, 0, "\xff\xd8\xff\xe0", 4) || matches(data, length, 0, "\xff\xd8\xff\xe1", 4) ||
        matches(data, length, 0, "\xff\xd8\xff\xe8", 4) || matches(data, length, 0, "\xff\xd8\xff\xdb", 4)) {
        return IMAGE_FORMAT_JPEG;
    }
    if (matches(data, length, 0, "\xbd\x07", 2)) {
        return IMAGE_FORMAT_RAW;
    }
    if (matches(data, length, 0, "DDS ", 4)) {
        return IMAGE_FORMAT_DDS;
    }
    if (matches(data, length, 44, "PVR!", 4)) {
        return IMAGE_FORMAT_PVR;
    }
    if (matches(data, length, 0, "RIFF", 4) && matches(data, length, 8, "WEBP", 4)) {
        return IMAGE_FORMAT_WEBP;
    }
    return IMAGE_FORMAT_UNKNOWN;
}

// With no path, a raw picture passes only if its whole stream is in these bytes.
bool ImageChecker::isImage(KaData* data) {
    if (!data || !data->bytes || data->length <= 0) {
        return false;
    }
    return decodes(data->bytes, static_cast<size_t>(data->length), std::string());
}

bool ImageChecker::isImage(KaString* path) {
    if (!path) {
        return false;
    }
    std::vector<uint8_t> bytes;
    const std::string file = path->getUtf8();
    // The read is quiet, so an absent or empty file just gives false; a decoder that refuses the
    // bytes can still write to the log.
    return ImageDecoding::readFileBytes(file, bytes, true) && decodes(bytes.data(), bytes.size(), file);
}

} // namespace KaNative
