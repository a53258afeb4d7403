/*
 * Runs the cloud data slots through the three steps of a sync: getLocalData reads a slot's group
 * of local values into a dictionary, merge joins such a dictionary with the cloud's, and
 * applyToLocal writes a merged dictionary back. Each step has one table-driven test, whose cases
 * carry a factory for the slot and the entries or local values expected afterwards. The merge
 * cases are given their dictionaries directly, so they do not depend on the reading step. The
 * reading and applying tests start each case from a fresh install, and the fixture pins the date
 * that the analytics slot takes as today.
 */
#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/BrixCloudDataSlot.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"

#include <functional>
#include <memory>
#include <set>
#include <variant>
#include <vector>

using namespace brixtest;

namespace {

// What one entry of a slot's dictionary must be.
struct Expect {
    std::string key;
    std::variant<std::monostate, int64_t, double, std::string> value; // monostate: no entry
};
// The empty alternative makes check() demand that the key is missing, which is stricter than
// expecting a 0 or an empty text.
Expect absent(const std::string& k) {
    return {k, std::monostate()};
}
// The parameter's type picks the alternative held by the variant: a plain 5 becomes an int64_t
// here and is compared through intEntry, while isReal makes it a double compared through
// doubleEntry.
Expect isInt(const std::string& k, int64_t v) {
    return {k, v};
}
Expect isReal(const std::string& k, double v) {
    return {k, v};
}
Expect isText(const std::string& k, const std::string& v) {
    return {k, v};
}

// Looks at the listed keys only: other entries in the dictionary go unnoticed, and an empty list
// accepts whatever it is given. A test that has to rule out extra entries compares count() as
// well.
void check(KaDictionary* d, const std::vector<Expect>& expected) {
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.key);
        if (std::holds_alternative<std::monostate>(e.value)) {
            EXPECT_FALSE(hasEntry(d, e.key));
        } else if (auto* i = std::get_if<int64_t>(&e.value)) {
            EXPECT_EQ(*i, intEntry(d, e.key));
        } else if (auto* r = std::get_if<double>(&e.value)) {
            // An exact comparison, which suits the expected percents: they are whole numbers, and
            // a double holds those without rounding.
            EXPECT_EQ(*r, doubleEntry(d, e.key));
        } else {
            EXPECT_EQ(std::get<std::string>(e.value), textEntry(d, e.key));
        }
    }
}

// Splits a comma-separated list into a set, so two lists with the same ids in another order
// compare equal. "1,2,3" gives three ids; an empty list gives one empty id, not an empty set.
std::set<std::string> ids(const std::string& list) {
    std::set<std::string> out;
    size_t start = 0;
    // The bound includes size() itself: after a trailing comma, start equals size(), and substr
    // there still gives a valid empty piece. For "1," the pieces are "1" and "".
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        out.insert(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

using SlotMaker = std::function<std::unique_ptr<BrixCloudDataSlot>()>;
// Hands out a factory and not a finished slot, so the tables can be built first and a slot is made
// only when its case runs, after the local values are in place. T must be default-constructible
// and derive from BrixCloudDataSlot.
template <class T>
SlotMaker make() {
    return [] { return std::make_unique<T>(); };
}

// The index is a place in allAchievements(), so the order of that list decides which achievement a
// case means. It must be below the number of achievements, which the tests take to be 5.
std::string achievementKey(int index) {
    return AchievementPreferences::percentKey(Achievement::allAchievements()->objectAt(index)->identifier)->getUtf8();
}

// Level keys carry the pack and then the level, both counted from 0: this is the fourth level of
// the first pack.
const std::string L03 = "PREFS_LEVEL_STATUS__0_3";
const std::string PACK2 = "PREFS_PACK_STATUS__2";
const std::string BOWL = "COMMON_BOWL_TUTORIAL_SHOWN";
const std::string BOSS_SHOWN = "COMMON_MY_FIRST_BOSS_SHOWN";
const std::string WATCHED = "PREFS_PLAYER_WATCHED_CLOUD";
const std::string MAP_BONUS = "MAP_BONUS_TAKEN";
const std::string COHORT = "COMMON_COHORT_DAY";
const std::string DAY_NUMBER = "COMMON_COHORT_DAY_NUMBER";
const std::string YEAR = "COMMON_COHORT_YEAR";
const std::string MEDIA = "COMMON_MEDIA_SOURCE";
const std::string VERSION = "COMMON_START_VERSION";
const std::string SESSION = "COMMON_SESSION_NUMBER";

// Opens the player data for each test and fixes today's date, without which the merge case with no
// date on either side would give another result each day.
class CloudSlotsTest : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        open();
        // Day, month, year: the merge case without any date expects 14.6.2024 and day number 165
        // from this.
        BrixAnalyticsSlot::setToday(14, 6, 2024);
    }
    void TearDown() override {
        // The pinned day is set through a static call and so outlives the fixture object; left in
        // place, it would carry over into later tests of the same program.
        BrixAnalyticsSlot::useSystemToday();
        PlayerDataTest::TearDown();
    }
};

} // namespace

// Count and entries are checked together: the count catches entries too many or too few, the
// listed keys catch wrong names and values.
TEST_F(CloudSlotsTest, EverySlotReadsItsGroupOfLocalValues) {
    struct Case {
        const char* name;
        SlotMaker slot;
        std::function<void(Preferences*)> setUp;
        int count;
        std::vector<Expect> expected;
    };
    // The numbers follow the game's content: 98 levels, 5 packs, 5 achievements. The last pack
    // ends at level 21, so 4_22 must be absent. Pack 0 reads as 2 although its case sets only pack
    // 2. A list never written gives no entry at all, whereas unset analytics texts come as empty
    // ones. The analytics case sets a cohort date and still expects no day number: reading does
    // not work it out, merging does.
    const Case cases[] = {
        {"progress",
         make<BrixProgressSlot>(),
         [](Preferences*) { StateHelper::setLevelStatus(0, 3, 0b01011); },
         98,
         {isInt(L03, 0b01011), isInt("PREFS_LEVEL_STATUS__4_21", 0), absent("PREFS_LEVEL_STATUS__4_22")}},
        {"pack status",
         make<BrixPackStatusSlot>(),
         [](Preferences*) { StateHelper::setPackStatus(2, 1); },
         5,
         {isInt("PREFS_PACK_STATUS__0", 2), isInt(PACK2, 1), isInt("PREFS_PACK_STATUS__4", 0)}},
        {"tutorials",
         make<BrixTutorialsSlot>(),
         [](Preferences*) { CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true); },
         2,
         {isInt(BOWL, 1), isInt(BOSS_SHOWN, 0)}},
        {"achievements",
         make<BrixAchievementsSlot>(),
         [](Preferences*) {
             AchievementPreferences::setAchievementPercent(Achievement::allAchievements()->objectAt(1)->identifier,
                                                           40.0);
         },
         5,
         {isReal(achievementKey(0), 0.0), isReal(achievementKey(1), 40.0)}},
        {"video player, never written", make<BrixVideoplayerSlot>(), [](Preferences*) {}, 0, {absent(WATCHED)}},
        {"video player",
         make<BrixVideoplayerSlot>(),
         [](Preferences* p) { p->setStringForKey(key("1,2"), Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD, false); },
         1,
         {isText(WATCHED, "1,2")}},
        {"sponsorship",
         make<BrixSponsorshipSlot>(),
         [](Preferences* p) { p->setStringForKey(key("a,b"), Pyx2Preferences::MAP_BONUS_TAKEN, false); },
         1,
         {isText(MAP_BONUS, "a,b"), absent("SHOP_HINT_BONUS_TAKEN")}},
        {"boss data",
         make<BrixBossDataSlot>(),
         [](Preferences*) { CommonProps::COMMON_BOSS_LANDING_SHOWN.set(5); },
         1,
         {isInt("COMMON_BOSS_LANDING_SHOWN", 5)}},
        {"analytics",
         make<BrixAnalyticsSlot>(),
         [](Preferences* p) {
             CommonProps::COMMON_SESSION_NUMBER.set(7);
             CommonProps::COMMON_COHORT_DAY.set("3.2.2015");
             p->setIntForKey(4, Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED, false);
         },
         11,
         {isInt(SESSION, 7), isText(COHORT, "3.2.2015"), isText(MEDIA, ""), isText(VERSION, ""),
          isInt("PREFS_PLAYER_VIDEOS_WATCHED", 4), isInt("COMMON_HARD_PURCHASE_COUNT", 0), absent(DAY_NUMBER)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before setUp, so a case sees its own values and none from the case before; the
        // counts of the two video player cases depend on that.
        reinstall();
        c.setUp(prefs);
        // The slot is a temporary that is gone at the end of this statement, so the dictionary it
        // returns must not depend on it.
        KaDictionary* local = c.slot()->getLocalData();
        EXPECT_EQ(c.count, local->count());
        check(local, c.expected);
    }
}

// The cases call merge alone and write nothing back. They share one set of local values and have
// no reinstall between them, unlike the cases of the other two tests.
TEST_F(CloudSlotsTest, EverySlotMergesWithoutMovingProgressBackwards) {
    struct Case {
        const char* name;
        SlotMaker slot;
        KaDictionary* local;
        KaDictionary* cloud;
        std::vector<Expect> expected;
    };
    std::string a1 = achievementKey(1);
    std::string a2 = achievementKey(2);
    std::string a3 = achievementKey(3);
    // The tutorials case depends on this. Its local dictionary says 1 for the bowl tutorial and
    // the cloud has no entry, yet 0 is expected, because merge then takes the flag from the stored
    // property and not from the dictionary.
    CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(false);
    // A level status has joined low bits and a star field in bits 3 and 4. For 0b01011 and 0b10001
    // the low bits give 011 and the larger star field is 10, hence 0b10011. Cohort dates are
    // compared as dates, so 1.02.2015 equals 1.2.2015 and the local entries stay. Day numbers
    // count from 0: 1.2.2015 is 31. A date out of range rolls over, so 31.2.2015 becomes 3.3.2015,
    // with 31 + 28 + 2 = 61.
    const Case cases[] = {
        {"progress: bits joined, the larger star field",
         make<BrixProgressSlot>(),
         dict({{L03, integer(0b01011)},
               {"PREFS_LEVEL_STATUS__0_4", integer(0b11000)},
               {"PREFS_LEVEL_STATUS__0_5", integer(0b100111)}}),
         dict({{L03, integer(0b10001)},
               {"PREFS_LEVEL_STATUS__0_4", integer(0b01000)},
               {"PREFS_LEVEL_STATUS__0_6", real(3.9)}}),
         {isInt(L03, 0b10011), isInt("PREFS_LEVEL_STATUS__0_4", 0b11000),
          // Kept with all its bits when the cloud has none; a cloud double is truncated.
          isInt("PREFS_LEVEL_STATUS__0_5", 0b100111), isInt("PREFS_LEVEL_STATUS__0_6", 3),
          absent("PREFS_LEVEL_STATUS__0_7")}},
        {"pack status: the larger",
         make<BrixPackStatusSlot>(),
         dict({{PACK2, integer(2)}, {"PREFS_PACK_STATUS__3", integer(1)}}),
         dict({{PACK2, integer(1)}, {"PREFS_PACK_STATUS__1", integer(-1)}}),
         {isInt(PACK2, 2), isInt("PREFS_PACK_STATUS__1", 0), isInt("PREFS_PACK_STATUS__3", 1),
          absent("PREFS_PACK_STATUS__4")}},
        {"tutorials: joined; a local-only flag is read afresh",
         make<BrixTutorialsSlot>(),
         dict({{BOWL, integer(1)}, {BOSS_SHOWN, integer(0)}}),
         dict({{BOSS_SHOWN, integer(1)}}),
         {isInt(BOWL, 0), isInt(BOSS_SHOWN, 1)}},
        {"tutorials: neither side", make<BrixTutorialsSlot>(), dict({}), dict({}), {absent(BOWL), absent(BOSS_SHOWN)}},
        {"achievements: the larger percent",
         make<BrixAchievementsSlot>(),
         dict({{a1, real(100.0)}, {a2, real(50.0)}}),
         dict({{a1, real(40.0)}, {a2, integer(50)}, {a3, real(30.0)}}),
         {isReal(a1, 100.0), isInt(a2, 50), isReal(a3, 30.0), absent(achievementKey(4))}},
        {"video player: the union",
         make<BrixVideoplayerSlot>(),
         dict({{WATCHED, key("1,2")}}),
         dict({{WATCHED, key("2,3")}}),
         {}},
        {"video player: nothing watched", make<BrixVideoplayerSlot>(), dict({}), dict({}), {absent(WATCHED)}},
        {"sponsorship: local items, then the cloud's new ones",
         make<BrixSponsorshipSlot>(),
         dict({{MAP_BONUS, key("a,b")}, {"SHOP_HINT_BONUS_TAKEN", key("")}}),
         dict({{MAP_BONUS, key("b,c")}, {"SHOP_HINT_BONUS_TAKEN", key("x")}, {"SHOP_ENERGY_BONUS_TAKEN", key("y")}}),
         {isText(MAP_BONUS, "a,b,c"), isText("SHOP_HINT_BONUS_TAKEN", "x"), isText("SHOP_ENERGY_BONUS_TAKEN", "y")}},
        {"boss data: joined",
         make<BrixBossDataSlot>(),
         dict({{"COMMON_BOSS_LANDING_SHOWN", integer(1)}}),
         dict({{"COMMON_BOSS_LANDING_SHOWN", integer(4)}}),
         {isInt("COMMON_BOSS_LANDING_SHOWN", 5)}},
        {"boss data: neither side",
         make<BrixBossDataSlot>(),
         dict({}),
         dict({}),
         {isInt("COMMON_BOSS_LANDING_SHOWN", 0)}},
        {"analytics: counters take the larger; an earlier cloud date wins with its attribution",
         make<BrixAnalyticsSlot>(),
         dict({{SESSION, integer(7)},
               {"COMMON_DAYS_PLAYED", integer(9)},
               {COHORT, key("3.2.2015")},
               {MEDIA, key("local-media")},
               {VERSION, key("2.0")}}),
         dict({{SESSION, integer(12)},
               {"COMMON_DAYS_PLAYED", integer(2)},
               {COHORT, key("1.2.2015")},
               {MEDIA, key("cloud-media")},
               {VERSION, key("1.0")}}),
         {isInt(SESSION, 12), isInt("COMMON_DAYS_PLAYED", 9), isText(COHORT, "1.2.2015"), isText(MEDIA, "cloud-media"),
          isText(VERSION, "1.0"), isInt(DAY_NUMBER, 31), isInt(YEAR, 2015)}},
        {"analytics: equal dates keep the local entries",
         make<BrixAnalyticsSlot>(),
         dict({{COHORT, key("1.2.2015")}, {MEDIA, key("local-media")}, {VERSION, key("2.0")}}),
         dict({{COHORT, key("1.02.2015")}, {MEDIA, key("cloud-media")}, {VERSION, key("1.0")}}),
         {isText(COHORT, "1.2.2015"), isText(MEDIA, "local-media"), isText(VERSION, "2.0")}},
        {"analytics: a date out of range is normalised",
         make<BrixAnalyticsSlot>(),
         dict({{COHORT, key("31.2.2015")}}),
         dict({}),
         {isText(COHORT, "3.3.2015"), isInt(DAY_NUMBER, 61), isInt(YEAR, 2015)}},
        {"analytics: a month out of range rolls into the next year",
         make<BrixAnalyticsSlot>(),
         dict({{COHORT, key("1.13.2015")}}),
         dict({}),
         {isText(COHORT, "1.1.2016"), isInt(DAY_NUMBER, 0)}},
        // An empty or unreadable cloud date must not erase the first-install date.
        {"analytics: an empty cloud date is no date",
         make<BrixAnalyticsSlot>(),
         dict({{COHORT, key("3.2.2015")}, {MEDIA, key("local-media")}, {VERSION, key("2.0")}}),
         dict({{COHORT, key("")}, {MEDIA, key("cloud-media")}}),
         {isText(COHORT, "3.2.2015"), isText(MEDIA, "local-media"), isText(VERSION, "2.0"), isInt(DAY_NUMBER, 33)}},
        {"analytics: a garbled cloud date is no date",
         make<BrixAnalyticsSlot>(),
         dict({{COHORT, key("3.2.2015")}}),
         dict({{COHORT, key("0.0.0")}}),
         {isText(COHORT, "3.2.2015")}},
        {"analytics: a local date that is not whole loses",
         make<BrixAnalyticsSlot>(),
         dict({{COHORT, key("3.2")}}),
         dict({{COHORT, key("5.6.2016")}}),
         {isText(COHORT, "5.6.2016")}},
        {"analytics: no date anywhere starts today",
         make<BrixAnalyticsSlot>(),
         dict({}),
         dict({}),
         {isText(COHORT, "14.6.2024"), isInt(DAY_NUMBER, 165), isInt(YEAR, 2024), absent(MEDIA)}},
        {"analytics: an empty local date stays undated",
         make<BrixAnalyticsSlot>(),
         dict({{COHORT, key("")}}),
         dict({}),
         {isText(COHORT, ""), absent(DAY_NUMBER), absent(YEAR)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trace names the case, and check() adds the key, so a failure in this long table can
        // be found by both.
        check(c.slot()->merge(c.local, c.cloud), c.expected);
    }
    // The table's own case for this expects nothing, since check() can only compare a list as
    // text, with its order. Here the merged ids are compared as a set, so the order of the union
    // is left open. The id 2, known to both sides, belongs in it once.
    KaDictionary* video = BrixVideoplayerSlot().merge(dict({{WATCHED, key("1,2")}}), dict({{WATCHED, key("2,3")}}));
    EXPECT_EQ((std::set<std::string>{"1", "2", "3"}), ids(textEntry(video, WATCHED)));
    // Equal percents take the cloud's entry itself.
    KaNumber* cloudPercent = real(60.0);
    KaDictionary* merged = BrixAchievementsSlot().merge(dict({{a1, real(60.0)}}), dict({{a1, cloudPercent}}));
    // Compares pointers, not percents: a new number that also holds 60.0 would fail.
    EXPECT_EQ(cloudPercent, entryOf(merged, a1));
}

// Each case puts local values in place, applies a merged dictionary and looks at what is stored.
// Several set a local value for which the dictionary has no entry, to show that applying leaves it
// alone.
TEST_F(CloudSlotsTest, EverySlotAppliesTheMergedEntriesToTheLocalValues) {
    struct Case {
        const char* name;
        SlotMaker slot;
        std::function<void(Preferences*)> setUp;
        KaDictionary* merged;
        std::function<void(Preferences*)> verify;
    };
    // Gives a dictionary entry for a won level, with p and l counted from 0 as in the level keys.
    // The 1 beside WON is the unlocked bit, which the case "unlocked, not won" uses alone.
    auto won = [](int p, int l) {
        return std::pair<std::string, KaObject*>(StateHelper::levelStatusKey(p, l)->getUtf8(),
                                                 integer(StateHelper::WON | 1));
    };
    // The furthest level is stored counted from 1, unlike the level keys: a win at pack 0, level 5
    // is expected here as 1 and 6.
    auto completedAt = [](int P, int L) {
        return [P, L](Preferences*) {
            EXPECT_EQ(P, CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.get());
            EXPECT_EQ(L, CommonProps::COMMON_MAX_COMPLETED_LEVEL.get());
        };
    };
    // Starts from pack 1, level 4, counted from 1. won(0, 2) means pack 1, level 3, which lies
    // behind it and changes nothing. won(2, 0) means pack 3, level 1, and moves it on although the
    // level number is smaller, since the pack is compared first.
    auto furthest = [](Preferences*) {
        CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.set(1);
        CommonProps::COMMON_MAX_COMPLETED_LEVEL.set(4);
    };
    const Case cases[] = {
        {"progress: a later level of the furthest pack", make<BrixProgressSlot>(), furthest, dict({won(0, 5)}),
         completedAt(1, 6)},
        {"progress: an earlier level", make<BrixProgressSlot>(), furthest, dict({won(0, 2)}), completedAt(1, 4)},
        {"progress: a later pack", make<BrixProgressSlot>(), furthest, dict({won(2, 0)}), completedAt(3, 1)},
        {"progress: unlocked, not won", make<BrixProgressSlot>(), furthest, dict({{L03, integer(1)}}),
         [](Preferences*) {
             // Drops the cached statuses so that the read below has to go back to what
             // applyToLocal stored.
             StateHelper::resetCache();
             // Stored with its companion: it verifies.
             EXPECT_EQ(1, StateHelper::getLevelStatus(0, 3));
             // A level that is only unlocked does not count as completed, so the furthest level
             // stays where furthest put it.
             EXPECT_EQ(4, CommonProps::COMMON_MAX_COMPLETED_LEVEL.get());
         }},
        {"pack status", make<BrixPackStatusSlot>(), [](Preferences*) { StateHelper::setPackStatus(3, 1); },
         dict({{PACK2, integer(2)}}),
         [](Preferences*) {
             EXPECT_EQ(2, StateHelper::getPackStatus(2));
             // Pack 3 has no merged entry and keeps the status given in setUp.
             EXPECT_EQ(1, StateHelper::getPackStatus(3));
         }},
        {"tutorials", make<BrixTutorialsSlot>(),
         [](Preferences*) { CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.set(true); }, dict({{BOWL, integer(1)}}),
         [](Preferences*) {
             EXPECT_TRUE(CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get());
             // Set before and missing from the merged entries: a flag without an entry must not be
             // cleared.
             EXPECT_TRUE(CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.get());
         }},
        {"achievements: an achievement without an entry is written as 0", make<BrixAchievementsSlot>(),
         [](Preferences*) {}, dict({{achievementKey(1), real(100.0)}}),
         [](Preferences* p) {
             EXPECT_EQ(100.0, p->getDoubleForKey(key(achievementKey(1))));
             EXPECT_EQ(0.0, p->getDoubleForKey(key(achievementKey(0))));
             // Asks for the entry itself, as reading a 0 could not tell a written value from a
             // default.
             EXPECT_TRUE(p->isCached(key(achievementKey(4))));
         }},
        {"video player: the list and every video's watched flag", make<BrixVideoplayerSlot>(), [](Preferences*) {},
         dict({{WATCHED, key("1,2,3")}}),
         [](Preferences* p) {
             // The slot stores the list as it came and also sets one flag per id in it. Video 4 is
             // not in the list, so its flag must stay off.
             EXPECT_EQ("1,2,3", p->getStringForKey(Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD)->getUtf8());
             for (const char* flag :
                  {"PREFS_PLAYER_WATCHED__1", "PREFS_PLAYER_WATCHED__2", "PREFS_PLAYER_WATCHED__3"}) {
                 EXPECT_TRUE(p->getBooleanForKey(key(flag))) << flag;
             }
             EXPECT_FALSE(p->getBooleanForKey(key("PREFS_PLAYER_WATCHED__4")));
         }},
        {"sponsorship", make<BrixSponsorshipSlot>(), [](Preferences*) {}, dict({{MAP_BONUS, key("a,b,c")}}),
         [](Preferences* p) {
             EXPECT_EQ("a,b,c", p->getStringForKey(Pyx2Preferences::MAP_BONUS_TAKEN)->getUtf8());
             // Without a merged entry nothing is stored, not even an empty text.
             EXPECT_EQ(nullptr, p->getStringForKey(Pyx2Preferences::SHOP_HINT_BONUS_TAKEN));
         }},
        {"boss data", make<BrixBossDataSlot>(), [](Preferences*) {}, dict({{"COMMON_BOSS_LANDING_SHOWN", integer(5)}}),
         [](Preferences*) { EXPECT_EQ(5, CommonProps::COMMON_BOSS_LANDING_SHOWN.get()); }},
        // What the merge did not decide keeps its local value: nothing is erased.
        {"analytics", make<BrixAnalyticsSlot>(),
         [](Preferences*) {
             // These three have no entry in the merged dictionary and must come through unchanged.
             // The year shows it best: a new cohort date is applied, yet the stored 2015 stays,
             // because applying does not work the year out from the date.
             CommonProps::COMMON_START_VERSION.set("1.5");
             CommonProps::COMMON_COHORT_YEAR.set(2015);
             CommonProps::COMMON_MONEY_SPENT.set(3);
         },
         dict({{SESSION, integer(12)}, {COHORT, key("1.2.2015")}, {MEDIA, key("cloud-media")}}),
         [](Preferences*) {
             EXPECT_EQ(12, CommonProps::COMMON_SESSION_NUMBER.get());
             EXPECT_EQ("1.2.2015", CommonProps::COMMON_COHORT_DAY.get());
             EXPECT_EQ("cloud-media", CommonProps::COMMON_MEDIA_SOURCE.get());
             EXPECT_EQ("1.5", CommonProps::COMMON_START_VERSION.get());
             EXPECT_EQ(2015, CommonProps::COMMON_COHORT_YEAR.get());
             EXPECT_EQ(3, CommonProps::COMMON_MONEY_SPENT.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before applied. The merged dictionaries were made with the table,
        // before the first reinstall, and have to stay usable through all of them.
        reinstall();
        c.setUp(prefs);
        // The slot is made after setUp and is gone before verify runs, so verify sees only what
        // was written to the local values.
        c.slot()->applyToLocal(c.merged);
        c.verify(prefs);
    }
}
