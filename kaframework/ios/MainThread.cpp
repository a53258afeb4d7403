#include "kaframework/ios/MainThread.h"

#include "kaframework/ios/KaLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace KaNative {

namespace {
std::atomic<bool> strictGuard{false};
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

void MainThread::setStrict(bool strict) {
    strictGuard.store(strict, std::memory_order_relaxed);
}

bool MainThread::isStrict() {
    return strictGuard.load(std::memory_order_relaxed);
}

} // namespace KaNative
