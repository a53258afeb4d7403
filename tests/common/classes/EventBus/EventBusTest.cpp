/*
 * Exercises the event bus: a handler subscribes by event type, a post hands it a copy of the
 * event, and the SubscriptionHandle that subscribe returns ends the subscription. The first test
 * works on SubscribersRepository directly, where the ids show and unsubscribing is explicit; the
 * later ones go through EventBus. Several change the subscriptions while a post is still running,
 * which is where the order of removal and delivery matters. Where collectionCount is read, it
 * shows whether a type without subscribers leaves anything behind.
 */
#include "common/classes/EventBus/EventBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EventBusImplementation::EventBus;
using EventBusImplementation::SubscribersRepository;

struct Note {
    std::string text;
};
struct Ping {
    int n = 0;
};
// Has no subscriber on the local buses; only the last test gives it one, on the shared bus.
struct Unheard {};

TEST(EventBus, IdsStartAtOneAndStartAgainOnceTheCollectionIsGone) {
    SubscribersRepository repository;
    auto first = repository.subscribe<Note>([](Note) {});
    auto second = repository.subscribe<Note>([](Note) {});
    EXPECT_EQ(first.subscriberId, 1u);
    EXPECT_EQ(second.subscriberId, 2u);
    EXPECT_EQ(repository.collectionCount(), 1u);

    // Ending the last subscription drops the collection for Note and its id counter with it, which
    // is why the next id is 1 and not 3. An id therefore identifies a subscription only while that
    // collection lives.
    repository.unsubscribe(first.typeId, first.subscriberId);
    repository.unsubscribe(second.typeId, second.subscriberId);
    EXPECT_EQ(repository.collectionCount(), 0u);
    EXPECT_EQ(repository.subscribe<Note>([](Note) {}).subscriberId, 1u);
}

TEST(EventBus, EverySubscriberGetsItsOwnCopy) {
    EventBus bus;
    std::vector<std::string> seen;
    auto edit = [&seen](Note note) {
        seen.push_back(note.text);
        // Changes this handler's copy only: were the copy shared, the second handler would record
        // "changed".
        note.text = "changed";
    };
    SubscriptionHandle a = bus.subscribe<Note>(edit);
    SubscriptionHandle b = bus.subscribe<Note>(edit);
    const Note note{"original"};
    bus.post(note);
    EXPECT_EQ(seen, (std::vector<std::string>{"original", "original"}));
    EXPECT_EQ(note.text, "original");
}

TEST(EventBus, OnlyTheExactTypeIsDeliveredAndAnUnheardPostCreatesNothing) {
    EventBus bus;
    int notes = 0;
    SubscriptionHandle h = bus.subscribe<Note>([&](Note) { ++notes; });
    bus.post(Ping{1});
    bus.post(Unheard{});
    EXPECT_EQ(notes, 0);
    // The one collection is Note's: posting looks a type up without adding an entry for it.
    EXPECT_EQ(bus.repository().collectionCount(), 1u);
}

TEST(EventBus, HandleEndsTheSubscriptionWhenDestroyedOrAssignedOver) {
    EventBus bus;
    int oldCalls = 0, newCalls = 0;
    {
        SubscriptionHandle h = bus.subscribe<Ping>([&](Ping) { ++oldCalls; });
        bus.post(Ping{});
        // The new subscription is made first, then the assignment ends the old one. Of the three
        // posts the first reaches the old handler, the second the new one, and the third, after
        // the scope, neither.
        h = bus.subscribe<Ping>([&](Ping) { ++newCalls; });
        bus.post(Ping{});
    }
    bus.post(Ping{});
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(newCalls, 1);
    EXPECT_EQ(bus.repository().collectionCount(), 0u);
}

TEST(EventBus, ReleasedSubscriptionLastsAsLongAsTheBus) {
    EventBus bus;
    int calls = 0;
    {
        SubscriptionHandle h = bus.subscribe<Ping>([&](Ping) { ++calls; });
        // After release the handle no longer knows the subscription, so neither the explicit
        // unsubscribe nor the destructor can end it.
        h.release();
        EXPECT_TRUE(h.isEmpty());
        h.unsubscribe();
    }
    bus.post(Ping{});
    bus.post(Ping{});
    EXPECT_EQ(calls, 2);
}

TEST(EventBus, HandleOutlivingTheBusDoesNothing) {
    auto bus = std::make_unique<EventBus>();
    SubscriptionHandle h = bus->subscribe<Ping>([](Ping) {});
    bus.reset();
    // The bus is gone by now, so the handle must notice that instead of reaching into it; it still
    // becomes empty.
    h.unsubscribe();
    EXPECT_TRUE(h.isEmpty());
}

TEST(EventBus, HandlerMayEndItsOwnSubscriptionDuringDelivery) {
    EventBus bus;
    SubscriptionHandle self;
    std::vector<std::string> log;
    // The lambda's captures are read after the unsubscribe: they must still be alive.
    std::string name = "self";
    // The handle is captured by reference because it is assigned only after the lambda exists. The
    // name is captured by value, so it lives inside the very handler that is being unsubscribed.
    self = bus.subscribe<Note>([&self, &log, name](Note note) {
        self.unsubscribe();
        log.push_back(name + ":" + note.text);
    });
    int others = 0;
    SubscriptionHandle other = bus.subscribe<Note>([&](Note) { ++others; });
    bus.post(Note{"one"});
    bus.post(Note{"two"});
    EXPECT_EQ(log, (std::vector<std::string>{"self:one"}));
    EXPECT_EQ(others, 2);
}

TEST(EventBus, HandlerMayEndAnotherSubscriptionDuringDelivery) {
    EventBus bus;
    // Both handles are declared before either lambda, since each handler ends the other's
    // subscription.
    SubscriptionHandle first, second;
    int firstCalls = 0, secondCalls = 0;
    first = bus.subscribe<Ping>([&](Ping) {
        ++firstCalls;
        second.unsubscribe();
    });
    second = bus.subscribe<Ping>([&](Ping) {
        ++secondCalls;
        first.unsubscribe();
    });
    bus.post(Ping{});
    bus.post(Ping{});
    // Whichever ran first ended the other before it was reached, and alone received the second post.
    EXPECT_TRUE((firstCalls == 2 && secondCalls == 0) || (firstCalls == 0 && secondCalls == 2));
}

TEST(EventBus, SubscriptionMadeDuringDeliveryReceivesTheNextPost) {
    EventBus bus;
    SubscriptionHandle late;
    int lateCalls = 0;
    SubscriptionHandle h = bus.subscribe<Ping>([&](Ping) {
        if (late.isEmpty()) {
            late = bus.subscribe<Ping>([&](Ping) { ++lateCalls; });
        }
    });
    bus.post(Ping{});
    // Whether the new handler also gets the post under way is left open: this may be 0 or 1. Only
    // the next post must add exactly one.
    const int afterFirst = lateCalls;
    bus.post(Ping{});
    EXPECT_EQ(lateCalls, afterFirst + 1);
}

TEST(EventBus, EndingTheLastSubscriptionDuringDeliveryDropsTheCollectionAfterwards) {
    EventBus bus;
    SubscriptionHandle h;
    h = bus.subscribe<Ping>([&](Ping) { h.unsubscribe(); });
    // The collection loses its last subscriber while the post is still going through it, so the
    // count is read only once the post has returned.
    bus.post(Ping{});
    EXPECT_EQ(bus.repository().collectionCount(), 0u);
    bus.post(Ping{});
}

TEST(EventBus, DestroyingAHandlerThatOwnsAnotherHandleEndsBoth) {
    EventBus bus;
    int innerCalls = 0;
    // Moving the pointer into the outer handler makes that handler the sole owner of the inner
    // handle. Destroying the handler then destroys the handle, whose destructor ends a second
    // subscription of the same type.
    auto inner = std::make_shared<SubscriptionHandle>(bus.subscribe<Ping>([&](Ping) { ++innerCalls; }));
    SubscriptionHandle outer = bus.subscribe<Ping>([keep = std::move(inner)](Ping) {});
    outer.unsubscribe();
    bus.post(Ping{});
    EXPECT_EQ(innerCalls, 0);
    EXPECT_EQ(bus.repository().collectionCount(), 0u);
}

TEST(EventBus, HandlerMayPostTheSameOrAnotherType) {
    EventBus bus;
    std::vector<int> pings;
    std::vector<std::string> notes;
    SubscriptionHandle p = bus.subscribe<Ping>([&](Ping ping) {
        pings.push_back(ping.n);
        if (ping.n < 3) {
            // Nested posts are delivered before this call returns. Ping 1 posts 2, which posts 3;
            // 3 posts no further and sends its note first, and as the calls return 2 and 1 follow.
            bus.post(Ping{ping.n + 1});
        }
        bus.post(Note{std::to_string(ping.n)});
    });
    SubscriptionHandle n = bus.subscribe<Note>([&](Note note) { notes.push_back(note.text); });
    bus.post(Ping{1});
    EXPECT_EQ(pings, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(notes, (std::vector<std::string>{"3", "2", "1"}));
}

TEST(EventBus, SharedBusIsOneInstance) {
    EXPECT_EQ(&sharedEventBus(), &sharedEventBus());
    int calls = 0;
    // The shared bus outlives this test; the handle takes the handler, which refers to a local,
    // off it at the end.
    SubscriptionHandle h = sharedEventBus().subscribe<Unheard>([&](Unheard) { ++calls; });
    sharedEventBus().post(Unheard{});
    EXPECT_EQ(calls, 1);
}

} // namespace
