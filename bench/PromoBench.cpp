// The result screen's curtain over a 4096 x 4096 banner picture: what its frames cost the main thread (the frame that
// makes the curtain, and the frame its page lands in, drawn and so uploaded) beside the picture's decode, the work
// its worker does and the frame once did. The worst main-thread frame of each run is reported as worst_frame_ms.

#include "bench/BenchHome.h"
#include "game/promotion/PromoBanner.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kPictureSide = 4096;
constexpr int kPictureId = 901;
constexpr int kBannerId = 91;

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushPngBytes(png_structp) {}

// A square RGB picture of gradients: what a banner picture has, and small enough on disk for the banner's limit.
std::vector<uint8_t> gradientPng(int side) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPngBytes, flushPngBytes);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(side) * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            row[size_t(x) * 3] = static_cast<uint8_t>(x * 255 / side);
            row[size_t(x) * 3 + 1] = static_cast<uint8_t>(y * 255 / side);
            row[size_t(x) * 3 + 2] = static_cast<uint8_t>((x + y) * 127 / side);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The process's stage: data folder, GL context, screen, and the curtain system holding one banner with the picture.
struct CurtainStage {
    brixbench::BenchHome home{"bench-promo"};
    std::unique_ptr<KaPlatform::HeadlessGLContext> context = KaPlatform::HeadlessGLContext::create(320, 480);
    Preferences* prefs = nullptr;
    bool ready = false;

    CurtainStage() {
        if (!context) {
            return;
        }
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(320, 480);
        ScreenSizeMgr::calculateScreenVariables();
        prefs = kaAlloc<Preferences>()->init();
        BannerSystemManager* manager = BannerSystemManager::sharedInstance();
        const std::vector<uint8_t> picture = gradientPng(kPictureSide);
        if (picture.empty() || picture.size() > BannerConfiguration::MAX_IMAGE_SIZE) {
            return;
        }
        KaNative::FileManager::writeBytes(picture.data(), picture.size(),
                                          BaseBanner::getImagePath(kPictureId)->getUtf8());
        BaseBanner::requestPictureCheck(kPictureId);
        BaseBanner::waitForPictureChecks();
        CurtainBannerSystem* system = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS);
        system->banners->addObject(
            BaseBanner::createWithRecord({kBannerId, kPictureId, 0, 1, "https://brixgame.org/sample", {}}));
        system->curtainSessions = -1;
        manager->addBannerSystem(system);
        release(system);
        KaAutoReleasePool::instance()->clearPool(true);
        ready = system->hasBannersToShow();
    }
};

CurtainStage& stage() {
    static CurtainStage s;
    return s;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The main thread's two frames: the one that makes the curtain and shows it, and the one its page lands in and is
// drawn (uploaded). The worker's decode between them is not timed.
void BM_Curtain4096_MainThreadFrames(benchmark::State& state) {
    if (!stage().ready) {
        state.SkipWithError("no GL context or no banner");
        return;
    }
    double worstMaking = 0;
    double worstLanding = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        PromoBanner* curtain = PromoBanner::allocAndAutorelease()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS, {});
        if (!curtain) {
            state.SkipWithError("no curtain");
            return;
        }
        retain(curtain);
        curtain->showBanner();
        curtain->update(1.0f / 60);
        worstMaking = std::max(worstMaking, millisecondsSince(start));
        state.PauseTiming();
        PromoBanner::waitForWorker(60);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        curtain->update(1.0f / 60);
        glClear(GL_COLOR_BUFFER_BIT);
        KaGLBatch::setDefaultProjectionAndColor();
        curtain->openMainPromo();
        curtain->draw();
        glFinish();
        worstLanding = std::max(worstLanding, millisecondsSince(start));
        state.PauseTiming();
        if (!curtain->hasPage()) {
            state.SkipWithError("the page never landed");
        }
        KaNative::MainThreadQueue::deliver(0);
        release(curtain);
        KaAutoReleasePool::instance()->clearPool(true);
        state.ResumeTiming();
    }
    state.counters["making_frame_ms"] = worstMaking;
    state.counters["landing_frame_ms"] = worstLanding;
    state.counters["worst_frame_ms"] = std::max(worstMaking, worstLanding);
}
BENCHMARK(BM_Curtain4096_MainThreadFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: the page's picture decoded (as the worker does), and decoded and uploaded (as the frame once did).
void curtainPicture(benchmark::State& state, bool upload) {
    if (!stage().ready) {
        state.SkipWithError("no GL context or no banner");
        return;
    }
    PromoPage page;
    page.bannerId = kBannerId;
    page.imageId = kPictureId;
    page.tallest = ScreenSizeMgr::SCREEN.y;
    for (auto _ : state) {
        BaseElement* picture = PromoBanner::pageElement(page, upload);
        if (!picture) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        if (upload) {
            glFinish();
        }
        state.PauseTiming();
        KaAutoReleasePool::instance()->clearPool(true);
        state.ResumeTiming();
    }
}

void BM_Curtain4096_Decode(benchmark::State& state) {
    curtainPicture(state, false);
}
BENCHMARK(BM_Curtain4096_Decode)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Curtain4096_DecodeAndUpload(benchmark::State& state) {
    curtainPicture(state, true);
}
BENCHMARK(BM_Curtain4096_DecodeAndUpload)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
