// The main thread's share of the cloud at a purchase and at a focus return, with a cloud file of about 1 MiB that
// another install rewrites all the time, beside a small one, in the same run. A purchase hands the balances over
// (the credit's storePurchasesInCloud: the store's thread takes the record, checks it, adds them and writes it); a
// focus return stats the file and, when the store's thread found a change, takes the notice on the main thread,
// which asks the store's thread for the record and keeps the finished snapshot when it lands. The store's thread does
// every read, check and write; its time is not counted, and the main thread never waits for it. Each must stay far
// under a frame (16.7 ms); before the main thread stopped waiting for the store's thread, a purchase with the 1 MiB
// file took 200-650 ms, and about 80 ms while the main thread still put the record together itself; a focus return
// took about 80 ms (sanitized build) while the main thread still checked the record and made it into objects.

#include "bench/BenchHome.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/helpers/CloudStorage/CloudStorage.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>
#include <thread>

namespace {

using KaNative::CloudKeyValueStore;

// Another install's record: level statuses of some 35 bytes each, up to about bytes, without spaces; round makes
// each write differ.
std::string recordText(size_t bytes, int round) {
    std::string body = R"({"GAME_PROGRESS":{"OTHER_ROUND":)" + std::to_string(round);
    for (int i = 0; body.size() + 64 < bytes; ++i) {
        body += R"(,"PREFS_LEVEL_STATUS__)" + std::to_string(i / 1000) + "_" + std::to_string(i % 1000) + R"(":3)";
    }
    return body + "}}\n";
}

constexpr size_t BIG = 1000 * 1000;
constexpr size_t SMALL = 20 * 1000;

// The game's cloud over a file that another install keeps rewriting while the benchmark runs.
class RewrittenCloud {
public:
    explicit RewrittenCloud(size_t bytes) : home_("brix-cloud-purchase-bench") {
        KaLog::setEchoToStderr(false);
        path_ = home_.folder() + "/cloud.json";
        texts_[0] = recordText(bytes, 0);
        texts_[1] = recordText(bytes, 1);
        KaNative::JsonFile::writeText(path_, texts_[0]);
        prefs_ = kaAlloc<BrixPreferences>()->init();
        CommonProps::COMMON_SESSION_NUMBER.set(1);
        accessor_ = setupBrixCloudAccessor();
        store().setPollInterval(0);
        store().checkForExternalChange();
        writer_ = std::thread([this] {
            for (int round = 0; !stop_; ++round) {
                KaNative::JsonFile::writeText(path_, texts_[round % 2]);
                ++writes_;
            }
        });
    }
    ~RewrittenCloud() {
        stop_ = true;
        writer_.join();
        store().waitUntilIdle();
        setBrixCloudAccessor(nullptr);
        release(prefs_);
        // What the store's thread posted lands, as the game's next frame would take it.
        KaNative::MainThreadQueue::deliver(0);
        // As a new process: the next one's listener observes the store afresh.
        CloudStorage::dropListener();
        store().reset();
        KaAutoReleasePool::instance()->clearPool(true);
    }
    static CloudKeyValueStore& store() { return CloudKeyValueStore::defaultStore(); }
    // The player answers the notice and switches the cloud on again in the cloud screen: the next change is taken.
    void answerNotice() {
        accessor_->onCloudNotificationShown();
        prefs_->setBooleanForKey(false, Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED, false);
    }
    BrixFrameworkCloudAccessor* accessor() { return accessor_; }
    // Between two timed steps, untimed: the store's thread catches up, so that its queue stays short, and the
    // other install writes at least once more.
    void settle() {
        store().waitUntilIdle();
        KaNative::MainThreadQueue::deliver(0);
        const long seen = writes_;
        while (writes_ == seen) {
            std::this_thread::yield();
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }

private:
    brixbench::BenchHome home_;
    std::string path_;
    std::string texts_[2];
    BrixPreferences* prefs_ = nullptr;
    BrixFrameworkCloudAccessor* accessor_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<long> writes_{0};
    std::thread writer_;
};

// The main thread's own CPU time: on a busy machine its wall time says more of the other threads than of it.
double threadSeconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The credit's cloud step on the main thread.
void purchase(benchmark::State& state, size_t bytes) {
    RewrittenCloud cloud(bytes);
    for (auto _ : state) {
        cloud.settle();
        const double start = threadSeconds();
        cloud.accessor()->storePurchasesInCloud();
        state.SetIterationTime(threadSeconds() - start);
    }
}

// The become-active notice, then the main thread's deliveries of what the store's thread found and made meanwhile:
// the change notice (which asks for the record), then the pending snapshot made of it. Every delivery is counted.
void focusReturn(benchmark::State& state, size_t bytes) {
    RewrittenCloud cloud(bytes);
    int delivered = 0;
    int snapshots = 0;
    double worst = 0;
    for (auto _ : state) {
        cloud.settle();
        double start = threadSeconds();
        KaNative::NotificationCenter::defaultCenter().post(KaNative::AppNotification::DidBecomeActive);
        double seconds = threadSeconds() - start;
        for (int frame = 0; frame < 4; ++frame) {
            RewrittenCloud::store().waitUntilIdle();
            start = threadSeconds();
            const int now = KaNative::MainThreadQueue::deliver(0);
            seconds += threadSeconds() - start;
            delivered += now;
            if (now == 0) {
                break;
            }
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        snapshots += cloud.accessor()->pendingSnapshot() ? 1 : 0;
        cloud.answerNotice();
    }
    state.counters["delivered"] = delivered;
    state.counters["snapshots"] = snapshots;
    state.counters["worst_us"] = worst * 1e6;
}

void PurchaseWith1MiBRewritten(benchmark::State& state) {
    purchase(state, BIG);
}
BENCHMARK(PurchaseWith1MiBRewritten)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void PurchaseWithSmallRewritten(benchmark::State& state) {
    purchase(state, SMALL);
}
BENCHMARK(PurchaseWithSmallRewritten)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void FocusReturnWith1MiBRewritten(benchmark::State& state) {
    focusReturn(state, BIG);
}
BENCHMARK(FocusReturnWith1MiBRewritten)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

void FocusReturnWithSmallRewritten(benchmark::State& state) {
    focusReturn(state, SMALL);
}
BENCHMARK(FocusReturnWithSmallRewritten)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
