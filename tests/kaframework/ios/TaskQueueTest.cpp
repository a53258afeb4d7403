/*
 * Checks that task_queue runs callables on a worker thread one at a time and in order, and that
 * launchTask starts a detached thread. Most tests rely on the queue's destructor, which returns
 * only after the pending tasks have run, so results are read once the queue is gone. Where the
 * worker must be held up, the first task waits on a future that a separate thread fulfils.
 */
#include "kaframework/ios/TaskQueue.h"

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/Threads.h"

#include "Probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(TaskQueue, RunsTasksOneAtATimeInSubmissionOrder) {
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        task_queue queue;
        for (int i = 0; i < 50; ++i) {
            queue([&, i] {
                // fetch_add returns the count before the addition, so anything but 0 means another
                // task is still inside.
                if (running.fetch_add(1) != 0) {
                    overlapped = true;
                }
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
}

TEST(TaskQueue, PendingTasksStillRunWhenTheQueueIsDestroyed) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<int> ran;
    auto queue = std::make_unique<task_queue>();
    (*queue)([released, &ran] {
        released.wait();
        ran.push_back(1);
    });
    (*queue)([&ran] { ran.push_back(2); });
    (*queue)([&ran] { ran.push_back(3); });
    // The worker is held in the first task while the destruction starts; the other two are still pending.
    std::thread opener([&] { release.set_value(); });
    // Blocks until all three tasks have run, and the first waits for the promise. Fulfilling it on
    // this thread after the reset would therefore deadlock; hence the opener thread.
    queue.reset();
    opener.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueue, ObjectsAutoreleasedByATaskAreReleasedBeforeTheNext) {
    int deallocs = 0;
    // The -1 tells a task that never ran from one that saw no dealloc.
    int seenByNext = -1;
    {
        task_queue queue;
        queue([&] { autorelease(Probe::make(&deallocs)); });
        queue([&] { seenByNext = deallocs; });
    }
    EXPECT_EQ(seenByNext, 1);
    EXPECT_EQ(KaAutoReleasePool::instance()->pendingCount(), 0);
}

TEST(TaskQueue, AnyThreadMaySubmitAndEachThreadsOrderIsKept) {
    constexpr int kThreads = 4, kTasks = 200;
    std::mutex lock;
    std::vector<std::vector<int>> seen(kThreads);
    {
        task_queue queue;
        std::vector<std::thread> submitters;
        for (int t = 0; t < kThreads; ++t) {
            submitters.emplace_back([&, t] {
                for (int i = 0; i < kTasks; ++i) {
                    // Each submitter writes to its own list, so only the order within a thread is
                    // checked; how the threads interleave is left open.
                    queue([&, t, i] {
                        std::lock_guard<std::mutex> guard(lock);
                        seen[t].push_back(i);
                    });
                }
            });
        }
        // The submitters call the queue by reference and must finish before it leaves scope.
        for (std::thread& s : submitters) {
            s.join();
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) {
            EXPECT_EQ(seen[t][i], i);
        }
    }
}

struct LaunchArgument {
    std::promise<std::thread::id> ranOn;
    int value = 0;
};

void* launched(void* raw) {
    auto* argument = static_cast<LaunchArgument*>(raw);
    // The doubling comes before set_value, because the test reads value as soon as the future is
    // ready.
    argument->value *= 2;
    argument->ranOn.set_value(std::this_thread::get_id());
    return nullptr;
}

TEST(Threads, LaunchTaskRunsTheFunctionOnADetachedThread) {
    LaunchArgument argument;
    argument.value = 21;
    // A detached thread cannot be joined, so the test waits on this future instead.
    std::future<std::thread::id> ranOn = argument.ranOn.get_future();
    ASSERT_TRUE(KaNative::Threads::launchTask(&launched, &argument));
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());
    EXPECT_EQ(argument.value, 42);
}

} // namespace

// A test's wait for a queue returns once everything submitted before it has run, however far the worker got, and at
// once on an idle queue.
TEST(TaskQueue, WaitUntilIdleReturnsOnceEverySubmittedTaskHasRun) {
    task_queue queue;
    // Nothing has been submitted yet, so this would hang if the wait needed a task to finish
    // first.
    queue.waitUntilIdle();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    queue([released, &ran] {
        released.wait();
        ++ran;
    });
    for (int i = 0; i < 20; ++i) {
        queue([&ran] { ++ran; });
    }
    std::thread opener([&] { release.set_value(); });
    queue.waitUntilIdle();
    // One held task plus twenty queued ones. The check stands before the join because the wait
    // alone must guarantee the count.
    EXPECT_EQ(ran.load(), 21);
    opener.join();
    queue.waitUntilIdle();
}
