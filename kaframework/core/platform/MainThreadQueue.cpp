#include "kaframework/core/platform/MainThreadQueue.h"

#include <deque>
#include <mutex>

namespace KaNative::MainThreadQueue {
namespace {

std::mutex& queueMutex() {
    static std::mutex m;
    return m;
}

std::deque<std::function<void()>>& queue() {
    static std::deque<std::function<void()>> q;
    return q;
}

} // namespace

void post(std::function<void()> call) {
    if (!call) {
        return;
    }
    std::lock_guard<std::mutex> lock(queueMutex());
    queue().push_back(std::move(call));
}

int drain() {
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(queueMutex());
        due.swap(queue());
    }
    int ran = 0;
    for (std::function<void()>& call : due) {
        call();
        ++ran;
    }
    return ran;
}

int pendingCount() {
    std::lock_guard<std::mutex> lock(queueMutex());
    return static_cast<int>(queue().size());
}

} // namespace KaNative::MainThreadQueue
