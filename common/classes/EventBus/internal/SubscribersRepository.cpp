/*
 * Routes posts and unsubscriptions to the collection of their event type, making it at the first
 * subscription and dropping it once it is empty.
 */
#include "common/classes/EventBus/internal/SubscribersRepository.h"

namespace EventBusImplementation {

SubscribersCollection& SubscribersRepository::collection(int64_t typeId) {
    auto& slot = collections_[typeId];
    if (!slot) {
        slot = std::make_unique<SubscribersCollection>();
    }
    return *slot;
}

void SubscribersRepository::post(int64_t typeId, const void* event) {
    auto it = collections_.find(typeId);
    if (it == collections_.end()) {
        return;
    }
    it->second->post(event);
    // Subscriptions ended during the delivery were settled as it returned.
    dropIfEmpty(typeId);
}

void SubscribersRepository::unsubscribe(int64_t typeId, unsigned subscriberId) {
    auto it = collections_.find(typeId);
    if (it == collections_.end()) {
        return;
    }
    it->second->unsubscribe(subscriberId);
    dropIfEmpty(typeId);
}

// The type is looked up again because a handler may have subscribed to a new type and rehashed the
// map, which invalidates the caller's iterator. The collection itself does not move, being held by
// pointer.
void SubscribersRepository::dropIfEmpty(int64_t typeId) {
    auto it = collections_.find(typeId);
    if (it != collections_.end() && it->second->isEmpty()) {
        collections_.erase(it);
    }
}

} // namespace EventBusImplementation
