/*
 * Exercises how level and pack statuses are stored, verified and read back, along with rules that
 * depend on locale, time zone and clock. A status goes to the preferences as an integer with a
 * hash companion. Reads are served from a cache until a write makes the entry stale; the next read
 * goes to the store, where a mismatch resets the status to 0. StateHelper takes 0-based level
 * indices, while LevelId counts levels from 1. Tests that touch the preferences call open() first,
 * and relaunch() makes later reads verify the stored pair again.
 */
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/IntegritySettings.h"
#include "kaframework/core/platform/JsonFile.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

using namespace brixtest;

namespace {

class StateHelperTest : public PlayerDataTest {};

} // namespace

TEST_F(StateHelperTest, TheTableHasFivePacksOfTheirLevelsWithBossesAtTheEnds) {
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    // 15 + 17 + 22 + 22 + 22 gives the 98 levels checked below, and three stars for each give the
    // 294 that later tests expect.
    const size_t sizes[] = {15, 17, 22, 22, 22};
    ASSERT_EQ(5u, info.packs.size());
    int levels = 0;
    for (size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(sizes[p], info.packs[p].levels.size());
        EXPECT_EQ(1, info.packs[p].levels.back().boss);
        levels += static_cast<int>(info.packs[p].levels.size());
    }
    EXPECT_EQ(98, levels);
    EXPECT_EQ(1, info.packs[4].levels[10].boss);
    EXPECT_EQ(5u, allLevelPacks().size());
}

TEST_F(StateHelperTest, AStatusReadsBackOnlyWithItsCompanionFromThisDevice) {
    open();
    EXPECT_EQ(2, StateHelper::getPackStatus(0));
    EXPECT_EQ(0, StateHelper::getPackStatus(1));
    // 0b11011 is 27: three stars (3 << 3 = 24) plus the two lowest bits. The key uses the same
    // 0-based index as the call, so 2_5 is the sixth level of its pack.
    StateHelper::setLevelStatus(2, 5, 0b11011);
    EXPECT_EQ("PREFS_LEVEL_STATUS__2_5", StateHelper::levelStatusKey(2, 5)->getUtf8());
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(2, 5));
    prefs->savePreferences();
    relaunch();
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(2, 5));

    // The value edited without its companion counts as never played once the cache is stale.
    prefs->setIntForKey(0b11111, StateHelper::levelStatusKey(2, 5), true);
    // The read after the relaunch made the cache entry fresh, so the 0b11111 now in the store goes
    // unnoticed until the next relaunch.
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(2, 5));
    relaunch();
    EXPECT_EQ(0, StateHelper::getLevelStatus(2, 5));
    // The failed check also writes 0 to the store, so the edited number is gone and not merely
    // hidden by the return value.
    EXPECT_EQ(0, prefs->getIntForKey(StateHelper::levelStatusKey(2, 5)));

    // Copied from another device: another identifier, another companion.
    StateHelper::setLevelStatus(0, 1, 3);
    prefs->savePreferences();
    // The file is saved and closed before the identifier changes, so value and companion both
    // belong to the first device.
    close();
    becomeAnotherDevice();
    relaunch();
    EXPECT_EQ(0, StateHelper::getLevelStatus(0, 1));
}

// Equal input has to give the same 32 characters, and a change of value (3 to 4) or of key has to
// alter them. The device's share shows in the previous test, where a pair written together stops
// matching under another identifier.
TEST_F(StateHelperTest, TheCompanionIsAnMd5OfTheValueKeyAndDevice) {
    open();
    KaString* k = StateHelper::levelStatusKey(0, 3);
    std::string a = calculateHash(k, 3)->getUtf8();
    EXPECT_EQ(32u, a.size());
    EXPECT_EQ(a, calculateHash(k, 3)->getUtf8());
    EXPECT_NE(a, calculateHash(k, 4)->getUtf8());
    EXPECT_NE(a, calculateHash(StateHelper::levelStatusKey(0, 4), 3)->getUtf8());
    EXPECT_EQ(24, KaString::createWithUtf8(IntegritySettings::levelStatusPhrase().c_str())->length());
}

namespace {

// Runs with TZ set to a POSIX zone (no zone files needed) and back.
class ZoneScope {
public:
    // The old value is copied before setenv, because the pointer from getenv may not survive a
    // change of the environment. had_ keeps an unset TZ apart from an empty one. tzset makes the C
    // library take up the new zone, here and again in the destructor.
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// The locale variables the country is read from, set for one case.
class LocaleScope {
public:
    // All three variables are saved and cleared before LANG is set, since LC_ALL or LC_MESSAGES
    // from the machine running the tests would take precedence over it. A null lang leaves none of
    // them set. nullopt marks a variable to be unset again at the end.
    explicit LocaleScope(const char* lang) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        if (lang) {
            ::setenv("LANG", lang, 1);
        }
    }
    ~LocaleScope() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The moment fixedClock reports. StateHelper::clock is pointed at that function once, and each
// case then changes only this number.
int64_t fixedNow = 0;
int64_t fixedClock() {
    return fixedNow;
}

// Unix seconds of a UTC date and time.
int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC whatever TZ says, where mktime would apply the local zone, so
    // the moments in the tables do not depend on the machine.
    return static_cast<int64_t>(::timegm(&t));
}

} // namespace

TEST_F(StateHelperTest, AFreshInstallHasOnlyTheFirstPackOpen) {
    open();
    LevelRegistry registry;
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    for (size_t p = 0; p < info.packs.size(); ++p) {
        for (size_t l = 0; l < info.packs[p].levels.size(); ++l) {
            ASSERT_EQ(0, StateHelper::getLevelStatus(static_cast<int>(p), static_cast<int>(l))) << p << " " << l;
        }
        EXPECT_EQ(p == 0 ? 2 : 0, StateHelper::getPackStatus(static_cast<int>(p))) << p;
    }
    // LevelId(0, 1) is the level whose status was read above as index 0. That status is 0 and the
    // level is open all the same: the pack's own status opens its first level, without a bit
    // stored for the level.
    EXPECT_EQ(LevelInfo::OPEN, registry.levelInfo(LevelId(0, 1)).state);
    EXPECT_EQ(LevelInfo::LOCKED, registry.levelInfo(LevelId(0, 2)).state);
    EXPECT_EQ(LevelInfo::LOCKED, registry.levelInfo(LevelId(1, 1)).state);
    // A pack unlocked but not yet presented opens its first level, not the second.
    StateHelper::setPackStatus(1, 1);
    EXPECT_EQ(LevelInfo::OPEN, registry.levelInfo(LevelId(1, 1)).state);
    EXPECT_EQ(LevelInfo::LOCKED, registry.levelInfo(LevelId(1, 2)).state);
    EXPECT_EQ(0, StateHelper::getTotalCollectedStars());
    EXPECT_EQ(294, StateHelper::getTotalStarsInGame());
    EXPECT_EQ(0, StateHelper::getTotalLevelsWon());
    EXPECT_FALSE(StateHelper::isPackCompleted(0));
    EXPECT_TRUE(StateHelper::isPackCompleted(7)) << "a pack outside the table has no level left to win";
}

// WON outweighs a missing UNLOCKED bit, and a bought hint alone opens nothing. Stars are read from
// bit 3 up whatever the flags say: 2 << 3 adds 16 and reads as 2 stars, and 3 << 3 alone is a
// locked level with 3 stars.
TEST_F(StateHelperTest, StatusBitsGiveTheMapsStateAndStars) {
    open();
    struct Case {
        int status;
        int state;
        int stars;
    };
    const Case cases[] = {
        {0, LevelInfo::LOCKED, 0},
        {StateHelper::UNLOCKED, LevelInfo::OPEN, 0},
        {StateHelper::HINT_BOUGHT, LevelInfo::LOCKED, 0},
        {StateHelper::UNLOCKED | StateHelper::HINT_BOUGHT, LevelInfo::OPEN, 0},
        {StateHelper::WON, LevelInfo::WON, 0},
        {StateHelper::UNLOCKED | StateHelper::WON | (1 << 3), LevelInfo::WON, 1},
        {StateHelper::UNLOCKED | StateHelper::WON | (2 << 3), LevelInfo::WON, 2},
        {StateHelper::UNLOCKED | StateHelper::WON | StateHelper::HINT_BOUGHT | (3 << 3), LevelInfo::WON, 3},
        {3 << 3, LevelInfo::LOCKED, 3},
    };
    LevelRegistry registry;
    for (const Case& c : cases) {
        // Index 4 and not 0, so that the rule opening a pack's first level cannot turn an expected
        // LOCKED into OPEN. LevelId(3, 5) is the same level counted from 1.
        StateHelper::setLevelStatus(3, 4, c.status);
        const LevelInfo info = registry.levelInfo(LevelId(3, 5));
        EXPECT_EQ(c.state, info.state) << c.status;
        EXPECT_EQ(c.stars, info.stars) << c.status;
        EXPECT_EQ(c.status, StateHelper::getLevelStatus(3, 4)) << c.status;
    }
}

TEST_F(StateHelperTest, TotalsWalkEveryLevelOfTheTable) {
    open();
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    // Every level won: one star in pack 0, two in pack 1, three elsewhere; pack 2 misses its last level.
    int expectedStars = 0;
    // The stars add up to 15 * 1 + 17 * 2 + 21 * 3 + 44 * 3 = 244. Different counts per pack make
    // a total that mixes packs up come out wrong.
    for (size_t p = 0; p < info.packs.size(); ++p) {
        const int stars = p == 0 ? 1 : p == 1 ? 2 : 3;
        for (size_t l = 0; l < info.packs[p].levels.size(); ++l) {
            // True for index 21 of pack 2 alone. That level stays unlocked but not won, which
            // leaves 97 wins and pack 2 incomplete.
            const bool skip = p == 2 && l + 1 == info.packs[p].levels.size();
            StateHelper::setLevelStatus(static_cast<int>(p), static_cast<int>(l),
                                        skip ? StateHelper::UNLOCKED
                                             : StateHelper::UNLOCKED | StateHelper::WON |
                                                   stars << StateHelper::STARS_SHIFT);
            expectedStars += skip ? 0 : stars;
        }
    }
    EXPECT_EQ(97, StateHelper::getTotalLevelsWon());
    EXPECT_EQ(expectedStars, StateHelper::getTotalCollectedStars());
    EXPECT_TRUE(StateHelper::isPackCompleted(0));
    EXPECT_TRUE(StateHelper::isPackCompleted(1));
    EXPECT_FALSE(StateHelper::isPackCompleted(2));
    // Won without its UNLOCKED bit, the last level still counts and completes the pack.
    StateHelper::setLevelStatus(2, 21, StateHelper::WON | 3 << StateHelper::STARS_SHIFT);
    EXPECT_EQ(98, StateHelper::getTotalLevelsWon());
    EXPECT_EQ(294, StateHelper::getTotalStarsInGame());
    EXPECT_TRUE(StateHelper::isPackCompleted(2));
}

TEST_F(StateHelperTest, UnlockingNamesTheNewLevelOnlyTheFirstTime) {
    open();
    StateHelper::setLevelUnlocked(1, 4);
    EXPECT_EQ("1|5", CommonProps::COMMON_NEW_LEVEL_AVAILABLE.get()) << "the unlocked level's 1-based address";
    EXPECT_EQ(StateHelper::UNLOCKED, StateHelper::getLevelStatus(1, 4));

    // Cleared so that a second announcement would show; the 1|5 left by the first unlock would
    // hide it.
    CommonProps::COMMON_NEW_LEVEL_AVAILABLE.set(std::string());
    StateHelper::setLevelStatus(1, 4, StateHelper::UNLOCKED | StateHelper::WON);
    // This read is needed beyond its check: setLevelStatus left the cache entry stale, and reading
    // it while the companion is still stored makes it fresh. Otherwise the unlock below would meet
    // a status without a companion, which counts as 0.
    ASSERT_EQ(StateHelper::UNLOCKED | StateHelper::WON, StateHelper::getLevelStatus(1, 4));
    // The companion goes from the store while the cached status is fresh: the unlock of an unlocked level leaves
    // the new-level text alone and still rewrites the status with its companion.
    prefs->deleteKey(KaString::format("%1_HASH", StateHelper::levelStatusKey(1, 4)), false);
    StateHelper::setLevelUnlocked(1, 4);
    EXPECT_EQ("", CommonProps::COMMON_NEW_LEVEL_AVAILABLE.get());
    prefs->savePreferences();
    relaunch();
    // After the relaunch the status has to verify against the file, so this holds only if the
    // unlock stored a new companion. The WON bit shows that unlocking keeps the other bits.
    EXPECT_EQ(StateHelper::UNLOCKED | StateHelper::WON, StateHelper::getLevelStatus(1, 4));
}

TEST_F(StateHelperTest, TheCacheReadsTheStoreOncePerWrite) {
    open();
    // A value written behind the helper's back is not seen while the cached one is fresh.
    StateHelper::setLevelStatus(0, 2, StateHelper::UNLOCKED);
    EXPECT_EQ(StateHelper::UNLOCKED, StateHelper::getLevelStatus(0, 2));
    // The same value is written again just to make the entry stale, so that the next read goes to
    // the store.
    StateHelper::setLevelStatus(0, 2, StateHelper::UNLOCKED);
    KaString* key = StateHelper::levelStatusKey(0, 2);
    // The direct edit gets a matching companion, as a stale entry is verified on reading and a
    // bare number would be reset to 0.
    prefs->setIntForKey(StateHelper::UNLOCKED | StateHelper::WON, key, false);
    prefs->setStringForKey(calculateHash(key, StateHelper::UNLOCKED | StateHelper::WON),
                           KaString::format("%1_HASH", key), false);
    EXPECT_EQ(StateHelper::UNLOCKED | StateHelper::WON, StateHelper::getLevelStatus(0, 2)) << "stale after a write";
    // The companion now belongs to another value, yet no check takes place, because the read above
    // made the entry fresh.
    prefs->setIntForKey(StateHelper::UNLOCKED, key, false);
    EXPECT_EQ(StateHelper::UNLOCKED | StateHelper::WON, StateHelper::getLevelStatus(0, 2)) << "fresh after a read";

    // Packs beyond the table start fresh at 0 and never ask the store.
    prefs->setIntForKey(5, StateHelper::levelStatusKey(7, 3), false);
    EXPECT_EQ(0, StateHelper::getLevelStatus(7, 3));
    // Outside the cache's bounds every read goes to the store (and verifies).
    StateHelper::setLevelStatus(12, 60, StateHelper::UNLOCKED);
    EXPECT_EQ(StateHelper::UNLOCKED, StateHelper::getLevelStatus(12, 60));
}

// One read of a bad status has four effects: the key is logged, key and value are kept in a record
// under rejected, the store is set to 0, and 0 is returned.
TEST_F(StateHelperTest, AStatusThatFailsItsCheckIsKeptAsideThenReset) {
    open();
    StateHelper::setLevelStatus(4, 9, StateHelper::UNLOCKED | StateHelper::WON | 2 << StateHelper::STARS_SHIFT);
    KaString* key = StateHelper::levelStatusKey(4, 9);
    prefs->setStringForKey(KaString::createWithAscii("0123456789abcdef0123456789abcdef"),
                           KaString::format("%1_HASH", key), false);
    brixtest::LogCapture log;
    // setLevelStatus left the cache entry stale, so this read reaches the store and meets the
    // wrong companion.
    EXPECT_EQ(0, StateHelper::getLevelStatus(4, 9));
    EXPECT_EQ(0, prefs->getIntForKey(key));
    EXPECT_TRUE(log.contains("PREFS_LEVEL_STATUS__4_9")) << "the rejection is logged with its key";
    std::vector<std::string> kept = brixtest::filesIn(homePath("rejected"));
    ASSERT_EQ(1u, kept.size());
    // rfind with start 0 can match only at position 0, so this asks whether the name begins with
    // level-status-.
    EXPECT_EQ(0u, std::filesystem::path(kept[0]).filename().string().rfind("level-status-", 0));
    Json::Value record;
    ASSERT_EQ(KaNative::JsonFile::Status::Ok, KaNative::JsonFile::read(kept[0], record));
    EXPECT_EQ("PREFS_LEVEL_STATUS__4_9", record["key"].asString());
    EXPECT_EQ(StateHelper::UNLOCKED | StateHelper::WON | 2 << StateHelper::STARS_SHIFT, record["value"].asInt());
    // The reset value reads 0 without another rejection.
    EXPECT_EQ(0, StateHelper::getLevelStatus(4, 9));
    EXPECT_EQ(1u, brixtest::filesIn(homePath("rejected")).size());
}

// A missing or unreadable number becomes 0, ':' separates as well as '|', and a negative pack is
// kept as it is. The numbers are not held against the level table, so 7:9 gives pack 7.
TEST_F(StateHelperTest, LevelIdTextForm) {
    struct Case {
        const char* text;
        int pack;
        int level;
    };
    const Case cases[] = {
        {"0|1", 0, 1}, {"4|22", 4, 22}, {"3|12", 3, 12}, {"|5", 0, 5},    {"2|", 2, 0},
        {"", 0, 0},    {"x", 0, 0},     {"7:9", 7, 9},   {"-1|3", -1, 3},
    };
    for (const Case& c : cases) {
        const LevelId id{std::string(c.text)};
        EXPECT_EQ(c.pack, id.pack) << c.text;
        EXPECT_EQ(c.level, id.level) << c.text;
    }
    EXPECT_EQ("4|22", LevelId(4, 22).asString());
    // The default id is the first level of the first pack, unlike the 0, 0 that an unreadable text
    // such as x gives.
    EXPECT_EQ("0|1", LevelId().asString());
    EXPECT_EQ(LevelId(3, 12), LevelId(LevelId(3, 12).asString()));
}

TEST_F(StateHelperTest, LastLevelPerPackAndLastPack) {
    open();
    LevelRegistry registry;
    EXPECT_EQ(1, registry.lastPlayedLevel(LEVEL_PACK_DIVE)) << "none stored";
    registry.setLastPlayedLevel(LEVEL_PACK_DIVE, 7);
    EXPECT_EQ(7, registry.lastPlayedLevel(LEVEL_PACK_DIVE));
    // The number ending the key stands for the pack, so a level stored for LEVEL_PACK_DIVE leaves
    // LEVEL_PACK_WALK at its default of 1.
    EXPECT_EQ(7, prefs->getIntForKey(KaString::createWithAscii("PREFS_LAST_PACK_LEVEL_3")));
    EXPECT_EQ(1, registry.lastPlayedLevel(LEVEL_PACK_WALK));
    StateHelper::setLastPlayedPack(3);
    EXPECT_EQ(3, prefs->getIntForKey(KaString::createWithAscii("PREFS_LAST_PLAYED_PACK")));
}

// Country and UTC offset have to fit together: a US locale applies at 5 or 11 hours west but not
// at 3, a Canadian one at 3 or 8 but not at 9. A locale without a country, such as en, does not
// apply.
TEST_F(StateHelperTest, TheAgeRuleByCountryAndZone) {
    open();
    struct Case {
        const char* lang;
        const char* zone; // POSIX: "<-05>5" is five hours west of UTC
        bool applies;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "<-05>5", true},
        {"en_US.UTF-8", "<-11>11", true},
        {"en_US.UTF-8", "<-03>3", false},
        {"en_US.UTF-8", "UTC0", false},
        {"en_UM", "<-10>10", true},
        {"en_VI", "<-04>4", true},
        {"en_GB.UTF-8", "UTC0", true},
        {"en_GB.UTF-8", "<+01>-1", false},
        {"fr_CA.UTF-8", "<-08>8", true},
        {"fr_CA.UTF-8", "<-03>3", true},
        {"fr_CA.UTF-8", "<-09>9", false},
        {"en_AU.UTF-8", "<+10>-10", true},
        {"en_AU.UTF-8", "<+0930>-9:30", true},
        {"en_AU.UTF-8", "<+11>-11", false},
        {"en_NZ.UTF-8", "<+12>-12", true},
        {"de_DE.UTF-8", "UTC0", false},
        {"en", "UTC0", false},
        {nullptr, "UTC0", false},
    };
    for (const Case& c : cases) {
        LocaleScope locale(c.lang);
        ZoneScope zone(c.zone);
        EXPECT_EQ(c.applies, StateHelper::doesCoppaLawApplyHere()) << (c.lang ? c.lang : "(none)") << " " << c.zone;
    }

    // The banner configuration decides when it passed its integrity check, and only then.
    LocaleScope locale("en_GB.UTF-8");
    // Great Britain at UTC falls under the rule by itself, so the false in the first row comes
    // from the configuration: received, verified and hiding the question. One that was not
    // received or not verified is passed over, and the country decides.
    ZoneScope zone("UTC0");
    struct Flag {
        StateHelper::CoppaConfiguration configuration;
        bool applies;
    };
    const Flag flags[] = {
        {{true, true, true}, false},
        {{true, false, true}, true},
        {{true, true, false}, true},
        {{false, true, true}, true},
    };
    for (const Flag& f : flags) {
        StateHelper::coppaConfiguration = [f] { return f.configuration; };
        EXPECT_EQ(f.applies, StateHelper::doesCoppaLawApplyHere())
            << f.configuration.received << f.configuration.hide << f.configuration.verified;
    }
    {
        // Germany is outside the country rule, so true here comes from the configuration alone;
        // under Great Britain the same row could not tell the two apart.
        LocaleScope elsewhere("de_DE.UTF-8");
        StateHelper::coppaConfiguration = [] { return StateHelper::CoppaConfiguration{true, false, true}; };
        EXPECT_TRUE(StateHelper::doesCoppaLawApplyHere()) << "a checked configuration that shows the question";
    }
}

// Content needs shown set and restricted clear. A question not yet shown withholds it even while
// restricted is false.
TEST_F(StateHelperTest, CoppaContentNeedsAnAnswerThatDoesNotRestrict) {
    open();
    struct Case {
        bool shown;
        bool restricted;
        bool content;
    };
    for (const Case& c :
         {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}, Case{false, true, false}}) {
        prefs->setBooleanForKey(c.shown, KaString::createWithAscii("PREFS_COPPA_SHOWN"), false);
        prefs->setBooleanForKey(c.restricted, KaString::createWithAscii("PREFS_COPPA_RESTRICTED"), false);
        EXPECT_EQ(c.content, StateHelper::canShowCOPPAContent()) << c.shown << c.restricted;
    }
}

// The local time of now plus delay decides. From 00:00:00 to 08:59:59 the delay grows until
// 09:00:00 of that local day; otherwise it comes back unchanged. In the first row 01:00 plus 8415
// s is 03:20:15, and 20385 s more make 28800.
TEST_F(StateHelperTest, ReminderTimesMoveOutOfTheNight) {
    StateHelper::clock = fixedClock;
    struct Case {
        const char* zone;
        int64_t now;
        float delay;
        float shifted;
    };
    const Case cases[] = {
        // Due at 03:20:15 local: moved to 09:00:00 the same day.
        {"UTC0", utc(2024, 3, 5, 1, 0, 0), 2 * 3600 + 20 * 60 + 15, 8 * 3600},
        // Due at 09:00:00 or later: unchanged.
        {"UTC0", utc(2024, 3, 5, 1, 0, 0), 8 * 3600, 8 * 3600},
        {"UTC0", utc(2024, 3, 5, 12, 0, 0), 3600, 3600},
        // Due at 00:00:00.
        {"UTC0", utc(2024, 3, 5, 23, 0, 0), 3600, 3600 + 9 * 3600},
        // Due at 08:59:59.
        {"UTC0", utc(2024, 3, 5, 8, 0, 0), 3599, 3600},
        // The week ahead lands at 02:30 local in a zone three hours east.
        {"<+03>-3", utc(2024, 3, 4, 23, 30, 0), 604800, 604800 + 6 * 3600 + 30 * 60},
        // The same moment is 18:30 five hours west: unchanged.
        {"<-05>5", utc(2024, 3, 4, 23, 30, 0), 604800, 604800},
        // A past moment in the night moves the same way.
        {"UTC0", utc(2024, 3, 5, 10, 0, 0), -7 * 3600, -7 * 3600 + 6 * 3600},
    };
    for (const Case& c : cases) {
        // The zone has to be in place before shiftToDaytime runs, since night is judged in local
        // time: one instant, 23:30 UTC, is 02:30 in one row and 18:30 in the next.
        ZoneScope zone(c.zone);
        fixedNow = c.now;
        EXPECT_FLOAT_EQ(c.shifted, StateHelper::shiftToDaytime(c.delay)) << c.zone << " " << c.delay;
    }
}
