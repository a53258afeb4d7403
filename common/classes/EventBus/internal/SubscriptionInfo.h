#pragma once
// What a SubscriptionHandle remembers of its subscription: which type, which subscriber, and in which repository.

#include <cstdint>
#include <memory>

namespace EventBusImplementation {

class SubscribersRepository;

// The address of a one-byte static per event type: distinct for every type for the life of the process.
template <class E>
int64_t getTypeId() {
    static const char tag = 0;
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(&tag));
}

struct SubscriptionInfo {
    int64_t typeId = 0;
    unsigned subscriberId = 0;
    // Expired once the bus is gone (at process exit): the handle then has nothing left to end.
    std::weak_ptr<SubscribersRepository> repository;
};

} // namespace EventBusImplementation
