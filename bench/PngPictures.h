/*
 * Builds PNG files in memory and times two decoders on them. makePng returns a file's bytes, which
 * the caller hands to decodeWithOurs or decodeWithLibpng to run the benchmark loop. Both count
 * throughput in decoded bytes, four a pixel, so their figures compare whatever the colour type of
 * the file.
 */
#pragma once
// The PNG pictures the benchmarks decode and the two decoders they compare: 1024 x 1024 pictures with smooth
// gradients and a little noise, as atlases have, written by libpng in any colour type and depth; ours and libpng
// both decode to blue, green, red, alpha.

#include "kaframework/visual/render/PngDecoder.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace pngbench {

constexpr int kSide = 1024;

// Collects what libpng writes: png_set_write_fn stores the object's address and write gets it back
// through png_get_io_ptr, so the object must outlive the last write.
struct MemoryWriter {
    std::vector<uint8_t> bytes;
    static void write(png_structp png, png_bytep data, png_size_t length) {
        auto* self = static_cast<MemoryWriter*>(png_get_io_ptr(png));
        self->bytes.insert(self->bytes.end(), data, data + length);
    }
    // Nothing to flush, but it must be given: with a null callback libpng falls back to its own,
    // which takes the pointer for a FILE.
    static void flush(png_structp) {}
};

inline std::vector<uint8_t> makePng(int colorType, int depth) {
    MemoryWriter out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error, such as png_set_IHDR rejecting a colour type and depth pair, jumps back here
    // and gives the caller an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, MemoryWriter::write, MemoryWriter::flush);
    png_set_IHDR(png, info, kSide, kSide, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)};
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, colours.data(), 1 << depth);
    }
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGB          ? 3
                         : colorType == PNG_COLOR_TYPE_RGBA       ? 4
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
    std::vector<uint8_t> row(kSide * 4);
    uint32_t seed = 1;
    for (int y = 0; y < kSide; ++y) {
        // The palette branch ORs its indexes into the row, so bits of the row before must be gone.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kSide; ++x) {
            // The fixed seed and wrapping 32-bit arithmetic give the same noise in every run; the
            // top bits make it 0 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) & 7);
            if (colorType == PNG_COLOR_TYPE_PALETTE) {
                const int index = ((x + y) / 16 + noise / 4) & ((1 << depth) - 1);
                const int bit = x * depth;
                // Packs indexes from the high bits down: at depth 4, x = 2 lands in byte 1 shifted
                // by 4, x = 3 in the same byte unshifted.
                row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | index << (8 - depth - bit % 8));
                continue;
            }
            // Alpha is 255 up to x = 512, then falls to 0 at x = 1023 (255 - 511 / 2).
            const uint8_t values[4] = {static_cast<uint8_t>(x / 4 + noise), static_cast<uint8_t>(y / 4),
                                       static_cast<uint8_t>((x + y) / 8),
                                       static_cast<uint8_t>(x < 512 ? 255 : 255 - (x - 512) / 2)};
            for (int c = 0; c < channels; ++c) {
                // Grey with alpha takes its second channel from values[3], the alpha, not from the
                // green.
                row[x * channels + c] = values[channels == 2 && c == 1 ? 3 : c];
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

inline void decodeWithOurs(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    PngDecoder decoder;
    for (auto _ : state) {
        std::unique_ptr<PngImage> image = decoder.DecodeImage(bytes.data(), bytes.size());
        if (!image) {
            state.SkipWithError("our decoder refused the picture");
            return;
        }
        benchmark::DoNotOptimize(image->pixels.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

inline void decodeWithLibpng(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            state.SkipWithError("libpng refused the picture");
            return;
        }
        // Set between the two calls: the first fills in the file's own format, and both
        // PNG_IMAGE_SIZE and the conversion in the second follow this one.
        image.format = PNG_FORMAT_BGRA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

} // namespace pngbench
