// Resource loading:
//   our PNG decoder beside libpng on the same 1024 x 1024 pictures of every colour type it reads (RGB, palette at
//   8 and 4 bits, grey with alpha, RGBA), both to blue, green, red, alpha;
//   the heaviest pack of the catalogue (by file bytes) loaded through the game's resource manager from the test
//   bundle, decode and GL upload included, beside the same files decoded and uploaded straight, and decoded only.
// The files come from a warm disk cache: every run reads them once before the clock starts.

#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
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

// A picture with smooth gradients and a little noise, as atlases have, in the given colour type and depth.
std::vector<uint8_t> makePng(int colorType, int depth) {
    MemoryWriter out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, MemoryWriter::write, MemoryWriter::flush);
    png_set_IHDR(png, info, kSide, kSide, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> colours(256);
        for (int i = 0; i < 256; ++i) {
            colours[i] =
                png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)};
        }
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
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) & 7);
            if (colorType == PNG_COLOR_TYPE_PALETTE) {
                const int index = ((x + y) / 16 + noise / 4) & ((1 << depth) - 1);
                const int bit = x * depth;
                row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | index << (8 - depth - bit % 8));
                continue;
            }
            const uint8_t values[4] = {static_cast<uint8_t>(x / 4 + noise), static_cast<uint8_t>(y / 4),
                                       static_cast<uint8_t>((x + y) / 8),
                                       static_cast<uint8_t>(x < 512 ? 255 : 255 - (x - 512) / 2)};
            for (int c = 0; c < channels; ++c) {
                row[x * channels + c] = values[channels == 2 && c == 1 ? 3 : c];
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

void ourPng(benchmark::State& state, int colorType, int depth) {
    const std::vector<uint8_t> bytes = makePng(colorType, depth);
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

void libpng(benchmark::State& state, int colorType, int depth) {
    const std::vector<uint8_t> bytes = makePng(colorType, depth);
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
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

BENCHMARK_CAPTURE(ourPng, Rgb_Ours, PNG_COLOR_TYPE_RGB, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libpng, Rgb_Libpng, PNG_COLOR_TYPE_RGB, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ourPng, Rgba_Ours, PNG_COLOR_TYPE_RGBA, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libpng, Rgba_Libpng, PNG_COLOR_TYPE_RGBA, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ourPng, GreyAlpha_Ours, PNG_COLOR_TYPE_GRAY_ALPHA, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libpng, GreyAlpha_Libpng, PNG_COLOR_TYPE_GRAY_ALPHA, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ourPng, Palette8_Ours, PNG_COLOR_TYPE_PALETTE, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libpng, Palette8_Libpng, PNG_COLOR_TYPE_PALETTE, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ourPng, Palette4_Ours, PNG_COLOR_TYPE_PALETTE, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libpng, Palette4_Libpng, PNG_COLOR_TYPE_PALETTE, 4)->Unit(benchmark::kMillisecond);

// ---- the heaviest pack

std::string bundleFile(const ResEntry& entry) {
    return std::string(BRIX_TEST_BUNDLE) + "/" + entry.path->getUtf8();
}

size_t fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

// Pixels of an atlas: the bounding box of its quads as stored.
double atlasPixels(const ImageInfo& info) {
    double width = 0, height = 0;
    for (int q = 0; q < info.quadCount; ++q) {
        const float* r = info.quadRects + q * 4;
        const bool turned = info.quadRotated && info.quadRotated[q];
        width = std::max(width, double(r[0] + (turned ? r[3] : r[2])));
        height = std::max(height, double(r[1] + (turned ? r[2] : r[3])));
    }
    return width * height;
}

// The pack with the most bytes to make at the 640 x 960 resolution (decoded pixels, or the file for other kinds);
// its files are read once so the cache is warm.
const ResourcePackInfo& heaviestPack() {
    static const ResourcePackInfo* heaviest = [] {
        const ResourcePackInfo* best = &RESOURCE_PACKS[0];
        double bestBytes = 0;
        for (const ResourcePackInfo& pack : RESOURCE_PACKS) {
            double bytes = 0;
            for (int i = 0; pack.ids[i] != -1; ++i) {
                const ResEntry& entry = resData()[pack.ids[i]].entries[0];
                const ImageInfo* image = imageInfoOf(entry);
                bytes += image ? atlasPixels(*image) * 4 : entry.path ? double(fileSize(bundleFile(entry))) : 0;
            }
            if (bytes > bestBytes) {
                best = &pack;
                bestBytes = bytes;
            }
        }
        for (int i = 0; best->ids[i] != -1; ++i) {
            const ResEntry& entry = resData()[best->ids[i]].entries[0];
            if (entry.path) {
                std::ifstream in(bundleFile(entry), std::ios::binary);
                std::vector<char> sink((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        }
        return best;
    }();
    return *heaviest;
}

KaPlatform::HeadlessGLContext* glContext() {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> context = KaPlatform::HeadlessGLContext::create(320, 480);
    return context.get();
}

void BM_PackLoad_ResourceManager(benchmark::State& state) {
    if (!glContext()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    ::setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(640, 960);
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    ScreenSizeMgr::calculateScreenVariables();
    const ResourcePackInfo& pack = heaviestPack();
    // The sound layer sits above the manager: its place is taken by the file's bytes, as the raw run reads them.
    ResourceMgr::setSoundLoader([](KaString* path) -> KaObject* { return KaData::dataWithContentsOfFile(path); });
    Pyx2ResourceMgr* manager = kaAlloc<Pyx2ResourceMgr>()->init();
    // One untimed round: the GL driver's first uploads and the first allocations are not the manager's work.
    manager->initLoading();
    manager->loadPack(pack.ids);
    manager->loadImmediately(true);
    glFinish();
    manager->freePack(pack.ids);
    KaAutoReleasePool::instance()->clearPool(true);
    for (auto _ : state) {
        manager->initLoading();
        manager->loadPack(pack.ids);
        manager->loadImmediately(true);
        glFinish();
        if (manager->failedCount() != 0) {
            state.SkipWithError("a resource of the pack failed to load");
            break;
        }
        manager->freePack(pack.ids);
        KaAutoReleasePool::instance()->clearPool(true);
    }
    release(manager);
    state.SetLabel(pack.name);
}

// The same image files straight into textures, and the other files straight into byte blocks: no manager.
void rawPack(benchmark::State& state, bool upload) {
    if (!glContext()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const ResourcePackInfo& pack = heaviestPack();
    std::vector<std::pair<KaString*, const ResEntry*>> files;
    for (int i = 0; pack.ids[i] != -1; ++i) {
        const ResEntry& entry = resData()[pack.ids[i]].entries[0];
        files.emplace_back(kaAlloc<KaString>()->initWithUtf8(bundleFile(entry).c_str(), -1), &entry);
    }
    for (auto _ : state) {
        for (auto& [path, entry] : files) {
            if (const ImageInfo* info = imageInfoOf(*entry)) {
                Texture2D* texture = Texture2D::allocAndAutorelease();
                texture->initWithPath(path, upload, static_cast<Texture2DPixelFormat>(info->pixelFormat));
                benchmark::DoNotOptimize(texture->pixels);
            } else {
                benchmark::DoNotOptimize(KaData::dataWithContentsOfFile(path));
            }
        }
        if (upload) {
            glFinish();
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }
    for (auto& file : files) {
        release(file.first);
    }
    state.SetLabel(pack.name);
}

void BM_PackLoad_RawDecodeAndUpload(benchmark::State& state) {
    rawPack(state, true);
}
void BM_PackLoad_RawDecodeOnly(benchmark::State& state) {
    rawPack(state, false);
}

BENCHMARK(BM_PackLoad_ResourceManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackLoad_RawDecodeAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackLoad_RawDecodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
