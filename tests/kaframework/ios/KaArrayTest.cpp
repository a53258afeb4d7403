/*
 * Checks how a retaining array keeps its slots, its counters and its reference counts in step.
 * count() includes empty slots up to the last index, while nonNullCount covers just the occupied
 * ones, and several tests make the two differ. Ownership is watched through probes that bump a
 * counter when they are deallocated, so a missing or extra release shows up as a wrong number.
 */
#include "Probe.h"

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaString.h"

#include <gtest/gtest.h>

namespace {

// An owned array of three fresh probes, each held only by the array. A probe a test adds counts into the fixture too:
// the array is released after the test's body, when the body's locals are gone.
struct ArrayOfProbes : ::testing::Test {
    int deallocs[3] = {0, 0, 0};
    int addedDeallocs = 0;
    // These pointers hold no count. Once the array lets a probe go, its pointer may be compared
    // but not followed.
    Probe* p[3];
    KaArray<Probe>* array = nullptr;
    void SetUp() override {
        array = kaAlloc<KaArray<Probe>>()->init();
        for (int i = 0; i < 3; ++i) {
            p[i] = Probe::make(&deallocs[i]);
            array->addObject(p[i]);
            // The array must take its own count first; releasing before addObject would destroy
            // the probe.
            release(p[i]);
        }
    }
    // A test may already have released and nulled the array, so this also runs with a null
    // pointer.
    void TearDown() override { releaseAndNull(array); }
};

TEST(KaArray, InitAndGrowth) {
    KaArray<KaString>* a = KaArray<KaString>::create();
    EXPECT_EQ(a->count(), 0);
    EXPECT_EQ(a->lastIndex, -1);
    EXPECT_EQ(a->capacity, 10);
    // Index 10 is just past the 10 slots. The new capacity of 21 is the 11 slots needed plus 10
    // spare.
    a->setObjectAt(KaString::createWithUtf8("x"), 10);
    EXPECT_EQ(a->capacity, 21);

    KaArray<KaString>* tight = autorelease(kaAlloc<KaArray<KaString>>()->initWithCapacity(2));
    for (int i = 0; i < 4; ++i) {
        tight->addObject(KaString::createFromInt(i));
        // An array made with its own capacity grows to exactly what is needed, here 2, 2, 3, 4.
        EXPECT_EQ(tight->capacity, std::max(2, i + 1));
    }
}

TEST(KaArray, SparseSetLeavesEmptySlots) {
    KaArray<KaString>* a = KaArray<KaString>::create();
    a->setObjectAt(KaString::createWithUtf8("x"), 5);
    EXPECT_EQ(a->count(), 6);
    EXPECT_EQ(a->nonNullCount, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a->objectAt(i), nullptr);
    }
}

TEST_F(ArrayOfProbes, SettingNullReleasesOccupantAndKeepsCount) {
    array->setObjectAt(nullptr, 1);
    EXPECT_EQ(deallocs[1], 1);
    EXPECT_EQ(array->count(), 3);
    EXPECT_EQ(array->nonNullCount, 2);
}

TEST_F(ArrayOfProbes, RemoveAtIndexClosesTheGap) {
    array->removeObjectAtIndex(0);
    EXPECT_EQ(deallocs[0], 1);
    ASSERT_EQ(array->count(), 2);
    EXPECT_EQ(array->objectAt(0), p[1]);
    EXPECT_EQ(array->objectAt(1), p[2]);
    // Read from the raw storage because index 2 is now past the end. The vacated slot must be
    // cleared, or it would keep a stale second pointer to p[2].
    EXPECT_EQ(array->items[2], nullptr);
}

TEST_F(ArrayOfProbes, UnsetAllKeepsCountUntilReset) {
    array->unsetObjectAtIndex(1);
    array->unsetObjectAtIndex(1); // already empty: untouched
    array->unsetAll();
    // A total of 3 shows that probe 1 was released once, although its slot was unset twice and
    // then swept by unsetAll.
    EXPECT_EQ(deallocs[0] + deallocs[1] + deallocs[2], 3);
    EXPECT_EQ(array->count(), 3);
    EXPECT_EQ(array->nonNullCount, 0);
    array->removeAllObjects();
    EXPECT_EQ(array->count(), 0);
}

TEST_F(ArrayOfProbes, StoringTheHeldObjectKeepsItAlive) {
    // The array holds the sole count, so the incoming object has to be retained before the
    // occupant is released; the other order would store a destroyed object.
    array->setObjectAt(p[0], 0);
    array->replaceObjectAtIndexWithObject(1, p[1]);
    EXPECT_EQ(deallocs[0], 0);
    EXPECT_EQ(deallocs[1], 0);
    EXPECT_EQ(p[0]->retainCount, 1u);
    EXPECT_EQ(array->nonNullCount, 3);
}

TEST_F(ArrayOfProbes, ReplaceNeverGrowsOrMovesLastIndex) {
    Probe* q = Probe::make(&addedDeallocs);
    array->replaceObjectAtIndexWithObject(2, q);
    release(q);
    EXPECT_EQ(deallocs[2], 1);
    EXPECT_EQ(array->count(), 3);
    EXPECT_EQ(array->objectAt(2), q);
}

TEST_F(ArrayOfProbes, ObjectStoredTwiceHoldsTwoCountsAndRemovesFirstOccurrence) {
    array->addObject(p[0]);
    EXPECT_EQ(p[0]->retainCount, 2u);
    // p[0] sits at 0 and 3. Removing the first returns index 0 and shifts the rest down, so the
    // second ends at 2 and keeps the probe alive.
    EXPECT_EQ(array->removeObject(p[0]), 0);
    EXPECT_EQ(deallocs[0], 0);
    EXPECT_EQ(array->count(), 3);
    EXPECT_EQ(array->objectAt(2), p[0]);
    int d = 0;
    Probe* absent = Probe::make(&d);
    EXPECT_EQ(array->removeObject(absent), -1);
    release(absent);
}

TEST_F(ArrayOfProbes, DeallocReleasesOccupants) {
    releaseAndNull(array);
    EXPECT_EQ(deallocs[0] + deallocs[1] + deallocs[2], 3);
}

TEST(KaArray, ContainsMatchesByEquality) {
    KaArray<KaString>* a = KaArray<KaString>::create();
    // Slots 0 and 1 stay empty, so the search has to pass over nulls before it reaches the text.
    a->setObjectAt(KaString::createWithUtf8("b"), 2);
    EXPECT_TRUE(a->containsObject(KaString::createWithUtf8("b")));
    EXPECT_FALSE(a->containsObject(KaString::createWithUtf8("c")));
}

TEST(KaArray, ArrayWithObjectsRetainsEach) {
    KaString* items[] = {KaString::createWithUtf8("a"), KaString::createWithUtf8("b")};
    KaArray<KaString>* a = KaArray<KaString>::arrayWithObjectscount(items, 2);
    EXPECT_EQ(a->count(), 2);
    // One count is from creation, still pending in the autorelease pool, and the other is the
    // array's.
    EXPECT_EQ(items[0]->retainCount, 2u);
    EXPECT_EQ(a->growStep, 10);
}

} // namespace
