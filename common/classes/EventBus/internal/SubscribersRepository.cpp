#include "common/classes/EventBus/internal/SubscribersRepository.h"

namespace EventBusImplementation {

void SubscribersRepository::unsubscribe(int64_t typeId, unsigned subscriberId) {
    auto it = collections_.find(typeId);
    if (it == collections_.end()) {
        return;
    }
    it->second->unsubscribe(subscriberId);
    dropIfEmpty(typeId);
}

void SubscribersRepository::dropIfEmpty(int64_t typeId) {
    auto it = collections_.find(typeId);
    if (it != collections_.end() && it->second->isEmpty()) {
        collections_.erase(it);
    }
}

} // namespace EventBusImplementation
