#include "kaframework/helpers/CloudStorage/CloudStorage.h"

#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/ios/ProcessHooks.h"

#include <mutex>

namespace {

// Guards the delegate against a notice arriving on another thread while it is replaced or goes away.
std::recursive_mutex& delegateMutex() {
    static std::recursive_mutex m;
    return m;
}

CloudStorageDelegate* recordedDelegate = nullptr;
AppleCloudStorage* listener = nullptr;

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
        observerToken_ = store.addObserver([this] { notification(); });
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
    std::lock_guard<std::recursive_mutex> lock(delegateMutex());
    if (recordedDelegate) {
        recordedDelegate->onCloudDataChanged();
    }
}

PROCESS_HOOK_RESET(ProcessHook::CloudListener, [] { CloudStorage::dropListener(); })
