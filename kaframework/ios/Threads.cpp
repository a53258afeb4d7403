/*
 * Starts detached threads for one-off work, and hands stopped threads to one shared task queue
 * that joins them in turn, so the caller does not block on the join.
 */
#include "kaframework/ios/Threads.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/TaskQueue.h"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <utility>

namespace KaNative {

bool Threads::launchTask(void* (*fn)(void*), void* arg) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, fn, arg);
    pthread_attr_destroy(&attributes);
    // pthread_create returns its error code instead of setting errno, so result itself goes to
    // strerror.
    if (result != 0) {
        KaLog::error("Threads::launchTask: could not start a thread: %s", std::strerror(result));
        return false;
    }
    return true;
}

namespace {

// Destroyed at the process's end, after the main loop: it joins whatever it was handed, then its own worker.
task_queue& joiner() {
    static task_queue queue;
    return queue;
}

} // namespace

void Threads::joinLater(std::thread thread) {
    if (!thread.joinable()) {
        return;
    }
    // std::function needs a copyable callable and std::thread can only be moved, so the lambda
    // holds the thread through a shared pointer.
    auto held = std::make_shared<std::thread>(std::move(thread));
    joiner()([held] { held->join(); });
}

void Threads::waitForLateJoins() {
    if (!MainThread::requireMayWait("Waiting for stopped threads to end")) {
        return;
    }
    joiner().waitUntilIdle();
}

} // namespace KaNative
