// A cartoon catalogue answer at its size bound (4 MiB), in two shapes: a full page of playlists with long texts, and
// the worst, nothing but small values (refused past the reader's bound of values). For each, what the main thread
// does with it (the answer handed to the worker, then the worker's reading kept and announced; the wait for the
// worker is not counted), beside the whole reading on one thread, which is what a frame cost when the main thread
// read the answer itself. The main thread's share must stay well under a frame (16.7 ms), never near 100 ms.

#include "bench/BenchHome.h"
#include "game/cartoons/VideoCatalogueReader.h"
#include "game/cartoons/VideoPlayer.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

namespace R = VideoCatalogueReader;

constexpr size_t kAnswerSize = R::MAX_ANSWER_SIZE - 1024;

// 99 playlists of ten videos, each video's texts long, filled up to the size bound with spaces.
const std::string& pageAnswer() {
    static const std::string text = [] {
        const std::string filler(1200, 'x');
        std::string body = R"({"items":[)";
        for (int p = 0; p < 99; ++p) {
            body += p == 0 ? "" : ",";
            body += R"({"id":)" + std::to_string(p == 0 ? Playlist::FEATURED_ID : p) + R"(,"name":"list","videos":[)";
            for (int v = 0; v < 10; ++v) {
                const std::string id = std::to_string(p * 100 + v);
                body += v == 0 ? "" : ",";
                body += R"({"id":)" + id + R"(,"name":"episode )" + filler + R"(","FLVURL":"http://h/)" + id +
                        R"(.mp4?videoId=)" + id + R"(","videoStillURL":"http://h/)" + id +
                        R"(.png","customFields":{"title_en":")" + filler + R"(","title_de":")" + filler + R"("}})";
            }
            body += "]}";
        }
        body += "]}";
        body.insert(body.size() - 2, std::string(kAnswerSize > body.size() ? kAnswerSize - body.size() : 0, ' '));
        return body;
    }();
    return text;
}

// Two million small values: "{"items":[0,0,...]}".
const std::string& crowdedAnswer() {
    static const std::string text = [] {
        std::string body = R"({"items":[0)";
        while (body.size() + 4 < kAnswerSize) {
            body += ",0";
        }
        return body + "]}";
    }();
    return text;
}

VideoPlayer* catalogue() {
    static VideoPlayer* player = [] {
        static brixbench::BenchHome home("brix-cartoon-bench");
        KaLog::setEchoToStderr(false);
        ::unsetenv("BRIX_VIDEO_SERVICE");
        return VideoPlayer::instance();
    }();
    return player;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The main thread's two parts of taking the answer: the loader's delivery and the worker's result applied.
void mainThreadShare(benchmark::State& state, const std::string& text) {
    VideoPlayer* player = catalogue();
    for (auto _ : state) {
        KaData* data = KaData::dataWithBytes(text.data(), static_cast<int>(text.size()));
        auto start = std::chrono::steady_clock::now();
        player->loaderFinished(data, nullptr, true);
        double mainThread = secondsSince(start);
        while (player->answerInFlight) {
            KaNative::MainThreadQueue::waitForPost(10.0);
            start = std::chrono::steady_clock::now();
            KaNative::MainThreadQueue::deliver(0);
            mainThread += secondsSince(start);
        }
        state.SetIterationTime(mainThread);
        player->playlists.clear();
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

void MainThreadShareOfAPage(benchmark::State& state) {
    mainThreadShare(state, pageAnswer());
}
BENCHMARK(MainThreadShareOfAPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void MainThreadShareOfSmallValues(benchmark::State& state) {
    mainThreadShare(state, crowdedAnswer());
}
BENCHMARK(MainThreadShareOfSmallValues)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baselines: the whole reading on one thread.
void ReadingOfAPage(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(R::readPlaylists(pageAnswer(), "", false));
    }
}
BENCHMARK(ReadingOfAPage)->Unit(benchmark::kMillisecond);

// What the reader would cost without its bound of values: the bare parse of the same bytes.
void BareParseOfSmallValues(benchmark::State& state) {
    for (auto _ : state) {
        Json::Value root;
        benchmark::DoNotOptimize(json::parse(crowdedAnswer(), root));
    }
}
BENCHMARK(BareParseOfSmallValues)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
