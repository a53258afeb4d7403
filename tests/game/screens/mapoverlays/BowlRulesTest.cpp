// The reward bowl's rules: how its countdown survives the app being closed (the device clock moved back and forth,
// no server time, a server clock ahead), the countdown's text, the reward choice and what a collect pays.

#include "game/screens/mapoverlays/BowlRules.h"
#include "common/classes/Local/General/ServerConfig/BowlConfiguration.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each test drives BowlRules directly, with no map or screen, on two clocks it moves by hand. The
// first test restores, starts and saves one BowlRules, moves the clocks, then restores a second
// one, so the two share nothing but what is stored. The other tests step the count with tick, try
// restarts under different conditions, and pay out rewards. State outside the objects lives in
// CommonProps and SecureProps, so loops put it back between rows.
class BowlRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = kaAlloc<BrixPreferences>()->init();
        // The clocks read the two fields, so adding to steady or system moves time at once, with
        // no waiting.
        brix::Time::setClocks([this] { return steady; }, [this] { return system; });
        config.period = 3600;
        config.firstPeriod = 3600;
        config.rewards = {{"stardust", 5}, {"hints", 2}};
    }
    void TearDown() override {
        // The lambdas capture this, so they must go before the fixture does.
        brix::Time::setClocks(nullptr, nullptr);
        release(prefs);
    }

    BrixPreferences* prefs = nullptr;
    int64_t steady = 1000;
    int64_t system = 1'700'000'000;
    BowlConfiguration config;
};

TEST_F(BowlRulesTest, AClosedAppFindsTheBowlAsTheClocksSay) {
    const struct {
        // Without server time the system clock decides: set back 3600 s, a 3600 s countdown has
        // 7200 s left, and the first step shows 01:59:59. With server time the system clock is
        // ignored: 10 s passed leave 3590 s, shown as 00:59:49 after one step.
        const char* name;
        std::optional<int64_t> serverAtStart; // no server time when empty
        int64_t steadyPassed;
        int64_t systemPassed;
        int64_t serverPassed;
        BowlRules::State state;
        const char* firstStep; // the countdown's first step after reopening; "" when full
    } cases[] = {
        {"no server, half an hour", std::nullopt, 1800, 1800, 0, BowlRules::COOKING, "00:29:59"},
        {"no server, the whole hour", std::nullopt, 3600, 3600, 0, BowlRules::FULL, ""},
        {"no server, device clock two hours ahead", std::nullopt, 10, 7200, 0, BowlRules::FULL, ""},
        {"no server, device clock an hour back", std::nullopt, 10, -3600, 0, BowlRules::COOKING, "01:59:59"},
        {"server ahead of a sleeping device", 1'800'000'000, 10, 10, 4000, BowlRules::FULL, ""},
        {"server time beats a clock moved ahead", 1'800'000'000, 10, 7200, 10, BowlRules::COOKING, "00:59:49"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without a server come first, since nothing in the loop takes an anchor away once it
        // is set.
        if (c.serverAtStart) {
            ServerTimeRefresher::anchor(*c.serverAtStart);
        }
        BowlRules started;
        started.restore(config);
        ASSERT_TRUE(started.start(true));
        // The saved countdown is what the second BowlRules picks up in restore.
        started.saveTimer();

        steady += c.steadyPassed;
        system += c.systemPassed;
        if (c.serverAtStart) {
            // Anchored again after the clocks moved, as on a reopening that hears from the server:
            // it may report 4000 s where the steady clock counted 10.
            ServerTimeRefresher::anchor(*c.serverAtStart + c.serverPassed);
        }
        BowlRules reopened;
        reopened.restore(config);
        EXPECT_EQ(c.state, reopened.state);
        if (c.state == BowlRules::COOKING) {
            // More than a second is already gathered, so a tick of no length makes exactly one
            // step.
            reopened.tickAccumulator = 1.1f;
            reopened.tick(0);
            EXPECT_EQ(c.firstStep, reopened.shownText);
        }
        // The next case starts from an empty bowl.
        CommonProps::COMMON_BOWL_NOT_FINISHED.set(false);
        // Left set, this flag would put the next start under the restart rules, which wait for the
        // last countdown.
        CommonProps::COMMON_BOWL_USED.set(false);
    }
}

TEST_F(BowlRulesTest, AStartShowsOneSecondLessAfterItsFirstStepAndFillsWhenTheCountReachesOne) {
    BowlRules bowl;
    bowl.restore(config);
    ASSERT_TRUE(bowl.start(true));
    EXPECT_EQ(BowlRules::COOKING, bowl.state);
    EXPECT_FALSE(bowl.tick(0.6f));
    // The sum is now 1.2 s, yet the step comes only on the next tick: the gathered time is checked
    // before the tick's own time is added.
    EXPECT_FALSE(bowl.tick(0.6f));
    EXPECT_EQ("", bowl.shownText) << "no step before a second gathered";
    EXPECT_FALSE(bowl.tick(0.1f));
    EXPECT_EQ("00:59:59", bowl.shownText);
    // Jumps to the end of the hour. At one the bowl fills instead of showing 00:00:00, and tick
    // returns true to tell it.
    bowl.secondsShown = 1;
    bowl.tickAccumulator = 1.1f;
    EXPECT_TRUE(bowl.tick(0));
    EXPECT_EQ(BowlRules::FULL, bowl.state);
    EXPECT_FALSE(bowl.start(true)) << "a full bowl does not start";
}

TEST_F(BowlRulesTest, TwoDigitsClampAndLongCountdownsShowNinetyNineHours) {
    const struct {
        long long value;
        const char* text;
    } digits[] = {{-5, "00"}, {7, "07"}, {99, "99"}, {150, "99"}};
    for (const auto& d : digits) {
        EXPECT_EQ(d.text, BowlRules::twoDigitsNumber(d.value)) << d.value;
    }
    EXPECT_EQ("99:00:00", BowlRules::countdownText(101 * 3600));
    EXPECT_EQ("00:00:01", BowlRules::countdownText(1));
}

TEST_F(BowlRulesTest, ARestartAfterTheFirstRewardWaitsForTheNetworkAndTheCountdown) {
    BowlRules bowl;
    bowl.restore(config);
    // A used bowl makes the next start a restart, which has conditions of its own.
    CommonProps::COMMON_BOWL_USED.set(true);
    EXPECT_FALSE(bowl.start(false)) << "offline";
    EXPECT_EQ(BowlRules::EMPTY, bowl.state);
    bowl.timer = brix::Timer(30);
    EXPECT_FALSE(bowl.start(true)) << "the last countdown still runs";
    bowl.timer = brix::Timer(0);
    EXPECT_TRUE(bowl.start(true));
    // The two refused starts above were not counted.
    EXPECT_EQ(1, CommonProps::COMMON_BOWL_LAUNCHES.get());
}

TEST_F(BowlRulesTest, RewardsChosenInTheSameSecondAgreeAndEachKindPaysItsOwnWay) {
    BowlRules bowl;
    bowl.setReward(config, 1'700'000'123);
    const std::string first = SecureProps::SS_BOWL_REWARD_TYPE.get();
    // Cleared so that the second call has to choose again; a type left from the first would agree
    // by itself.
    SecureProps::SS_BOWL_REWARD_TYPE.set("");
    bowl.setReward(config, 1'700'000'123);
    EXPECT_EQ(first, SecureProps::SS_BOWL_REWARD_TYPE.get());
    EXPECT_TRUE(CommonProps::COMMON_BOWL_USED.get());
    EXPECT_EQ(config.period, bowl.period);

    // Energy stops at 30: 25 and 10 potions give 30, not 35. An unknown type pays nothing and
    // leaves the energy at 3, but the collect still succeeds.
    const struct {
        const char* type;
        int amount;
        int energyBefore;
        int stardust, hints, energy;
    } pays[] = {
        {"stardust", 5, 0, 5, 0, 0},
        {"hints", 2, 0, 0, 2, 0},
        {"potions", 10, 25, 0, 0, 30},
        {"mystery", 4, 3, 0, 0, 3},
    };
    for (const auto& p : pays) {
        SCOPED_TRACE(p.type);
        // Balances start from zero in each row, so the expected numbers are totals and not gains.
        SecureProps::batchUpdate([&] {
            SecureProps::SS_STARDUST.set(0);
            SecureProps::SS_HINTS.set(0);
            SecureProps::SS_ENERGY_CURRENT.set(p.energyBefore);
            SecureProps::SS_BOWL_REWARD_TYPE.set(p.type);
            SecureProps::SS_BOWL_REWARD_AMOUNT.set(p.amount);
        });
        bowl.state = BowlRules::FULL;
        EXPECT_TRUE(bowl.collect());
        EXPECT_EQ(BowlRules::EMPTY, bowl.state);
        EXPECT_EQ(p.stardust, SecureProps::SS_STARDUST.get());
        EXPECT_EQ(p.hints, SecureProps::SS_HINTS.get());
        EXPECT_EQ(p.energy, SecureProps::SS_ENERGY_CURRENT.get());
    }
    // One for each row, the unknown type included.
    EXPECT_EQ(4, CommonProps::COMMON_BOWL_GIFT_COLLECTED.get());
}

} // namespace
