/*
 * Checks a cloud record entry by entry and keeps only what passes. A table built once maps each
 * known key to a kind of value; checkEntry looks the key up there and falls back to looser tests
 * for digest-named and unknown keys. The checks answer with a reason for refusal, and an empty
 * text means the entry is accepted. validEntries applies them to a whole record under a limit on
 * entries, and both read and withEntries start from its result.
 */
#include "common/classes/Local/General/State/BrixCloudRecord.h"

#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/PlayerUtils.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace BrixCloudRecord {
namespace {

// The kind of value a known key must hold. Each kind needs a case in checkRule, otherwise its
// values are refused as an unknown rule.
enum class Rule {
    LevelStatus,
    PackStatus,
    Flag,
    Percent,
    Counter,
    WatchedList,
    SponsorList,
    CohortDay,
    DayOfYear,
    Year,
    ShortText,
};

constexpr size_t MAX_KEY_LENGTH = 256;
constexpr size_t MAX_SHORT_TEXT = 256;
constexpr size_t MAX_LIST_TEXT = 4096;
constexpr size_t MAX_WATCHED_IDS = 10000;
constexpr size_t MAX_UNKNOWN_TEXT = 4096;

// Keys come from the same helpers and constants the data slots use, so the names agree on both
// sides. If a key is entered twice, the later kind replaces the earlier.
const std::unordered_map<std::string, Rule>& rules() {
    // Never destroyed: the cloud store's thread may still check a record (a change written at the quit) while the
    // process ends.
    static const auto* table = new std::unordered_map<std::string, Rule>([] {
        std::unordered_map<std::string, Rule> t;
        const GameMetainfo& info = GameMetainfo::defaultInfo();
        for (size_t p = 0; p < info.packs.size(); ++p) {
            for (size_t l = 0; l < info.packs[p].levels.size(); ++l) {
                t[StateHelper::levelStatusKey(static_cast<int>(p), static_cast<int>(l))->getUtf8()] = Rule::LevelStatus;
            }
            t[StateHelper::packStatusKey(static_cast<int>(p))->getUtf8()] = Rule::PackStatus;
        }
        if (KaArray<Achievement>* list = Achievement::allAchievements()) {
            for (Achievement* a : *list) {
                if (a) {
                    t[AchievementPreferences::percentKey(a->identifier)->getUtf8()] = Rule::Percent;
                }
            }
        }
        for (const PropBase* flag : {static_cast<const PropBase*>(&CommonProps::COMMON_BOWL_TUTORIAL_SHOWN),
                                     static_cast<const PropBase*>(&CommonProps::COMMON_MY_FIRST_BOSS_SHOWN)}) {
            t[flag->key()->getUtf8()] = Rule::Flag;
        }
        t[Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD->getUtf8()] = Rule::WatchedList;
        for (const KaString* key : {Pyx2Preferences::MAP_BONUS_TAKEN, Pyx2Preferences::SHOP_HINT_BONUS_TAKEN,
                                    Pyx2Preferences::SHOP_ENERGY_BONUS_TAKEN}) {
            t[key->getUtf8()] = Rule::SponsorList;
        }
        const Prop<int>* counters[] = {
            &CommonProps::COMMON_BOSS_LANDING_SHOWN,   &CommonProps::COMMON_COUNT_ENERGY_ZERO,
            &CommonProps::COMMON_SESSION_NUMBER,       &CommonProps::COMMON_DAYS_PLAYED,
            &CommonProps::COMMON_MONEY_SPENT,          &CommonProps::COMMON_NUMBER_OF_PURCHASES,
            &CommonProps::COMMON_HARD_PURCHASE_COUNT,  &CommonProps::COMMON_TOTAL_HARD_GOT,
            &CommonProps::COMMON_FREE_HARD_GOT,        &CommonProps::COMMON_CURRENT_FREE_HARD,
            &CommonProps::COMMON_PAID_HARD_GOT,        &CommonProps::COMMON_CURRENT_PAID_HARD,
            &CommonProps::COMMON_HINTS_USED_ANALYTICS, &CommonProps::COMMON_HINTS_BOUGHT,
        };
        // Some of these, such as COMMON_HINTS_BOUGHT, are in none of the data slots' key lists but
        // are held to the same range. COMMON_BOSS_LANDING_SHOWN is merged bit by bit, yet any
        // non-negative int passes here.
        for (const Prop<int>* counter : counters) {
            t[counter->key()->getUtf8()] = Rule::Counter;
        }
        t[Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED->getUtf8()] = Rule::Counter;
        t[Pyx2Preferences::PREFS_ADNET_VIDEO_INTERSTITIALS_TOTAL_COUNT->getUtf8()] = Rule::Counter;
        t[CommonProps::COMMON_COHORT_DAY.key()->getUtf8()] = Rule::CohortDay;
        t[CommonProps::COMMON_COHORT_DAY_NUMBER.key()->getUtf8()] = Rule::DayOfYear;
        t[CommonProps::COMMON_COHORT_YEAR.key()->getUtf8()] = Rule::Year;
        t[CommonProps::COMMON_START_VERSION.key()->getUtf8()] = Rule::ShortText;
        t[CommonProps::COMMON_MEDIA_SOURCE.key()->getUtf8()] = Rule::ShortText;
        return t;
    }());
    return *table;
}

// Tells digests by form alone: 32 lowercase hexadecimal digits. Uppercase letters fail. checkEntry
// applies it to values as well as keys.
bool isDigestKey(const std::string& key) {
    if (key.size() != 32) {
        return false;
    }
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool plainText(const std::string& text, size_t limit) {
    if (text.size() > limit) {
        return false;
    }
    // The unsigned type matters: where char is signed, bytes of 0x80 and above would be negative
    // and be refused as control characters, and with them any non-ASCII UTF-8 text.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// A number read as the slots read it (a double truncated toward zero); false when it is no finite number.
bool integerOf(const Json::Value& v, int64_t& out) {
    if (v.isBool()) {
        out = v.asBool() ? 1 : 0;
        return true;
    }
    // Tested before asInt64, so that a number too large for it takes the double path below. There
    // 3.7 becomes 3, and -0.5 becomes 0 and so passes a lower bound of 0.
    if (v.isInt64()) {
        out = v.asInt64();
        return true;
    }
    if (!v.isNumeric() || !std::isfinite(v.asDouble())) {
        return false;
    }
    out = kaTruncateToInt64(v.asDouble());
    return true;
}

std::string inRange(const Json::Value& v, int64_t low, int64_t high) {
    int64_t n = 0;
    if (!integerOf(v, n)) {
        return "not a number";
    }
    return n < low || n > high ? "out of range" : std::string();
}

bool allDigits(const std::string& text, size_t maxLength) {
    if (text.empty() || text.size() > maxLength) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string checkRule(Rule rule, const Json::Value& v) {
    switch (rule) {
    case Rule::LevelStatus:
        return inRange(v, 0, 31);
    case Rule::PackStatus:
        return inRange(v, StateHelper::PACK_LOCKED, StateHelper::PACK_OPEN);
    case Rule::Flag:
        return inRange(v, 0, 1);
    case Rule::Counter:
        return inRange(v, 0, INT32_MAX);
    // Day numbers count from 0, so 365 is 31 December of a leap year.
    case Rule::DayOfYear:
        return inRange(v, 0, 365);
    case Rule::Year:
        return inRange(v, 1, 9999);
    // Compared as a double, without truncation: 100.5 is refused, though it would truncate to 100.
    // A boolean is refused too, unlike in the integer kinds.
    case Rule::Percent:
        if (!v.isNumeric() || v.isBool() || !std::isfinite(v.asDouble())) {
            return "not a number";
        }
        return v.asDouble() < 0.0 || v.asDouble() > 100.0 ? "out of range" : std::string();
    case Rule::WatchedList: {
        // Allows 20 bytes for each video, 19 digits and a comma, and so refuses an oversized text
        // before it is split.
        if (!v.isString() || v.asString().size() > MAX_WATCHED_IDS * 20) {
            return "not a list of videos";
        }
        std::vector<std::string> ids = player_utils::split(v.asString(), ',');
        if (ids.size() > MAX_WATCHED_IDS) {
            return "too many videos";
        }
        for (const std::string& id : ids) {
            if (!allDigits(id, 19)) {
                return "not a list of videos";
            }
        }
        return std::string();
    }
    case Rule::SponsorList:
        return v.isString() && plainText(v.asString(), MAX_LIST_TEXT) ? std::string() : "not a list of sponsors";
    case Rule::ShortText:
        return v.isString() && plainText(v.asString(), MAX_SHORT_TEXT) ? std::string() : "not a short text";
    case Rule::CohortDay: {
        // The empty text is an install without its first-session date yet, as the analytics slot writes it.
        int d = 0, m = 0, y = 0;
        return v.isString() && (v.asString().empty() || parseCohortDay(v.asString(), d, m, y)) ? std::string()
                                                                                               : "not a date";
    }
    }
    return "unknown rule";
}

} // namespace

// Accepts day.month.year in digits only, with leading zeros allowed. The length limits also keep
// std::stoi from overflowing. The day is not checked against the month, so 31.2.2021 passes and
// the analytics merge rolls it over. The outputs are written before the range test, so on false
// they may hold refused values such as day 45.
bool parseCohortDay(const std::string& text, int& day, int& month, int& year) {
    std::vector<std::string> parts = player_utils::split(text, '.');
    if (parts.size() != 3 || !allDigits(parts[0], 2) || !allDigits(parts[1], 2) || !allDigits(parts[2], 4)) {
        return false;
    }
    day = std::stoi(parts[0]);
    month = std::stoi(parts[1]);
    year = std::stoi(parts[2]);
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1;
}

// A known key is judged by its own rule alone, even if it looks like a digest. Unknown keys are
// kept when they hold a bounded text or a finite number, so withEntries carries them into the
// record it returns.
std::string checkEntry(const std::string& key, const Json::Value& value) {
    if (key.empty() || key.size() > MAX_KEY_LENGTH) {
        return "a key of that length";
    }
    auto rule = rules().find(key);
    if (rule != rules().end()) {
        return checkRule(rule->second, value);
    }
    if (isDigestKey(key)) {
        // A balance, or its companion digest.
        if (value.isString()) {
            return isDigestKey(value.asString()) ? std::string() : "not a digest";
        }
        return inRange(value, 0, INT32_MAX);
    }
    if (value.isString()) {
        return value.asString().size() <= MAX_UNKNOWN_TEXT ? std::string() : "a text too long";
    }
    int64_t ignored = 0;
    return integerOf(value, ignored) ? std::string() : "neither a number nor a text";
}

// Builds the table ahead of time, so that later checks only look keys up.
void prepareChecks() {
    rules();
}

KaDictionary* read(const Json::Value& record) {
    KaDictionary* out = KaDictionary::create();
    out->initWithNSDictionary(validEntries(record));
    return out;
}

// Lays the new entries over the valid part of the old record, so for a shared key the new value
// wins. The new entries are copied as given, without checkEntry or storedNumber, and are not
// counted against MAX_ENTRIES.
Json::Value withEntries(const Json::Value& record, const Json::Value& entries) {
    Json::Value out = validEntries(record);
    // As a read and a save through a dictionary would give them back.
    for (auto entry = out.begin(); entry != out.end(); ++entry) {
        if (!entry->isString()) {
            *entry = KaDictionary::storedNumber(*entry);
        }
    }
    if (entries.isObject()) {
        for (const std::string& key : entries.getMemberNames()) {
            out[key] = entries[key];
        }
    }
    return out;
}

Json::Value validEntries(const Json::Value& record) {
    Json::Value valid(Json::objectValue);
    if (!record.isObject()) {
        // A null record is treated as an empty one without an error in the log.
        if (!record.isNull()) {
            KaLog::error("Cloud record is not a dictionary: ignored");
        }
        return valid;
    }
    int dropped = 0;
    std::string first;
    int kept = 0;
    std::vector<std::string> names = record.getMemberNames();
    if (names.size() > static_cast<size_t>(MAX_ENTRIES)) {
        // Past the bound, the game's own keys and the balances go first: in key order, another install's flood of
        // unknown keys would push out the balances' digest-named entries, which sort last.
        std::stable_partition(names.begin(), names.end(),
                              [](const std::string& key) { return rules().count(key) != 0 || isDigestKey(key); });
    }
    for (const std::string& key : names) {
        const Json::Value& value = record[key];
        // Only kept entries count toward the limit, so refused ones take no room. Once it is
        // reached, the rest are dropped unchecked.
        std::string why = kept >= MAX_ENTRIES ? std::string("too many entries") : checkEntry(key, value);
        if (why.empty()) {
            valid[key] = value;
            ++kept;
            continue;
        }
        // Only the first refusal is described, with its key cut to 64 bytes, so a record gives one
        // short warning however many entries fail.
        if (dropped++ == 0) {
            first = key.substr(0, 64) + ": " + why;
        }
    }
    if (dropped > 0) {
        KaLog::warning("Cloud record: %d entries dropped as not valid (first %s)", dropped, first.c_str());
    }
    return valid;
}

} // namespace BrixCloudRecord
