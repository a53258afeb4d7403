// The rendering core's hot paths beside their baselines, in one run:
//   our PNG decoder against libpng on the same 1024 x 1024 RGBA and palette pictures;
//   the raw format's decode against plain zlib inflate of the same stream;
//   a frame of 2,000 quads of one texture, batched into one draw call against drawn one by one.

#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 1024;

struct MemoryWriter {
    std::vector<uint8_t> bytes;
    static void write(png_structp png, png_bytep data, png_size_t length) {
        auto* self = static_cast<MemoryWriter*>(png_get_io_ptr(png));
        self->bytes.insert(self->bytes.end(), data, data + length);
    }
    static void flush(png_structp) {}
};

// Smooth gradients with some texture on top, like the game's pictures; palette indices in bands.
std::vector<uint8_t> makePng(bool palette) {
    MemoryWriter out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::abort();
    }
    png_set_write_fn(png, &out, MemoryWriter::write, MemoryWriter::flush);
    png_set_IHDR(png, info, kSide, kSide, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)};
    }
    if (palette) {
        png_set_PLTE(png, info, colours.data(), 256);
    }
    png_write_info(png, info);
    std::vector<uint8_t> row(kSide * 4);
    uint32_t seed = 1;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t noise = static_cast<uint8_t>((seed >> 24) & 7);
            if (palette) {
                row[x] = static_cast<uint8_t>(((x + y) / 16 + noise / 4) & 255);
            } else {
                row[x * 4] = static_cast<uint8_t>(x / 4 + noise);
                row[x * 4 + 1] = static_cast<uint8_t>(y / 4);
                row[x * 4 + 2] = static_cast<uint8_t>((x + y) / 8);
                row[x * 4 + 3] = static_cast<uint8_t>(x < 512 ? 255 : 255 - (x - 512) / 2);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

const std::vector<uint8_t>& rgbaPng() {
    static const std::vector<uint8_t> bytes = makePng(false);
    return bytes;
}

const std::vector<uint8_t>& palettePng() {
    static const std::vector<uint8_t> bytes = makePng(true);
    return bytes;
}

void ourPng(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    PngDecoder decoder;
    for (auto _ : state) {
        std::unique_ptr<PngImage> image = decoder.DecodeImage(bytes.data(), bytes.size());
        if (!image) {
            state.SkipWithError("our decoder refused the picture");
            return;
        }
        benchmark::DoNotOptimize(image->pixels.get());
    }
}

// libpng to the same output our decoder gives: blue, green, red, alpha.
void libpng(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            state.SkipWithError("libpng refused the picture");
            return;
        }
        image.format = PNG_FORMAT_BGRA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_Png_Rgba_Ours(benchmark::State& state) {
    ourPng(state, rgbaPng());
}
void BM_Png_Rgba_Libpng(benchmark::State& state) {
    libpng(state, rgbaPng());
}
void BM_Png_Palette_Ours(benchmark::State& state) {
    ourPng(state, palettePng());
}
void BM_Png_Palette_Libpng(benchmark::State& state) {
    libpng(state, palettePng());
}
BENCHMARK(BM_Png_Rgba_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Rgba_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Palette_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Palette_Libpng)->Unit(benchmark::kMillisecond);

// The RGBA pixels of the PNG above as a raw-format file.
const std::vector<uint8_t>& rawFile() {
    static const std::vector<uint8_t> file = [] {
        std::unique_ptr<PngImage> image = PngDecoder().DecodeImage(rgbaPng().data(), rgbaPng().size());
        uLongf packedSize = compressBound(image->byteSize());
        std::vector<uint8_t> packed(packedSize);
        compress(packed.data(), &packedSize, image->pixels.get(), image->byteSize());
        // Magic 1981, width and height 1024, pixel format 0; then the two sizes.
        const uint8_t header[7] = {0xbd, 0x07, 0x00, 0x04, 0x00, 0x04, 0};
        const uint32_t unpacked = static_cast<uint32_t>(image->byteSize());
        const uint32_t packedBytes = static_cast<uint32_t>(packedSize);
        std::vector<uint8_t> bytes(15 + packedSize);
        std::memcpy(bytes.data(), header, 7);
        std::memcpy(bytes.data() + 7, &unpacked, 4);
        std::memcpy(bytes.data() + 11, &packedBytes, 4);
        std::memcpy(bytes.data() + 15, packed.data(), packedSize);
        return bytes;
    }();
    return file;
}

void BM_Raw_Decode_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& file = rawFile();
    for (auto _ : state) {
        ImageDecoding::DecodedPicture picture;
        if (!ImageDecoding::decodeRaw(file.data(), file.size(), nullptr, picture)) {
            state.SkipWithError("the raw file did not decode");
            return;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}

void BM_Raw_Decode_PlainZlib(benchmark::State& state) {
    const std::vector<uint8_t>& file = rawFile();
    const size_t unpacked = size_t(kSide) * kSide * 4;
    for (auto _ : state) {
        std::vector<uint8_t> pixels(unpacked);
        uLongf size = unpacked;
        uncompress(pixels.data(), &size, file.data() + 15, file.size() - 15);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Raw_Decode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Decode_PlainZlib)->Unit(benchmark::kMillisecond);

// One frame of 2,000 quads of one texture on the headless context, finished before the clock stops.
void frameOfQuads(benchmark::State& state, bool batched) {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> context = KaPlatform::HeadlessGLContext::create(320, 480);
    if (!context) {
        state.SkipWithError("no headless GL context");
        return;
    }
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(320, 480);
    ScreenSizeMgr::calculateScreenVariables();
    std::vector<uint8_t> pixels(32 * 32 * 4, 200);
    Texture2D* texture =
        kaAlloc<Texture2D>()->initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, 32, 32, true, true);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    uint64_t calls = 0;
    for (auto _ : state) {
        const uint64_t before = kaGLDrawCallCount();
        glClear(GL_COLOR_BUFFER_BIT);
        KaGLBatch::setDefaultProjectionAndColor();
        if (batched) {
            startBatchSingleTextureDrawing();
        }
        for (int i = 0; i < 2000; ++i) {
            texture->drawAtPoint(Vector(static_cast<float>((i * 37) % 600), static_cast<float>((i * 53) % 900)), false);
        }
        if (batched) {
            finishBatchSingleTextureDrawing();
        }
        glFinish();
        calls = kaGLDrawCallCount() - before;
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
    release(texture);
    KaAutoReleasePool::instance()->clearPool(true);
}

void BM_Frame2000Quads_Batched(benchmark::State& state) {
    frameOfQuads(state, true);
}
void BM_Frame2000Quads_OneByOne(benchmark::State& state) {
    frameOfQuads(state, false);
}
BENCHMARK(BM_Frame2000Quads_Batched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame2000Quads_OneByOne)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
