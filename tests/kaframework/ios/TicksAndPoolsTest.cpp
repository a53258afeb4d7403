/*
 * Checks the order and lifetime rules of the tick provider, the observer list, the object pools
 * and the deferred call queue. All but the pools are changed from inside their own callbacks, and
 * such a change counts only from the next round. The pool tests count deallocs or live objects to
 * show who destroys what. The tick provider is a shared instance, so listeners on a test's stack
 * must be removed before the test ends.
 */
#include "kaframework/ios/DeferredCalls.h"
#include "kaframework/ios/ObjectPool.h"
#include "kaframework/ios/ObservableRaw.h"
#include "kaframework/ios/UpdateTickProvider.h"

#include "Probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the tick first, then adds and removes the listeners it was given. Both pointers stay
// set, so the changes are repeated on every tick it receives.
struct Ticked : UpdateTickProviderListener {
    std::vector<float> ticks;
    UpdateTickProviderListener* toAdd = nullptr;
    UpdateTickProviderListener* toRemove = nullptr;
    void update(float dt) override {
        ticks.push_back(dt);
        if (toAdd) {
            UpdateTickProvider::instance()->addListener(toAdd);
        }
        if (toRemove) {
            UpdateTickProvider::instance()->removeListener(toRemove);
        }
    }
};

TEST(UpdateTickProvider, EachListenerOncePerTickAndChangesCountFromTheNextTick) {
    UpdateTickProvider* provider = UpdateTickProvider::instance();
    EXPECT_EQ(provider, UpdateTickProvider::instance());
    Ticked a, b, late;
    provider->addListener(&a);
    // The second registration has no effect: a is ticked once below.
    provider->addListener(&a);
    provider->addListener(&b);
    a.toAdd = &late;
    b.toRemove = &a;
    a.toRemove = &b;
    // During this tick a adds late and removes b, then b removes a. That leaves late as the only
    // listener for the next tick.
    provider->update(0.5f);
    // Both were in the copy: each was ticked although the other removed it.
    EXPECT_EQ(a.ticks, std::vector<float>{0.5f});
    EXPECT_EQ(b.ticks, std::vector<float>{0.5f});
    EXPECT_TRUE(late.ticks.empty());
    provider->update(0.25f);
    EXPECT_EQ(late.ticks, std::vector<float>{0.25f});
    EXPECT_EQ(a.ticks.size(), 1u);
    // Takes the last stack object out of the shared provider before it goes out of scope.
    provider->removeListener(&late);
    provider->update(1.0f);
    EXPECT_EQ(late.ticks.size(), 1u);
}

struct StoreWatcher {
    std::string name;
};

TEST(ObservableRaw, DuplicatesAreNotifiedTwiceAndRemovedTogether) {
    // Declared const on purpose: observers can be added and removed through a const object.
    const ObservableRaw<StoreWatcher> observable;
    StoreWatcher first{"first"}, second{"second"};
    observable.addObserver(&first);
    observable.addObserver(&second);
    observable.addObserver(&first);
    std::vector<std::string> calls;
    observable.notifyObservers([&](StoreWatcher* w) { calls.push_back(w->name); });
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first"}));
    observable.removeObserver(&first);
    calls.clear();
    observable.notifyObservers([&](StoreWatcher* w) { calls.push_back(w->name); });
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
}

TEST(ObservableRaw, ChangesMadeDuringANotificationCountFromTheNextOne) {
    ObservableRaw<StoreWatcher> observable;
    StoreWatcher first{"first"}, second{"second"}, third{"third"};
    observable.addObserver(&first);
    observable.addObserver(&second);
    std::vector<std::string> calls;
    observable.notifyObservers([&](StoreWatcher* w) {
        calls.push_back(w->name);
        observable.removeObserver(&second);
        observable.addObserver(&third);
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    // The first call removes second and adds third, and the call for second adds third again. With
    // duplicates kept, the list is first, third, third.
    EXPECT_EQ(observable.observerCount(), 3u);
}

TEST(ObjectPool, ReusesTheLastGivenBackAndDestroysBeyondMaxFree) {
    int deallocs = 0;
    {
        // The pool keeps at most one free object.
        pooling::pool<Probe, pooling::born_and_die::kaf_new, pooling::one_of_us::tolerant> pool(1);
        Probe* a = pool.take();
        // The pool makes its probes without a counter, and dealloc writes through this pointer, so
        // it must be set before the probe can be destroyed.
        a->deallocs = &deallocs;
        EXPECT_EQ(a->retainCount, 1u);
        pool.giveBack(a);
        EXPECT_EQ(pool.take(), a);
        Probe* b = pool.take();
        b->deallocs = &deallocs;
        EXPECT_NE(a, b);
        pool.giveBack(a);
        // The only free place is taken by a, so b is destroyed at once and just one made object
        // remains.
        pool.giveBack(b);
        EXPECT_EQ(deallocs, 1);
        EXPECT_EQ(pool.madeCount(), 1u);
        // Left out on purpose, to show that the pool also destroys what was never given back.
        EXPECT_EQ(pool.take(), a);
    }
    // The taken one went with the pool.
    EXPECT_EQ(deallocs, 2);
}

// live is constructions minus destructions, so it shows whether the arena ran the destructors.
struct Spline {
    static int live;
    float points[8] = {};
    Spline() { ++live; }
    ~Spline() { --live; }
};
int Spline::live = 0;

TEST(ObjectPool, ArenaPoolRunsOutAndDestroysInPlace) {
    {
        pooling::pool<Spline, pooling::born_and_die::in_arena<Spline, 256>, pooling::one_of_us::tolerant> pool(256);
        std::vector<Spline*> taken;
        for (int i = 0; i < 256; ++i) {
            taken.push_back(pool.take());
            ASSERT_NE(taken.back(), nullptr);
        }
        // An exhausted arena answers null and does not grow, so callers must check.
        EXPECT_EQ(pool.take(), nullptr);
        EXPECT_EQ(Spline::live, 256);
        pool.giveBack(taken[7]);
        EXPECT_EQ(pool.take(), taken[7]);
    }
    EXPECT_EQ(Spline::live, 0);
}

TEST(DeferredCalls, CallsPushedDuringExecuteWaitForTheNextOne) {
    util::task_queue<void()> queue;
    std::vector<std::string> log;
    queue.execute();
    queue.push([&] {
        log.push_back("first");
        queue.push([&] { log.push_back("pushed inside"); });
        // The nested call runs nothing: "second" keeps its place in the outer batch, and the call
        // pushed inside stays queued.
        queue.execute();
    });
    queue.push([&] { log.push_back("second"); });
    queue.execute();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(queue.empty());
    queue.execute();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "pushed inside"}));
    EXPECT_TRUE(queue.empty());
}

TEST(DeferredCalls, CallsAreDestroyedLastToFirstAfterTheBatch) {
    std::vector<int> destroyed;
    struct Marker {
        std::vector<int>* out;
        int id;
        Marker(std::vector<int>* o, int i) : out(o), id(i) {}
        ~Marker() { out->push_back(id); }
    };
    util::task_queue<void()> queue;
    {
        // The local pointers die with this block, so each queued call holds the last reference to
        // its marker. The ids therefore record the order in which the calls themselves are
        // destroyed.
        auto one = std::make_shared<Marker>(&destroyed, 1);
        auto two = std::make_shared<Marker>(&destroyed, 2);
        queue.push([one] {});
        queue.push([two] {});
    }
    queue.execute();
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
}

} // namespace
