#pragma once
// The subscribers of one event type, keyed by the id handed out at subscription.
//
// While the collection is busy (delivering, or destroying handlers) its subscriber map is never changed under a
// walk: a subscription ended meanwhile is only marked and skipped, one made meanwhile waits beside the map, and
// both are settled once the outermost busy call is done. Ended handlers are moved out of the map before they are
// destroyed, because destroying one may end further subscriptions. So a handler may end its own subscription, or
// any other, and subscribe again, without breaking the walk or touching freed memory.
//
// The collection does not know its event type: handlers take the event's address and the repository's typed
// wrappers cast it back. So the map and its bookkeeping are compiled once, not again for every event type a source
// subscribes to (a source that subscribes to forty types took over a minute to compile under the sanitizers).

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace EventBusImplementation {

class SubscribersCollection final {
public:
    // Called with the address of the posted event, of the type the collection was made for.
    using Handler = std::function<void(const void*)>;

    // The first subscriber of a fresh collection gets 1; an id still taken is skipped.
    unsigned subscribe(Handler handler);
    void post(const void* event);
    // An unknown id does nothing.
    void unsubscribe(unsigned id);
    // Never true while the collection is busy, so the repository cannot drop it from under a running call.
    bool isEmpty() const { return busy_ == 0 && subscribers_.empty() && joining_.empty(); }

    unsigned lastId = 0;

private:
    struct Entry {
        Handler handler;
        bool ended;
    };

    bool isTaken(unsigned id) const;
    // Runs busy: what the dying handlers end or start lands in the marks and the waiting list for the next round.
    void settle();

    std::unordered_map<unsigned, Entry> subscribers_;
    std::vector<std::pair<unsigned, Handler>> joining_;
    std::vector<Handler> doomed_;
    int busy_ = 0;
    bool hasEnded_ = false;
};

} // namespace EventBusImplementation
