/*
 * Pins down the ownership rules of the object model: a new object starts with a count of 1, retain
 * and release move that count, and reaching 0 runs dealloc once. Autorelease puts a release off
 * until clearPool(true) drains the calling thread's list, while clearPool(false) drops the entries
 * and leaves the counts alone. The tests watch this through counters and lists that dealloc writes
 * to, including deallocs that release or autorelease in turn.
 */
#include "Probe.h"

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

KaAutoReleasePool* pool() {
    return KaAutoReleasePool::instance();
}

TEST(ObjectModel, CreateFactoryObjectLivesUntilTheDrain) {
    KaString* s = KaString::createWithUtf8("alive");
    EXPECT_EQ(s->retainCount, 1u);
    // The exact count needs a pool that is empty when the test starts.
    EXPECT_EQ(pool()->pendingCount(), 1);
    EXPECT_EQ(s->getUtf8(), "alive");
    // Takes the count to 2, so the drain brings it back to 1; without this the drain would free s
    // and the reads after it would touch a dead object.
    retain(s);
    pool()->clearPool(true);
    EXPECT_EQ(s->retainCount, 1u);
    EXPECT_EQ(s->getUtf8(), "alive");
    release(s);
}

TEST(ObjectModel, DrainReleasesEachEntryOnceMostRecentFirst) {
    std::vector<std::string> order;
    // A local class cannot use the function's variables, so each object carries a pointer to the
    // list. The name is recorded before KaObject::dealloc(), after which the object's fields must
    // not be used.
    struct Named : KaObject {
        std::string name;
        std::vector<std::string>* order = nullptr;
        void dealloc() override {
            order->push_back(name);
            KaObject::dealloc();
        }
    };
    for (const char* name : {"a", "b", "c"}) {
        Named* n = kaAlloc<Named>();
        n->name = name;
        n->order = &order;
        autorelease(n);
    }
    pool()->clearPool(true);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ObjectModel, AutoreleasedTwiceGetsTwoReleases) {
    int deallocs = 0;
    Probe* p = Probe::make(&deallocs);
    retain(p);
    autorelease(p);
    autorelease(p);
    // The count is 2 and the pool holds two entries for p, so the drain takes it to 0 and dealloc
    // runs once.
    pool()->clearPool(true);
    EXPECT_EQ(deallocs, 1);
}

TEST(ObjectModel, DrainWithoutReleaseForgetsEntries) {
    int deallocs = 0;
    Probe* p = autorelease(Probe::make(&deallocs));
    // A null is accepted and must not upset the drain that follows.
    KaAutoReleasePool::addToAutorelease(nullptr);
    pool()->clearPool(false);
    EXPECT_EQ(pool()->pendingCount(), 0);
    EXPECT_EQ(p->retainCount, 1u);
    EXPECT_EQ(deallocs, 0);
    // The forgotten entry no longer stands for a release, so the test has to give up the reference
    // itself.
    release(p);
    EXPECT_EQ(deallocs, 1);
}

TEST(ObjectModel, ReleaseDecrementsThenDeallocsOnce) {
    int deallocs = 0;
    Probe* p = Probe::make(&deallocs);
    retain(p);
    release(p);
    EXPECT_EQ(p->retainCount, 1u);
    EXPECT_EQ(deallocs, 0);
    release(p);
    EXPECT_EQ(deallocs, 1);
}

// Two objects that hold each other: the first's dealloc releases the second, whose dealloc releases
// the first again while its count is already 0. That must not free it twice.
TEST(ObjectModel, ReleaseAtCountZeroDoesNotFreeTwice) {
    struct Cyclic : KaObject {
        Cyclic* partner = nullptr;
        int* deallocs = nullptr;
        void dealloc() override {
            ++*deallocs;
            releaseAndNull(partner);
            KaObject::dealloc();
        }
    };
    int deallocs = 0;
    Cyclic* a = kaAlloc<Cyclic>();
    Cyclic* b = kaAlloc<Cyclic>();
    a->deallocs = b->deallocs = &deallocs;
    a->partner = b;
    b->partner = a;
    // Traced: a goes to 2, then 1, then 0. Its dealloc takes b from 1 to 0, and b's dealloc
    // releases a, which is already at 0 and is left alone. That makes two deallocs, one for each
    // object.
    retain(a);
    release(a);
    release(a);
    EXPECT_EQ(deallocs, 2);
}

TEST(ObjectModel, DeallocThatAutoreleasesDuringADrainLosesNothing) {
    int inner = 0;
    struct Spawner : KaObject {
        int* inner = nullptr;
        void dealloc() override {
            autorelease(Probe::make(inner));
            KaObject::dealloc();
        }
    };
    Spawner* s = kaAlloc<Spawner>();
    s->inner = &inner;
    autorelease(s);
    pool()->clearPool(true);
    // The new Probe may be released by the first drain or be left for this one; after both it must
    // be gone, and gone once.
    pool()->clearPool(true);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(pool()->pendingCount(), 0);
}

TEST(ObjectModel, WorkerThreadDrainsItsOwnList) {
    int deallocs = 0;
    // A baseline for the main thread's list, which need not be empty.
    int mainBefore = pool()->pendingCount();
    std::thread worker([&] {
        autorelease(Probe::make(&deallocs));
        autorelease(Probe::make(&deallocs));
        // Exactly 2, whatever the main thread has pending: pendingCount() speaks for the calling
        // thread only.
        EXPECT_EQ(pool()->pendingCount(), 2);
        pool()->clearPool(true);
    });
    // Joined before deallocs is read, since the worker writes to it without a lock.
    worker.join();
    EXPECT_EQ(deallocs, 2);
    EXPECT_EQ(pool()->pendingCount(), mainBefore);
    // The main thread's drain never sees the worker's objects.
    pool()->clearPool(true);
    EXPECT_EQ(deallocs, 2);
}

TEST(ObjectModel, ClassNamesAndIdentity) {
    KaObject* o = autorelease(kaAlloc<KaObject>()->init());
    EXPECT_STREQ(o->className(), "KaObject");
    EXPECT_STREQ(KaString::createWithUtf8("x")->className(), "KaString");
    // The name is fixed text, the same for both element types, so it cannot tell one kind of array
    // from another.
    EXPECT_STREQ(KaArray<KaString>::create()->className(), "KaArray<T>");
    EXPECT_STREQ(KaArray<KaObject>::create()->className(), "KaArray<T>");
    EXPECT_TRUE(o->isEquals(o));
    EXPECT_FALSE(o->isEquals(autorelease(kaAlloc<KaObject>())));
    // Equality and hash rest on the object's address, so two plain objects are never equal.
    EXPECT_EQ(o->hash(), reinterpret_cast<intptr_t>(o));
    EXPECT_EQ(o->valueTag, 0);
}

TEST(ObjectModel, AllocAndAutoreleaseGivesUninitialisedPendingObject) {
    KaArray<KaString>* a = KaArray<KaString>::allocAndAutorelease();
    EXPECT_EQ(a->retainCount, 1u);
    // The storage comes only with initWithCapacity(); until then the array must not be filled.
    EXPECT_EQ(a->items, nullptr);
    EXPECT_EQ(pool()->pendingCount(), 1);
    a->initWithCapacity(2);
    EXPECT_EQ(a->capacity, 2);
}

} // namespace

// A release reaching an object already in its dealloc (a cycle releasing it again) would destroy it twice: it is
// logged and does nothing.
TEST(ObjectModel, AReleaseAtCountZeroIsLoggedAndDoesNothing) {
    // Releases itself from its own dealloc, when the count is already 0. If that release were
    // acted on, dealloc would be entered again and deallocs would pass 1.
    struct SelfReleasing : KaObject {
        int* deallocs = nullptr;
        void dealloc() override {
            ++*deallocs;
            release(this);
            KaObject::dealloc();
        }
        // The log message names the object through className(), so the override is what the check
        // below finds.
        const char* className() const override { return "SelfReleasing"; }
    };
    brixtest::LogCapture log;
    int deallocs = 0;
    SelfReleasing* s = kaAlloc<SelfReleasing>();
    s->deallocs = &deallocs;
    release(s);
    EXPECT_EQ(deallocs, 1);
    EXPECT_TRUE(log.contains("release of a SelfReleasing whose count is already 0 ignored"));
}
