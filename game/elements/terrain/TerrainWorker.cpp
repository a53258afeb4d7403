/*
 * Runs one terrain task at a time on a thread of its own, with taskRunning under a single mutex as
 * the gate. start claims the flag and hands a heap record to the thread; runTerrainTask computes,
 * posts the result to the main thread and clears the flag, which wakes waitIdle.
 */
#include "game/elements/terrain/TerrainWorker.h"

#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/Threads.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace terrain {

namespace {

// Never destroyed: a detached task may still be leaving them while the process exits.
std::mutex& runningMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::condition_variable& runningChanged() {
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}
bool taskRunning = false;

// Owned by start until the launch succeeds, from then on by the thread, which frees it.
struct TaskRecord {
    std::shared_ptr<Inbox> inbox;
    TaskInput input;
};

void* runTerrainTask(void* arg) {
    std::unique_ptr<TaskRecord> record(static_cast<TaskRecord*>(arg));
    std::shared_ptr<TaskResult> result = Worker::run(record->input);
    // Posted before the flag is cleared, so a caller returning from waitIdle finds the result
    // already queued.
    KaNative::MainThreadQueue::post(
        [inbox = std::move(record->inbox), result = std::move(result)] { inbox->results.push_back(result); });
    record.reset();
    // Told under the lock: once a waiter holds it again, this thread touches nothing shared.
    std::lock_guard<std::mutex> lock(runningMutex());
    taskRunning = false;
    runningChanged().notify_all();
    return nullptr;
}

} // namespace

// Fills the one result member that matches the kind; the other keeps its defaults.
std::shared_ptr<TaskResult> Worker::run(const TaskInput& input) {
    auto result = std::make_shared<TaskResult>();
    result->kind = input.kind;
    result->serial = input.serial;
    if (input.kind == TaskKind::Cut) {
        result->cut = cutShape(input.shape, input.dig, input.fingerRadius, input.minAreaSquare);
    } else {
        result->combine = combineStrokes(input.shape, input.dig, input.fingerRadius);
    }
    return result;
}

bool Worker::start(const std::shared_ptr<Inbox>& inbox, TaskInput& input) {
    {
        std::lock_guard<std::mutex> lock(runningMutex());
        if (taskRunning) {
            return false;
        }
        // Claimed before the thread exists, so that a second start is refused even during the
        // launch.
        taskRunning = true;
    }
    auto* record = new TaskRecord{inbox, std::move(input)};
    if (!KaNative::Threads::launchTask(runTerrainTask, record)) {
        // The input was moved into the record, so a failed launch moves it back before the record
        // goes.
        input = std::move(record->input);
        delete record;
        std::lock_guard<std::mutex> lock(runningMutex());
        taskRunning = false;
        return false;
    }
    return true;
}

bool Worker::busy() {
    std::lock_guard<std::mutex> lock(runningMutex());
    return taskRunning;
}

void Worker::waitIdle() {
    if (!KaNative::MainThread::requireMayWait("Waiting for the terrain's worker")) {
        return;
    }
    std::unique_lock<std::mutex> lock(runningMutex());
    // The condition returns at once when idle and sends a spurious wake-up back to sleep.
    runningChanged().wait(lock, [] { return !taskRunning; });
}

} // namespace terrain
