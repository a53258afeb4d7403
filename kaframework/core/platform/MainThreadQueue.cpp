/*
 * Carries closures from any thread to the main thread through a list guarded by a mutex, beside a
 * second list of timed closures that needs no lock because one thread owns it. deliver ages the
 * timed ones, takes the posted ones in one swap and runs both batches with the lock released. Each
 * post also signals the condition variable on which waitForPost sleeps.
 */
#include "kaframework/core/platform/MainThreadQueue.h"

#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace KaNative {
namespace {

struct Delayed {
    float remaining;
    MainThreadQueue::Call call;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<MainThreadQueue::Call> ready;
    // Touched by the main thread only.
    std::vector<Delayed> delayed;
};

// Never destroyed: workers may still post while the process exits.
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}

} // namespace

void MainThreadQueue::post(Call call) {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.ready.push_back(std::move(call));
    }
    q.posted.notify_all();
}

void MainThreadQueue::postAfter(float seconds, Call call) {
    queue().delayed.push_back(Delayed{seconds, std::move(call)});
}

int MainThreadQueue::deliver(float dt) {
    Queue& q = queue();
    std::vector<Call> due;
    // Delayed calls that fall due join behind what was already posted.
    std::vector<Delayed> waiting;
    std::vector<Call> fromDelay;
    for (Delayed& d : q.delayed) {
        // With dt 0.2, a call set for 0.5 seconds drops to 0.3, then 0.1, then below zero, and so
        // runs at the third delivery.
        d.remaining -= dt;
        if (d.remaining <= 0.0f) {
            fromDelay.push_back(std::move(d.call));
        } else {
            waiting.push_back(std::move(d));
        }
    }
    q.delayed = std::move(waiting);
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // The swap leaves ready empty and the lock is dropped before anything runs, so a call that
        // posts again neither deadlocks nor extends this delivery.
        due.swap(q.ready);
    }
    for (Call& call : fromDelay) {
        due.push_back(std::move(call));
    }
    for (Call& call : due) {
        call();
    }
    return static_cast<int>(due.size());
}

bool MainThreadQueue::waitForPost(double maxSeconds) {
    if (!MainThread::requireMayWait("Waiting for a call from another thread")) {
        return false;
    }
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    // The predicate catches a post made before the wait began and ignores spurious wakeups.
    // Delayed calls do not end the wait.
    return q.posted.wait_for(lock, std::chrono::duration<double>(maxSeconds), [&] { return !q.ready.empty(); });
}

size_t MainThreadQueue::pendingCount() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.ready.size() + q.delayed.size();
}

void MainThreadQueue::reset() {
    Queue& q = queue();
    // Declared outside the locked block so that the closures are destroyed after the unlock; a
    // captured object's destructor may then post.
    std::vector<Call> dropped;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        dropped.swap(q.ready);
    }
    std::vector<Delayed> droppedDelayed;
    droppedDelayed.swap(q.delayed);
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::MainThreadQueue, [] { KaNative::MainThreadQueue::reset(); })
