// A configuration answer at its size bound (4 MiB, signed): what the worker does with it (the signature check and
// the parse, beside the bare JSON parse of the same bytes), and what is left for the main thread, the sections read
// from the bounded document at its worst (every value a catalogue item), beside the same for the shipped document.
// The main thread's share must stay well under a frame (16.7 ms).

#include "bench/BenchHome.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* SALT = "brix-salt";

// A signed document of about size bytes, all of it catalogue items.
std::string signedAnswer(size_t size) {
    std::string text = R"({"id": "bench", "store": {"hints": [)";
    for (int i = 0; text.size() < size; ++i) {
        text += i == 0 ? R"({"id": "item)" : R"(,{"id": "item)";
        text += std::to_string(i);
        text += R"(", "amount": 5, "picture": "hints_m", "popular": false, "best": true, "inapp": "x", "dollars": 1})";
    }
    text += "]}}";
    bool ok = false;
    return Configuration::sign(text, SALT, &ok);
}

const std::string& answer() {
    static const std::string text = signedAnswer(Configuration::MAX_ANSWER_SIZE - 1024);
    return text;
}

// A data folder and a store for the sections' persisted values.
Preferences* store() {
    static Preferences* prefs = [] {
        // Removed at exit, keychain and all.
        static brixbench::BenchHome home("brix-config-bench");
        KaLog::setEchoToStderr(false);
        return kaAlloc<Preferences>()->init();
    }();
    return prefs;
}

void WorkerCheckAndParse(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        auto document = Configuration::documentFrom(reinterpret_cast<const uint8_t*>(text.data()), text.size(), SALT);
        benchmark::DoNotOptimize(document);
        KaAutoReleasePool::instance()->clearPool(true);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(WorkerCheckAndParse)->Unit(benchmark::kMillisecond);

void BareJsonParse(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        Json::Value value;
        benchmark::DoNotOptimize(json::parse(text, value));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BareJsonParse)->Unit(benchmark::kMillisecond);

// The sections parsed from the document of a signed text, as the main thread parses them.
void mainThreadSections(benchmark::State& state, const std::string& text) {
    store();
    auto document = Configuration::documentFrom(reinterpret_cast<const uint8_t*>(text.data()), text.size(), SALT);
    Configuration* configuration = Configuration::instance();
    for (auto _ : state) {
        configuration->parseSections(&*document, 1700000000);
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

void MainThreadSectionsAtTheBound(benchmark::State& state) {
    mainThreadSections(state, answer());
}
BENCHMARK(MainThreadSectionsAtTheBound)->Unit(benchmark::kMillisecond);

void MainThreadSectionsOfTheShippedSize(benchmark::State& state) {
    mainThreadSections(state, signedAnswer(2048));
}
BENCHMARK(MainThreadSectionsOfTheShippedSize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
