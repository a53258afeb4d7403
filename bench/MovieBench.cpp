// One 640 x 360 movie picture: decoded and converted to RGBA (the baseline), then the same with its upload into the
// movie's texture on the headless GL context, as the frame loop does once a picture is due. The goal is under 4 ms
// a picture on one core (the decoder runs single-threaded).
// Then frames of the frame loop paced at 60 Hz, as the game runs them: a frame that clears and finishes the screen
// (the baseline), beside the same frame while a clip plays (the player's worker decoding ahead, the frame taking the
// due picture and uploading it). Only the frame's own work is timed; "worst_ms" is the slowest frame, which must stay
// under a refresh (16.7 ms) for the loop to keep its 60 Hz.

#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/media/MovieDecoder.h"
#include "kaframework/media/MoviePlayer.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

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

KaPlatform::HeadlessGLContext* frameContext() {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> context = KaPlatform::HeadlessGLContext::create(640, 960);
    return context && context->makeCurrent() ? context.get() : nullptr;
}

// Runs frames 1/60 s apart; times only `frame` (the rest of a refresh is the loop's wait).
template <typename Frame>
void pacedFrames(benchmark::State& state, Frame&& frame) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kRefresh = std::chrono::microseconds(16667);
    double worst = 0;
    auto next = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        frame();
        glFinish();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        next += kRefresh;
        std::this_thread::sleep_until(next);
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}

void BM_FrameWithoutClip(benchmark::State& state) {
    if (!frameContext()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    pacedFrames(state, [] { glClear(GL_COLOR_BUFFER_BIT); });
}
BENCHMARK(BM_FrameWithoutClip)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

void BM_FrameWithClipPlaying(benchmark::State& state) {
    if (!frameContext()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    media::MoviePlayer::Options options;
    options.sound = false;
    auto player = std::make_unique<media::MoviePlayer>(options);
    if (!player->openFile(kMovieBenchClip)) {
        state.SkipWithError("the sample clip does not open");
        return;
    }
    int pictures = 0;
    pacedFrames(state, [&] {
        if (player->ended()) {
            pictures += player->picturesShown();
            player = std::make_unique<media::MoviePlayer>(options);
            player->openFile(kMovieBenchClip);
        }
        player->update(1.0f / 60);
        glClear(GL_COLOR_BUFFER_BIT);
        if (Texture2D* t = player->texture(); t && t->dirty) {
            t->generateGLTexture(false);
        }
    });
    state.counters["pictures"] = pictures + player->picturesShown();
}
BENCHMARK(BM_FrameWithClipPlaying)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
