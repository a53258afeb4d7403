/*
 * Reads groups of stored game values into dictionaries for the cloud record, settles each key
 * against a cloud dictionary, and writes the outcome back. Each slot uses the same keys in three
 * steps: getLocalData reads, merge decides without writing to the preferences, and applyToLocal
 * stores. The helpers at the top read an entry of the wrong type as 0 or as an empty text, so the
 * merges need no type errors. A key absent from the merged dictionary leaves its stored value
 * alone, except in the achievements slot, which stores 0. The analytics slot also works on
 * calendar dates and can use a fixed date held here.
 */
#include "common/classes/Local/General/State/BrixCloudDataSlot.h"

#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/BrixCloudRecord.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/PlayerUtils.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <tuple>

namespace {

Preferences* store() {
    return Preferences::instance;
}

// Used for numbers as well as texts, so callers sort out the type through intOf, doubleOf, textOf
// or isText. A null dictionary reads as one without the key, which lets merge take a missing side.
KaObject* entry(KaDictionary* d, const KaString* key) {
    return d ? d->stringForKey(key) : nullptr;
}

bool isNumber(const KaObject* v) {
    return v && std::strcmp(v->className(), "KaNumber") == 0;
}

bool isText(const KaObject* v) {
    return v && std::strcmp(v->className(), "KaString") == 0;
}

// Only the low 32 bits survive the casts: 4294967301, which is 2^32 + 5, reads as 5. A missing
// entry or a text reads as 0, so it cannot beat a positive value from the other side in a maximum.
int intOf(const KaObject* v) {
    if (!isNumber(v)) {
        return 0;
    }
    return static_cast<int>(static_cast<uint32_t>(static_cast<const KaNumber*>(v)->int64Value()));
}

double doubleOf(const KaObject* v) {
    return isNumber(v) ? static_cast<const KaNumber*>(v)->doubleValue() : 0.0;
}

std::string textOf(const KaObject* v) {
    return isText(v) ? static_cast<const KaString*>(v)->getUtf8() : std::string();
}

KaNumber* number(int value) {
    return KaNumber::createWithInt64(value);
}

KaString* text(const std::string& value) {
    return KaString::createWithUtf8(value.data(), static_cast<int>(value.size()));
}

// Keep local: the local entry's value object when only it is present; nothing when neither is.
void keepLocal(KaDictionary* result, KaDictionary* local, const KaString* key) {
    if (KaObject* v = entry(local, key)) {
        result->setObjectforKey(v, const_cast<KaString*>(key));
    }
}

// Cloud present: the larger of the two integers; else keep local.
void mergeMax(KaDictionary* result, KaDictionary* local, KaDictionary* cloud, const KaString* key) {
    KaObject* c = entry(cloud, key);
    if (!c) {
        keepLocal(result, local, key);
        return;
    }
    // A side that is missing or no number counts as 0: local 3 and cloud 5 give 5, and local 3
    // with a text in the cloud stays 3.
    result->setObjectforKey(number(std::max(intOf(entry(local, key)), intOf(c))), const_cast<KaString*>(key));
}

// Every level of the table, pack by pack.
void forEachLevel(const std::function<void(int, int)>& visit) {
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    for (size_t p = 0; p < info.packs.size(); ++p) {
        for (size_t l = 0; l < info.packs[p].levels.size(); ++l) {
            visit(static_cast<int>(p), static_cast<int>(l));
        }
    }
}

int packCount() {
    return static_cast<int>(GameMetainfo::defaultInfo().packs.size());
}

// Key lists are made on use: the props they name are other files' statics.
std::array<const KaString*, 2> tutorialKeys() {
    return {CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.key(), CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.key()};
}

std::array<const KaString*, 3> sponsorshipKeys() {
    return {Pyx2Preferences::MAP_BONUS_TAKEN, Pyx2Preferences::SHOP_HINT_BONUS_TAKEN,
            Pyx2Preferences::SHOP_ENERGY_BONUS_TAKEN};
}

// The analytics counters, in the slot's order, around its texts.
std::array<const KaString*, 3> analyticsLeadingCounters() {
    return {Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED, Pyx2Preferences::PREFS_ADNET_VIDEO_INTERSTITIALS_TOTAL_COUNT,
            CommonProps::COMMON_COUNT_ENERGY_ZERO.key()};
}

std::array<const Prop<std::string>*, 3> analyticsTexts() {
    return {&CommonProps::COMMON_COHORT_DAY, &CommonProps::COMMON_START_VERSION, &CommonProps::COMMON_MEDIA_SOURCE};
}

std::array<const KaString*, 5> analyticsTrailingCounters() {
    return {CommonProps::COMMON_SESSION_NUMBER.key(), CommonProps::COMMON_DAYS_PLAYED.key(),
            CommonProps::COMMON_MONEY_SPENT.key(), CommonProps::COMMON_NUMBER_OF_PURCHASES.key(),
            CommonProps::COMMON_HARD_PURCHASE_COUNT.key()};
}

struct Date {
    int day = 0;
    int month = 0;
    int year = 0;
};

// Shared by all BrixAnalyticsSlot objects. While it holds a date, today() does not read the clock.
std::optional<Date> fixedToday;

Date today() {
    if (fixedToday) {
        return *fixedToday;
    }
    std::time_t now = std::time(nullptr);
    struct tm parts;
    ::localtime_r(&now, &parts);
    return {parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900};
}

// Day, month and year as decimal numbers (a missing or unreadable part reads 0); the number of parts.
int splitDate(const std::string& value, Date& date) {
    std::vector<std::string> parts = player_utils::split(value, '.');
    int* fields[] = {&date.day, &date.month, &date.year};
    for (size_t i = 0; i < 3; ++i) {
        *fields[i] = i < parts.size() ? static_cast<int>(std::strtol(parts[i].c_str(), nullptr, 10)) : 0;
    }
    // The count lets merge tell a full date from a partial one: "5.3.2019" fills all fields and
    // gives 3, while "5.3" leaves the year 0 and gives 2. Parts after the third are counted but
    // not read.
    return static_cast<int>(parts.size());
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12, any day).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is taken to start in March, so that the leap day falls at its end and one formula
    // fits all month lengths. January and February belong to the year before: 1 January 1970 is
    // worked out as day 306 of year 1969.
    y -= m <= 2 ? 1 : 0;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 1 March of
    // year 0 to 1 January 1970. For that last date era is 4 and doe 135080, so the result is
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

Date civilFromDays(int64_t z) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 still gives the right year
    // on the last day of a 4, 100 or 400 year cycle.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp + (mp < 10 ? 3 : -9);
    int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(d), static_cast<int>(m), static_cast<int>(y)};
}

// Day and month out of range roll over into the next month and year, as the calendar normalises them.
Date normalise(Date d, int& dayOfYear) {
    int64_t month0 = static_cast<int64_t>(d.month) - 1;
    // Integer division truncates toward zero, so a negative month0 is lowered by 11 first to round
    // down. Month 14 of 2020 becomes month 2 of 2021, and month 0 of 2020 becomes month 12 of
    // 2019.
    int64_t year = d.year + (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12);
    int64_t month = month0 - (year - d.year) * 12 + 1;
    // The day is added as a plain count from the first of the month, which carries it over the
    // month's end: 31.2.2021 is 30 days after 1 February and comes out as 3.3.2021. Its dayOfYear
    // is 61, since 1 January counts as 0.
    int64_t days = daysFromCivil(year, month, 1) + d.day - 1;
    Date out = civilFromDays(days);
    dayOfYear = static_cast<int>(days - daysFromCivil(out.year, 1, 1));
    return out;
}

} // namespace

// Progress.

KaDictionary* BrixProgressSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    forEachLevel([out](int p, int l) {
        out->setObjectforKey(number(StateHelper::getLevelStatus(p, l)), StateHelper::levelStatusKey(p, l));
    });
    return out;
}

KaDictionary* BrixProgressSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    forEachLevel([&](int p, int l) {
        KaString* key = StateHelper::levelStatusKey(p, l);
        KaObject* c = entry(cloud, key);
        if (!c) {
            keepLocal(out, local, key);
            return;
        }
        int a = intOf(entry(local, key));
        int b = intOf(c);
        // The low three bits are joined, but the stars are a quantity inside STARS_MASK and have
        // to be compared: joining star fields of 1 and 2 would give 3, more than either side had.
        // Both sides are masked alike, so they compare without shifting.
        int stars = (a & StateHelper::STARS_MASK) > (b & StateHelper::STARS_MASK) ? (a & StateHelper::STARS_MASK)
                                                                                  : (b & StateHelper::STARS_MASK);
        out->setObjectforKey(number(((a | b) & 7) | stars), key);
    });
    return out;
}

// Stores each settled status, then moves the furthest-completed marker forward if that level is
// won. The marker is a pair of one-based numbers while the loop counts from 0. It is read again
// for each level, because an earlier round may have raised it.
void BrixProgressSlot::applyToLocal(KaDictionary* merged) {
    Preferences* p = store();
    if (!p) {
        return;
    }
    forEachLevel([&](int pack, int level) {
        KaObject* v = entry(merged, StateHelper::levelStatusKey(pack, level));
        if (!v) {
            return;
        }
        StateHelper::setLevelStatus(pack, level, intOf(v));
        int P = p->getIntForKey(CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.key());
        int L = p->getIntForKey(CommonProps::COMMON_MAX_COMPLETED_LEVEL.key());
        // True when the level lies beyond the marker. With P 2 and L 5, pack 1 level 4 is the
        // marked level itself and fails; pack 1 level 5 passes and, if won, moves the marker to 2
        // and 6; pack 2 level 0 would move it to 3 and 1.
        bool qualifies = pack >= P || (pack + 1 == P && level >= L);
        if (qualifies && (StateHelper::getLevelStatus(pack, level) & StateHelper::WON)) {
            p->setIntForKey(pack + 1, CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.key(), false);
            p->setIntForKey(level + 1, CommonProps::COMMON_MAX_COMPLETED_LEVEL.key(), false);
        }
    });
}

// Pack status.

KaDictionary* BrixPackStatusSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    for (int p = 0; p < packCount(); ++p) {
        out->setObjectforKey(number(StateHelper::getPackStatus(p)), StateHelper::packStatusKey(p));
    }
    return out;
}

KaDictionary* BrixPackStatusSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    for (int p = 0; p < packCount(); ++p) {
        // The larger status is the further open one, as the record check's span from PACK_LOCKED
        // to PACK_OPEN shows, so a pack opened on one side is not locked by the other.
        mergeMax(out, local, cloud, StateHelper::packStatusKey(p));
    }
    return out;
}

void BrixPackStatusSlot::applyToLocal(KaDictionary* merged) {
    for (int p = 0; p < packCount(); ++p) {
        if (KaObject* v = entry(merged, StateHelper::packStatusKey(p))) {
            StateHelper::setPackStatus(p, intOf(v));
        }
    }
}

// Tutorials.

KaDictionary* BrixTutorialsSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    Preferences* p = store();
    for (const KaString* key : tutorialKeys()) {
        out->setObjectforKey(number(p && p->getBooleanForKey(key) ? 1 : 0), const_cast<KaString*>(key));
    }
    return out;
}

KaDictionary* BrixTutorialsSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    Preferences* p = store();
    for (const KaString* key : tutorialKeys()) {
        KaObject* l = entry(local, key);
        KaObject* c = entry(cloud, key);
        if (c) {
            out->setObjectforKey(number((l && intOf(l) != 0) || intOf(c) != 0 ? 1 : 0), const_cast<KaString*>(key));
        } else if (l) {
            // Without a cloud entry the flag is read from the preferences again. The local entry
            // only decides whether the key is written, not its value.
            out->setObjectforKey(number(p && p->getBooleanForKey(key) ? 1 : 0), const_cast<KaString*>(key));
        }
    }
    return out;
}

void BrixTutorialsSlot::applyToLocal(KaDictionary* merged) {
    Preferences* p = store();
    for (const KaString* key : tutorialKeys()) {
        if (KaObject* v = entry(merged, key); v && p) {
            p->setBooleanForKey(intOf(v) != 0, key, false);
        }
    }
}

// Achievements.

namespace {

void forEachAchievementKey(const std::function<void(KaString*)>& visit) {
    if (KaArray<Achievement>* list = Achievement::allAchievements()) {
        for (Achievement* a : *list) {
            if (a) {
                visit(AchievementPreferences::percentKey(a->identifier));
            }
        }
    }
}

} // namespace

KaDictionary* BrixAchievementsSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    Preferences* p = store();
    forEachAchievementKey([&](KaString* key) {
        out->setObjectforKey(KaNumber::createWithDouble(p ? p->getDoubleForKey(key) : 0.0), key);
    });
    return out;
}

KaDictionary* BrixAchievementsSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    forEachAchievementKey([&](KaString* key) {
        KaObject* l = entry(local, key);
        KaObject* c = entry(cloud, key);
        if (l && c) {
            // The winning object itself is passed on, so a percentage such as 33.5 keeps its
            // fraction. On a tie the cloud's object is taken.
            out->setObjectforKey(doubleOf(c) >= doubleOf(l) ? c : l, key);
        } else if (l || c) {
            out->setObjectforKey(l ? l : c, key);
        }
    });
    return out;
}

void BrixAchievementsSlot::applyToLocal(KaDictionary* merged) {
    Preferences* p = store();
    if (!p) {
        return;
    }
    forEachAchievementKey([&](KaString* key) {
        KaObject* v = entry(merged, key);
        // An achievement without an entry is stored as 0, so the merged dictionary must hold every
        // percentage worth keeping. It does when merge was given the result of getLocalData, which
        // writes an entry for each achievement.
        p->setDoubleForKey(v ? doubleOf(v) : 0.0, key, false);
    });
    // Comes after the loop, so that the stored percentages are already the merged ones.
    GameCenter::reportStoredAchievements();
}

// Video player.

KaDictionary* BrixVideoplayerSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    Preferences* p = store();
    if (KaString* list = p ? p->getStringForKey(Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD) : nullptr) {
        out->setObjectforKey(list, const_cast<KaString*>(Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD));
    }
    return out;
}

KaDictionary* BrixVideoplayerSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    const KaString* key = Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD;
    std::string merged = player_utils::mergeWatchedVideos(textOf(entry(local, key)), textOf(entry(cloud, key)));
    // An empty result writes no entry, and applyToLocal then leaves the stored list and flags
    // alone.
    if (!merged.empty()) {
        out->setObjectforKey(text(merged), const_cast<KaString*>(key));
    }
    return out;
}

void BrixVideoplayerSlot::applyToLocal(KaDictionary* merged) {
    Preferences* p = store();
    KaObject* v = entry(merged, Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD);
    if (!p || !isText(v)) {
        return;
    }
    p->setStringForKey(static_cast<KaString*>(v), Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD, false);
    // Each video is recorded both in the list and under a flag of its own, so both are brought up
    // to date: video 42 gets the key made of the prefix and _42. Flags are set here but not
    // cleared for videos the list lacks.
    for (const std::string& piece : player_utils::split(textOf(v), ',')) {
        long long id = std::strtoll(piece.c_str(), nullptr, 10);
        p->setBooleanForKey(true, KaString::format("%1_%2", Pyx2Preferences::PREFS_PLAYER_WATCHED_, id), false);
    }
}

// Sponsorship.

KaDictionary* BrixSponsorshipSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    Preferences* p = store();
    for (const KaString* key : sponsorshipKeys()) {
        if (KaString* list = p ? p->getStringForKey(key) : nullptr) {
            out->setObjectforKey(list, const_cast<KaString*>(key));
        }
    }
    return out;
}

// Joins two comma-separated lists, local items first and then the cloud's new ones: "a,b" and
// "b,c" give "a,b,c". When only one side has the key, its object is passed on unread, and
// applyToLocal skips it if it is no text.
KaDictionary* BrixSponsorshipSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    for (const KaString* key : sponsorshipKeys()) {
        KaObject* l = entry(local, key);
        KaObject* c = entry(cloud, key);
        if (!l || !c) {
            if (l || c) {
                out->setObjectforKey(l ? l : c, const_cast<KaString*>(key));
            }
            continue;
        }
        std::string result = textOf(l);
        std::vector<std::string> mine = player_utils::split(result, ',');
        for (const std::string& item : player_utils::split(textOf(c), ',')) {
            if (std::find(mine.begin(), mine.end(), item) == mine.end()) {
                // An empty list takes its first item without a separator.
                result = result.empty() ? item : KaString::format("%1,%2", result, item)->getUtf8();
                mine.push_back(item);
            }
        }
        out->setObjectforKey(text(result), const_cast<KaString*>(key));
    }
    return out;
}

void BrixSponsorshipSlot::applyToLocal(KaDictionary* merged) {
    Preferences* p = store();
    for (const KaString* key : sponsorshipKeys()) {
        if (KaObject* v = entry(merged, key); v && p && isText(v)) {
            p->setStringForKey(static_cast<KaString*>(v), key, false);
        }
    }
}

// Boss data.

KaDictionary* BrixBossDataSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    Preferences* p = store();
    const KaString* key = CommonProps::COMMON_BOSS_LANDING_SHOWN.key();
    out->setObjectforKey(number(p ? p->getIntForKey(key) : 0), const_cast<KaString*>(key));
    return out;
}

KaDictionary* BrixBossDataSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    const KaString* key = CommonProps::COMMON_BOSS_LANDING_SHOWN.key();
    // The value is treated as a set of bits, so the sides are joined: 1 and 4 give 5, where taking
    // the larger would lose bit 0. The entry is written even when both sides lack it, as 0.
    out->setObjectforKey(number(intOf(entry(local, key)) | intOf(entry(cloud, key))), const_cast<KaString*>(key));
    return out;
}

void BrixBossDataSlot::applyToLocal(KaDictionary* merged) {
    Preferences* p = store();
    const KaString* key = CommonProps::COMMON_BOSS_LANDING_SHOWN.key();
    if (KaObject* v = entry(merged, key); v && p) {
        p->setIntForKey(intOf(v), key, false);
    }
}

// Analytics.

void BrixAnalyticsSlot::setToday(int day, int month, int year) {
    fixedToday = Date{day, month, year};
}

void BrixAnalyticsSlot::useSystemToday() {
    fixedToday.reset();
}

KaDictionary* BrixAnalyticsSlot::getLocalData() const {
    KaDictionary* out = KaDictionary::create();
    Preferences* p = store();
    auto counter = [&](const KaString* key) {
        out->setObjectforKey(number(p ? p->getIntForKey(key) : 0), const_cast<KaString*>(key));
    };
    for (const KaString* key : analyticsLeadingCounters()) {
        counter(key);
    }
    for (const Prop<std::string>* prop : analyticsTexts()) {
        out->setObjectforKey(text(prop->get()), const_cast<KaString*>(prop->key()));
    }
    for (const KaString* key : analyticsTrailingCounters()) {
        counter(key);
    }
    return out;
}

// Counters are settled one by one, but the cohort date, media source and start version come as a
// group from one side, so that the attribution stays with the install whose date wins. An entry
// the winner lacks is not borrowed from the loser. The day number and year are derived from the
// winning date at the end.
KaDictionary* BrixAnalyticsSlot::merge(KaDictionary* local, KaDictionary* cloud) const {
    KaDictionary* out = KaDictionary::create();
    for (const KaString* key : analyticsLeadingCounters()) {
        mergeMax(out, local, cloud, key);
    }
    for (const KaString* key : analyticsTrailingCounters()) {
        mergeMax(out, local, cloud, key);
    }

    const KaString* cohortKey = CommonProps::COMMON_COHORT_DAY.key();
    const KaString* mediaKey = CommonProps::COMMON_MEDIA_SOURCE.key();
    const KaString* versionKey = CommonProps::COMMON_START_VERSION.key();
    KaObject* L = entry(local, cohortKey);
    KaObject* C = entry(cloud, cohortKey);
    int checkDay = 0, checkMonth = 0, checkYear = 0;
    // This also turns away an empty text, which the record check lets through for an install
    // without a date.
    if (C && !BrixCloudRecord::parseCohortDay(textOf(C), checkDay, checkMonth, checkYear)) {
        // A cloud text that is no date must not erase the local first-install date.
        C = nullptr;
    }
    // Stays in use only when the local side has no cohort entry and the cloud has no valid one.
    Date d = today();
    auto take = [&](KaDictionary* from, const KaString* key) {
        if (KaObject* v = entry(from, key)) {
            out->setObjectforKey(v, const_cast<KaString*>(key));
        }
    };
    if (!C && L) {
        out->setObjectforKey(L, const_cast<KaString*>(cohortKey));
        take(local, mediaKey);
        take(local, versionKey);
        // Replaces today's date in d. An empty local text gives day 0, so the block at the end is
        // skipped and the text stays empty, with no day number or year.
        splitDate(textOf(L), d);
    } else if (C) {
        Date c;
        splitDate(textOf(C), c);
        Date l;
        // Compared by year, then month, then day, so 30.1.2020 is earlier than 2.2.2020. A tie
        // goes to the local side, and a local text without exactly three parts loses to the
        // cloud's date.
        bool localWins = L && splitDate(textOf(L), l) == 3 &&
                         std::make_tuple(l.year, l.month, l.day) <= std::make_tuple(c.year, c.month, c.day);
        KaDictionary* winner = localWins ? local : cloud;
        out->setObjectforKey(localWins ? L : C, const_cast<KaString*>(cohortKey));
        d = localWins ? l : c;
        take(winner, mediaKey);
        take(winner, versionKey);
    }
    // Overwrites the cohort text set above with its normal form: 05.03.2019 becomes 5.3.2019, with
    // day number 63 and year 2019.
    if (d.day != 0) {
        int dayOfYear = 0;
        Date n = normalise(d, dayOfYear);
        out->setObjectforKey(text(std::to_string(n.day) + "." + std::to_string(n.month) + "." + std::to_string(n.year)),
                             const_cast<KaString*>(cohortKey));
        out->setObjectforKey(number(dayOfYear), const_cast<KaString*>(CommonProps::COMMON_COHORT_DAY_NUMBER.key()));
        out->setObjectforKey(number(n.year), const_cast<KaString*>(CommonProps::COMMON_COHORT_YEAR.key()));
    }
    return out;
}

void BrixAnalyticsSlot::applyToLocal(KaDictionary* merged) {
    Preferences* p = store();
    if (!p) {
        return;
    }
    // An entry the merge did not decide keeps its local value: nothing is erased.
    auto counter = [&](const KaString* key) {
        if (KaObject* v = entry(merged, key)) {
            p->setIntForKey(intOf(v), key, false);
        }
    };
    auto textValue = [&](const Prop<std::string>& prop) {
        if (KaObject* v = entry(merged, prop.key()); isText(v)) {
            prop.set(textOf(v));
        }
    };
    for (const KaString* key : analyticsLeadingCounters()) {
        counter(key);
    }
    textValue(CommonProps::COMMON_COHORT_DAY);
    // getLocalData does not supply these two; they are present only when merge derived them from a
    // date.
    counter(CommonProps::COMMON_COHORT_DAY_NUMBER.key());
    counter(CommonProps::COMMON_COHORT_YEAR.key());
    textValue(CommonProps::COMMON_START_VERSION);
    textValue(CommonProps::COMMON_MEDIA_SOURCE);
    for (const KaString* key : analyticsTrailingCounters()) {
        counter(key);
    }
}

// Drops a date left by setToday when the hook is reset, so that later merges read the clock again.
PROCESS_HOOK_RESET(ProcessHook::CloudToday, [] { BrixAnalyticsSlot::useSystemToday(); })
