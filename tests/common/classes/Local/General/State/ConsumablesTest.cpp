/*
 * Tests how two balances, stardust and hints, are written to a cloud record and merged back into
 * the local store. Each balance travels with a companion, a hash of its value, and both sit under
 * keys derived from the hasher's seed, so a record is readable only by a hasher with the same
 * seed. The merge cases build records with cloudRecord, apply them through a BrixConsumablesSlot
 * and read the result from the global props, which all the tests here share.
 */
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SlotHasher.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/core/platform/EnvGuard.h"

#include <functional>
#include <vector>

using namespace brixtest;

namespace {

// The array is static because callers keep indexing it after the return. Its entries point at the
// global props themselves, so set() through them changes the stored counters.
const Prop<int>* const* stardustCounters() {
    static const Prop<int>* const counters[] = {
        &CommonProps::COMMON_TOTAL_HARD_GOT, &CommonProps::COMMON_FREE_HARD_GOT, &CommonProps::COMMON_CURRENT_FREE_HARD,
        &CommonProps::COMMON_PAID_HARD_GOT, &CommonProps::COMMON_CURRENT_PAID_HARD};
    return counters;
}

// A record as a device with that seed writes it: its balances, their companions and every counter.
KaDictionary* cloudRecord(SlotHasher& h, KaObject* stardust, int hints, int counters) {
    KaDictionary* d = KaDictionary::create();
    d->setObjectforKey(stardust, h.createKey("SS_STARDUST"));
    // The companion is fixed at the hash of 150 whatever stardust holds: passing 151 gives a
    // mismatch, while the double 150.0 still agrees with it.
    d->setObjectforKey(h.createHashedValue(150), h.createHashKey("SS_STARDUST"));
    d->setObjectforKey(integer(hints), h.createKey("SS_HINTS"));
    d->setObjectforKey(h.createHashedValue(hints), h.createHashKey("SS_HINTS"));
    for (const char* name :
         {"COMMON_TOTAL_HARD_GOT", "COMMON_FREE_HARD_GOT", "COMMON_CURRENT_FREE_HARD", "COMMON_PAID_HARD_GOT",
          "COMMON_CURRENT_PAID_HARD", "COMMON_HINTS_USED_ANALYTICS", "COMMON_HINTS_BOUGHT"}) {
        // Counters go under their plain names, unlike the balances, so a record from another seed
        // still shows them.
        d->setObjectforKey(integer(counters), key(name));
    }
    return d;
}

class ConsumablesTest : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        // Opened after the base set-up, so that the test bodies find the store ready for their
        // first set().
        open();
    }
};

} // namespace

TEST_F(ConsumablesTest, KeysAreDigestsOfTheTextAndTheSeed) {
    DefaultSlotHasher a(key("SEED-1"));
    DefaultSlotHasher b(key("SEED-2"));
    std::string k = a.createKey("SS_STARDUST")->getUtf8();
    EXPECT_EQ(32u, k.size());
    EXPECT_EQ(k, DefaultSlotHasher(key("SEED-1")).createKey(key("SS_STARDUST"))->getUtf8());
    EXPECT_NE(k, a.createKey("SS_STARDUSt")->getUtf8());
    EXPECT_NE(k, b.createKey("SS_STARDUST")->getUtf8());
    EXPECT_NE(k, a.createHashKey("SS_STARDUST")->getUtf8());
    // The sign takes part in the hash, so a negative balance cannot pass with the companion of its
    // positive twin.
    EXPECT_NE(a.createHashedValue(-5)->getUtf8(), a.createHashedValue(5)->getUtf8());
    // The companion word is a setting.
    std::string companion = a.createHashKey("SS_STARDUST")->getUtf8();
    EnvGuard env;
    env.set("BRIX_CONSUMABLES_SUFFIX", "qwer");
    // The hasher was built before the variable changed, so this also shows that the word is read
    // at each call rather than kept from construction.
    EXPECT_NE(companion, a.createHashKey("SS_STARDUST")->getUtf8());
}

TEST_F(ConsumablesTest, TheEntriesCarryBothBalancesWithTheirCompanionsAndTheSevenCounters) {
    SecureProps::SS_STARDUST.set(42);
    SecureProps::SS_HINTS.set(6);
    CommonProps::COMMON_HINTS_BOUGHT.set(2);
    BrixConsumablesSlot slot(std::make_unique<DefaultSlotHasher>(key("SEED")));
    KaDictionary* entries = slot.createEntries();
    DefaultSlotHasher h(key("SEED"));
    // Two balances, two companions and seven counters make 11, so counters still at zero are
    // written too.
    EXPECT_EQ(11, entries->count());
    EXPECT_EQ(42, intEntry(entries, h.createKey("SS_STARDUST")->getUtf8()));
    EXPECT_EQ(h.createHashedValue(42)->getUtf8(), textEntry(entries, h.createHashKey("SS_STARDUST")->getUtf8()));
    EXPECT_EQ(6, intEntry(entries, h.createKey("SS_HINTS")->getUtf8()));
    EXPECT_EQ(2, intEntry(entries, "COMMON_HINTS_BOUGHT"));
    EXPECT_EQ(0, intEntry(entries, "COMMON_CURRENT_PAID_HARD"));
}

TEST_F(ConsumablesTest, ABalanceComesBackOnlyWhenItsCompanionMatchesAndItIsTheLargerOne) {
    struct Case {
        const char* name;
        std::function<void()> local;
        std::function<KaDictionary*(SlotHasher&)> cloud;
        int stardust;
        int hints;
        // A negative value means the five differ; the loop then checks two of them by name.
        int stardustCounter; // each of the five
        int hintsCounter;    // each of the two
    };
    // One case captures this hasher by reference, so it must outlive the table. Its different seed
    // puts the balances under keys the slot does not look up.
    DefaultSlotHasher other(key("ANOTHER-DEVICE"));
    const Case cases[] = {
        {"same device, nothing used yet", [] {}, [](SlotHasher& h) { return cloudRecord(h, integer(150), 7, 5); }, 150,
         7, 5, 5},
        {"stardust used here", [] { CommonProps::COMMON_STARDUST_USED.set(1); },
         [](SlotHasher& h) { return cloudRecord(h, integer(150), 7, 5); }, 0, 7, 0, 5},
        {"hints used here", [] { CommonProps::COMMON_HINTS_USED.set(2); },
         [](SlotHasher& h) { return cloudRecord(h, integer(150), 7, 5); }, 150, 0, 5, 0},
        {"a balance edited without its companion", [] {},
         [](SlotHasher& h) { return cloudRecord(h, integer(151), 7, 5); }, 0, 7, 0, 5},
        {"a balance kept as a double", [] {}, [](SlotHasher& h) { return cloudRecord(h, real(150.0), 7, 5); }, 150, 7,
         5, 5},
        {"written by another device", [] {}, [&](SlotHasher&) { return cloudRecord(other, integer(150), 7, 5); }, 0, 0,
         0, 0},
        {"no companion", [] {},
         [](SlotHasher& h) {
             KaDictionary* d = cloudRecord(h, integer(150), 7, 5);
             // The hints pair stays intact, so 7 hints still arrive while stardust stays 0: each
             // balance is judged on its own.
             d->removeObjectForKey(h.createHashKey("SS_STARDUST"));
             return d;
         },
         0, 7, 0, 5},
        // The local balance grew meanwhile (stars-way rewards, say): it is not lost to the cloud's.
        {"a larger local balance",
         [] {
             SecureProps::SS_STARDUST.set(200);
             CommonProps::COMMON_TOTAL_HARD_GOT.set(200);
         },
         [](SlotHasher& h) { return cloudRecord(h, integer(150), 7, 5); }, 200, 7, -1, 5},
        {"counters take the larger",
         [] {
             // 10 is below the cloud's 150, so the balance is taken and the counters merge: the
             // larger of 9 and 5 is 9.
             SecureProps::SS_STARDUST.set(10);
             for (int i = 0; i < 5; ++i) {
                 stardustCounters()[i]->set(9);
             }
         },
         [](SlotHasher& h) { return cloudRecord(h, integer(150), 7, 5); }, 150, 7, 9, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before local(): a COMMON_STARDUST_USED of 1 left by one case would make the
        // next refuse its 150.
        reinstall();
        c.local();
        BrixConsumablesSlot slot(std::make_unique<DefaultSlotHasher>(Device::getUDID()));
        slot.tryToApplyLocal(c.cloud(*slot.getHasher()));
        EXPECT_EQ(c.stardust, SecureProps::SS_STARDUST.get());
        EXPECT_EQ(c.hints, SecureProps::SS_HINTS.get());
        if (c.stardustCounter >= 0) {
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(c.stardustCounter, stardustCounters()[i]->get()) << stardustCounters()[i]->key()->getUtf8();
            }
        } else {
            EXPECT_EQ(200, CommonProps::COMMON_TOTAL_HARD_GOT.get());
            // The local 200 beats the cloud's 150, so the stardust counters are not merged either:
            // this one stays 0 instead of becoming 5.
            EXPECT_EQ(0, CommonProps::COMMON_PAID_HARD_GOT.get());
        }
        // These two follow the hints balance alone: refused stardust leaves them at 5, while hints
        // used locally keep them at 0.
        EXPECT_EQ(c.hintsCounter, CommonProps::COMMON_HINTS_USED_ANALYTICS.get());
        EXPECT_EQ(c.hintsCounter, CommonProps::COMMON_HINTS_BOUGHT.get());
        // Every write was signed.
        EXPECT_TRUE(SecureProps::assertValidness());
    }
}
