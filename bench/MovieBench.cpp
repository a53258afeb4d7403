// One 640 x 360 movie picture: decoded and converted to RGBA (the baseline), then the same with its upload into the
// movie's texture on the headless GL context, as the frame loop does once a picture is due. The goal is under 4 ms
// a picture on one core (the decoder runs single-threaded).

#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/media/MovieDecoder.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const std::string kMovieBenchClip = std::string(BRIX_CARTOON_CLIPS) + "/cartoon_meadow.mp4";

// The next picture of the clip, starting it again at its end.
struct LoopingClip {
    std::unique_ptr<media::MovieDecoder> decoder;
    media::MovieFrame frame;
    media::MovieSound sound;

    bool next() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!decoder) {
                decoder = std::make_unique<media::MovieDecoder>();
                decoder->setSoundWanted(false);
                if (!decoder->openFile(kMovieBenchClip)) {
                    return false;
                }
            }
            while (true) {
                const media::MovieDecoder::Step step = decoder->next(frame, sound);
                if (step == media::MovieDecoder::Step::Picture) {
                    return true;
                }
                if (step == media::MovieDecoder::Step::End) {
                    break;
                }
            }
            decoder.reset();
        }
        return false;
    }
};

void BM_MoviePictureDecode(benchmark::State& state) {
    LoopingClip clip;
    for (auto _ : state) {
        if (!clip.next()) {
            state.SkipWithError("the sample clip does not decode");
            return;
        }
        benchmark::DoNotOptimize(clip.frame.rgba.data());
    }
}
BENCHMARK(BM_MoviePictureDecode)->Unit(benchmark::kMillisecond);

void BM_MoviePictureDecodeAndUpload(benchmark::State& state) {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> context = KaPlatform::HeadlessGLContext::create(320, 480);
    if (!context || !context->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    LoopingClip clip;
    Texture2D* texture =
        Texture2D::allocAndAutorelease()->initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, 640, 360, false, false);
    retain(texture);
    for (auto _ : state) {
        if (!clip.next()) {
            state.SkipWithError("the sample clip does not decode");
            break;
        }
        texture->ownsPixels = false;
        texture->pixels = clip.frame.rgba.data();
        texture->dirty = true;
        texture->generateGLTexture(false);
        glFinish();
    }
    texture->pixels = nullptr;
    release(texture);
}
BENCHMARK(BM_MoviePictureDecodeAndUpload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
