// The rendering core's hot paths beside their baselines, in one run:
//   our PNG decoder against libpng on the same 1024 x 1024 RGBA and palette pictures;
//   the raw format's decode against plain zlib inflate of the same stream;
//   a frame of 2,000 quads of one texture, batched into one draw call against drawn one by one;
//   a 180-byte JPEG that claims 8192 x 2048 pixels, through our decoder, the picture check and a texture, against
//   reading its header alone: refusing it must cost about as little;
//   the frame's pass that parks undrawn pictures' pixels, with 100 to 10,000 live textures, against a walk of every
//   live texture: its cost must not grow with them.

#include "bench/PngPictures.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "kaframework/visual/render/Texture2D.h"

#include "kaframework/ios/KaLog.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = pngbench::kSide;

const std::vector<uint8_t>& rgbaPng() {
    static const std::vector<uint8_t> bytes = pngbench::makePng(PNG_COLOR_TYPE_RGBA, 8);
    return bytes;
}

const std::vector<uint8_t>& palettePng() {
    static const std::vector<uint8_t> bytes = pngbench::makePng(PNG_COLOR_TYPE_PALETTE, 8);
    return bytes;
}

void ourPng(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    pngbench::decodeWithOurs(state, bytes);
}

// libpng to the same output our decoder gives: blue, green, red, alpha.
void libpng(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    pngbench::decodeWithLibpng(state, bytes);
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

const std::vector<uint8_t>& hugeClaimJpeg() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        ImageDecoding::readFileBytes(BRIX_FIXTURES "/images/declares_8192x2048.jpg", out);
        return out;
    }();
    return bytes;
}

void BM_JpegHugeClaim_Decode_Ours(benchmark::State& state) {
    KaLog::setEchoToStderr(false);
    for (auto _ : state) {
        ImageDecoding::DecodedPicture picture;
        if (ImageDecoding::decodeJpeg(hugeClaimJpeg().data(), hugeClaimJpeg().size(), picture)) {
            state.SkipWithError("the cut picture was accepted");
            return;
        }
    }
}

void BM_JpegHugeClaim_IsImage(benchmark::State& state) {
    KaLog::setEchoToStderr(false);
    for (auto _ : state) {
        KaData* data = KaData::dataWithBytes(hugeClaimJpeg().data(), static_cast<int>(hugeClaimJpeg().size()));
        benchmark::DoNotOptimize(KaNative::ImageChecker::isImage(data));
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

void BM_JpegHugeClaim_Texture(benchmark::State& state) {
    KaLog::setEchoToStderr(false);
    for (auto _ : state) {
        Texture2D* texture = Texture2D::allocAndAutorelease()->initWithBytes(
            reinterpret_cast<const char*>(hugeClaimJpeg().data()), static_cast<int>(hugeClaimJpeg().size()), false,
            kTexture2DPixelFormat_RGBA8888);
        benchmark::DoNotOptimize(texture->pixels);
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

// The baseline: libjpeg reading the header, the least any decoder does before it can refuse.
void BM_JpegHugeClaim_HeaderOnly_Libjpeg(benchmark::State& state) {
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, hugeClaimJpeg().data(), static_cast<unsigned long>(hugeClaimJpeg().size()));
        benchmark::DoNotOptimize(jpeg_read_header(&cinfo, TRUE));
        jpeg_destroy_decompress(&cinfo);
    }
}
BENCHMARK(BM_JpegHugeClaim_Decode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegHugeClaim_IsImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegHugeClaim_Texture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegHugeClaim_HeaderOnly_Libjpeg)->Unit(benchmark::kMillisecond);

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

// The live textures of a game: `drawn` catalogue textures (no pixels left, as after their upload) and eight that
// wait undrawn. Owned by the caller.
std::vector<Texture2D*> liveCatalogue(int64_t drawn) {
    std::vector<Texture2D*> textures;
    const std::vector<uint8_t> pixels(4 * 4 * 4, 90);
    for (int64_t i = 0; i < drawn + 8; ++i) {
        const bool waits = i >= drawn;
        Texture2D* t = kaAlloc<Texture2D>()->initWithData(waits ? pixels.data() : nullptr,
                                                          kTexture2DPixelFormat_RGBA8888, 4, 4, false, true);
        t->setParkable(true);
        textures.push_back(t);
    }
    return textures;
}

void releaseAll(const std::vector<Texture2D*>& textures) {
    for (Texture2D* t : textures) {
        release(t);
    }
    KaAutoReleasePool::instance()->clearPool(true);
}

constexpr float kFrame = 1.0f / 60;
constexpr float kNeverDue = 1e9f;

// The frame's parking pass, with nothing due.
void BM_ParkingPass(benchmark::State& state) {
    const std::vector<Texture2D*> textures = liveCatalogue(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Texture2D::parkIdlePixels(kFrame, kNeverDue));
    }
    releaseAll(textures);
}

// The same pass as a walk of every live texture, each one's idle time kept beside it.
void BM_ParkingPass_WalkOfEveryLiveTexture(benchmark::State& state) {
    const std::vector<Texture2D*> textures = liveCatalogue(state.range(0));
    const std::vector<Texture2D*> live = Texture2D::liveTextures();
    std::vector<float> idle(live.size(), 0);
    for (auto _ : state) {
        size_t i = 0;
        for (Texture2D* t = live.front(); t; t = t->next, ++i) {
            if (!t->isParkable() || !t->pixels || !t->ownsPixels || t->isUploaded()) {
                idle[i] = 0;
                continue;
            }
            idle[i] += kFrame;
            benchmark::DoNotOptimize(idle[i] > kNeverDue);
        }
        benchmark::ClobberMemory();
    }
    releaseAll(textures);
}
BENCHMARK(BM_ParkingPass)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ParkingPass_WalkOfEveryLiveTexture)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
