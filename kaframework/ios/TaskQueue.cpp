#include "kaframework/ios/TaskQueue.h"

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"

#include <system_error>

task_queue::task_queue() {
    // The platform refusing a thread is reported, not thrown: the queue then keeps its tasks and never runs them.
    try {
        worker_ = std::thread(&task_queue::work, this);
    } catch (const std::system_error& e) {
        KaLog::error("task_queue: could not start the worker thread: %s", e.what());
    }
}

task_queue::~task_queue() {
    if (!worker_.joinable()) {
        return;
    }
    KaNative::MainThread::requireMayWait("Joining a task queue's worker");
    push([] { return false; });
    worker_.join();
}

void task_queue::push(Task task) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        tasks_.push_back(std::move(task));
        ++unfinished_;
    }
    condition_.notify_one();
}

void task_queue::waitUntilIdle() {
    if (!worker_.joinable() || !KaNative::MainThread::requireMayWait("Waiting for a task queue")) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return unfinished_ == 0; });
}

void task_queue::work() {
    for (;;) {
        // There is no platform autorelease scope to open here; the engine's pool is drained after each task.
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            condition_.wait(lock, [this] { return !tasks_.empty(); });
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        if (!task()) {
            return;
        }
        KaAutoReleasePool::instance()->clearPool(true);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (--unfinished_ == 0) {
                idle_.notify_all();
            }
        }
    }
}
