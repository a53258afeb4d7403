// The stardust wallet: which counters each gain and spend moves, what it tells the bus and in which order, the
// spend test, the refusals, and the counters' invariants under long random runs of gains, spends and cloud
// restores.

#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/Store/Sources.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A copy of the wallet's counters. Once a gain or a spend has settled them, balance is currentFree
// + currentPaid and totalGot is freeGot + paidGot. Spending lowers the current parts and leaves
// the got ones alone.
struct Counters {
    int balance, totalGot, freeGot, paidGot, currentFree, currentPaid, used, spends;
    // Compares every field, so one EXPECT_EQ also catches a counter that should have stayed still.
    bool operator==(const Counters&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counters& c) {
    return os << "{balance " << c.balance << ", got " << c.totalGot << " = " << c.freeGot << " free + " << c.paidGot
              << " bought, now " << c.currentFree << " free + " << c.currentPaid << " bought, used " << c.used << " in "
              << c.spends << "}";
}

Counters counters() {
    // The values go in by position and have to keep the order of the fields in Counters.
    return {SecureProps::SS_STARDUST.get(),
            CommonProps::COMMON_TOTAL_HARD_GOT.get(),
            CommonProps::COMMON_FREE_HARD_GOT.get(),
            CommonProps::COMMON_PAID_HARD_GOT.get(),
            CommonProps::COMMON_CURRENT_FREE_HARD.get(),
            CommonProps::COMMON_CURRENT_PAID_HARD.get(),
            CommonProps::COMMON_STARDUST_USED.get(),
            CommonProps::COMMON_HARD_PURCHASE_COUNT.get()};
}

// Every event of the wallet, in the order it came, as one line each.
class WalletEvents {
public:
    WalletEvents() {
        // The handlers capture this, so the object has to stay where it was built while it is
        // subscribed. One list takes all four kinds of event, which lets a test check their order.
        handles_.push_back(sharedEventBus().subscribe<Events::HardCurrencyGained>([this](Events::HardCurrencyGained e) {
            lines.push_back("gained " + std::to_string(e.amount) + " " + e.source->getUtf8());
        }));
        handles_.push_back(sharedEventBus().subscribe<Events::HardCurrencySpent>([this](Events::HardCurrencySpent e) {
            lines.push_back("spent " + std::to_string(e.amount) + " " + e.source->getUtf8());
        }));
        handles_.push_back(sharedEventBus().subscribe<Events::HardCurrencyLack>([this](Events::HardCurrencyLack e) {
            lines.push_back("lack " + std::to_string(e.missing) + " " + e.source->getUtf8());
        }));
        handles_.push_back(
            sharedEventBus().subscribe<Events::HardCurrencyChanged>([this](Events::HardCurrencyChanged e) {
                // What a counter drawn in the handler would read.
                lines.push_back("balance " + std::to_string(e.balance) + " stored " +
                                std::to_string(SecureProps::SS_STARDUST.get()));
            }));
    }
    // Hands over the lines and leaves the list empty, so each check sees only what came since the
    // previous take.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;

private:
    std::vector<SubscriptionHandle> handles_;
};

class DustHelperTest : public brixtest::PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        open();
    }
    // A wallet holding free and bought stardust.
    void holding(int free, int bought) {
        // CAULDRON counts as free and IAP as bought. The take at the end drops the events of these
        // two gains, so a test sees only its own.
        DustHelper::gainDust(free, Sources::CAULDRON);
        DustHelper::gainDust(bought, Sources::IAP);
        events.take();
    }
    WalletEvents events;
};

// The match is exact: capitals, a trailing space or a trailing NUL each make the gain a free one.
// All cases add 12 to the same wallet, so the expectation is built from the counters just before
// each gain.
TEST_F(DustHelperTest, OnlyTheSourceIapCountsAsBought) {
    struct Case {
        // A std::string and not a char pointer, which would lose the NUL that ends the
        // four-character case.
        std::string source;
        bool bought;
    };
    const Case cases[] = {
        {"iap", true},         {"IAP", false},     {"", false}, {"iap ", false}, {std::string("iap\0", 4), false},
        {"starstring", false}, {"cauldron", false}};
    int balance = 0;
    for (const Case& c : cases) {
        const Counters before = counters();
        DustHelper::gainDust(12, c.source);
        balance += 12;
        Counters expected = before;
        expected.balance = balance;
        expected.totalGot += 12;
        (c.bought ? expected.paidGot : expected.freeGot) += 12;
        (c.bought ? expected.currentPaid : expected.currentFree) += 12;
        EXPECT_EQ(expected, counters()) << "source \"" << c.source << "\"";
    }
}

TEST_F(DustHelperTest, AGainTellsTheAmountThenTheNewBalance) {
    DustHelper::gainDust(25, Sources::STARSTRING);
    EXPECT_EQ((std::vector<std::string>{"gained 25 starstring", "balance 25 stored 25"}), events.take());
    // A gain of 0 is not refused: it sends both events and leaves the balance at 25.
    DustHelper::gainDust(0, Sources::SPONSORBANNER);
    EXPECT_EQ((std::vector<std::string>{"gained 0 sponsorbanner", "balance 25 stored 25"}), events.take());
}

TEST_F(DustHelperTest, ASpendUsesTheFreePartFirst) {
    holding(10, 50);
    // The 10 free go first and the other 20 come from the 50 bought, which leaves 0 free and 30
    // bought.
    DustHelper::spendDust(30, Sources::PACK);
    const Counters c = counters();
    EXPECT_EQ(30, c.balance);
    EXPECT_EQ(0, c.currentFree);
    EXPECT_EQ(30, c.currentPaid);
    EXPECT_EQ(30, c.used);
    EXPECT_EQ(1, c.spends);
    // What was ever gained does not move.
    EXPECT_EQ(60, c.totalGot);
    EXPECT_EQ((std::vector<std::string>{"spent 30 pack", "balance 30 stored 30"}), events.take());
}

TEST_F(DustHelperTest, ASpendOfNothingStillCountsAndTells) {
    holding(5, 0);
    DustHelper::spendDust(0, Sources::ENERGY);
    EXPECT_EQ(1, counters().spends);
    EXPECT_EQ(5, counters().balance);
    EXPECT_EQ((std::vector<std::string>{"spent 0 energy", "balance 5 stored 5"}), events.take());
}

// canSpendDust reports amount minus balance, and only when something is missing: 41 - 40 = 1, and
// the largest int less 40 is 2147483607. It takes nothing, so the balance is still 40 after the
// last case.
TEST_F(DustHelperTest, TheSpendTestTellsOnlyWhatIsMissing) {
    holding(40, 0);
    struct Case {
        int amount;
        bool possible;
        std::vector<std::string> told;
    };
    const Case cases[] = {{0, true, {}},
                          {40, true, {}},
                          {41, false, {"lack 1 unlock_all"}},
                          {1000, false, {"lack 960 unlock_all"}},
                          {std::numeric_limits<int>::max(), false, {"lack 2147483607 unlock_all"}}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.possible, DustHelper::canSpendDust(c.amount, Sources::UNLOCK_ALL)) << c.amount;
        EXPECT_EQ(c.told, events.take()) << c.amount;
    }
    EXPECT_EQ(40, counters().balance);
}

// Each call has to be refused whole: no counter moves, no event is sent and a log line appears.
// The wallet holds 30, so 31 is one too many, and the large gain would pass the largest int by 20.
TEST_F(DustHelperTest, WhatTheWalletCannotDoIsRefusedAndChangesNothing) {
    holding(10, 20);
    const Counters before = counters();
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* logged;
    };
    const Case cases[] = {
        {"a spend above the balance", [] { DustHelper::spendDust(31, Sources::PACK); }, "is refused"},
        {"a negative spend", [] { DustHelper::spendDust(-5, Sources::PACK); }, "is refused"},
        {"a negative gain", [] { DustHelper::gainDust(-5, Sources::CAULDRON); }, "is refused"},
        {"a gain beyond the largest balance",
         [] { DustHelper::gainDust(std::numeric_limits<int>::max() - 10, Sources::IAP); }, "largest balance"},
    };
    for (const Case& c : cases) {
        brixtest::LogCapture log;
        c.run();
        EXPECT_EQ(before, counters()) << c.what;
        EXPECT_TRUE(events.take().empty()) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
    }
    EXPECT_FALSE(DustHelper::canSpendDust(-1, Sources::PACK));
}

TEST_F(DustHelperTest, ABalanceRestoredBehindTheWalletsBackIsCountedAsFreeAtTheNextChange) {
    holding(10, 20);
    // A cloud restore writes the balance alone.
    SecureProps::SS_STARDUST.set(130);
    // The parts still say 10 + 20 while the balance is 130. The missing 100 are booked as free,
    // making 110, and the spend of 50 leaves 60 free and 20 bought.
    DustHelper::spendDust(50, Sources::PACK);
    Counters c = counters();
    EXPECT_EQ(80, c.balance);
    EXPECT_EQ(60, c.currentFree);
    EXPECT_EQ(20, c.currentPaid);
    // A restore to less than the parts: the free part gives way first.
    SecureProps::SS_STARDUST.set(15);
    // The parts are 60 + 20 against a balance of 15, so 65 have to go: all 60 free and 5 bought.
    // The gain of 5 then gives 5 free and 15 bought.
    DustHelper::gainDust(5, Sources::CAULDRON);
    c = counters();
    EXPECT_EQ(20, c.balance);
    EXPECT_EQ(5, c.currentFree);
    EXPECT_EQ(15, c.currentPaid);
    // Gains ever made that no longer add up (the cloud raises counters one by one) are made whole.
    CommonProps::COMMON_TOTAL_HARD_GOT.set(500);
    // The raised total stands and grows to 501, and the free and bought sums are made to add up to
    // it.
    DustHelper::gainDust(1, Sources::CAULDRON);
    c = counters();
    EXPECT_EQ(c.totalGot, c.freeGot + c.paidGot);
    EXPECT_EQ(501, c.totalGot);
}

TEST_F(DustHelperTest, TheCountersKeepTheirInvariantsOverLongRandomRuns) {
    // The fixed seed, with plain remainders and no library distributions, gives the same run under
    // each standard library. On average four steps in ten are gains, four are spends, one is a
    // restore and one leaves the wallet alone.
    std::mt19937 random(20240611);
    const std::string sources[] = {Sources::IAP, Sources::CAULDRON, Sources::STARSTRING, Sources::SPONSORBANNER, "x"};
    int model = 0;
    for (int step = 0; step < 3000; ++step) {
        const int kind = static_cast<int>(random() % 10);
        const int amount = static_cast<int>(random() % 400);
        const std::string& source = sources[random() % 5];
        bool changed = true;
        if (kind < 4) {
            DustHelper::gainDust(amount, source);
            model += amount;
        } else if (kind < 8) {
            // About half of these ask for more than there is.
            const int price = static_cast<int>(random() % static_cast<unsigned>(model + 200));
            const bool possible = DustHelper::canSpendDust(price, source);
            EXPECT_EQ(price <= model, possible);
            // Called even when canSpendDust said no, so refused spends are part of the run; the
            // model then stays as it was.
            DustHelper::spendDust(price, source);
            model -= possible ? price : 0;
        } else if (kind == 8) {
            // A cloud restore: the balance alone changes.
            model = amount;
            SecureProps::SS_STARDUST.set(model);
            // The restore touches neither part, so their sum may differ from the balance until the
            // next gain or spend settles it.
            changed = false;
        } else {
            changed = false;
            events.take();
        }
        const Counters c = counters();
        ASSERT_EQ(model, c.balance) << "step " << step;
        ASSERT_GE(c.currentFree, 0) << "step " << step << " " << c;
        ASSERT_GE(c.currentPaid, 0) << "step " << step << " " << c;
        ASSERT_GE(c.balance, 0) << "step " << step;
        if (changed) {
            ASSERT_EQ(c.balance, c.currentFree + c.currentPaid) << "step " << step << " " << c;
            ASSERT_EQ(c.totalGot, c.freeGot + c.paidGot) << "step " << step << " " << c;
            // Stardust that arrives with a restore is booked as free, so what is left of the
            // bought part stays within what was ever bought.
            ASSERT_GE(c.paidGot, c.currentPaid) << "step " << step << " " << c;
        }
        for (const std::string& line : events.take()) {
            // In "balance 25 stored 25" the number starts at position 8 and ends at the next
            // space. Rebuilding the line from it proves that the store already held the new
            // balance when the event came.
            if (line.rfind("balance ", 0) == 0) {
                const std::string told = line.substr(8, line.find(' ', 8) - 8);
                ASSERT_EQ("balance " + told + " stored " + told, line) << "step " << step;
            }
        }
    }
}

TEST_F(DustHelperTest, TheBalanceAndCountersOutliveARestart) {
    holding(7, 3);
    // Leaves all the counters above zero, with 3 free + 3 bought and 4 used in 1 spend, so one
    // lost in the restart would show.
    DustHelper::spendDust(4, Sources::PACK);
    const Counters before = counters();
    // The plain counters reach the file with the next save, as at every save point of the game.
    prefs->savePreferences();
    relaunch();
    EXPECT_EQ(before, counters());
}

} // namespace
