/*
 * Delivers posts to the handlers of one event type while those handlers may subscribe, unsubscribe
 * or post again. busy_ counts the nested calls, and changes made meanwhile are parked. The call
 * that brought busy_ from 0 to 1 applies them through settle.
 */
#include "common/classes/EventBus/internal/SubscribersCollection.h"

namespace EventBusImplementation {

unsigned SubscribersCollection::subscribe(Handler handler) {
    // The counter can wrap to 0, so ids still held, in the map or waiting, are stepped over.
    do {
        ++lastId;
    } while (isTaken(lastId));
    if (busy_ > 0) {
        joining_.emplace_back(lastId, std::move(handler));
    } else {
        subscribers_.emplace(lastId, Entry{std::move(handler), false});
    }
    return lastId;
}

void SubscribersCollection::post(const void* event) {
    ++busy_;
    for (auto& [id, entry] : subscribers_) {
        if (!entry.ended) {
            entry.handler(event);
        }
    }
    // busy_ stays at 1 during settle, so a handler dying there can only park further changes, not
    // start a second settle.
    if (busy_ == 1) {
        settle();
    }
    --busy_;
}

void SubscribersCollection::unsubscribe(unsigned id) {
    auto it = subscribers_.find(id);
    if (it != subscribers_.end()) {
        it->second.ended = true;
        hasEnded_ = true;
    } else {
        for (auto j = joining_.begin(); j != joining_.end(); ++j) {
            if (j->first == id) {
                // Moved out before the erase, because destroying a handler inside it could
                // re-enter and change joining_.
                doomed_.push_back(std::move(j->second));
                joining_.erase(j);
                break;
            }
        }
    }
    if (busy_ == 0) {
        ++busy_;
        settle();
        --busy_;
    }
}

bool SubscribersCollection::isTaken(unsigned id) const {
    if (subscribers_.count(id) != 0) {
        return true;
    }
    for (const auto& j : joining_) {
        if (j.first == id) {
            return true;
        }
    }
    return false;
}

void SubscribersCollection::settle() {
    while (hasEnded_ || !joining_.empty() || !doomed_.empty()) {
        if (hasEnded_) {
            for (auto it = subscribers_.begin(); it != subscribers_.end();) {
                if (it->second.ended) {
                    doomed_.push_back(std::move(it->second.handler));
                    it = subscribers_.erase(it);
                } else {
                    ++it;
                }
            }
            hasEnded_ = false;
        }
        for (auto& [id, handler] : joining_) {
            subscribers_.emplace(id, Entry{std::move(handler), false});
        }
        joining_.clear();
        // The handlers die in a local vector: one whose destruction ends a waiting subscription
        // adds to doomed_, and the loop then runs another round.
        std::vector<Handler> dying = std::move(doomed_);
        doomed_.clear();
        dying.clear();
    }
}

} // namespace EventBusImplementation
