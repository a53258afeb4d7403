#pragma once
// The player's progress through the levels. A level status is an int preference (bit 0 unlocked, bit 1 won, bit 2
// the level's hint bought, bits 3-4 the best stars) under prefsIntIntKey("PREFS_LEVEL_STATUS_", pack, level) with a
// companion hash under that key followed by "_HASH"; a status whose companion does not match reads as never played
// (the old record is first kept aside in the data folder, with a log line). A pack status (PACK_LOCKED, PACK_UNLOCKED
// or PACK_OPEN; pack 0 is always open) is an int under "PREFS_PACK_STATUS_" and the pack. Verified statuses
// are cached. Also here: the totals over the built-in table, the text form of a level address (LevelId), the last
// level played per pack (LevelRegistry), the children's-privacy rule and the shift of a reminder out of the night.
// Static functions over the preferences store; main thread only.

#include "common/classes/Local/General/State/GameMetainfo.h"

#include <cstdint>
#include <functional>
#include <string>

class KaString;

class StateHelper {
public:
    static constexpr int UNLOCKED = 1;
    static constexpr int WON = 2;
    static constexpr int HINT_BOUGHT = 4;
    static constexpr int STARS_MASK = 0x18;
    static constexpr int STARS_SHIFT = 3;
    // The most stars a level keeps: all that the two star bits hold.
    static constexpr int MAX_STARS = STARS_MASK >> STARS_SHIFT;
    // Pack statuses: unlocked is a pack whose opening the map has not shown yet; it stores open once it has.
    static constexpr int PACK_LOCKED = 0;
    static constexpr int PACK_UNLOCKED = 1;
    static constexpr int PACK_OPEN = 2;

    // What the banner configuration said about the age question. Only a configuration that passed an integrity
    // check (verified) is honoured; the banner system manager installs the source.
    struct CoppaConfiguration {
        bool received = false; // the configuration carried "hide-coppa-popup"
        bool hide = false;     // its value
        bool verified = false; // the configuration passed its integrity check
    };
    // The source of that flag; empty: no banner configuration (the country rule decides). A process-wide hook.
    static std::function<CoppaConfiguration()> coppaConfiguration;
    // Unix seconds now; tests replace it. A process-wide hook.
    static int64_t (*clock)();

    // The level's status through the cache; the trailing flags of these three change nothing.
    static int getLevelStatus(int pack, int level, bool flag = false);
    // Stores the status and its companion, neither saved at once.
    static void setLevelStatus(int pack, int level, int status, bool flag = false);
    // Sets bit 0; on a level not unlocked before, first stores the LevelId text of (pack, level + 1) into
    // "COMMON_NEW_LEVEL_AVAILABLE". Always rewrites the status and its companion.
    static void setLevelUnlocked(int pack, int level, bool flag = false);
    static int getPackStatus(int pack);
    // Stored, not saved at once.
    static void setPackStatus(int pack, int status);
    // "PREFS_LAST_PLAYED_PACK", not saved at once.
    static void setLastPlayedPack(int pack);

    // Sums over the built-in table, each status read through getLevelStatus.
    static int getTotalCollectedStars();
    static int getTotalStarsInGame();
    static int getTotalLevelsWon();
    // Every level of the pack won (true for a pack without levels or outside the table).
    static bool isPackCompleted(int pack);

    // The children's-privacy rule: a verified banner configuration's "hide-coppa-popup" decides; otherwise the
    // locale's country with the hour offset of the local zone.
    static bool doesCoppaLawApplyHere();
    // "PREFS_COPPA_SHOWN" and not "PREFS_COPPA_RESTRICTED".
    static bool canShowCOPPAContent();
    // A delay whose moment falls between 00:00 and 08:59:59 local time, moved to 09:00:00 of that day.
    static float shiftToDaytime(float seconds);

    // Autoreleased: the level status key of pack and level.
    static KaString* levelStatusKey(int pack, int level);
    // Autoreleased: the pack status key.
    static KaString* packStatusKey(int pack);
    // The upper-case country of the user's locale (LC_ALL, LC_MESSAGES, LANG: "pt_BR.UTF-8" gives "BR"); "" none.
    static std::string localeCountryCode();

    // Marks the cached statuses as at program start (a new data folder, tests).
    static void resetCache();
};

// Autoreleased: the companion hash of a level status, 32 lower-case hexadecimal digits.
KaString* calculateHash(const KaString* key, int value);

// The address of a level: its pack and its 1-based level. Text form "pack|level", in decimal.
struct LevelId {
    int32_t pack = 0;
    int32_t level = 1;

    LevelId() = default;
    LevelId(int32_t pack, int32_t level) : pack(pack), level(level) {}
    // A decimal number, one separator character, a decimal number; a part without digits reads 0.
    explicit LevelId(const std::string& text);
    std::string asString() const;
    bool operator==(const LevelId& other) const = default;
};

struct LevelInfo {
    enum State { LOCKED = 0, OPEN = 1, WON = 2 };
    int state = LOCKED;
    int stars = 0;
};

// The level facts the map reads, and the last level played per pack ("PREFS_LAST_PACK_LEVEL_<pack>", 1-based).
class LevelRegistry {
public:
    // Won when bit 1 is set; else open with bit 0, or for the first level of a pack whose status is not 0.
    LevelInfo levelInfo(const LevelId& id) const;
    // The stored level, 1 when none.
    int lastPlayedLevel(LevelPack pack) const;
    // Not saved at once.
    void setLastPlayedLevel(LevelPack pack, int level);
};
