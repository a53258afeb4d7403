/*
 * Ends subscriptions through the handles that own them and builds the one shared bus. A handle
 * finds its repository through a weak pointer.
 */
#include "common/classes/EventBus/EventBus.h"

#include "kaframework/ios/ProcessHooks.h"

using EventBusImplementation::SubscriptionInfo;

SubscriptionHandle::SubscriptionHandle(const SubscriptionInfo& info)
    : info_(std::make_unique<SubscriptionInfo>(info)) {}

SubscriptionHandle& SubscriptionHandle::operator=(SubscriptionHandle&& other) noexcept {
    if (this != &other) {
        // The old subscription must end first: replacing info_ alone would leave its handler
        // registered with no handle to end it.
        unsubscribe();
        info_ = std::move(other.info_);
    }
    return *this;
}

SubscriptionHandle::~SubscriptionHandle() {
    unsubscribe();
}

void SubscriptionHandle::unsubscribe() {
    if (!info_) {
        return;
    }
    // Taken out first: whatever the collection runs while erasing finds this handle already empty.
    std::unique_ptr<SubscriptionInfo> info = std::move(info_);
    // The locked pointer keeps the repository alive through the call, even if destroying a handler
    // drops all subscriptions.
    if (auto repository = info->repository.lock()) {
        repository->unsubscribe(info->typeId, info->subscriberId);
    }
}

void SubscriptionHandle::release() {
    info_.reset();
}

EventBusImplementation::EventBus& sharedEventBus() {
    static EventBusImplementation::EventBus bus;
    return bus;
}

PROCESS_HOOK_RESET(ProcessHook::EventBus, [] { sharedEventBus().dropAllSubscriptions(); })
