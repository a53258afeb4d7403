#pragma once
// Holds the cloud store's thread in an observer, from the next change it finds until the test lets it go: what the
// main thread does meanwhile shows that it never waits for that thread.

#include "kaframework/core/platform/CloudKeyValueStore.h"

#include <condition_variable>
#include <mutex>

namespace brixtest {

class HeldStoreThread {
public:
    explicit HeldStoreThread(KaNative::CloudKeyValueStore& store) : store_(store) {
        token_ = store.addObserver([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            held_ = true;
            turned_.notify_all();
            turned_.wait(lock, [this] { return released_; });
        });
    }
    ~HeldStoreThread() {
        release();
        store_.removeObserver(token_);
    }
    HeldStoreThread(const HeldStoreThread&) = delete;
    HeldStoreThread& operator=(const HeldStoreThread&) = delete;

    // Until the store's thread is in the observer (a look that found a change must be on its way).
    void waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        turned_.wait(lock, [this] { return held_; });
    }
    // The thread goes on, and later changes pass the observer at once.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        turned_.notify_all();
    }

private:
    KaNative::CloudKeyValueStore& store_;
    int token_ = 0;
    std::mutex mutex_;
    std::condition_variable turned_;
    bool held_ = false;
    bool released_ = false;
};

} // namespace brixtest
