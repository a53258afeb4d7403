/*
 * Turns the bytes of JPEG, WebP, DDS, PVR and raw pictures into a DecodedPicture, writes raw
 * files, and unpacks DXT blocks to RGBA on the CPU. Each decoder clears its output, checks the
 * header and the size limits before it allocates pixels, and leaves the output empty on failure.
 * DDS and PVR data stays compressed and is only cut to its top level. Raw decoding runs through
 * decodeRawTo, which asks a callback for the destination so that pixels can be inflated straight
 * into the caller's memory.
 */
#include "kaframework/visual/render/ImageDecoders.h"

#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <webp/decode.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace ImageDecoding {

namespace {

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more shifted as int
    // would run into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool isPowerOfTwo(uint32_t v) {
    // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, while 12 & 11 leaves 8. Zero would pass
    // that test too, so it is excluded first.
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

// Takes long long so that an unsigned 32-bit header value arrives unchanged instead of turning
// negative. The sides are tested first, which keeps negative values out of the unsigned product.
bool checkImageSize(long long w, long long h, const char* what) {
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
        static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) > kMaxImagePixels) {
        KaLog::error("%s: a %lldx%lld picture is outside the supported sizes (1..%d a side, %zu pixels)", what, w, h,
                     kMaxImageSide, kMaxImagePixels);
        return false;
    }
    return true;
}

// An empty file counts as a failure, so true means at least one byte. On failure the output is
// cleared, and no partial read reaches a decoder.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, bool quiet) {
    const KaNative::FileManager::ReadResult read = KaNative::FileManager::readFile(path, out, kMaxImageFileBytes);
    if (read && !out.empty()) {
        return true;
    }
    if (!quiet) {
        KaLog::error("Image file '%s' cannot be read: %s", path.c_str(),
                     read ? "it is empty" : read.reason(kMaxImageFileBytes).c_str());
    }
    out.clear();
    return false;
}

// ---- JPEG

namespace {

// pub must stay the first member: the library hands back a pointer to it, and the callbacks cast
// that pointer to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

// The library requires that this handler does not return. The message is formatted before the
// jump, while the error's details are still in cinfo, and decodeJpeg logs it after landing.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (corrupt data the decoder gets over) go to our log, the first one only, never to stderr. The two that
// say the data ended are errors here: the library would make up the rest of the picture, as large as its header
// claims, from nothing.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // Negative levels are warnings; trace messages have level 0 or more and are dropped.
    // jpegErrorExit formats the current message code, so the log names the early end of the data.
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        jpegErrorExit(cinfo);
    }
    if (level < 0 && manager->warnings++ == 0) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        KaLog::warning("JPEG: %s", text);
    }
}

} // namespace

// Output is four bytes a pixel for grey and colour alike. The size and format are set only after
// the last row; every earlier exit leaves the picture empty.
bool decodeJpeg(const uint8_t* data, size_t length, DecodedPicture& out) {
    out = DecodedPicture();
    if (!data || length == 0) {
        return false;
    }
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    std::memset(&errors, 0, sizeof(errors));
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegErrorExit;
    errors.pub.emit_message = jpegEmitMessage;
    // Everything that lives across the jump is declared before it; the jump skips only the library's C frames.
    std::vector<uint8_t> line;
    // The jump target must be set before the first library call that can fail. Any library error
    // lands here, and the rows decoded so far are discarded.
    if (setjmp(errors.jump)) {
        KaLog::error("JPEG: %s", errors.message);
        jpeg_destroy_decompress(&cinfo);
        out = DecodedPicture();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The library reads from this memory as it goes, so data must stay valid until decoding ends.
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        KaLog::error("JPEG: no picture in the data");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool sizeOk = checkImageSize(cinfo.image_width, cinfo.image_height, "JPEG");
    // Four-component pictures (CMYK and the like) are refused, since the conversions chosen below
    // handle only grey and three-channel colour.
    const bool componentsOk = cinfo.num_components == 1 || cinfo.num_components == 3;
    if (!componentsOk) {
        KaLog::error("JPEG: %d colour components are not supported (grey or colour only)", cinfo.num_components);
    }
    if (!sizeOk || !componentsOk) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool grey = cinfo.num_components == 1;
    // Colour rows come out of the library as RGBA already; grey rows have one byte a pixel and are
    // widened below.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const size_t w = cinfo.output_width, h = cinfo.output_height;
    // Rows are added as they decode: a picture whose data ends early never has the whole size it claims filled.
    out.pixels.reserve(w * h * 4);
    line.resize(w);
    while (cinfo.output_scanline < cinfo.output_height) {
        const size_t y = cinfo.output_scanline;
        // The row pointer is taken after the resize because growing a vector may move it. With the
        // reserve above, it stays in place.
        out.pixels.resize((y + 1) * w * 4);
        uint8_t* row = out.pixels.data() + y * w * 4;
        // Grey goes through the side buffer, as the library writes w bytes while the finished row
        // takes 4 * w. A grey value of 120 becomes 120, 120, 120, 255.
        JSAMPROW target = grey ? line.data() : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            KaLog::error("JPEG: scan line %zu could not be decoded", y);
            jpeg_destroy_decompress(&cinfo);
            out = DecodedPicture();
            return false;
        }
        if (grey) {
            for (size_t x = 0; x < w; ++x) {
                row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = line[x];
                row[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.format = kTexture2DPixelFormat_RGBA8888;
    return true;
}

// ---- WebP

bool decodeWebp(const uint8_t* data, size_t length, DecodedPicture& out) {
    out = DecodedPicture();
    WebPBitstreamFeatures features;
    if (!data || WebPGetFeatures(data, length, &features) != VP8_STATUS_OK) {
        KaLog::error("WebP: the header cannot be read");
        return false;
    }
    if (features.has_animation) {
        KaLog::error("WebP: animated pictures are not supported");
        return false;
    }
    if (!checkImageSize(features.width, features.height, "WebP")) {
        return false;
    }
    // Rows are packed without padding. The buffer is sized from the checked header, and its size
    // is passed on so the library can refuse to write past it.
    const size_t stride = size_t(features.width) * 4;
    out.pixels.resize(stride * size_t(features.height));
    if (!WebPDecodeBGRAInto(data, length, out.pixels.data(), out.pixels.size(), static_cast<int>(stride))) {
        KaLog::error("WebP: the %dx%d picture could not be decoded", features.width, features.height);
        out = DecodedPicture();
        return false;
    }
    out.width = features.width;
    out.height = features.height;
    out.format = kTexture2DPixelFormat_RGBA8888;
    return true;
}

// ---- DDS and PVR

size_t dxtByteSize(Texture2DPixelFormat format, int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    return blocks * (format == kTexture2DPixelFormat_DXT1 ? 8 : 16);
}

bool decodeDds(const uint8_t* data, size_t length, DecodedPicture& out) {
    out = DecodedPicture();
    if (!data || length < 128 || std::memcmp(data, "DDS ", 4) != 0) {
        KaLog::error("DDS: a file of %zu bytes is too short for its header", length);
        return false;
    }
    const uint32_t headerSize = le32(data + 4);
    // The 128-byte minimum is the 4-byte signature plus this 124-byte header. Since the size is
    // fixed, start is 128 and length - start cannot wrap.
    if (headerSize != 124) {
        KaLog::error("DDS: header size %u, 124 expected", headerSize);
        return false;
    }
    const uint32_t height = le32(data + 12), width = le32(data + 16);
    const uint8_t* fourCC = data + 84;
    Texture2DPixelFormat format;
    if (std::memcmp(fourCC, "DXT1", 4) == 0) {
        format = kTexture2DPixelFormat_DXT1;
    } else if (std::memcmp(fourCC, "DXT2", 4) == 0 || std::memcmp(fourCC, "DXT3", 4) == 0) {
        // DXT2 differs from DXT3, and DXT4 from DXT5, only in premultiplied colour; the block
        // layout is the same, so they share a format.
        format = kTexture2DPixelFormat_DXT3;
    } else if (std::memcmp(fourCC, "DXT4", 4) == 0 || std::memcmp(fourCC, "DXT5", 4) == 0) {
        format = kTexture2DPixelFormat_DXT5;
    } else {
        KaLog::error("DDS: FourCC '%c%c%c%c' is not DXT1-5", fourCC[0], fourCC[1], fourCC[2], fourCC[3]);
        return false;
    }
    if (!checkImageSize(width, height, "DDS")) {
        return false;
    }
    // GL wants exactly the blocks of the top level, whatever the header's own size field says.
    const size_t needed = dxtByteSize(format, static_cast<int>(width), static_cast<int>(height));
    const size_t start = headerSize + 4;
    if (length - start < needed) {
        KaLog::error("DDS: %zu bytes of pixel data, %zu needed for %ux%u", length - start, needed, width, height);
        return false;
    }
    // Smaller mipmap levels behind the top level are left out. For a 256 x 256 DXT1 picture this
    // keeps 64 * 64 * 8 = 32768 bytes.
    out.pixels.assign(data + start, data + start + needed);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.format = format;
    return true;
}

bool decodePvr(const uint8_t* data, size_t length, DecodedPicture& out) {
    out = DecodedPicture();
    if (!data || length < 52 || std::memcmp(data + 44, "PVR!", 4) != 0) {
        KaLog::error("PVR: a file of %zu bytes is too short for its header", length);
        return false;
    }
    const uint32_t headerSize = le32(data), height = le32(data + 4), width = le32(data + 8), bpp = le32(data + 24);
    // The header size comes from the file and may exceed 52. Checking it against length here keeps
    // the later length - headerSize from wrapping.
    if (headerSize < 52 || headerSize > length) {
        KaLog::error("PVR: header size %u does not fit a file of %zu bytes", headerSize, length);
        return false;
    }
    if (bpp != 2 && bpp != 4) {
        KaLog::error("PVR: %u bits per pixel is not PVRTC", bpp);
        return false;
    }
    // PVRTC sizes are powers of two on each side, at least one 8 x 8 block.
    if (!checkImageSize(width, height, "PVR") || !isPowerOfTwo(width) || !isPowerOfTwo(height) || width < 8 ||
        height < 8) {
        KaLog::error("PVR: %ux%u is not a PVRTC size (powers of two, at least 8)", width, height);
        return false;
    }
    // The count is in bits until the division: 64 x 64 at 2 bits is 1024 bytes. Anything after the
    // top level is ignored.
    const size_t needed = size_t(width) * height * bpp / 8;
    if (length - headerSize < needed) {
        KaLog::error("PVR: %zu bytes of pixel data, %zu needed for %ux%u", length - headerSize, needed, width, height);
        return false;
    }
    out.pixels.assign(data + headerSize, data + headerSize + needed);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.format = bpp == 2 ? kTexture2DPixelFormat_PVRTC2 : kTexture2DPixelFormat_PVRTC4;
    return true;
}

// ---- the engine's raw format

int rawBytesPerPixel(int index) {
    // The index is the file's format byte, which decodeRawTo casts straight to
    // Texture2DPixelFormat, so the table order must follow that enum. An index outside the table
    // gives 0, which callers take as unsupported.
    static const int table[5] = {4, 2, 2, 2, 1};
    return index >= 0 && index < 5 ? table[index] : 0;
}

// The path is copied into the returned function, which can outlive the caller's string. Part 2 of
// "a.raw" is "a.raw2". Reads are quiet because decodeRawTo reports the missing part itself.
RawPartReader rawPartFiles(const std::string& path) {
    return [path](int part, std::vector<uint8_t>& bytes) {
        return readFileBytes(path + std::to_string(part), bytes, true);
    };
}

bool decodeRaw(const uint8_t* data, size_t length, const RawPartReader& parts, DecodedPicture& out) {
    out = DecodedPicture();
    const bool ok =
        decodeRawTo(data, length, parts, [&out](int width, int height, Texture2DPixelFormat format, size_t bytes) {
            out.pixels.resize(bytes);
            out.width = width;
            out.height = height;
            out.format = format;
            return out.pixels.data();
        });
    if (!ok) {
        out = DecodedPicture();
    }
    return ok;
}

// The fields are little-endian: magic at 0, width at 2, height at 4, format index at 6, unpacked
// size at 7, packed size at 11, stream from 15. On failure after the target was called, its memory
// may be partly written.
bool decodeRawTo(const uint8_t* data, size_t length, const RawPartReader& parts, const RawTarget& target) {
    if (!data || length < kRawHeaderSize || le16(data) != kRawMagic) {
        KaLog::error("Raw image: a file of %zu bytes has no raw header", length);
        return false;
    }
    const uint32_t width = le16(data + 2), height = le16(data + 4);
    const int index = data[6];
    const uint32_t unpacked = le32(data + 7), packed = le32(data + 11);
    const int bpp = rawBytesPerPixel(index);
    if (bpp == 0) {
        KaLog::error("Raw image: pixel-format index %d is not one of 0-4", index);
        return false;
    }
    if (!checkImageSize(width, height, "Raw image")) {
        return false;
    }
    const size_t needed = size_t(width) * height * size_t(bpp);
    // The stored size must agree with the dimensions: 256 x 128 at 2 bytes a pixel has to say
    // 65536. The target can then rely on width, height and bytes matching.
    if (unpacked != needed) {
        KaLog::error("Raw image: unpacked size %u, %zu expected for %ux%u at %d bytes a pixel", unpacked, needed, width,
                     height, bpp);
        return false;
    }
    // Dividing the unpacked size avoids the overflow that multiplying the packed size could cause.
    // The cap also limits how much is reserved for joining parts.
    if (packed == 0 || packed > kMaxImageFileBytes || unpacked / kMaxInflateRatio > packed) {
        KaLog::error("Raw image: packed size %u cannot hold %u unpacked bytes", packed, unpacked);
        return false;
    }

    const uint8_t* stream = data + 15;
    const size_t available = length - 15;
    // Declared outside the branch because stream may point into it until inflation is done. A
    // stream that is complete in data is used in place without a copy.
    std::vector<uint8_t> joined;
    if (packed > available) {
        // The stream continues in the part files "<path>1", "<path>2", ... until it is whole.
        joined.reserve(packed);
        joined.assign(stream, stream + available);
        std::vector<uint8_t> part;
        for (int d = 1; joined.size() < packed; ++d) {
            // An empty part counts as missing; accepting one would add nothing and keep the loop
            // asking for further parts.
            if (!parts || !parts(d, part) || part.empty()) {
                KaLog::error("Raw image: part %d is missing; %zu of %u stream bytes found", d, joined.size(), packed);
                return false;
            }
            // Never takes more than is still needed: with 60 of 100 bytes joined, a 50-byte part
            // gives 40 and the other 10 are reported.
            const size_t take = std::min(part.size(), size_t(packed) - joined.size());
            if (take < part.size()) {
                KaLog::warning("Raw image: part %d holds %zu bytes past the stream's end; ignored", d,
                               part.size() - take);
            }
            joined.insert(joined.end(), part.begin(), part.begin() + static_cast<long>(take));
        }
        stream = joined.data();
    }

    // The destination is requested last, so a bad header or a missing part never makes the caller
    // allocate. It must hold at least unpacked bytes; an empty function or a null result ends the
    // decode.
    uint8_t* pixels = target ? target(static_cast<int>(width), static_cast<int>(height),
                                      static_cast<Texture2DPixelFormat>(index), unpacked)
                             : nullptr;
    if (!pixels) {
        return false;
    }
    // On input this is the room in pixels, on output the bytes written. A valid stream can hold
    // less than promised and still return Z_OK, so the count is compared as well.
    uLongf produced = unpacked;
    const int result = uncompress(pixels, &produced, stream, packed);
    if (result != Z_OK || produced != unpacked) {
        KaLog::error("Raw image: the zlib stream is corrupt or short (zlib %d, %lu of %u bytes)", result,
                     static_cast<unsigned long>(produced), unpacked);
        return false;
    }
    return true;
}

// Writes the layout that decodeRawTo reads, always as one file without parts. Any invalid argument
// or zlib failure gives an empty vector. Level is zlib's, from 0 to 9, or -1 for its default.
std::vector<uint8_t> encodeRaw(const uint8_t* pixels, int width, int height, int index, int level) {
    const int bpp = rawBytesPerPixel(index);
    // Worked out in 64 bits, as 65535 x 65535 at 4 bytes exceeds 32. Negative sides count as 0
    // here so they do not become huge unsigned values before the next check refuses them.
    const uint64_t unpacked = uint64_t(width < 0 ? 0 : width) * uint64_t(height < 0 ? 0 : height) * uint64_t(bpp);
    // The limits come from the file's fields: two bytes for each side, four for the unpacked size.
    if (bpp == 0 || width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF || (unpacked && !pixels) ||
        unpacked > std::numeric_limits<uint32_t>::max() || level < -1 || level > 9) {
        return {};
    }
    // Compressed into a scratch buffer left unfilled: the bound is about the picture's size, and zeroing it first
    // costs as much as the copy of what compression keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(unpacked));
    std::unique_ptr<uint8_t[]> packed(new uint8_t[packedSize]);
    // packedSize goes in as the buffer's capacity and comes back as the real length, which is what
    // gets copied and stored.
    if (compress2(packed.get(), &packedSize, pixels, static_cast<uLong>(unpacked), level) != Z_OK) {
        return {};
    }
    // The header is reserved as zeros and filled in afterwards. Its size has to agree with the
    // stream offset of 15 in decodeRawTo.
    std::vector<uint8_t> file(kRawHeaderSize);
    file.insert(file.end(), packed.get(), packed.get() + packedSize);
    // Writes the lowest byte first whatever the machine's byte order: 300 in two bytes becomes 2C
    // 01.
    auto put = [&file](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put(0, kRawMagic, 2);
    put(2, static_cast<uint32_t>(width), 2);
    put(4, static_cast<uint32_t>(height), 2);
    file[6] = static_cast<uint8_t>(index);
    put(7, static_cast<uint32_t>(unpacked), 4);
    put(11, static_cast<uint32_t>(packedSize), 4);
    return file;
}

// ---- S3TC on the CPU

namespace {

// Repeats the top bits in the freed low bits so that the full range is reached: red 31 gives 248 |
// 7 = 255, where a plain shift would stop at 248. Green has six bits and so repeats two.
void expand565(uint16_t c, int rgb[3]) {
    const int r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    rgb[0] = r << 3 | r >> 2;
    rgb[1] = g << 2 | g >> 4;
    rgb[2] = b << 3 | b >> 2;
}

// The colour half of a block into 16 opaque RGBA texels. DXT3 and DXT5 always use four colours.
void decodeColorBlock(const uint8_t* block, bool dxt1, uint8_t texels[16][4]) {
    const uint16_t c0 = le16(block), c1 = le16(block + 2);
    int palette[4][3];
    expand565(c0, palette[0]);
    expand565(c1, palette[1]);
    for (int k = 0; k < 3; ++k) {
        // In DXT1 the order of the two packed 16-bit colours selects the mode. Channel values 255
        // and 0 give 170 and 85 in four-colour mode, but 127 and black in the other. Comparing the
        // expanded colours would not be equivalent.
        if (!dxt1 || c0 > c1) {
            palette[2][k] = (2 * palette[0][k] + palette[1][k]) / 3;
            palette[3][k] = (palette[0][k] + 2 * palette[1][k]) / 3;
        } else {
            palette[2][k] = (palette[0][k] + palette[1][k]) / 2;
            palette[3][k] = 0;
        }
    }
    const uint32_t indices = le32(block + 4);
    for (int i = 0; i < 16; ++i) {
        // Two bits a texel, lowest first, running left to right and then down from the top-left
        // corner.
        const int* c = palette[indices >> (2 * i) & 3];
        texels[i][0] = static_cast<uint8_t>(c[0]);
        texels[i][1] = static_cast<uint8_t>(c[1]);
        texels[i][2] = static_cast<uint8_t>(c[2]);
        // DXT1 is uploaded as the RGB variant: its transparent index samples as opaque black.
        texels[i][3] = 255;
    }
}

// Writes only the alpha channel, and must run after decodeColorBlock, which sets it to 255.
void decodeDxt5Alpha(const uint8_t* block, uint8_t texels[16][4]) {
    const int a0 = block[0], a1 = block[1];
    int alpha[8] = {a0, a1};
    // The order of the end values selects the ramp. 255 then 0 gives six steps between, from 218
    // down to 36; 0 then 255 gives four, 51, 102, 153 and 204, followed by fixed 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) {
            alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
    } else {
        for (int i = 1; i < 5; ++i) {
            alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        }
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // The sixteen 3-bit indices fill 48 bits and cross byte borders (texel 5 uses bits 15 to 17),
    // so the six bytes are joined into one number first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        texels[i][3] = static_cast<uint8_t>(alpha[bits >> (3 * i) & 7]);
    }
}

} // namespace

// Returns false with rgba empty for another format, a bad size or too few blocks; extra bytes
// after the blocks are ignored. Rows come out in stored order, four bytes a pixel and without
// padding.
bool decodeDxtToRgba(Texture2DPixelFormat format, const uint8_t* blocks, size_t length, int width, int height,
                     std::vector<uint8_t>& rgba) {
    rgba.clear();
    if (format != kTexture2DPixelFormat_DXT1 && format != kTexture2DPixelFormat_DXT3 &&
        format != kTexture2DPixelFormat_DXT5) {
        return false;
    }
    if (!blocks || !checkImageSize(width, height, "DXT") || length < dxtByteSize(format, width, height)) {
        return false;
    }
    const size_t blockBytes = format == kTexture2DPixelFormat_DXT1 ? 8 : 16;
    const int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    uint8_t texels[16][4];
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * size_t(blocksWide) + size_t(bx)) * blockBytes;
            if (format == kTexture2DPixelFormat_DXT1) {
                decodeColorBlock(block, true, texels);
            } else {
                // In 16-byte blocks the alpha half comes first and the colour half second. Colour
                // is decoded first because it overwrites alpha with 255.
                decodeColorBlock(block + 8, false, texels);
                if (format == kTexture2DPixelFormat_DXT3) {
                    for (int i = 0; i < 16; ++i) {
                        // Two texels share a byte, the low half first. Multiplying by 17 spreads
                        // 0..15 over 0..255: 8 becomes 136 and 15 becomes 255.
                        const int a = block[i / 2] >> (4 * (i % 2)) & 15;
                        texels[i][3] = static_cast<uint8_t>(a * 17);
                    }
                } else {
                    decodeDxt5Alpha(block, texels);
                }
            }
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks on the right and bottom edges may reach past the picture. At width 5 the
                // second block column supplies only x = 5 - 1 = 4; its other three columns are
                // dropped instead of spilling into the next row.
                if (x < width && y < height) {
                    std::memcpy(rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, texels[i], 4);
                }
            }
        }
    }
    return true;
}

} // namespace ImageDecoding
