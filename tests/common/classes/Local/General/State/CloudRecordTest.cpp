/*
 * Feeds cloud records, most of them written as JSON text, to BrixCloudRecord and checks what gets
 * through. checkEntry judges one key with its value and answers with an empty text when the pair
 * is valid. read and validEntries go over a whole record, leave out what they refuse and log how
 * many entries that was; read hands back a KaDictionary, validEntries a Json::Value. The tests run
 * without the player-data fixture, and a LogCapture has to exist before the call whose lines it is
 * asked about.
 */
#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/BrixCloudRecord.h"
#include "kaframework/core/platform/JsonFile.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/support/LogCapture.h"

using namespace brixtest;

namespace {

// Returns a value, so it can only use EXPECT_TRUE: gtest's ASSERT macros leave the function with a
// bare return. Text that does not parse fails the test, and v is returned all the same. Bare NaN
// and Infinity have to parse here, so that it is checkEntry that turns them down.
Json::Value parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(KaNative::JsonFile::parse(text.data(), text.data() + text.size(), v)) << text;
    return v;
}

// Thirty-two lower-case hex digits, used both as a key and as a text value.
const std::string DIGEST = "0123456789abcdef0123456789abcdef";

} // namespace

TEST(CloudRecordTest, EachEntryIsCheckedAgainstWhatItsKeyMayHold) {
    struct Case {
        std::string key;
        std::string value; // JSON text
        bool valid;
    };
    // Built from the first achievement's identifier, so the case follows the game's list instead
    // of repeating a key as text.
    std::string percent =
        AchievementPreferences::percentKey(Achievement::allAchievements()->objectAt(0)->identifier)->getUtf8();
    // Several groups set a value at its bound beside one just past it. A level status must stay
    // below 32, so 31.9 passes and 32 does not. Day numbers count from 0, which makes 365 the last
    // day of a leap year. A cohort date has its day and month checked separately: 31.2.2015
    // passes, though February has no such day, while month 13 fails.
    const Case cases[] = {
        {"PREFS_LEVEL_STATUS__0_3", "27", true},
        {"PREFS_LEVEL_STATUS__0_3", "31.9", true},
        {"PREFS_LEVEL_STATUS__0_3", "32", false},
        {"PREFS_LEVEL_STATUS__0_3", "-1", false},
        {"PREFS_LEVEL_STATUS__0_3", "\"27\"", false},
        {"PREFS_LEVEL_STATUS__4_21", "3", true},
        {"PREFS_PACK_STATUS__1", "2", true},
        {"PREFS_PACK_STATUS__1", "3", false},
        {"COMMON_BOWL_TUTORIAL_SHOWN", "1", true},
        {"COMMON_BOWL_TUTORIAL_SHOWN", "true", true},
        {"COMMON_BOWL_TUTORIAL_SHOWN", "7", false},
        {percent, "100", true},
        {percent, "40.5", true},
        {percent, "100.5", false},
        {percent, "NaN", false},
        {percent, "Infinity", false},
        {"COMMON_SESSION_NUMBER", "2147483647", true},
        {"COMMON_SESSION_NUMBER", "2147483648", false},
        {"COMMON_SESSION_NUMBER", "-3", false},
        {"COMMON_TOTAL_HARD_GOT", "1e300", false},
        {"COMMON_COHORT_DAY", "\"5.3.2015\"", true},
        {"COMMON_COHORT_DAY", "\"31.2.2015\"", true},
        // An install without a first-session date yet writes its cohort as the empty text.
        {"COMMON_COHORT_DAY", "\"\"", true},
        {"COMMON_COHORT_DAY", "\"0.3.2015\"", false},
        {"COMMON_COHORT_DAY", "\"5.13.2015\"", false},
        {"COMMON_COHORT_DAY", "\"5.3\"", false},
        {"COMMON_COHORT_DAY", "\"a.b.c\"", false},
        {"COMMON_COHORT_DAY_NUMBER", "365", true},
        {"COMMON_COHORT_DAY_NUMBER", "366", false},
        {"COMMON_COHORT_YEAR", "0", false},
        {"COMMON_MEDIA_SOURCE", "\"Organic\"", true},
        {"COMMON_MEDIA_SOURCE", "\"line\\nbreak\"", false},
        {"COMMON_START_VERSION", "3", false},
        {"PREFS_PLAYER_WATCHED_CLOUD", "\"1,22,333\"", true},
        {"PREFS_PLAYER_WATCHED_CLOUD", "\"\"", true},
        {"PREFS_PLAYER_WATCHED_CLOUD", "\"1,,2\"", false},
        {"PREFS_PLAYER_WATCHED_CLOUD", "\"1,x\"", false},
        {"MAP_BONUS_TAKEN", "\"a,b\"", true},
        {"MAP_BONUS_TAKEN", "5", false},
        {DIGEST, "150", true},
        {DIGEST, "150.0", true},
        {DIGEST, "-150", false},
        {DIGEST, "\"" + DIGEST + "\"", true},
        {DIGEST, "\"not a digest\"", false},
        // Keys this build does not know travel on untouched, if they are plain.
        {"SOME_NEWER_KEY", "\"text\"", true},
        {"SOME_NEWER_KEY", "12.5", true},
        {"SOME_NEWER_KEY", "[1, 2]", false},
        {"SOME_NEWER_KEY", "{\"a\": 1}", false},
        {"SOME_NEWER_KEY", "null", false},
        {"", "1", false},
        {std::string(300, 'K'), "1", false},
    };
    for (const Case& c : cases) {
        // The key is cut to 40 characters because one case has a key of 300.
        EXPECT_EQ(c.valid, BrixCloudRecord::checkEntry(c.key, parse(c.value)).empty())
            << c.key.substr(0, 40) << " = " << c.value;
    }
}

// Of the six entries, three stay. The negative level status, the date with month 13 and the nested
// object go, which gives the 3 in the log line. The 2.0 stays and reads back as the integer 2.
TEST(CloudRecordTest, AReadKeepsTheValidEntriesAsKaObjectsAndLogsWhatItDropped) {
    LogCapture log;
    KaDictionary* record = BrixCloudRecord::read(parse(R"({
        "PREFS_LEVEL_STATUS__0_0": 11,
        "PREFS_LEVEL_STATUS__0_1": 2.0,
        "PREFS_LEVEL_STATUS__0_2": -7,
        "COMMON_COHORT_DAY": "5.13.2015",
        "COMMON_MEDIA_SOURCE": "Organic",
        "NESTED": {"x": 1}
    })"));
    EXPECT_EQ(3, record->count());
    EXPECT_EQ(11, intEntry(record, "PREFS_LEVEL_STATUS__0_0"));
    EXPECT_EQ(2, intEntry(record, "PREFS_LEVEL_STATUS__0_1"));
    EXPECT_EQ("Organic", textEntry(record, "COMMON_MEDIA_SOURCE"));
    EXPECT_TRUE(log.contains("Cloud record: 3 entries dropped as not valid"));

    // A record that is not an object, here an array and a null, gives an empty dictionary and not
    // nullptr, so count() can be called on the result.
    EXPECT_EQ(0, BrixCloudRecord::read(parse("[1, 2]"))->count());
    EXPECT_EQ(0, BrixCloudRecord::read(Json::Value())->count());
}

// Another install's record past the bound of entries: what is dropped is its own flood of unknown keys, never the
// game's entries nor the balances, whose digest-named keys sort after every upper-case key.
TEST(CloudRecordTest, PastTheBoundOfEntriesTheGamesOwnAndTheBalancesAreKept) {
    Json::Value flood(Json::objectValue);
    // The flood holds MAX_ENTRIES + 5 unknown keys. The level status and the digest key added
    // below bring it to MAX_ENTRIES + 7, so exactly 7 must be dropped, and both of those two must
    // be among the entries kept.
    for (int i = 0; i < BrixCloudRecord::MAX_ENTRIES + 5; ++i) {
        flood["OTHER_" + std::to_string(i)] = 1;
    }
    flood["PREFS_LEVEL_STATUS__0_0"] = 11;
    flood[DIGEST] = 300;
    LogCapture log;
    const Json::Value valid = BrixCloudRecord::validEntries(flood);
    EXPECT_EQ(BrixCloudRecord::MAX_ENTRIES, static_cast<int>(valid.size()));
    EXPECT_EQ(300, valid[DIGEST].asInt());
    EXPECT_EQ(11, valid["PREFS_LEVEL_STATUS__0_0"].asInt());
    EXPECT_TRUE(log.contains("Cloud record: 7 entries dropped as not valid"));
    EXPECT_TRUE(log.contains("too many entries"));
}
