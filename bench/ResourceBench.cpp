// Resource loading:
//   our PNG decoder beside libpng on the same 1024 x 1024 pictures of every colour type it reads (RGB, palette at
//   8 and 4 bits, grey with alpha, RGBA), both to blue, green, red, alpha;
//   the heaviest pack of the catalogue (by file bytes) loaded through the game's resource manager from the test
//   bundle, decode and GL upload included, beside the same files decoded and uploaded straight, and decoded only.
// The files come from a warm disk cache: every run reads them once before the clock starts.

#include "bench/PngPictures.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void ourPng(benchmark::State& state, int colorType, int depth) {
    pngbench::decodeWithOurs(state, pngbench::makePng(colorType, depth));
}

void libpng(benchmark::State& state, int colorType, int depth) {
    pngbench::decodeWithLibpng(state, pngbench::makePng(colorType, depth));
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
