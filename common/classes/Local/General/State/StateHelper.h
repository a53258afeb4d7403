#pragma once
// The level and pack status rules, as the player data needs them; the screens of the map grow the rest.
// A level status is an int preference (bit 0 unlocked, bit 1 won, bit 2 the level's hint bought, bits 3-4 the
// best stars) under prefsIntIntKey("PREFS_LEVEL_STATUS_", pack, level) with a companion hash under that key
// followed by "_HASH"; a status whose companion does not match reads as never played. A pack status (0 locked,
// 1 unlocked and not yet shown, 2 open; pack 0 is always open) is an int under "PREFS_PACK_STATUS_" and the pack.
// Verified statuses are cached. Main thread only.

class KaString;

class StateHelper {
public:
    static constexpr int UNLOCKED = 1;
    static constexpr int WON = 2;
    static constexpr int HINT_BOUGHT = 4;
    static constexpr int STARS_MASK = 0x18;
    static constexpr int STARS_SHIFT = 3;

    static int getLevelStatus(int pack, int level, bool flag = false);
    // Stores the status and its companion, neither saved at once.
    static void setLevelStatus(int pack, int level, int status, bool flag = false);
    static int getPackStatus(int pack);
    // Stored, not saved at once.
    static void setPackStatus(int pack, int status);

    // Autoreleased: the level status key of pack and level.
    static KaString* levelStatusKey(int pack, int level);
    // Autoreleased: the pack status key.
    static KaString* packStatusKey(int pack);

    // The best stars of every level of the game table (GameMetainfo), each status verified on the way.
    static int getTotalCollectedStars();

    // Marks every cached status stale, as at program start (a new data folder, tests).
    static void resetCache();
};

// Autoreleased: the companion hash of a level status, 32 lower-case hexadecimal digits.
KaString* calculateHash(const KaString* key, int value);
