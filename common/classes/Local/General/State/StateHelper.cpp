/*
 * Reads and writes level progress through a small in-memory cache in front of the preferences
 * store, and derives totals, pack completion and map states from it. A write only marks its cache
 * entry stale; the next getLevelStatus fetches the number, checks it against calculateHash and
 * refills the entry. The totals and LevelRegistry go through that same read, so even a query can
 * reset a record that fails its check. Level indexes are 0-based in StateHelper but 1-based in
 * LevelId, and the conversions sit in setLevelUnlocked and levelInfo. The age-question rule, the
 * reminder shift and the locale parsing stand apart and share only the replaceable hooks.
 */
#include "common/classes/Local/General/State/StateHelper.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/IntegritySettings.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/RejectedRecords.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/ProcessHooks.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int CACHE_PACKS = 10;
constexpr int CACHE_LEVELS = 50;

// A default entry counts as fresh with value 0, so it answers "never played" without consulting
// the store.
struct CachedStatus {
    bool stale = false;
    int value = 0;
};

std::array<CachedStatus, CACHE_PACKS * CACHE_LEVELS> cache;

// The packs of the table start stale (read from the store once); the others fresh at 0.
void resetStatusCache() {
    // A status stored for a pack beyond the table therefore reads 0 until setLevelStatus marks its
    // entry stale.
    const size_t tablePacks = GameMetainfo::defaultInfo().packs.size();
    for (int pack = 0; pack < CACHE_PACKS; ++pack) {
        for (int level = 0; level < CACHE_LEVELS; ++level) {
            cache[static_cast<size_t>(pack * CACHE_LEVELS + level)] = {static_cast<size_t>(pack) < tablePacks, 0};
        }
    }
}

// Runs the reset during static initialization; without it the default entries would hide the
// stored progress. GameMetainfo::defaultInfo() must therefore be usable that early.
const bool cacheReady = (resetStatusCache(), true);

// Pack 2, level 7 is entry 2 * 50 + 7 = 107. Null means the address lies outside the cache, and
// callers then work on the store directly.
CachedStatus* cached(int pack, int level) {
    if (pack < 0 || pack >= CACHE_PACKS || level < 0 || level >= CACHE_LEVELS) {
        return nullptr;
    }
    return &cache[static_cast<size_t>(pack * CACHE_LEVELS + level)];
}

KaString* companionKey(const KaString* key) {
    return KaString::format("%1_HASH", key);
}

int64_t systemSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// A status whose companion failed: kept aside with a log line before the caller resets it.
void keepStatusAside(const KaString* key, int value, const KaString* companion) {
    Json::Value record(Json::objectValue);
    record["reason"] = companion ? "the companion hash differs" : "the companion hash is missing";
    record["key"] = key->getUtf8();
    record["value"] = value;
    record["companion"] = companion ? companion->getUtf8() : std::string();
    std::string kept = RejectedRecords::keep("level-status", record);
    // An empty result from keep means that nothing was saved, and the message then says "lost".
    KaLog::error("Level status %s (%d) failed its check and reads as never played; the old record is %s%s",
                 key->getUtf8().c_str(), value, kept.empty() ? "lost" : "kept in ", kept.c_str());
}

const std::vector<PackMetainfo>& tablePacks() {
    return GameMetainfo::defaultInfo().packs;
}

// The hour offset of the local zone as "+hhmm" gives it: the sign and the hours ("+0530" gives 5).
int zoneHourOffset() {
    // Three characters hold the sign and two hour digits, so "-0330" gives -3. A missing zone
    // gives 0, which still satisfies a rule whose range includes 0.
    KaString* zone = Device::getTimeZone();
    std::string text = zone ? zone->getUtf8().substr(0, 3) : std::string();
    return std::atoi(text.c_str());
}

} // namespace

std::function<StateHelper::CoppaConfiguration()> StateHelper::coppaConfiguration;
int64_t (*StateHelper::clock)() = systemSeconds;

KaString* calculateHash(const KaString* key, int value) {
    // The digested text is value, phrase, key, value, device, suffix, joined by "!". Every stored
    // companion depends on this exact order, so altering it makes existing statuses fail their
    // check and be reset. A null device identifier contributes an empty part, but the key must not
    // be null.
    KaString* device = Device::getUDID();
    std::string text = std::to_string(value) + "!" + IntegritySettings::levelStatusPhrase() + "!" + key->getUtf8() +
                       "!" + std::to_string(value) + "!" + (device ? device->getUtf8() : std::string()) + "!" +
                       IntegritySettings::levelStatusSuffix();
    std::string digest = md5::hexDigest(text.data(), text.size());
    return KaString::createWithAscii(digest.c_str());
}

KaString* StateHelper::levelStatusKey(int pack, int level) {
    return prefsIntIntKey(Pyx2Preferences::PREFS_LEVEL_STATUS_, pack, level);
}

KaString* StateHelper::packStatusKey(int pack) {
    return KaString::format("%1_%2", Pyx2Preferences::PREFS_PACK_STATUS_, pack);
}

int StateHelper::getLevelStatus(int pack, int level, bool) {
    CachedStatus* entry = cached(pack, level);
    if (entry && !entry->stale) {
        return entry->value;
    }
    Preferences* p = Preferences::instance;
    // Returns without touching the entry, so a stale level is still read properly once the store
    // exists.
    if (!p) {
        return 0;
    }
    KaString* key = levelStatusKey(pack, level);
    int value = p->getIntForKey(key);
    // A status is signed with the device identifier: without one it is read as stored, unchecked.
    if (value != 0 && !SecureProps::refuses("checking a level status")) {
        KaString* companion = p->getStringForKey(companionKey(key));
        if (!companion || !companion->isEqualToString(calculateHash(key, value))) {
            // Not this device's record: the level counts as never played, and the entry stays stale.
            keepStatusAside(key, value, companion);
            // The companion is left as it is. The next read finds 0, skips the check and caches
            // that 0, so the record is not reported again.
            p->setIntForKey(0, key, false);
            return 0;
        }
    }
    if (entry) {
        entry->stale = false;
        entry->value = value;
    }
    return value;
}

void StateHelper::setLevelStatus(int pack, int level, int status, bool) {
    // The new status is not put into the cache, so the next read takes what the store really
    // holds, even if the write below is refused.
    if (CachedStatus* entry = cached(pack, level)) {
        entry->stale = true;
    }
    Preferences* p = Preferences::instance;
    if (!p) {
        return;
    }
    KaString* key = levelStatusKey(pack, level);
    if (SecureProps::refuses("changing a level status")) {
        return;
    }
    // Number and companion must change together and use the same key: a new number beside an old
    // companion would be reset to 0 on the next read.
    p->setIntForKey(status, key, false);
    p->setStringForKey(calculateHash(key, status), companionKey(key), false);
}

void StateHelper::setLevelUnlocked(int pack, int level, bool) {
    int status = getLevelStatus(pack, level);
    // The status has to be read before it is rewritten, so that the announcement is made only for
    // a newly unlocked level. Level index 4 of pack 1 is announced as "1|5".
    if ((status & UNLOCKED) == 0) {
        CommonProps::COMMON_NEW_LEVEL_AVAILABLE.set(LevelId(pack, level + 1).asString());
    }
    // The OR keeps the won, hint and star bits that are already set.
    setLevelStatus(pack, level, status | UNLOCKED);
}

int StateHelper::getPackStatus(int pack) {
    // Pack 0 never consults the store, so a status stored for it has no effect here. For other
    // packs a missing store reads as PACK_LOCKED.
    if (pack == 0) {
        return PACK_OPEN;
    }
    Preferences* p = Preferences::instance;
    return p ? p->getIntForKey(packStatusKey(pack)) : 0;
}

void StateHelper::setPackStatus(int pack, int status) {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(status, packStatusKey(pack), false);
    }
}

void StateHelper::setLastPlayedPack(int pack) {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(pack, Pyx2Preferences::PREFS_LAST_PLAYED_PACK, false);
    }
}

int StateHelper::getTotalCollectedStars() {
    int stars = 0;
    const std::vector<PackMetainfo>& packs = tablePacks();
    for (size_t pack = 0; pack < packs.size(); ++pack) {
        for (size_t level = 0; level < packs[pack].levels.size(); ++level) {
            // Status 27 is 16 + 8 + 2 + 1: masking with 0x18 leaves 24, and shifting by 3 gives 3
            // stars.
            stars += (getLevelStatus(static_cast<int>(pack), static_cast<int>(level)) & STARS_MASK) >> STARS_SHIFT;
        }
    }
    return stars;
}

int StateHelper::getTotalStarsInGame() {
    int levels = 0;
    for (const PackMetainfo& pack : tablePacks()) {
        levels += static_cast<int>(pack.levels.size());
    }
    // The 3 equals MAX_STARS, so a change to the star bits has to be carried over here.
    return 3 * levels;
}

int StateHelper::getTotalLevelsWon() {
    int won = 0;
    const std::vector<PackMetainfo>& packs = tablePacks();
    for (size_t pack = 0; pack < packs.size(); ++pack) {
        for (size_t level = 0; level < packs[pack].levels.size(); ++level) {
            won += (getLevelStatus(static_cast<int>(pack), static_cast<int>(level)) & WON) != 0 ? 1 : 0;
        }
    }
    return won;
}

bool StateHelper::isPackCompleted(int pack) {
    const std::vector<PackMetainfo>& packs = tablePacks();
    // This test also protects the indexing below, which has no bounds check of its own.
    if (pack < 0 || static_cast<size_t>(pack) >= packs.size()) {
        return true;
    }
    for (size_t level = 0; level < packs[static_cast<size_t>(pack)].levels.size(); ++level) {
        if ((getLevelStatus(pack, static_cast<int>(level)) & WON) == 0) {
            return false;
        }
    }
    return true;
}

bool StateHelper::doesCoppaLawApplyHere() {
    if (coppaConfiguration) {
        CoppaConfiguration flag = coppaConfiguration();
        // The flag says whether to hide the question, so the answer is its opposite: hide = true
        // means the rule does not apply.
        if (flag.received && flag.verified) {
            return !flag.hide;
        }
        if (flag.received) {
            KaLog::info("The banner configuration's age-question flag is not from a checked configuration; the "
                        "country rule decides");
        }
    }
    struct Rule {
        const char* country;
        int lowest;
        int highest;
    };
    static const Rule rules[] = {{"US", -11, -4}, {"UM", -11, -4}, {"VI", -11, -4}, {"GB", 0, 0},
                                 {"CA", -8, -3},  {"AU", 8, 10},   {"NZ", 12, 12}};
    const std::string country = localeCountryCode();
    const int offset = zoneHourOffset();
    for (const Rule& rule : rules) {
        // Both ends of the range count. "US" at -5 lies within -11 to -4 and matches; "US" at +1
        // does not, nor does an empty country.
        if (country == rule.country && offset >= rule.lowest && offset <= rule.highest) {
            return true;
        }
    }
    return false;
}

bool StateHelper::canShowCOPPAContent() {
    // Without a store the answer is false, the same as when the question has not been shown yet.
    Preferences* p = Preferences::instance;
    return p && p->getBooleanForKey(Pyx2Preferences::PREFS_COPPA_SHOWN) &&
           !p->getBooleanForKey(Pyx2Preferences::PREFS_COPPA_RESTRICTED);
}

float StateHelper::shiftToDaytime(float seconds) {
    std::time_t due = static_cast<std::time_t>(clock() + static_cast<int64_t>(seconds));
    struct tm local;
    // The conversion must succeed before local is read; if it fails, the delay is returned
    // unchanged. Hours 9 to 23 need no shift.
    if (!::localtime_r(&due, &local) || local.tm_hour >= 9) {
        return seconds;
    }
    // A moment at 02:30:15 gets 7 * 3600 - 30 * 60 - 15 = 23385 more seconds, which lands on
    // 09:00:00.
    float correction = static_cast<float>((9 - local.tm_hour) * 3600 - local.tm_min * 60 - local.tm_sec);
    return seconds + static_cast<float>(static_cast<int>(correction));
}

std::string StateHelper::localeCountryCode() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // Only unset or empty variables are passed over. The first one with text decides, so
        // LC_ALL="C" gives "" even when LANG names a country.
        if (!value || !*value) {
            continue;
        }
        // "pt_BR.UTF-8@euro" -> "BR"
        std::string text(value);
        text = text.substr(0, text.find_first_of(".@"));
        size_t separator = text.find_first_of("_-");
        if (separator == std::string::npos) {
            return std::string();
        }
        std::string country = text.substr(separator + 1);
        for (char& c : country) {
            // The cast to unsigned char is required because toupper is undefined for negative
            // values other than EOF.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return country;
    }
    return std::string();
}

void StateHelper::resetCache() {
    resetStatusCache();
}

LevelId::LevelId(const std::string& text) {
    // Decimal digits with an optional sign from i; i moves past them.
    auto number = [&text](size_t& i) {
        size_t start = i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        size_t digits = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        // A lone sign is not a number: the index goes back to where it began, so the caller sees
        // that character as the separator.
        if (i == digits) {
            i = start;
            return 0;
        }
        return static_cast<int32_t>(std::strtol(text.substr(start, i - start).c_str(), nullptr, 10));
    };
    size_t i = 0;
    pack = number(i);
    // One character of any kind is skipped. "3|12" gives pack 3 and level 12, while "7" has
    // nothing left and gives level 0, not the default 1.
    if (i < text.size()) {
        ++i; // the separator
    }
    level = number(i);
}

std::string LevelId::asString() const {
    return std::to_string(pack) + "|" + std::to_string(level);
}

LevelInfo LevelRegistry::levelInfo(const LevelId& id) const {
    // LevelId counts levels from 1 and the status store from 0, hence the subtraction.
    int status = StateHelper::getLevelStatus(id.pack, id.level - 1);
    LevelInfo info;
    if ((status & StateHelper::WON) != 0) {
        // Won is tested first because a won level normally has the unlocked bit too. With status
        // 0, level 1 of pack 0 still comes out open, since that pack is always PACK_OPEN.
        info.state = LevelInfo::WON;
    } else if ((status & StateHelper::UNLOCKED) != 0 ||
               (id.level == 1 && StateHelper::getPackStatus(id.pack) != StateHelper::PACK_LOCKED)) {
        info.state = LevelInfo::OPEN;
    }
    info.stars = (status & StateHelper::STARS_MASK) >> StateHelper::STARS_SHIFT;
    return info;
}

int LevelRegistry::lastPlayedLevel(LevelPack pack) const {
    Preferences* p = Preferences::instance;
    int level = p ? p->getIntForKey(KaString::format("PREFS_LAST_PACK_LEVEL_%1", static_cast<int>(pack))) : 0;
    // setLastPlayedLevel stores its number unchecked, so the lower bound is applied here: 0 or a
    // negative number reads as level 1.
    return level < 1 ? 1 : level;
}

void LevelRegistry::setLastPlayedLevel(LevelPack pack, int level) {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(level, KaString::format("PREFS_LAST_PACK_LEVEL_%1", static_cast<int>(pack)), false);
    }
}

// Goes further than resetCache: it also drops an installed configuration source and puts the
// system clock back, so that no replaced hook outlives the reset.
PROCESS_HOOK_RESET(ProcessHook::LevelStatus, [] {
    resetStatusCache();
    StateHelper::coppaConfiguration = nullptr;
    StateHelper::clock = systemSeconds;
})
