// The rules of a level's outcome over the player's own data: what a start, a win, a loss and a restart store and
// tell the analytics, and where "next level" leads.

#include "game/screens/game/LevelOutcome.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/world/state/GameState.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using brixtest::PlayerDataTest;

constexpr int WON = StateHelper::WON;
constexpr int UNLOCKED = StateHelper::UNLOCKED;

// The shift is not clamped and the stars are OR-ed in, so the status passed must have its star
// bits clear and the stars must be 0 to 3. A larger number would set a bit outside the mask.
int withStars(int status, int stars) {
    return status | (stars << StateHelper::STARS_SHIFT);
}

// Masking comes before the shift, so flags such as WON or UNLOCKED cannot leak into the number of
// stars.
int starsOf(int status) {
    return (status & StateHelper::STARS_MASK) >> StateHelper::STARS_SHIFT;
}

int levelsIn(int pack) {
    return static_cast<int>(GameMetainfo::defaultInfo().packs.at(static_cast<size_t>(pack)).levels.size());
}

int lastPack() {
    return static_cast<int>(GameMetainfo::defaultInfo().packs.size()) - 1;
}

// Every event of one kind posted while it lives.
template <class Event>
struct Heard {
    // The lambda captures this, so a Heard must stay where it was built: a copied or moved one
    // would still have its events pushed into the first. The vector is declared before the handle,
    // so it exists before the subscription starts and is destroyed after the handle.
    Heard() : handle(sharedEventBus().subscribe<Event>([this](Event e) { events.push_back(e); })) {}
    std::vector<Event> events;
    SubscriptionHandle handle;
};

class LevelOutcomeTest : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        open();
        // These counters live in the shared GameState, not in the fixture, so a value left by an
        // earlier test would carry over. The powerupsUsed count matters most, as the hintUsed
        // field of the events is expected to follow it.
        GameState::instance()->collectedStars = 0;
        GameState::instance()->powerupsUsed = 0;
    }
    // Makes a level the current one without starting it. The calls won(), lost(), started() and
    // restarted() take no pack or level, so a test must call this first to say which level they
    // act on.
    void play(int pack, int level) {
        prefs->setIntForKey(pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        prefs->setIntForKey(level, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    }
    int intPref(const KaString* key) { return prefs->getIntForKey(key); }
};

// A win stores the won bit, counts it, moves the furthest level on and unlocks the next level by the game's table;
// the best stars wait for the second half, so that the result screen counts the whole game's stars without them.
TEST_F(LevelOutcomeTest, AWinStoresItsProgressAndUnlocksTheNextLevel) {
    struct Case {
        const char* name;
        int pack, level;
        int statusBefore;
        int furthestPack, furthestLevel; // COMMON_MAX_COMPLETED_LEVEL(_PACK) before
        int stars;
        int unlockedPack, unlockedLevel; // -1: none
        bool outro;
        int furthestPackAfter, furthestLevelAfter;
        int bestAfter;
    };
    // The ends of the packs come from the game's table, so the rows below stay at the true last
    // levels when a pack grows or shrinks.
    const int last = levelsIn(0) - 1;
    const int veryLast = levelsIn(lastPack()) - 1;
    // The furthest pack and level are stored counting from one, while the rows name levels from
    // zero. Winning pack 0, level 2 therefore gives 1 and 3. The row behind the furthest shows
    // that the pair never moves back: winning pack 0, level 1 would give 1 and 2, which is less
    // than the stored 2 and 4, so 2 and 4 stay.
    const Case cases[] = {
        {"first win", 0, 2, UNLOCKED, 0, 0, 2, 0, 3, false, 1, 3, 2},
        {"end of a pack", 0, last, UNLOCKED, 1, last, 3, 1, 0, false, 1, last + 1, 3},
        {"the very last level", lastPack(), veryLast, UNLOCKED, lastPack() + 1, veryLast, 1, -1, -1, true,
         lastPack() + 1, veryLast + 1, 1},
        {"a level behind the furthest", 0, 1, UNLOCKED, 2, 4, 1, 0, 2, false, 2, 4, 1},
        {"won again with fewer stars", 0, 2, withStars(UNLOCKED | WON, 3), 1, 3, 1, 0, 3, false, 1, 3, 3},
        {"won again with more stars", 0, 2, withStars(UNLOCKED | WON, 1), 1, 3, 3, 0, 3, false, 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs fresh player data, because the times-won count is expected to be exactly
        // 1 even where the level starts out as won. It has to come before the preferences and
        // properties are set up below.
        reinstall();
        play(c.pack, c.level);
        StateHelper::setLevelStatus(c.pack, c.level, c.statusBefore);
        CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.set(c.furthestPack);
        CommonProps::COMMON_MAX_COMPLETED_LEVEL.set(c.furthestLevel);
        // Any value but zero would do: it lets the checks tell the count reported in the event
        // from the zero left after the reset.
        CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(4);
        const bool wonBefore = c.statusBefore & WON;
        // The subscription must be in place before won() is called, or the event would be missed.
        // Declared inside the loop, it starts each row with an empty list.
        Heard<Events::LevelWon> heard;

        // The returned Win describes the level as it was before this win: whether it had been won
        // and how many stars it held. It has to be kept, since keepBest() takes it later.
        const LevelOutcome::Win win = LevelOutcome::won(c.stars);
        EXPECT_EQ(win.alreadyWon, wonBefore);
        EXPECT_EQ(win.storedStars, starsOf(c.statusBefore));
        const int status = StateHelper::getLevelStatus(c.pack, c.level);
        EXPECT_TRUE(status & WON);
        // In the row with more stars the status still holds 1 here, although the attempt earned 3.
        // It becomes 3 after keepBest() further down.
        EXPECT_EQ(starsOf(status), starsOf(c.statusBefore)) << "the best stars are raised only by keepBest";
        EXPECT_EQ(intPref(prefsIntIntKey(Pyx2Preferences::PREFS_TIMES_WON, c.pack, c.level)), 1);
        EXPECT_EQ(CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.get(), c.furthestPackAfter);
        EXPECT_EQ(CommonProps::COMMON_MAX_COMPLETED_LEVEL.get(), c.furthestLevelAfter);
        // Only a first win is presented on the map.
        EXPECT_EQ(CommonProps::COMMON_NEW_LEVEL_PASSED.get(),
                  wonBefore ? std::string() : LevelId(c.pack, c.level + 1).asString());
        // The very last level has no next one, so its row carries -1 and the lookup is skipped.
        // For the end of pack 0 the check goes to pack 1, level 0.
        if (c.unlockedPack >= 0) {
            EXPECT_TRUE(StateHelper::getLevelStatus(c.unlockedPack, c.unlockedLevel) & UNLOCKED);
        }
        EXPECT_EQ(prefs->getBooleanForKey(Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO), c.outro);
        ASSERT_EQ(heard.events.size(), 1u);
        EXPECT_EQ(heard.events[0].pack, c.pack);
        EXPECT_EQ(heard.events[0].level, c.level);
        EXPECT_EQ(heard.events[0].alreadyWon, wonBefore);
        // The event carries the attempt's own stars, not the best: the row won again with fewer
        // stars reports 1 while the status holds 3.
        EXPECT_EQ(heard.events[0].stars, c.stars);
        EXPECT_EQ(heard.events[0].ropesCut, 4) << "the attempt's count, taken before the reset";
        EXPECT_EQ(CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get(), 0);

        // The higher of the two counts wins: 3 stored and 1 earned stays 3, while 1 stored and 3
        // earned becomes 3.
        LevelOutcome::keepBest(win, c.stars);
        EXPECT_EQ(starsOf(StateHelper::getLevelStatus(c.pack, c.level)), c.bestAfter);
        // Saved: a new process reads it.
        relaunch();
        EXPECT_TRUE(StateHelper::getLevelStatus(c.pack, c.level) & WON);
    }
}

// A win reports the attempt's stars as counted, but the status keeps at most 3: more would spill out of its two star
// bits (4 stars stored as none, with a stray bit). The other bits stay as they were; a best of 3 is never lowered.
TEST_F(LevelOutcomeTest, TheStatusKeepsAtMostThreeStarsAndNoStrayBits) {
    // A flag that has nothing to do with winning, set beforehand so that a write damaging the
    // neighbouring bits shows up.
    constexpr int HINT = StateHelper::HINT_BOUGHT;
    struct Case {
        int stars;
        int statusBefore;
        int statusAfter;
    };
    // Without the limit, 5 stars, binary 101, would be stored as 1 star plus a bit above the mask,
    // so both 4 and 5 are expected to become 3. The row with -1 shows that a negative count leaves
    // the stored star alone.
    const Case cases[] = {
        {0, UNLOCKED | HINT, UNLOCKED | WON | HINT},
        {1, UNLOCKED | HINT, withStars(UNLOCKED | WON | HINT, 1)},
        {2, UNLOCKED | HINT, withStars(UNLOCKED | WON | HINT, 2)},
        {3, UNLOCKED | HINT, withStars(UNLOCKED | WON | HINT, 3)},
        {4, UNLOCKED | HINT, withStars(UNLOCKED | WON | HINT, 3)},
        {5, UNLOCKED | HINT, withStars(UNLOCKED | WON | HINT, 3)},
        {5, withStars(UNLOCKED | WON, 2), withStars(UNLOCKED | WON, 3)},
        {4, withStars(UNLOCKED | WON, 3), withStars(UNLOCKED | WON, 3)},
        {-1, withStars(UNLOCKED | WON, 1), withStars(UNLOCKED | WON, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stars " + std::to_string(c.stars) + " over status " + std::to_string(c.statusBefore));
        reinstall();
        play(0, 2);
        StateHelper::setLevelStatus(0, 2, c.statusBefore);
        LevelOutcome::keepBest(LevelOutcome::won(c.stars), c.stars);
        relaunch();
        // The whole status is compared, not just its stars, so one bit too many or too few fails
        // the row.
        EXPECT_EQ(StateHelper::getLevelStatus(0, 2), c.statusAfter);
    }
}

// The win that completes a pack achieves the pack's achievement; a win that leaves a level of the pack open does not.
TEST_F(LevelOutcomeTest, TheWinThatCompletesAPackAchievesItsAchievement) {
    const Achievement* achievement = Achievement::forPack(0);
    ASSERT_NE(achievement, nullptr);
    const int last = levelsIn(0) - 1;
    // Leaves two levels open, the last and the one before it. In a pack of 10, last is 9, the loop
    // marks levels 0 to 7 as won, and 8 and 9 remain.
    for (int level = 0; level < last - 1; ++level) {
        StateHelper::setLevelStatus(0, level, UNLOCKED | WON);
    }
    // The last level is won first, while the one before it is still open. Reaching the end of the
    // pack must not be enough for the achievement.
    play(0, last);
    LevelOutcome::keepBest(LevelOutcome::won(1), 1);
    EXPECT_EQ(AchievementPreferences::getAchievementPercent(achievement->identifier), 0.0) << "level " << last - 1;

    // Closing the remaining gap completes the pack, although this level is not the last one in
    // order.
    play(0, last - 1);
    LevelOutcome::keepBest(LevelOutcome::won(1), 1);
    EXPECT_EQ(AchievementPreferences::getAchievementPercent(achievement->identifier), 100.0);
}

// Which restarts the analytics hear and how, and which count toward the lose sequence.
TEST_F(LevelOutcomeTest, RestartsAreToldAndCountedByTheirReason) {
    struct Case {
        int32_t reason;
        bool byPlayer;
        bool byHint;
        const char* restart; // null: no restart event
        int counted;
    };
    // Being told as the player's restart and counting toward the lose sequence are separate
    // matters. An automatic restart counts but is not the player's, a hint restart is the player's
    // but does not count, and the unlisted reason 5 does neither.
    const Case cases[] = {
        {GameState::RESTART_PAUSE, true, false, "restart", 1},
        {GameState::RESTART_RESULT_REPLAY, true, false, "restart", 1},
        {GameState::RESTART_HUD, true, false, "restart", 1},
        {GameState::RESTART_AUTO, false, false, "autorestart", 1},
        {GameState::RESTART_HINT, true, true, "hint", 0},
        {5, false, false, nullptr, 0},
    };
    play(1, 4);
    StateHelper::setLevelStatus(1, 4, UNLOCKED | WON);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Starting from 2 rather than 0 separates the outcomes: a counted restart gives 3, an
        // uncounted one leaves 2, and a counter wrongly cleared would show as 0 or 1.
        prefs->setIntForKey(2, Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER, false);
        CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(3);
        GameState::instance()->powerupsUsed = c.byHint ? 1 : 0;
        Heard<Events::LevelRestartedByPlayer> byPlayer;
        Heard<Events::Restart> restart;

        LevelOutcome::restarted(c.reason);
        // An assertion that stops the test, because the checks below read the first event and
        // would run past the end of an empty list.
        ASSERT_EQ(byPlayer.events.size(), c.byPlayer ? 1u : 0u);
        if (c.byPlayer) {
            const Events::LevelRestartedByPlayer& e = byPlayer.events[0];
            EXPECT_EQ(e.pack, 1);
            EXPECT_EQ(e.level, 4);
            EXPECT_TRUE(e.alreadyWon);
            EXPECT_EQ(e.byHint, c.byHint);
            EXPECT_EQ(e.hintUsed, c.byHint);
            EXPECT_EQ(e.ropesCut, 3);
        }
        ASSERT_EQ(restart.events.size(), c.restart ? 1u : 0u);
        if (c.restart) {
            EXPECT_EQ(restart.events[0].reason, c.restart);
            EXPECT_TRUE(restart.events[0].alreadyWon);
        }
        EXPECT_EQ(intPref(Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER), 2 + c.counted);
        // The ropes are cleared for each reason in the table, even for 5, which sends no event.
        EXPECT_EQ(CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get(), 0);
    }
}

TEST_F(LevelOutcomeTest, ALossIsToldWithTheAttemptsRopesAndPowerUps) {
    play(2, 7);
    CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(6);
    // The hintUsed field checked below comes from this count. The status of the level is not
    // touched here, which is why alreadyWon is expected to be false.
    GameState::instance()->powerupsUsed = 1;
    Heard<Events::LevelLose> heard;
    LevelOutcome::lost();
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].pack, 2);
    EXPECT_EQ(heard.events[0].level, 7);
    EXPECT_FALSE(heard.events[0].alreadyWon);
    EXPECT_TRUE(heard.events[0].hintUsed);
    EXPECT_EQ(heard.events[0].ropesCut, 6);
    EXPECT_EQ(CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get(), 0);
}

// Every start clears the attempt and places the hero on the map; a start or a new attempt is told to the
// analytics, any other reason is not.
TEST_F(LevelOutcomeTest, AStartRemembersTheLevelAndTellsWhatKindItIs) {
    struct Case {
        int32_t reason;
        const char* told; // null: nothing
    };
    const Case cases[] = {
        {GameState::START_SAME_LEVEL, "restart"}, {GameState::START_HINT_REPLAY, "restart"},
        {GameState::START_NEXT_LEVEL, "start"},   {GameState::START_NEW_LEVEL, "start"},
        {GameState::kNoPendingStart, nullptr},    {3, nullptr},
    };
    play(3, 9);
    StateHelper::setLevelStatus(3, 9, UNLOCKED | WON);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The counters start above zero and the last played level and pack at 0, so neither the
        // clearing nor the storing of 9 and 3 can pass by chance.
        GameState::instance()->collectedStars = 2;
        GameState::instance()->powerupsUsed = 1;
        prefs->setIntForKey(0, Pyx2Preferences::PREFS_LAST_PLAYED_LEVEL, false);
        prefs->setIntForKey(0, Pyx2Preferences::PREFS_LAST_PLAYED_PACK, false);
        Heard<Events::Start> heard;
        LevelOutcome::started(c.reason);
        EXPECT_EQ(GameState::instance()->collectedStars, 0);
        EXPECT_EQ(GameState::instance()->powerupsUsed, 0);
        EXPECT_EQ(intPref(Pyx2Preferences::PREFS_LAST_PLAYED_LEVEL), 9);
        EXPECT_EQ(intPref(Pyx2Preferences::PREFS_LAST_PLAYED_PACK), 3);
        EXPECT_EQ(intPref(Pyx2Preferences::PREFS_GOBBO_PLACE_PACK), 3);
        // The hero's place is one past the index of the started level, so 9 gives 10, while the
        // last played level above keeps the plain index 9.
        EXPECT_EQ(intPref(Pyx2Preferences::PREFS_GOBBO_PLACE_LEVEL), 10);
        ASSERT_EQ(heard.events.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(heard.events[0].reason, c.told);
            EXPECT_TRUE(heard.events[0].alreadyWon);
        }
    }
}

// Where "next level" leads, and what moving there stores: the level files decide, not the game's table.
TEST_F(LevelOutcomeTest, NextLevelLeadsOnThroughThePacksAndAfterTheLastToTheMap) {
    struct Case {
        const char* name;
        int pack, level, levelsInPack, packs;
        std::optional<std::pair<int, int>> to; // none: the map
    };
    // The sizes are passed in as arguments, so rows can describe bundles of any shape. Level 16 of
    // 17 is the last, since indices start at zero, and leads to level 0 of the next pack. With a
    // single pack of 5 levels, level 4 leads to the map, and so does a bundle with no levels at
    // all.
    const Case cases[] = {
        {"within a pack", 1, 3, 17, 5, std::pair{1, 4}},
        {"the pack's last level", 1, 16, 17, 5, std::pair{2, 0}},
        {"the last pack's last level", 4, 21, 22, 5, std::nullopt},
        {"the files end before the table", 0, 4, 5, 1, std::nullopt},
        {"no level files", 0, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(c.pack, c.level);
        const LevelOutcome::Next next = LevelOutcome::next(c.pack, c.level, c.levelsInPack, c.packs);
        EXPECT_EQ(next.toMap, !c.to.has_value());
        LevelOutcome::moveTo(next);
        // When the way leads to the map, moveTo() must leave the current level as it was, so the
        // expected pair falls back to the one set by play().
        const auto [pack, level] = c.to.value_or(std::pair{c.pack, c.level});
        EXPECT_EQ(LevelOutcome::currentPack(), pack);
        EXPECT_EQ(LevelOutcome::currentLevel(), level);
        if (c.to) {
            // The registry answers counting from one, hence level + 1. Moving from pack 1, level 3
            // to level 4 makes it report 5.
            EXPECT_EQ(LevelRegistry().lastPlayedLevel(static_cast<LevelPack>(pack)), level + 1);
        }
    }
}

} // namespace
