#pragma once
// LevelOutcome: the rules of a level's outcome, apart from the screen that shows it. A start remembers the level as
// the last played and as the hero's place on the map; a win stores the furthest level reached, the won bit, the
// times won and the best stars, unlocks the next level by the game's own table (after the very last level: the
// outro) and reports a completed pack's achievement; a loss and a restart are counted; finishing toward the next
// level picks it, or the map after the last pack. Each is told to the analytics through the event bus. The level
// is the current one of the preferences: "PREFS_CURRENT_PACK" (from 0) and "PREFS_CURRENT_LEVEL" (from 0 within
// the pack). Static functions over the preferences store and the level statuses; main thread only.

#include <cstdint>

class LevelOutcome {
public:
    static int currentPack();
    static int currentLevel();
    // Bit 1 of the current level's status.
    static bool levelAlreadyWon();

    // A new attempt of the current level (a GameState::StartReason): the attempt's stars and power-ups go back to
    // 0, the level becomes the last played and the hero's place on the map; a new attempt or a new level is told
    // to the analytics as a restart or a start.
    static void started(int32_t reason);

    // What the first half of a win leaves for the result screen and the second half.
    struct Win {
        int storedStars = 0; // the level's best stars before this win
        bool alreadyWon = false;
    };
    // The first half of a win of the current level with the attempt's stars: the furthest level, the analytics,
    // the level the map presents as passed, the won bit, the times won and the next level unlocked. The best
    // stars are left alone, so that the result screen still counts the stars of the whole game without these.
    static Win won(int stars);
    // The second half, once the result screen is shown: the best stars raised, a completed pack's achievement (packs
    // 0 to 4 have one), the preferences saved.
    static void keepBest(const Win& win, int stars);

    // A loss of the current level, told to the analytics.
    static void lost();
    // A restart of the current level for the reason (a GameState::RestartReason): told to the analytics (a
    // player's restart, a hint replay and the automatic one after a loss), and counted in the lose sequence unless
    // it is a hint replay.
    static void restarted(int32_t reason);
    // A new level or the next one begins a new lose sequence.
    static void resetLoseSequence();

    // Where "next level" leads from (pack, level) when the level files hold levelsInPack levels in that pack and
    // packs packs: the next level of the pack, the first of the next pack, or the map after the last pack.
    struct Next {
        bool toMap = false;
        int pack = 0;
        int level = 0;
    };
    static Next next(int pack, int level, int levelsInPack, int packs);
    // Makes a level of next the current one and the pack's last played; nothing for the map.
    static void moveTo(const Next& next);
};
