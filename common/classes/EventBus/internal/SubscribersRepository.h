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
        // Each handler gets its own copy of the event (it takes the event by value).
        return SubscriptionInfo{typeId,
                                collection(typeId).subscribe([handler = std::move(handler)](const void* event) {
                                    handler(*static_cast<const E*>(event));
                                }),
                                {}};
    }

    // A type nobody subscribes to creates nothing.
    template <class E>
    void post(const E& event) {
        post(getTypeId<E>(), &event);
    }

    void unsubscribe(int64_t typeId, unsigned subscriberId);

    // Live collections, one per event type with subscribers (diagnostics and tests).
    std::size_t collectionCount() const { return collections_.size(); }

private:
    // The collection of the type, made if there is none.
    SubscribersCollection& collection(int64_t typeId);
    void post(int64_t typeId, const void* event);
    void dropIfEmpty(int64_t typeId);

    std::unordered_map<int64_t, std::unique_ptr<SubscribersCollection>> collections_;
};

} // namespace EventBusImplementation
