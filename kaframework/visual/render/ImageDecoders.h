#pragma once
// The picture decoders behind Texture2D, free of GL so that the loading thread, the fuzzers and the image checks
// can run them: JPEG (libjpeg-turbo), WebP (libwebp), DDS and PVR headers, the engine's raw format with its part
// files, and S3TC blocks decoded on the CPU for contexts that cannot sample them. Each bounds every read by the
// input's length, checks sizes against the header and caps what it allocates; failures are logged and answer false.

#include "kaframework/visual/render/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ImageDecoding {

// Largest side and pixel count a decoder accepts (64 MiB of RGBA).
constexpr int kMaxImageSide = 8192;
constexpr size_t kMaxImagePixels = size_t(4096) * 4096;
// Largest picture file read into memory.
constexpr size_t kMaxImageFileBytes = size_t(256) << 20;
// The engine's raw picture file: a 15-byte little-endian header starting with this magic, then zlib data.
constexpr uint16_t kRawMagic = 1981;
constexpr size_t kRawHeaderSize = 15;
// DEFLATE's best case packs 258 bytes into about two bits: no stream expands by more than this.
constexpr size_t kMaxInflateRatio = 1032;
// True when 0 < w, h and the size is within the caps; logs otherwise.
bool checkImageSize(long long w, long long h, const char* what);

// The whole file; false (with a log line unless quiet) when it is missing, unreadable, empty or above the cap.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, bool quiet = false);

struct DecodedPicture {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    Texture2DPixelFormat format = kTexture2DPixelFormat_RGBA8888;
};

// Red, green, blue, 255 per pixel (grey pictures as grey, grey, grey, 255); format 0.
bool decodeJpeg(const uint8_t* data, size_t length, DecodedPicture& out);
// Blue, green, red, alpha with straight alpha; format 0.
bool decodeWebp(const uint8_t* data, size_t length, DecodedPicture& out);
// The top level's DXT blocks (formats 9-11), exactly the bytes GL expects for width x height.
bool decodeDds(const uint8_t* data, size_t length, DecodedPicture& out);
// The top level's PVRTC data (format 5 for 2 bits per pixel, else 6).
bool decodePvr(const uint8_t* data, size_t length, DecodedPicture& out);

// Part d (1, 2, ...) of a raw file's stream: false when it does not exist.
using RawPartReader = std::function<bool(int part, std::vector<uint8_t>& bytes)>;
// The engine's raw format: 15-byte header and a zlib stream, continued in part files when the file is shorter than
// the packed size. Pixels as stored, in the format the header names (0-4). A missing part ends with a failure.
bool decodeRaw(const uint8_t* data, size_t length, const RawPartReader& parts, DecodedPicture& out);
// Where decodeRawTo writes: a buffer of `bytes` for a width x height picture in `format`, or null to refuse it.
using RawTarget = std::function<uint8_t*(int width, int height, Texture2DPixelFormat format, size_t bytes)>;
// decodeRaw into the caller's buffer, sparing a copy of the picture; false (and the buffer left to the caller) on
// any fault or a refusal.
bool decodeRawTo(const uint8_t* data, size_t length, const RawPartReader& parts, const RawTarget& target);
// The part reader over files: path followed by the part number.
RawPartReader rawPartFiles(const std::string& path);
// The raw format written: the header and one zlib stream at `level` (0-9, -1 zlib's default) of width x height
// pixels already in the format of `index`. Empty when the index is not 0..4, a side is negative or above 65535, or
// compression fails. The same pixels always give the same bytes.
std::vector<uint8_t> encodeRaw(const uint8_t* pixels, int width, int height, int index, int level = -1);
// Bytes per pixel of a raw pixel-format index; 0 for an index outside 0..4.
int rawBytesPerPixel(int index);

// Size in bytes of the top level of a DXT-compressed picture.
size_t dxtByteSize(Texture2DPixelFormat format, int width, int height);
// DXT1/3/5 blocks to width x height RGBA bytes, colours as GL would sample them.
bool decodeDxtToRgba(Texture2DPixelFormat format, const uint8_t* blocks, size_t length, int width, int height,
                     std::vector<uint8_t>& rgba);

} // namespace ImageDecoding
