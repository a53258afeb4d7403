// The declared events and the supervisor: which service gets which event with which dictionary, the player's state
// each global parameter reports, the first service's cut to the parameters set last, and the file log line that
// every event leaves, also before the services are started.

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/Store.h"
#include "game/analytics/AnalyticsEvent.h"
#include "game/analytics/AnalyticsSupervisor.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "tests/game/analytics/AnalyticsTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>

namespace {

using namespace analyticstest;

// The dictionary takes the object first and the key second, the reverse of this helper's own
// parameters, so the two calls inside must not be swapped. The value is boxed as 64 bits, whatever
// integer the test passes.
void setNumber(KaDictionary* d, const std::string& key, int64_t value) {
    d->setObjectforKey(KaNumber::createWithInt64(value), KaString::createWithUtf8(key.c_str()));
}

void setText(KaDictionary* d, const std::string& key, const std::string& value) {
    d->setObjectforKey(KaString::createWithUtf8(value.c_str()), KaString::createWithUtf8(key.c_str()));
}

// Walks the whole table of declared events, so a new event is checked without touching this test
// unless it brings a new family or stays off the second service.
TEST(AnalyticsEvents, NamesAreUpperCaseWithAFamilyPrefixAndOnlyTwoStayOffTheSecondService) {
    const std::set<std::string> families = {"LAUNCH_",   "MAP_",        "CAULDRON_",    "GAME_", "SHOP_",
                                            "CURRENCY_", "CARTOONSEL_", "SPONSORSHIP_", "ADS_"};
    std::set<std::string> seen;
    std::set<std::string> firstOnly;
    for (const AnalyticsEvent* event : AnalyticsEvents::declared()) {
        const std::string name = event->name->getUtf8();
        // insert() reports false in its second member when the name is already in the set, which
        // is how a duplicate is found.
        EXPECT_TRUE(seen.insert(name).second) << name << " is declared twice";
        for (char c : name) {
            // The cast matters because std::isupper is undefined for a negative char. Digits fail
            // here too, so a name is made of capitals and underscores alone.
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c)) || c == '_') << name;
        }
        // Cuts the name just after its first underscore: "GAME_MENUBT_PRESSED" has it at index 4
        // and gives "GAME_". A name with no underscore gives npos + 1, which wraps to 0, so the
        // prefix is empty and the lookup fails as it should.
        EXPECT_TRUE(families.count(name.substr(0, name.find('_') + 1))) << name;
        EXPECT_TRUE(event->flags & AnalyticsEvent::FIRST_SERVICE) << name;
        if (!(event->flags & AnalyticsEvent::SECOND_SERVICE)) {
            firstOnly.insert(name);
        }
    }
    // Comparing whole sets catches both directions: a third event that loses the second service,
    // and one of these two that gains it.
    EXPECT_EQ(firstOnly, (std::set<std::string>{"GAME_MENUBT_PRESSED", "GAME_GOBBO_TRANSFORMED"}));
}

class Supervisor : public AnalyticsTest {};

// The event is logged first and the services are started afterwards, so this also shows that early
// events are not kept and sent later. Starting the services before the log call would test
// nothing.
TEST_F(Supervisor, BeforeTheServicesStartAnEventReachesOnlyTheFileLog) {
    brixtest::LogCapture log;
    AnalyticsSupervisor::instance()->log(&AnalyticsEvents::MAP_CROSSSTAND_SHOWN);
    EXPECT_TRUE(log.contains("MAP_CROSSSTAND_SHOWN"));
    startServices();
    EXPECT_TRUE(lines.all(FIRST).empty());
    EXPECT_TRUE(lines.all(SECOND).empty());
}

TEST_F(Supervisor, EachServiceGetsTheEventsItsFlagsNameWithItsOwnDictionary) {
    startServices();
    brixtest::LogCapture log;
    AnalyticsSupervisor::instance()->log(&AnalyticsEvents::GAME_MENUBT_PRESSED);
    AnalyticsSupervisor::instance()->log(&AnalyticsEvents::GAME_LEVEL_COMPLETED, [](KaDictionary* d) {
        setText(d, "reason", "won");
        setNumber(d, "result", 3);
    });
    const Json::Value own = object({{"reason", "won"}, {"result", 3}});

    const std::vector<Json::Value> first = lines.all(FIRST);
    // An assertion that stops the test, because the lines below index the entries by position.
    ASSERT_EQ(names(first), (std::vector<std::string>{"GAME_MENUBT_PRESSED", "GAME_LEVEL_COMPLETED"}));
    // An event without parameters of its own still carries the player's progress to the first
    // service.
    EXPECT_EQ(first[0]["params"], object({{"levels_won", "0_0"}}));
    EXPECT_EQ(first[1]["params"], object({{"levels_won", "0_0"}, {"reason", "won"}, {"result", 3}}));

    const std::vector<Json::Value> second = lines.all(SECOND);
    ASSERT_EQ(names(second), std::vector<std::string>{"GAME_LEVEL_COMPLETED"});
    std::set<std::string> keys;
    for (const std::string& key : second[0]["params"].getMemberNames()) {
        keys.insert(key);
    }
    // The second service's dictionary must hold the keys of the supervisor's own array, then the
    // two names added by hand, "packs_unlocked" and "tablet", and the event's "reason" and
    // "result". Key sets are compared, so a missing key and a surplus one both fail.
    std::set<std::string> expected(std::begin(AnalyticsSupervisor::GLOBAL_PARAMETERS),
                                   std::end(AnalyticsSupervisor::GLOBAL_PARAMETERS));
    expected.insert({"packs_unlocked", "tablet", "reason", "result"});
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(ownParams(second[0], SECOND), own);
    EXPECT_EQ(second[0]["properties"], object({{"app", "Brix"}, {"version", "1.2.3"}}));
    EXPECT_EQ(first[0]["properties"], object({{"version", "1.2.3"}}));
    // One file log line per event, whatever the services got.
    EXPECT_TRUE(log.contains("GAME_MENUBT_PRESSED"));
    EXPECT_TRUE(log.contains("GAME_LEVEL_COMPLETED"));
}

// Each row sets one piece of the player's state and reads it back from the parameter that reports it.
TEST_F(Supervisor, TheGlobalParametersReportThePlayersStateAtTheMomentOfTheEvent) {
    startServices();
    struct Case {
        const char* key;
        Json::Value fresh; // on a fresh install
        std::function<void()> change;
        Json::Value changed;
    };
    // Builds a change step for an integer preference. The lambda outlives this call inside the
    // table, so it captures the key pointer and the value by copy. The setter takes the value
    // before the key.
    auto intPref = [](const KaString* key, int value) {
        return [key, value] { Preferences::instance->setIntForKey(value, key, false); };
    };
    // Rows with an empty change expect the same answer twice: they pin values that this test does
    // not move. The others must give a changed value that differs from the fresh one, or the row
    // would prove nothing.
    const Case cases[] = {
        {"market", "AppleAppStore", [] {}, "AppleAppStore"},
        {"game_type", "paid", [] {}, "paid"},
        {"current_hard", 0, [] { SecureProps::SS_STARDUST.set(120); }, 120},
        {"hints_left", 0, [] { SecureProps::SS_HINTS.set(4); }, 4},
        {"cartoons_watched", 0, intPref(Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED, 6), 6},
        {"age", 0, intPref(Pyx2Preferences::PREFS_USER_AGE, 11), 11},
        {"energy_zero", 0, [] { CommonProps::COMMON_COUNT_ENERGY_ZERO.set(2); }, 2},
        {"hints_bought", 0, [] { CommonProps::COMMON_HINTS_BOUGHT.set(9); }, 9},
        {"cohort_day", "", [] { CommonProps::COMMON_COHORT_DAY.set("5.3.2015"); }, "5.3.2015"},
        {"media_source", "", [] { CommonProps::COMMON_MEDIA_SOURCE.set("Organic"); }, "Organic"},
        {"session", 0, [] { CommonProps::COMMON_SESSION_NUMBER.set(7); }, 7},
        {"days_after_install", 0, [] { CommonProps::COMMON_DAYS_PLAYED.set(3); }, 3},
        {"levels_won", "0_0",
         [] {
             // The reported text is pack, underscore, level, so pack 2 and level 14 read back as
             // "2_14", and the untouched state as "0_0".
             CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.set(2);
             CommonProps::COMMON_MAX_COMPLETED_LEVEL.set(14);
         },
         "2_14"},
        {"levels_completed", 0,
         [] {
             // The two won levels lie in different packs, so the expected 2 is a total over packs
             // and not the count of one pack.
             StateHelper::setLevelStatus(0, 0, StateHelper::UNLOCKED | StateHelper::WON);
             StateHelper::setLevelStatus(1, 3, StateHelper::UNLOCKED | StateHelper::WON);
         },
         2},
        {"packs_unlocked", 1, [] { StateHelper::setPackStatus(3, 1); }, 2},
        {"money_spent", 0, [] { CommonProps::COMMON_MONEY_SPENT.set(5); }, 5},
        {"total_hard_spent", 0, [] { CommonProps::COMMON_STARDUST_USED.set(300); }, 300},
        // The network monitor's answer; no service address is not offline.
        {"offline", 0, [] { Store::reachability() = [] { return false; }; }, 1},
        {"push_enabled", 0, [] {}, 0},
        {"tablet", 0, [] {}, 0},
        {"config_number", "", [] {}, ""},
    };
    // Logs a harmless event and reads the parameter from the newest line the second service wrote
    // for it. With no new line it returns a null value, which equals none of the expected ones, so
    // the row fails instead of reading past an empty vector.
    auto reported = [&](const char* key) {
        AnalyticsSupervisor::instance()->log(&AnalyticsEvents::MAP_SCREEN_SHOWN);
        const std::vector<Json::Value> fresh = lines.fresh(SECOND);
        return fresh.empty() ? Json::Value() : fresh.back()["params"][key];
    };
    // All fresh values are read before the first change, because the changes below are not undone
    // between rows.
    for (const Case& c : cases) {
        EXPECT_EQ(reported(c.key), c.fresh) << c.key << " on a fresh install";
    }
    // State piles up from row to row, so a row's change must not move a value that a later row
    // expects. The won levels above, for instance, leave the pack count at 1 until pack 3 is
    // opened.
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(reported(c.key), c.changed) << c.key;
    }
    // The device identifier and the version are the platform's.
    const Json::Value last = lines.all(SECOND).back()["params"];
    // These two depend on the machine that runs the test, so only their presence is checked.
    EXPECT_FALSE(last["uuid"].asString().empty());
    EXPECT_FALSE(last["version"].asString().empty());
}

TEST_F(Supervisor, AnEventParameterNamedLikeAGlobalOneReplacesIt) {
    startServices();
    // The global value is a number and the event's is text, so the check below would also notice a
    // mix of the two.
    CommonProps::COMMON_SESSION_NUMBER.set(4);
    AnalyticsSupervisor::instance()->log(&AnalyticsEvents::SHOP_SCREEN_SHOWN, [](KaDictionary* d) {
        setText(d, "session", "mine");
        setText(d, "levels_won", "ours");
    });
    const std::vector<Json::Value> second = lines.all(SECOND);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]["params"]["session"], "mine");
    EXPECT_EQ(second[0]["params"]["levels_won"], "ours");
    // The first service's own "levels_won" gives way to the event's too, and holds one place.
    const std::vector<Json::Value> first = lines.all(FIRST);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["params"]["levels_won"], "ours");
    // The two places are "session" and "levels_won"; a third would mean that the supervisor's own
    // value was sent beside the event's.
    EXPECT_EQ(first[0]["params"].size(), 2u);
}

TEST_F(Supervisor, TheFirstServiceGetsOnlyTheNineParametersSetLast) {
    startServices();
    AnalyticsSupervisor::instance()->log(&AnalyticsEvents::ADS_AD_SHOWN, [](KaDictionary* d) {
        // Twelve parameters are three more than fit. Their names also tell setting order from
        // alphabetical order: sorted as text, "p10" comes before "p2", and the last nine would
        // then be p12 and p2 to p9 instead of p4 to p12.
        for (int i = 1; i <= 12; ++i) {
            setNumber(d, "p" + std::to_string(i), i);
        }
    });
    Json::Value lastNine(Json::objectValue);
    Json::Value all(Json::objectValue);
    for (int i = 1; i <= 12; ++i) {
        all["p" + std::to_string(i)] = i;
        // 12 - 9 = 3, so p1 to p3 are the ones set too early to be kept.
        if (i > 3) {
            lastNine["p" + std::to_string(i)] = i;
        }
    }
    const std::vector<Json::Value> first = lines.all(FIRST);
    const std::vector<Json::Value> second = lines.all(SECOND);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // ownParams leaves out what the supervisor adds itself, so "levels_won" is checked separately
    // below. It comes on top of the nine and does not push one of them out.
    EXPECT_EQ(ownParams(first[0], FIRST), lastNine);
    EXPECT_EQ(first[0]["params"]["levels_won"], "0_0");
    EXPECT_EQ(ownParams(second[0], SECOND), all);
}

} // namespace
