#include "kaframework/helpers/CloudStorage/CloudStorage.h"

#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/ProcessHooks.h"

#include <atomic>
#include <mutex>

namespace {

// Guards the delegate against a notice arriving on another thread while it is replaced or goes away.
std::recursive_mutex& delegateMutex() {
    static std::recursive_mutex m;
    return m;
}

CloudStorageDelegate* recordedDelegate = nullptr;
AppleCloudStorage* listener = nullptr;

// One notice on its way to the main thread stands for every change found meanwhile: the delegate reads the record
// as it is when the notice lands.
std::atomic<bool> noticeQueued{false};

// The main thread's side of a change found on the store's thread: whatever listener exists then tells its delegate.
void deliverNotice() {
    noticeQueued.store(false);
    AppleCloudStorage* current = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(delegateMutex());
        current = listener;
    }
    if (current) {
        current->notification();
    }
}

} // namespace

namespace CloudStorage {

void setup(CloudStorageDelegate* delegate, bool) {
    if (!KaNative::CloudKeyValueStore::isAvailable()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(delegateMutex());
    if (!listener) {
        // It observes for the life of the process (tests drop it between two of them).
        listener = kaAlloc<AppleCloudStorage>()->init();
    }
    recordedDelegate = delegate;
}

void forgetDelegate(CloudStorageDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> lock(delegateMutex());
    if (recordedDelegate == delegate) {
        recordedDelegate = nullptr;
    }
}

CloudStorageDelegate* currentDelegate() {
    std::lock_guard<std::recursive_mutex> lock(delegateMutex());
    return recordedDelegate;
}

bool hasListener() {
    std::lock_guard<std::recursive_mutex> lock(delegateMutex());
    return listener != nullptr;
}

void dropListener() {
    std::lock_guard<std::recursive_mutex> lock(delegateMutex());
    recordedDelegate = nullptr;
    releaseAndNull(listener);
}

} // namespace CloudStorage

AppleCloudStorage* AppleCloudStorage::init() {
    if (!KaObject::init()) {
        return nullptr;
    }
    if (KaNative::CloudKeyValueStore::isAvailable()) {
        KaNative::CloudKeyValueStore& store = KaNative::CloudKeyValueStore::defaultStore();
        // The store's thread only hands the notice over: the delegate takes locks of its own (the preferences) that
        // the main thread may hold, so it runs on the main thread.
        observerToken_ = store.addObserver([] {
            if (!noticeQueued.exchange(true)) {
                KaNative::MainThreadQueue::post(deliverNotice);
            }
        });
        store.startWatching();
    }
    return this;
}

void AppleCloudStorage::dealloc() {
    if (observerToken_) {
        KaNative::CloudKeyValueStore::defaultStore().removeObserver(observerToken_);
    }
    KaObject::dealloc();
}

void AppleCloudStorage::notification() {
    CloudStorageDelegate* delegate = CloudStorage::currentDelegate();
    if (delegate) {
        delegate->onCloudDataChanged();
    }
}

PROCESS_HOOK_RESET(ProcessHook::CloudListener, [] {
    CloudStorage::dropListener();
    noticeQueued.store(false);
})
