#pragma once
// The subscribers of one event type, keyed by the id handed out at subscription.
//
// While the collection is busy (delivering, or destroying handlers) its subscriber map is never changed under a
// walk: a subscription ended meanwhile is only marked and skipped, one made meanwhile waits beside the map, and
// both are settled once the outermost busy call is done. Ended handlers are moved out of the map before they are
// destroyed, because destroying one may end further subscriptions. So a handler may end its own subscription, or
// any other, and subscribe again, without breaking the walk or touching freed memory.

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace EventBusImplementation {

class GenericSubscribersCollection {
public:
    virtual void unsubscribe(unsigned id) = 0;
    // Never true while the collection is busy, so the repository cannot drop it from under a running call.
    virtual bool isEmpty() const = 0;
    virtual ~GenericSubscribersCollection() = default;
};

template <class E>
class SubscribersCollection final : public GenericSubscribersCollection {
public:
    using Handler = std::function<void(E)>;

    // The first subscriber of a fresh collection gets 1; an id still taken is skipped.
    unsigned subscribe(Handler handler) {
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

    // Every handler gets its own copy of the event (it takes the event by value).
    void post(const E& event) {
        ++busy_;
        for (auto& [id, entry] : subscribers_) {
            if (!entry.ended) {
                entry.handler(event);
            }
        }
        if (busy_ == 1) {
            settle();
        }
        --busy_;
    }

    // An unknown id does nothing.
    void unsubscribe(unsigned id) override {
        auto it = subscribers_.find(id);
        if (it != subscribers_.end()) {
            it->second.ended = true;
            hasEnded_ = true;
        } else {
            for (auto j = joining_.begin(); j != joining_.end(); ++j) {
                if (j->first == id) {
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

    bool isEmpty() const override { return busy_ == 0 && subscribers_.empty() && joining_.empty(); }

    unsigned lastId = 0;

private:
    struct Entry {
        Handler handler;
        bool ended;
    };

    bool isTaken(unsigned id) const {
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

    // Runs busy: what the dying handlers end or start lands in the marks and the waiting list for the next round.
    void settle() {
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
            std::vector<Handler> dying = std::move(doomed_);
            doomed_.clear();
            dying.clear();
        }
    }

    std::unordered_map<unsigned, Entry> subscribers_;
    std::vector<std::pair<unsigned, Handler>> joining_;
    std::vector<Handler> doomed_;
    int busy_ = 0;
    bool hasEnded_ = false;
};

} // namespace EventBusImplementation
