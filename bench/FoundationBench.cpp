// KaString creation + hash and KaArray add/remove, each beside the standard container doing the same work.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Times building and hashing a string, then filling and emptying an array, for the framework's
// types and for std::u32string and std::vector. The framework loops pay for object lifetime too:
// one clears the autorelease pool in each pass, the other releases its array.
const char kText[] = "PREFS_LEVEL_STATUS_3_17_HASH";

void KaStringCreateAndHash(benchmark::State& state) {
    for (auto _ : state) {
        KaString* s = KaString::createWithUtf8(kText);
        benchmark::DoNotOptimize(s->hash());
        // Inside the timed loop, so that what a pass leaves in the pool does not pile up over the
        // iterations.
        KaAutoReleasePool::instance()->clearPool(true);
    }
}
BENCHMARK(KaStringCreateAndHash);

void U32StringCreateAndHash(benchmark::State& state) {
    for (auto _ : state) {
        // The - 1 drops the literal's terminating zero: 28 of the 29 chars are widened.
        std::u32string s(std::begin(kText), std::end(kText) - 1);
        benchmark::DoNotOptimize(std::hash<std::u32string>{}(s));
    }
}
BENCHMARK(U32StringCreateAndHash);

void KaArrayAddRemove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // One item serves every add, so the loop times the array, not the making of items.
    KaNumber* item = kaAlloc<KaNumber>();
    for (auto _ : state) {
        KaArray<KaNumber>* array = kaAlloc<KaArray<KaNumber>>()->init();
        for (int i = 0; i < n; ++i) {
            array->addObject(item);
        }
        while (array->count() > 0) {
            // Taken from the end, as pop_back does: for n = 100 the indexes run from 99 down to 0.
            array->removeObjectAtIndex(array->count() - 1);
        }
        release(array);
    }
    release(item);
}
BENCHMARK(KaArrayAddRemove)->Arg(100)->Arg(1000);

void VectorAddRemove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    int item = 0;
    for (auto _ : state) {
        std::vector<int*> v;
        for (int i = 0; i < n; ++i) {
            v.push_back(&item);
        }
        while (!v.empty()) {
            v.pop_back();
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(VectorAddRemove)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
