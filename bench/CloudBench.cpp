// The cloud file looked at on become-active (the window regains focus, and at launch): the main thread's share of
// the look with a cloud file of 14 MB (another install's, far past the bound) beside a small real record, each once
// changed under us and once unchanged; the store's thread does the reading, and its time is not counted. The
// baseline: the whole 14 MB file read and parsed on one thread, which is what each focus return cost when the main
// thread read it itself. The main thread's share must stay far under a frame (16.7 ms).

#include "bench/BenchHome.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/ios/KaLog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using KaNative::CloudKeyValueStore;

// A record of levels statuses: entries of some 40 bytes, up to about bytes.
std::string recordText(size_t bytes) {
    std::string body = R"({"GAME_PROGRESS":{"PREFS_CLOUD_BENCH":1)";
    for (int i = 0; body.size() + 64 < bytes; ++i) {
        body += R"(,"PREFS_LEVEL_STATUS_)" + std::to_string(i / 1000) + "_" + std::to_string(i % 1000) + R"(":3)";
    }
    return body + "}}\n";
}

const std::string& bigText() {
    static const std::string text = recordText(14 * 1000 * 1000);
    return text;
}

const std::string& smallText() {
    static const std::string text = recordText(20 * 1000);
    return text;
}

const std::string& home() {
    static brixbench::BenchHome folder("brix-cloud-bench");
    static bool quiet = [] {
        KaLog::setEchoToStderr(false);
        return true;
    }();
    (void)quiet;
    return folder.folder();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The become-active notice as the shell posts it on the main thread; changed: the file is written anew (its stamp
// changes) before each notice.
void becomeActive(benchmark::State& state, const std::string& text, bool changed) {
    const std::string path = home() + "/cloud.json";
    ::setenv("BRIX_CLOUD", path.c_str(), 1);
    CloudKeyValueStore store;
    store.setPollInterval(0);
    writeText(path, text);
    store.checkForExternalChange();
    store.startWatching();
    store.waitUntilIdle();
    for (auto _ : state) {
        if (changed) {
            writeText(path, text);
        }
        const auto start = std::chrono::steady_clock::now();
        KaNative::NotificationCenter::defaultCenter().post(KaNative::AppNotification::DidBecomeActive);
        state.SetIterationTime(secondsSince(start));
        store.waitUntilIdle();
    }
    store.reset();
    ::unsetenv("BRIX_CLOUD");
}

void BecomeActiveWith14MBChanged(benchmark::State& state) {
    becomeActive(state, bigText(), true);
}
BENCHMARK(BecomeActiveWith14MBChanged)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BecomeActiveWithSmallChanged(benchmark::State& state) {
    becomeActive(state, smallText(), true);
}
BENCHMARK(BecomeActiveWithSmallChanged)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BecomeActiveWith14MBUnchanged(benchmark::State& state) {
    becomeActive(state, bigText(), false);
}
BENCHMARK(BecomeActiveWith14MBUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BecomeActiveWithSmallUnchanged(benchmark::State& state) {
    becomeActive(state, smallText(), false);
}
BENCHMARK(BecomeActiveWithSmallUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The baseline: the 14 MB file read and parsed whole on one thread.
void ReadingOf14MB(benchmark::State& state) {
    const std::string path = home() + "/whole.json";
    writeText(path, bigText());
    for (auto _ : state) {
        Json::Value values;
        benchmark::DoNotOptimize(KaNative::JsonFile::read(path, values));
    }
}
BENCHMARK(ReadingOf14MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
