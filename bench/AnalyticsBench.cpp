// One level result posted on the bus and carried through the analytics processor, the supervisor (the player's 36
// global parameters read afresh) and both services' sinks, as the main thread pays for it; beside two baselines in
// the same run: the bare bus post to a handler that does nothing, and the two lines of that event written to their
// files on the calling thread (what the sinks' worker spares the main thread).
// The engine's log stays off the console so that the event names' log lines do not time the terminal.

#include "bench/BenchHome.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "game/analytics/AnalyticsProcessor.h"
#include "game/analytics/GameAnalytics.h"
#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"

#include <benchmark/benchmark.h>
#include <json/writer.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Lines handed to the sinks between two flushes: well below their bound of pending lines, so none is dropped.
constexpr int kFlushEvery = 512;

// A data folder of its own with the game's preferences store, removed at the end.
class AnalyticsHome {
public:
    AnalyticsHome() : home_("brix-analytics-bench") {
        KaLog::setEchoToStderr(false);
        preferences_ = kaAlloc<BrixPreferences>()->init();
    }
    ~AnalyticsHome() {
        release(preferences_);
        KaAutoReleasePool::instance()->clearPool(true);
        KaLog::setEchoToStderr(true);
    }
    const std::string& folder() const { return home_.folder(); }

private:
    brixbench::BenchHome home_;
    BrixPreferences* preferences_ = nullptr;
};

Events::LevelWon aWin() {
    Events::LevelWon won;
    won.pack = 1;
    won.level = 4;
    won.stars = 3;
    won.ropesCut = 5;
    return won;
}

void PostLevelWonThroughAnalytics(benchmark::State& state) {
    AnalyticsHome home;
    GameAnalytics::startServices("1.0", "key", "token");
    EventBusImplementation::EventBus bus;
    BrixAnalyticsProcessor processor(bus);
    const Events::LevelWon won = aWin();
    int sinceFlush = 0;
    for (auto _ : state) {
        bus.post(won);
        KaAutoReleasePool::instance()->clearPool(true);
        if (++sinceFlush == kFlushEvery) {
            state.PauseTiming();
            AnalyticsServices::flush();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
    AnalyticsServices::flush();
    state.counters["dropped"] = static_cast<double>(AnalyticsServices::sink(AnalyticsServices::FIRST)->droppedCount() +
                                                    AnalyticsServices::sink(AnalyticsServices::SECOND)->droppedCount());
}
BENCHMARK(PostLevelWonThroughAnalytics);

void PostLevelWonToAnIdleHandler(benchmark::State& state) {
    EventBusImplementation::EventBus bus;
    int heard = 0;
    SubscriptionHandle handle = bus.subscribe<Events::LevelWon>([&heard](Events::LevelWon) { ++heard; });
    const Events::LevelWon won = aWin();
    for (auto _ : state) {
        bus.post(won);
    }
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(PostLevelWonToAnIdleHandler);

// The lines the sinks write for that event (the second service's with the player's state), formatted and written
// where they are made, with no worker.
void WriteTheEventsLinesOnTheCallingThread(benchmark::State& state) {
    AnalyticsHome home;
    Json::Value second(Json::objectValue);
    second["event"] = "GAME_LEVEL_COMPLETED";
    for (int i = 0; i < 43; ++i) {
        second["params"]["parameter_" + std::to_string(i)] = i % 3 == 0 ? Json::Value("text") : Json::Value(i);
    }
    second["properties"]["app"] = "Brix";
    second["time"] = Json::Int64(1700000000000);
    Json::Value first = second;
    first["params"] = Json::Value(Json::objectValue);
    for (int i = 0; i < 6; ++i) {
        first["params"]["parameter_" + std::to_string(i)] = i;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::FILE* firstFile = std::fopen((home.folder() + "/first.jsonl").c_str(), "a");
    std::FILE* secondFile = std::fopen((home.folder() + "/second.jsonl").c_str(), "a");
    for (auto _ : state) {
        for (auto [value, file] : {std::pair{&first, firstFile}, std::pair{&second, secondFile}}) {
            const std::string line = Json::writeString(builder, *value) + "\n";
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        }
    }
    std::fclose(firstFile);
    std::fclose(secondFile);
}
BENCHMARK(WriteTheEventsLinesOnTheCallingThread);

} // namespace

BENCHMARK_MAIN();
