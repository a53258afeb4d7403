/*
 * Checks a counting pointer, a weak link and a copied option through numbers kept where a test can
 * read them: retain counts, subscriber counts, and tallies of deallocs and notices. kaAlloc hands
 * the test one count, so a test ends an object's life at a chosen line with release.
 */
#include "kaframework/ios/KaString.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/utility/Option.h"
#include "kaframework/utility/shared.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Counted : KaObject {
    // Points outside the object, so the tally can be read after the object is gone. It must be set
    // before the last release, since dealloc follows it unchecked.
    int* deallocs = nullptr;
    void dealloc() override {
        ++*deallocs;
        KaObject::dealloc();
    }
};

// A weakly referenced object, as ropes are: a KaObject with the weak hub beside it.
struct Target : KaObject, utility::KaWeakObject {};

TEST(Shared, HoldsOneCount) {
    int deallocs = 0;
    Counted* c = kaAlloc<Counted>();
    c->deallocs = &deallocs;
    {
        utility::shared<Counted> a(c);
        // Gives back the count from kaAlloc: 1 + 1 - 1 leaves the pointer's own.
        release(c);
        EXPECT_EQ(c->retainCount, 1u);
        // Letting go of the old object before taking the new one would pass through 0 here and
        // destroy it.
        a = c; // its own object
        EXPECT_EQ(c->retainCount, 1u);
        const utility::shared<Counted>& self = a; // through a reference, as a self-assignment happens in real code
        a = self;
        EXPECT_EQ(c->retainCount, 1u);
        utility::shared<Counted> b(a);
        EXPECT_EQ(c->retainCount, 2u);
        utility::shared<Counted> moved(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(c->retainCount, 2u);
        utility::shared<Counted> assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved);
        EXPECT_EQ(c->retainCount, 2u);
        assigned.reset();
        EXPECT_EQ(c->retainCount, 1u);
        // Leaving the scope drops this count and the one in a, 2 to 0.
        utility::shared<const KaObject> asBase(a);
        EXPECT_EQ(c->retainCount, 2u);
    }
    EXPECT_EQ(deallocs, 1);
}

TEST(Weak, ClearedWhenTargetDies) {
    Target* t = kaAlloc<Target>();
    utility::weak<Target> w(t);
    utility::weak<Target> copy(w);
    EXPECT_EQ(t->subscriberCount(), 2);
    EXPECT_EQ(copy.get(), t);
    release(t);
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(Weak, DestroyedBeforeTargetLeavesNoEntry) {
    Target* t = kaAlloc<Target>();
    {
        utility::weak<Target> w(t);
        EXPECT_EQ(t->subscriberCount(), 1);
    }
    EXPECT_EQ(t->subscriberCount(), 0);
    Target* other = kaAlloc<Target>();
    utility::weak<Target> moving(t);
    // The entry has to move from t to other, or the death of t would still reach a link that no
    // longer points at it.
    moving = other;
    EXPECT_EQ(t->subscriberCount(), 0);
    EXPECT_EQ(other->subscriberCount(), 1);
    release(t);
    release(other);
    EXPECT_FALSE(moving);
}

TEST(Weak, DuplicateSubscriptionsAllGoAtOnce) {
    struct Listener : utility::details::KaWeakObjectDelegate {
        int told = 0;
        void onDestroy(utility::KaWeakObject*) override { ++told; }
    } listener;
    Target* t = kaAlloc<Target>();
    t->subscribe(&listener);
    t->subscribe(&listener);
    EXPECT_EQ(t->subscriberCount(), 2);
    t->unsubscribe(&listener);
    EXPECT_EQ(t->subscriberCount(), 0);
    // A weak link's own leaving takes one entry, its one.
    t->subscribe(&listener);
    t->subscribe(&listener);
    t->unsubscribeOnce(&listener);
    EXPECT_EQ(t->subscriberCount(), 1);
    release(t);
    // Of the last two entries one was taken out, so one notice arrives.
    EXPECT_EQ(listener.told, 1);
}

TEST(Option, MapLookupCopiesTheValue) {
    std::map<std::string, int> m{{"a", 1}};
    utility::Option<int> missing = utility::get(m, std::string("b"));
    EXPECT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.valueOr(9), 9);
    utility::Option<int> found = utility::get(m, std::string("a"));
    // Changed after the lookup: found still holds 1, its own copy.
    m["a"] = 5;
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, 1);
    // Copying the option does not copy the value again: both give one address.
    utility::Option<int> shared = found;
    EXPECT_EQ(&shared.value(), &found.value());
}

} // namespace
