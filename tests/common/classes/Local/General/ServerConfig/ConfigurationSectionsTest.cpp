// The document's sections: what each member fills, its default when missing or of the wrong type, and the two
// side effects of a parse (the timed sales with their stored start times, and the starting grant paid once).

#include "common/classes/Local/General/ServerConfig/Configuration.h"

#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/platform/LocalNotification.h"
#include "kaframework/ios/FileManager.h"
#include "tests/support/LogCapture.h"

#include "tests/common/classes/Local/General/ServerConfig/ServerConfigTestSupport.h"
#include <sys/stat.h>

namespace {

// The clock each parse gets unless a test passes its own. Sale windows below are laid around it:
// 1699999000 to 1700001000 reaches 1000 seconds to either side.
constexpr int64_t PARSE_NOW = 1700000000;

// A text that fails to deserialize is recorded as a failure with the text itself, but the helper
// still returns a wrapper, so the test goes on.
JSONWrapper document(const std::string& text) {
    bool ok = false;
    json::Value value = json::Deserialize(text, &ok);
    EXPECT_TRUE(ok) << text;
    return JSONWrapper(value);
}

class ConfigurationSectionsTest : public brixtest::ServerConfigTest {
protected:
    // Works on the shared instance and does not recreate it, so a second parse in a test runs over
    // what the first one left. Several tests depend on this to tell values that are reset from
    // values that are kept. The wrapper is a local passed by address and is gone once the call
    // returns.
    Configuration* parse(const std::string& text, int64_t now = PARSE_NOW) {
        JSONWrapper d = document(text);
        Configuration* c = Configuration::instance();
        c->parseSections(&d, now);
        return c;
    }
};

TEST_F(ConfigurationSectionsTest, TheBowlDefaultsToOneStardustAndCountsMinutes) {
    Configuration* c = parse("{}");
    EXPECT_EQ(0, c->bowl->period);
    EXPECT_EQ(0, c->bowl->firstPeriod);
    ASSERT_EQ(1u, c->bowl->rewards.size());
    EXPECT_EQ("stardust", c->bowl->rewards[0].type);
    EXPECT_EQ(1, c->bowl->rewards[0].amount);

    // Both times are given in minutes and stored in seconds: 30 becomes 1800 and 2 becomes 120.
    // The second reward has no type on purpose.
    c = parse(R"({"bowl": {"time": 30, "first_time": 2, "speedup": 25, "first_reward": {"type": "hints", "amount": 3},
                  "rewards": [{"type": "potion", "amount": 1}, {"amount": 4}]}})");
    EXPECT_EQ(1800, c->bowl->period);
    EXPECT_EQ(120, c->bowl->firstPeriod);
    EXPECT_EQ(25, c->bowl->speedupPercent);
    EXPECT_EQ("hints", c->bowl->firstRewardType);
    EXPECT_EQ(3, c->bowl->firstRewardAmount);
    ASSERT_EQ(2u, c->bowl->rewards.size());
    EXPECT_EQ("potion", c->bowl->rewards[0].type);
    // A reward without a type is kept with an empty one, not dropped, so the list has as many
    // entries as the document.
    EXPECT_EQ("", c->bowl->rewards[1].type);
    EXPECT_EQ(4, c->bowl->rewards[1].amount);

    // Minutes too large for seconds stay within range; a wrong type is missing.
    c = parse(R"({"bowl": {"time": 2147483647, "first_time": "5"}})");
    // 2147483647 minutes times 60 would overflow an int, so the period stops at the largest int.
    EXPECT_EQ(2147483647, c->bowl->period);
    // The parse before this one left 120 here. Reading 0 shows that a value of the wrong type puts
    // the default back and does not keep the previous one.
    EXPECT_EQ(0, c->bowl->firstPeriod);
}

TEST_F(ConfigurationSectionsTest, StarsWayRewardsKeepTheFirstAtEachPosition) {
    Configuration* c = parse(R"({"result": {"rewards": [
        {"position": 15, "type": "stardust", "amount": 20}, {"position": 15, "type": "hints", "amount": 1},
        {"position": 30, "type": "potion", "amount": 2}, {"position": 45, "type": "energy", "amount": 9}]}})");
    // Four entries give three positions: the second one at 15 is ignored, so that place keeps its
    // 20 stardust and not the hint.
    ASSERT_EQ(3u, c->resultRewards.size());
    EXPECT_EQ(StarWayConfiguration::Reward::Stardust, c->resultRewards.at(15).type);
    EXPECT_EQ(20, c->resultRewards.at(15).amount);
    EXPECT_EQ(StarWayConfiguration::Reward::Potion, c->resultRewards.at(30).type);
    // A type the configuration does not know still takes its position, marked Unknown.
    EXPECT_EQ(StarWayConfiguration::Reward::Unknown, c->resultRewards.at(45).type);
    EXPECT_TRUE(parse("{}")->resultRewards.empty());
}

TEST_F(ConfigurationSectionsTest, TheCatalogueKeepsItsItemsInOrderWithTheirPictures) {
    int calls = 0;
    // The hook is static and its lambda holds a reference to the local counter, so it has to be
    // cleared before this test returns, or a later parse would write to a dead variable.
    Configuration::productDataRequest() = [&] { ++calls; };
    Configuration* c = parse(R"({"store": {
        "hints": [{"id": "h1", "amount": 5, "picture": "hints_m", "popular": true, "best": "yes",
                   "inapp": "org.brixgame.brix.h1", "dollars": 2},
                  {"id": "h2", "picture": "unknown"}],
        "money": [{"id": "m1", "amount": 100, "picture": "money_xxl", "best": true}],
        "disableAdsInapp": "org.brixgame.brix.noads"}})");
    Configuration::productDataRequest() = nullptr;
    // One request for the whole parse, although the document names several products.
    EXPECT_EQ(1, calls);
    ASSERT_EQ(2u, c->store->hints.size());
    const PaidHints& h1 = c->store->hints[0];
    EXPECT_EQ("h1", h1.id);
    EXPECT_EQ(5, h1.amount);
    EXPECT_EQ(0xC0001A, h1.picture);
    EXPECT_EQ(FxFactory::shop_hint, h1.effect);
    EXPECT_TRUE(h1.popular);
    // "yes" is a string and not a boolean, so it counts as missing and the flag stays false.
    EXPECT_FALSE(h1.best);
    EXPECT_EQ("org.brixgame.brix.h1", h1.inapp);
    EXPECT_EQ(2, h1.dollars);
    // An unknown picture takes the table's first entry.
    EXPECT_EQ(0xC0001C, c->store->hints[1].picture);
    ASSERT_EQ(1u, c->store->money.size());
    EXPECT_EQ(0xC00011, c->store->money[0].picture);
    // The effect follows the section an item is listed in: the document names none, and hints and
    // money get different ones.
    EXPECT_EQ(FxFactory::shop_stardust, c->store->money[0].effect);
    EXPECT_EQ("org.brixgame.brix.noads", c->store->disableAdsInapp);
    EXPECT_TRUE(c->store->f2pHints.empty());

    // An empty document clears the catalogue that the first parse filled. The satiety limits in
    // the next test behave the other way and survive it.
    c = parse("{}");
    EXPECT_TRUE(c->store->hints.empty());
    EXPECT_EQ("", c->store->disableAdsInapp);
}

TEST_F(ConfigurationSectionsTest, SatietyLimitsChangeOnlyForANonEmptyListOfIntegers) {
    Configuration* c = Configuration::instance();
    // Read before any parse, this is the list a new configuration starts with.
    EXPECT_EQ(std::vector<int>{5}, c->energy->satietyLimits);
    // The order of the cases matters, since they share one instance. The first sets 7, 8, 9, the
    // next five are unusable and must leave that list alone, and the last proves that it can still
    // change. One bad element spoils the whole list: [3, "4"] does not become [3].
    const std::pair<const char*, std::vector<int>> cases[] = {
        {R"({"energy": {"satiety-limits": [7, 8, 9]}})", {7, 8, 9}},
        {R"({"energy": {"satiety-limits": [3, "4"]}})", {7, 8, 9}},
        {R"({"energy": {"satiety-limits": []}})", {7, 8, 9}},
        {R"({"energy": {"satiety-limits": 3}})", {7, 8, 9}},
        {R"({"energy": {"satiety-limits": [1.5]}})", {7, 8, 9}},
        {R"({})", {7, 8, 9}},
        {R"({"energy": {"satiety-limits": [4]}})", {4}},
    };
    for (const auto& [text, limits] : cases) {
        EXPECT_EQ(limits, parse(text)->energy->satietyLimits) << text;
    }
}

TEST_F(ConfigurationSectionsTest, TheSatietyIndexFollowsTheCompletedPacksAndWonLevels) {
    // Set before the parse, because parsing already works out the index from this preference.
    prefs->setIntForKey(3, KaString::createWithAscii("COMMON_MAX_COMPLETED_LEVEL_PACK"), false);
    Configuration* c = parse(R"({"energy": {"satiety-limits": [5, 6, 7, 8], "recovery-period": 300,
                                           "ad-watch-per-hour": "3"}})");
    // The index is one less than the stored pack number, held within the list: with four limits, 3
    // gives 2, 9 gives 3 (the last entry), and 0 gives 0 and not a wrapped-around unsigned value.
    EXPECT_EQ(2u, c->energy->satietyIndex);
    EXPECT_EQ(300, c->energy->recoveryPeriod);
    // The document has "3" as a string, so the default of 2 applies. The reduction percent below
    // is absent and falls back to 100.
    EXPECT_EQ(2, c->energy->adWatchPerHour);
    EXPECT_EQ(100, c->energy->adWatchSatietyReductionPercent);
    prefs->setIntForKey(9, KaString::createWithAscii("COMMON_MAX_COMPLETED_LEVEL_PACK"), false);
    // Posting the event is enough to bring the index up to date; no new parse is needed.
    sharedEventBus().post(Events::LevelWon{});
    EXPECT_EQ(3u, c->energy->satietyIndex);
    prefs->setIntForKey(0, KaString::createWithAscii("COMMON_MAX_COMPLETED_LEVEL_PACK"), false);
    sharedEventBus().post(Events::LevelWon{});
    EXPECT_EQ(0u, c->energy->satietyIndex);
    // Even with no limits at all the index names none beyond the list.
    c->energy->satietyLimits.clear();
    // Called directly, since clearing the list posts no event. With an unsigned size of 0, "last
    // entry" computed as size minus one would wrap to a huge number, so the empty list needs its
    // own answer.
    c->energy->updateSatietyIndex();
    EXPECT_EQ(0u, c->energy->satietyIndex);
}

TEST_F(ConfigurationSectionsTest, PacksReadTheirPriceAndStarsByName) {
    Configuration* c = parse(R"({"balance": {"packs": {"walk": {"price": 30, "stars": 40}, "total_price": 900},
                                            "refill_price": 20}})");
    // Index 2 is the walk pack, the one the document prices; the other five read 0 here.
    // BalanceFallbackTest covers a bundle whose default document fills such gaps.
    for (int p = 0; p < 6; ++p) {
        const BalanceConfiguration::Pack& pack = c->balance->pack(static_cast<LevelPack>(p));
        EXPECT_EQ(p == 2 ? 30 : 0, pack.price) << p;
        EXPECT_EQ(p == 2 ? 40 : 0, pack.stars) << p;
    }
    EXPECT_EQ(900, c->balance->totalPrice);
    EXPECT_EQ(20, c->balance->refillPrice);
    // A pack number outside the enum yields a pack with price 0 and does not read past the table.
    EXPECT_EQ(0, c->balance->pack(static_cast<LevelPack>(17)).price);
    EXPECT_EQ("walk", packToStr().at(LEVEL_PACK_WALK));
}

TEST_F(ConfigurationSectionsTest, TheStartingGrantIsPaidOnceAndNeverFromNoDocument) {
    // A value of 1 means the grant is still owed. Paying it sets the flag to 0, which is what
    // stops a second payment.
    SecureProps::SS_INITIAL_VALUES.set(1);
    Configuration* c = Configuration::instance();
    // No document at all: nothing to grant, and the flag waits for a real one.
    c->parseSections(nullptr, PARSE_NOW);
    EXPECT_EQ(1, SecureProps::SS_INITIAL_VALUES.get());
    EXPECT_EQ(0, SecureProps::SS_STARDUST.get());

    parse(R"({"balance": {"stardust": 50, "hints": 3, "potions": 1}})");
    EXPECT_EQ(0, SecureProps::SS_INITIAL_VALUES.get());
    EXPECT_EQ(50, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(3, SecureProps::SS_HINTS.get());
    EXPECT_EQ(1, SecureProps::SS_POTIONS.get());
    // Granted stardust is booked as free, so the total, the free and the current free counters all
    // rise by 50 while the paid counter stays at 0.
    for (const char* key : {"COMMON_TOTAL_HARD_GOT", "COMMON_FREE_HARD_GOT", "COMMON_CURRENT_FREE_HARD"}) {
        EXPECT_EQ(50, values().getInt(key)) << key;
    }
    EXPECT_EQ(0, values().getInt("COMMON_PAID_HARD_GOT"));

    // The flag is 0 by now, so a larger amount in a later document pays nothing.
    parse(R"({"balance": {"stardust": 500}})");
    EXPECT_EQ(50, SecureProps::SS_STARDUST.get());

    // The grant reached the preferences file with its batch, signed.
    KaNative::UserDefaults::resetStandard();
    // A separate object opened on the file by its path, so the values come from what was saved and
    // not from the defaults used so far.
    KaNative::UserDefaults onDisk(brixtest::homePath(KaNative::UserDefaults::FILE_NAME));
    EXPECT_EQ(50, onDisk.integerForKey("SS_STARDUST"));
    EXPECT_EQ(0, onDisk.integerForKey("SS_INITIAL_VALUES"));
    // Drops the result of the earlier check, so the next one has to verify the stored record
    // again.
    SecureProps::forgetValidation();
    EXPECT_TRUE(SecureProps::assertValidness());
}

TEST_F(ConfigurationSectionsTest, TheStartingGrantAddsToWhatACloudRestoreBroughtBeforeIt) {
    // A restore from the cloud before the first document: balances and the bought stardust's counters.
    SecureProps::batchUpdate([] {
        // The flag stays at 1 alongside the restored balances: the grant is still owed and must be
        // added to them, not replace them.
        SecureProps::SS_INITIAL_VALUES.set(1);
        SecureProps::SS_STARDUST.set(300);
        SecureProps::SS_HINTS.set(4);
    });
    for (const char* key : {"COMMON_TOTAL_HARD_GOT", "COMMON_PAID_HARD_GOT", "COMMON_CURRENT_PAID_HARD"}) {
        prefs->setIntForKey(300, KaString::createWithAscii(key), false);
    }
    // Expected sums: 300 + 50 = 350 stardust and 4 + 3 = 7 hints. The negative potion amount
    // grants nothing, so the balance stays at 0 and does not drop to -2.
    parse(R"({"balance": {"stardust": 50, "hints": 3, "potions": -2}})");
    EXPECT_EQ(350, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(7, SecureProps::SS_HINTS.get());
    EXPECT_EQ(0, SecureProps::SS_POTIONS.get());
    // The total covers both sources, 300 bought and 50 granted, while the paid counters keep their
    // 300 and the free ones start at 50.
    EXPECT_EQ(350, values().getInt("COMMON_TOTAL_HARD_GOT"));
    EXPECT_EQ(50, values().getInt("COMMON_FREE_HARD_GOT"));
    EXPECT_EQ(50, values().getInt("COMMON_CURRENT_FREE_HARD"));
    EXPECT_EQ(300, values().getInt("COMMON_PAID_HARD_GOT"));
    EXPECT_EQ(300, values().getInt("COMMON_CURRENT_PAID_HARD"));
}

// A bundle of the test's own whose default document has a whole balance section.
class BalanceFallbackTest : public ConfigurationSectionsTest {
protected:
    void SetUp() override {
        ConfigurationSectionsTest::SetUp();
        bool ok = false;
        // The default document is signed with the configuration salt, and the signed text is what
        // goes into the bundle file.
        const std::string signedText = Configuration::sign(R"({"id": "full-balance", "balance": {
            "packs": {"levitation": {"price": 0, "stars": 0}, "scale": {"price": 150, "stars": 30},
                      "walk": {"price": 250, "stars": 70}, "dive": {"price": 350, "stars": 115},
                      "ghost": {"price": 450, "stars": 165}, "power": {"price": 550, "stars": 220},
                      "total_price": 1500},
            "refill_price": 20, "hints": 3, "potions": 1, "stardust": 50}})",
                                                           KaNative::ServiceSettings::configSalt(), &ok);
        ASSERT_TRUE(ok);
        const std::string folder = brixtest::homePath("bundle");
        ::mkdir(folder.c_str(), 0700);
        // The result of mkdir is not looked at; a folder that could not be made shows up here, as
        // the write then fails.
        ASSERT_TRUE(
            KaNative::FileManager::writeBytes(signedText.data(), signedText.size(), folder + "/premium_config.json"));
        env.set("BRIX_BUNDLE", folder.c_str());
        // Comes after the bundle path is set, so that the configuration the test goes on to use is
        // created with the new bundle in place.
        Configuration::destroyInstance();
    }
};

TEST_F(BalanceFallbackTest, WhatADocumentLacksComesFromTheBundlesDefaultSoNoPackIsFree) {
    // Holds the expected values that differ between cases. The power pack appears in no document,
    // so its price is compared with a fixed 550 in the loop.
    struct Case {
        const char* document;
        BalanceConfiguration::Pack walk;
        BalanceConfiguration::Pack scale;
        int totalPrice, refillPrice;
    };
    // The fallback works value by value. In the fourth case the walk price is a string, so 250 and
    // 70 come from the bundle, while 900 and 5 are taken from the document. In the last case the
    // explicit zeros for scale are kept: zero is a value, not a gap.
    const Case cases[] = {
        {"{}", {250, 70}, {150, 30}, 1500, 20},
        {R"({"balance": {"packs": 7, "refill_price": "5"}})", {250, 70}, {150, 30}, 1500, 20},
        {R"({"balance": {"packs": {"walk": {"price": 40, "stars": 30}}}})", {40, 30}, {150, 30}, 1500, 20},
        {R"({"balance": {"packs": {"walk": {"price": "40"}, "total_price": 900}, "refill_price": 5}})",
         {250, 70},
         {150, 30},
         900,
         5},
        {R"({"balance": {"packs": {"scale": {"price": 0, "stars": 0}}}})", {250, 70}, {0, 0}, 1500, 20},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the message checked at the end must come from this
        // case's parse.
        brixtest::LogCapture log;
        BalanceConfiguration& b = *parse(c.document)->balance;
        EXPECT_EQ(c.walk.price, b.pack(LEVEL_PACK_WALK).price) << c.document;
        EXPECT_EQ(c.walk.stars, b.pack(LEVEL_PACK_WALK).stars) << c.document;
        EXPECT_EQ(c.scale.price, b.pack(LEVEL_PACK_SCALE).price) << c.document;
        EXPECT_EQ(c.scale.stars, b.pack(LEVEL_PACK_SCALE).stars) << c.document;
        EXPECT_EQ(550, b.pack(LEVEL_PACK_POWER).price) << c.document;
        EXPECT_EQ(c.totalPrice, b.totalPrice) << c.document;
        EXPECT_EQ(c.refillPrice, b.refillPrice) << c.document;
        // Expected in every case, because each document leaves out at least the power pack.
        EXPECT_TRUE(log.contains("the bundle's default values are used")) << c.document;
    }
}

TEST_F(BalanceFallbackTest, TheFirstRunGrantTakesTheBundlesAmountsWhenTheDocumentHasNone) {
    SecureProps::SS_INITIAL_VALUES.set(1);
    // Hints are in the document, so 8 wins over the bundle's 3; potions and stardust are absent
    // and take the bundle's 1 and 50.
    parse(R"({"balance": {"hints": 8}})");
    EXPECT_EQ(8, SecureProps::SS_HINTS.get());
    EXPECT_EQ(1, SecureProps::SS_POTIONS.get());
    EXPECT_EQ(50, SecureProps::SS_STARDUST.get());
}

TEST_F(BalanceFallbackTest, WithoutAUsableBundleDefaultMissingValuesAreZero) {
    // Replaces the bundle that SetUp prepared with a folder this test does not create. The
    // instance is destroyed again so that nothing taken from the earlier bundle carries over.
    env.set("BRIX_BUNDLE", brixtest::homePath("nowhere").c_str());
    Configuration::destroyInstance();
    BalanceConfiguration& b = *parse(R"({"balance": {"packs": {"dive": {"price": 35}}}})")->balance;
    EXPECT_EQ(35, b.pack(LEVEL_PACK_DIVE).price);
    // The pack is present but has no stars, and with no default to turn to the gap becomes 0 while
    // the price of 35 stands.
    EXPECT_EQ(0, b.pack(LEVEL_PACK_DIVE).stars);
    EXPECT_EQ(0, b.pack(LEVEL_PACK_WALK).price);
    EXPECT_EQ(0, b.totalPrice);
}

// The configuration writes the player's own tamper-evident record: what it pays is signed, a later process finds it
// intact, and an edit behind the record's back is caught as the player data catches any other.
TEST_F(ConfigurationSectionsTest, TheGrantIsSignedIntoThePlayersRecord) {
    // The third member of a batch entry selects the tamper-evident record; false writes a plain
    // preference, as the tests below do for the session number.
    values().writeBatch({{"SS_INITIAL_VALUES", 1, true}});
    parse(R"({"balance": {"stardust": 50}})");
    SecureProps::forgetValidation();
    EXPECT_TRUE(SecureProps::assertValidness());
    EXPECT_EQ(50, SecureProps::SS_STARDUST.get());

    // Writes the preference directly, so the stored number changes and the signature does not.
    prefs->setIntForKey(5000, KaString::createWithAscii("SS_STARDUST"), false);
    // The record passed its check a few lines up; without this call that result could still stand
    // and the edit go unnoticed.
    SecureProps::forgetValidation();
    brixtest::LogCapture log;
    // A failed check gives 0, neither the edited 5000 nor the earlier 50.
    EXPECT_EQ(0, values().getSecure("SS_STARDUST"));
    EXPECT_TRUE(log.contains("failed their check"));
}

TEST_F(ConfigurationSectionsTest, AKeyOutsideTheRecordIsNeitherReadNorWrittenAsSecure) {
    brixtest::LogCapture log;
    // The refused entry does not hold back its neighbour: the session number in the same batch is
    // still written, as the last line checks.
    values().writeBatch({{"SS_NOT_A_VALUE", 7, true}, {"COMMON_SESSION_NUMBER", 3, false}});
    EXPECT_EQ(0, values().getSecure("SS_NOT_A_VALUE"));
    EXPECT_EQ(0, values().getSecure("SS_TIMER_BOWL")) << "a text value is no integer";
    EXPECT_TRUE(log.contains("SS_NOT_A_VALUE is no tamper-evident integer"));
    EXPECT_EQ(3, values().getInt("COMMON_SESSION_NUMBER"));
}

TEST_F(ConfigurationSectionsTest, SalesAreWatchedOnlyWhileRunningAndTheListIsRewritten) {
    // Ids are stored between slashes, with one at each end. "gone" matches no sale in the
    // document.
    values().setString("COMMON_STORE_WATCHED_SALES", "/running/future/gone/");
    Configuration* c = parse(R"({"store": {"sales": [
        {"product": "h1", "id": "running", "discount": 30, "start": 1699999000, "end": 1700001000},
        {"product": "h1", "id": "fresh", "discount": 10, "start": 1699999000, "end": 1700001000},
        {"product": "m1", "id": "future", "discount": 50, "start": 1700000500, "end": 1700009000},
        {"product": "m1", "id": "late", "discount": 50, "start": 1700000000, "end": 4102444800}]}})");
    // Searches all products and returns a copy. An unknown id is recorded as a failure and yields
    // an empty Sale, so the caller's comparison can still run.
    auto find = [&](const std::string& id) {
        for (const auto& [product, list] : c->sales->sales) {
            for (const Sale& sale : list) {
                if (sale.id == id) {
                    return sale;
                }
            }
        }
        ADD_FAILURE() << "no sale " << id;
        return Sale{};
    };
    EXPECT_EQ(2u, c->sales->sales.at("h1").size());
    // Watched needs both conditions: "running" is in the stored list and within its window.
    // "fresh" is within its window but not in the list, and "future" is in the list but starts 500
    // seconds from now.
    EXPECT_TRUE(find("running").watched);
    EXPECT_FALSE(find("fresh").watched);
    EXPECT_FALSE(find("future").watched);
    // An end after 2038 stays in 64 bits.
    EXPECT_EQ(4102444800, find("late").end);
    // The parse drops "future" as well as "gone", so a mark set before a sale starts is lost.
    EXPECT_EQ("/running/", values().getString("COMMON_STORE_WATCHED_SALES"));

    c = parse("{}");
    // An empty list is stored as a single slash, not as an empty string.
    EXPECT_EQ("/", values().getString("COMMON_STORE_WATCHED_SALES"));
}

TEST_F(ConfigurationSectionsTest, TheStartSaleBeginsOnceAtItsSession) {
    const char* text = R"({"store": {"start_sale": {"start_session": 2, "duration": 86400, "product": "m1",
                                                   "id": "start", "discount": 40}}})";
    // The sale is set for session 2, so in session 1 no start may be stored.
    prefs->setIntForKey(1, KaString::createWithAscii("COMMON_SESSION_NUMBER"), false);
    parse(text);
    EXPECT_EQ(0, values().getSecure("SS_SALE_START_START"));

    prefs->setIntForKey(2, KaString::createWithAscii("COMMON_SESSION_NUMBER"), false);
    Configuration* c = parse(text);
    EXPECT_EQ(PARSE_NOW, values().getSecure("SS_SALE_START_START"));
    // The notification is due 7200 seconds before the sale ends: 1700000000 + 86400 - 7200 =
    // 1700079200, kept as a double.
    EXPECT_EQ(double(PARSE_NOW + 86400 - 7200),
              prefs->getDoubleForKey(KaString::createWithAscii("COMMON_START_SALE_NOTIFICATION_TIME")));
    // Once begun, the start sale sits in the same map as the dated sales, under its product, with
    // an end computed from the stored start and the duration.
    auto sale = c->sales->sales.find("m1");
    ASSERT_NE(c->sales->sales.end(), sale);
    ASSERT_EQ(1u, sale->second.size());
    EXPECT_EQ(PARSE_NOW, sale->second[0].start);
    EXPECT_EQ(PARSE_NOW + 86400, sale->second[0].end);
    EXPECT_EQ(40, sale->second[0].discount);

    // A later parse keeps the first start.
    parse(text, PARSE_NOW + 100);
    EXPECT_EQ(PARSE_NOW, values().getSecure("SS_SALE_START_START"));
}

TEST_F(ConfigurationSectionsTest, APendingReturnSaleEndsOutsideItsWindow) {
    const char* text = R"({"store": {"return_sale": {"start_timeout": 1000, "duration": 600, "product": "h1",
                                                    "id": "back", "discount": 20}}})";
    // Each pair is a stored start and the value expected after the parse, where 0 means no sale is
    // pending. The timeout is 1000 seconds, so an age of 500 is kept and 1001 is cleared.
    const std::pair<int64_t, int64_t> cases[] = {
        {PARSE_NOW - 500, PARSE_NOW - 500}, // within the window: kept
        {PARSE_NOW + 10, 0},                // starts in the future: cleared
        {PARSE_NOW - 1001, 0},              // older than the timeout: cleared
    };
    for (const auto& [start, kept] : cases) {
        // Stored anew for each case, because a parse may have cleared the start of the case
        // before.
        values().writeBatch({{"SS_SALE_RETURN_START", start, true}});
        Configuration* c = parse(text);
        EXPECT_EQ(kept, values().getSecure("SS_SALE_RETURN_START")) << start;
        EXPECT_EQ(1000, c->sales->returnSaleStartTimeout);
    }
    // Without the member the timeout keeps its last value.
    EXPECT_EQ(1000, parse("{}")->sales->returnSaleStartTimeout);
}

} // namespace

TEST_F(ConfigurationSectionsTest, TheConfigurationsSecureWritesKeepThePlayersRecordSigned) {
    // Goes through SecureProps, while the writes that follow go through the player values. Both
    // must leave one record that still passes its check.
    SecureProps::SS_STARDUST.set(300);
    // A sale starting with the document, then a server time, both written through the player values.
    prefs->setIntForKey(2, KaString::createWithAscii("COMMON_SESSION_NUMBER"), false);
    parse(R"({"store": {"start_sale": {"start_session": 2, "duration": 86400, "product": "m1", "id": "start"}}})");
    // One batch mixes a signed value with a plain one; each must land in its own kind of storage.
    values().writeBatch({{"SS_TIMER_SERVER_TIME", PARSE_NOW, true}, {"COMMON_SESSION_NUMBER", 3, false}});
    ASSERT_EQ(PARSE_NOW, values().getSecure("SS_SALE_START_START"));
    // The next checked write finds the record whole, so nothing the player owns is reset.
    brixtest::LogCapture log;
    // Makes the next write check the record again; otherwise an earlier good result could hide a
    // signature broken by the writes above.
    SecureProps::forgetValidation();
    SecureProps::SS_HINTS.set(2);
    EXPECT_EQ(300, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(2, SecureProps::SS_HINTS.get());
    EXPECT_EQ(PARSE_NOW, values().getSecure("SS_TIMER_SERVER_TIME"));
    EXPECT_EQ(3, values().getInt("COMMON_SESSION_NUMBER"));
    EXPECT_FALSE(log.contains("reset"));
}
