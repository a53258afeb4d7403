#pragma once
// One collection of subscribers per event type; a collection exists only while it has a subscriber.

#include "common/classes/EventBus/internal/SubscribersCollection.h"
#include "common/classes/EventBus/internal/SubscriptionInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

namespace EventBusImplementation {

class SubscribersRepository {
public:
    // The info comes back with its weak pointer empty: the bus fills it in.
    template <class E>
    SubscriptionInfo subscribe(std::function<void(E)> handler) {
        const int64_t typeId = getTypeId<E>();
        auto& slot = collections_[typeId];
        if (!slot) {
            slot = std::make_unique<SubscribersCollection<E>>();
        }
        auto* collection = static_cast<SubscribersCollection<E>*>(slot.get());
        return SubscriptionInfo{typeId, collection->subscribe(std::move(handler)), {}};
    }

    // A type nobody subscribes to creates nothing.
    template <class E>
    void post(const E& event) {
        const int64_t typeId = getTypeId<E>();
        auto it = collections_.find(typeId);
        if (it == collections_.end()) {
            return;
        }
        auto* collection = static_cast<SubscribersCollection<E>*>(it->second.get());
        collection->post(event);
        // Subscriptions ended during the delivery were settled as it returned.
        dropIfEmpty(typeId);
    }

    void unsubscribe(int64_t typeId, unsigned subscriberId);

    // Live collections, one per event type with subscribers (diagnostics and tests).
    std::size_t collectionCount() const { return collections_.size(); }

private:
    void dropIfEmpty(int64_t typeId);

    std::unordered_map<int64_t, std::unique_ptr<GenericSubscribersCollection>> collections_;
};

} // namespace EventBusImplementation
