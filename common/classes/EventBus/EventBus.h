#pragma once
// The process-wide event bus: typed notifications between parts of the game that do not know each other.
// Posting calls every current subscriber of exactly that type, synchronously, each with its own copy.
// A subscription lives as long as the SubscriptionHandle that subscribe returned. Main thread only; no locks.

#include "common/classes/EventBus/internal/SubscribersRepository.h"
#include "common/classes/EventBus/internal/SubscriptionInfo.h"

#include <functional>
#include <memory>

// Owns one subscription: destroying it, assigning over it or unsubscribe() ends the subscription;
// release() forgets it, leaving the handler registered for as long as the bus lives.
class SubscriptionHandle {
public:
    SubscriptionHandle() = default;
    explicit SubscriptionHandle(const EventBusImplementation::SubscriptionInfo& info);
    SubscriptionHandle(SubscriptionHandle&& other) noexcept = default;
    SubscriptionHandle& operator=(SubscriptionHandle&& other) noexcept;
    SubscriptionHandle(const SubscriptionHandle&) = delete;
    SubscriptionHandle& operator=(const SubscriptionHandle&) = delete;
    ~SubscriptionHandle();

    void unsubscribe();
    void release();
    bool isEmpty() const { return !info_; }

private:
    std::unique_ptr<EventBusImplementation::SubscriptionInfo> info_;
};

namespace EventBusImplementation {

class EventBus {
public:
    EventBus() : repository_(std::make_shared<SubscribersRepository>()) {}
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    template <class E>
    [[nodiscard]] SubscriptionHandle subscribe(std::function<void(E)> handler) {
        SubscriptionInfo info = repository_->subscribe<E>(std::move(handler));
        info.repository = repository_;
        return SubscriptionHandle(info);
    }

    template <class E>
    void post(const E& event) {
        repository_->post(event);
    }

    const SubscribersRepository& repository() const { return *repository_; }
    // Ends every subscription at once: the handles still alive find their repository gone.
    void dropAllSubscriptions() { repository_ = std::make_shared<SubscribersRepository>(); }

private:
    std::shared_ptr<SubscribersRepository> repository_;
};

} // namespace EventBusImplementation

// The process-wide bus, built on first use (also from a static initialiser) and destroyed at exit.
EventBusImplementation::EventBus& sharedEventBus();
