/*
 * Tells the process's first thread from the others by comparing kernel ids and counts the frames
 * open on it. Both guards build on that answer: a refused call is logged, then aborts under the
 * strict flag or returns false. The flag is atomic, while the frame count is a plain int guarded
 * by isCurrent().
 */
#include "kaframework/ios/MainThread.h"

#include "kaframework/ios/KaLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace KaNative {

namespace {
std::atomic<bool> strictGuard{false};
// Touched by the main thread only.
int frameDepth = 0;
} // namespace

bool MainThread::isCurrent() {
    // On Linux the first thread's id is the process id.
    return ::gettid() == ::getpid();
}

bool MainThread::requireOffMainThread(const char* what) {
    if (!isCurrent()) {
        return true;
    }
    KaLog::error("%s on the main thread: outside content is decoded and parsed on a worker only", what);
    if (strictGuard.load(std::memory_order_relaxed)) {
        std::abort();
    }
    return false;
}

bool MainThread::requireMayWait(const char* what) {
    // The thread test comes first, so a worker never reads frameDepth.
    if (!isCurrent() || frameDepth == 0) {
        return true;
    }
    KaLog::error("%s on the main thread in a frame: the main thread never waits for another thread", what);
    if (strictGuard.load(std::memory_order_relaxed)) {
        std::abort();
    }
    return false;
}

// counted_ keeps the constructor's answer, so the destructor takes back exactly what was added.
MainThread::Frame::Frame() : counted_(isCurrent()) {
    if (counted_) {
        ++frameDepth;
    }
}

MainThread::Frame::~Frame() {
    if (counted_) {
        --frameDepth;
    }
}

bool MainThread::inFrame() {
    return isCurrent() && frameDepth > 0;
}

void MainThread::setStrict(bool strict) {
    strictGuard.store(strict, std::memory_order_relaxed);
}

bool MainThread::isStrict() {
    return strictGuard.load(std::memory_order_relaxed);
}

} // namespace KaNative
