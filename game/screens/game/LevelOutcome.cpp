/*
 * Records what happens to a level in the preferences and level statuses and posts the matching
 * analytics events. started(), won(), keepBest(), lost() and restarted() take the level from the
 * current-pack and current-level preferences, so moveTo() must wait until a win is fully stored. A
 * win takes two calls: won() returns the stars and won state from before it, and keepBest() needs
 * that Win to see whether the new stars are an improvement. The count of ropes cut goes into an
 * event first and is cleared afterwards.
 */
#include "game/screens/game/LevelOutcome.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/world/state/GameState.h"
#include "kaframework/core/Preferences.h"

#include <algorithm>
#include <vector>

namespace {

// Packs 0 to 4 have an achievement for their completion.
constexpr int kLastPackWithAchievement = 4;

// Without a preferences instance the value is dropped silently, so callers need no check of their
// own.
void setIntPreference(const KaString* key, int value) {
    if (Preferences::instance) {
        Preferences::instance->setIntForKey(value, key, false);
    }
}

// An analytics event of the current level: where, whether won before, power-ups used, ropes cut.
template <class Event>
Event levelEvent() {
    // The fields are read at this moment, so a caller has to build the event before it stores the
    // won bit or clears the ropes counter.
    Event event;
    event.pack = LevelOutcome::currentPack();
    event.level = LevelOutcome::currentLevel();
    event.alreadyWon = LevelOutcome::levelAlreadyWon();
    // Any power-up used in the attempt sets this flag; started() puts the count back to 0.
    event.hintUsed = GameState::instance()->powerupsUsed > 0;
    event.ropesCut = CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get();
    return event;
}

// The next level by the game's own table; whether its file ships is the finish's concern.
void unlockNext(int pack, int level) {
    const std::vector<PackMetainfo>& packs = GameMetainfo::defaultInfo().packs;
    // A pack outside the table counts as having no levels, which keeps the index in range.
    const int levelsInPack = pack >= 0 && pack < static_cast<int>(packs.size())
                                 ? static_cast<int>(packs[static_cast<size_t>(pack)].levels.size())
                                 : 0;
    // In a pack of 25 levels, winning level 23 unlocks level 24; winning level 24 gives 25 < 25,
    // which fails, and level 0 of the next pack is unlocked instead.
    if (level + 1 < levelsInPack) {
        StateHelper::setLevelUnlocked(pack, level + 1);
    } else if (pack + 1 < static_cast<int>(packs.size())) {
        StateHelper::setLevelUnlocked(pack + 1, 0);
    } else if (Preferences::instance) {
        Preferences::instance->setBooleanForKey(true, Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO, true);
    }
}

} // namespace

int LevelOutcome::currentPack() {
    return Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_PACK);
}

int LevelOutcome::currentLevel() {
    return Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_LEVEL);
}

bool LevelOutcome::levelAlreadyWon() {
    return StateHelper::getLevelStatus(currentPack(), currentLevel()) & StateHelper::WON;
}

void LevelOutcome::started(int32_t reason) {
    GameState* state = GameState::instance();
    state->collectedStars = 0;
    state->powerupsUsed = 0;
    const int pack = currentPack();
    const int level = currentLevel();
    // The map opens on the last played pack's page.
    StateHelper::setLastPlayedPack(pack);
    setIntPreference(Pyx2Preferences::PREFS_LAST_PLAYED_LEVEL, level);
    setIntPreference(Pyx2Preferences::PREFS_GOBBO_PLACE_PACK, pack);
    // The level is stored counting from 1, while the pack beside it stays counted from 0.
    setIntPreference(Pyx2Preferences::PREFS_GOBBO_PLACE_LEVEL, level + 1);
    const bool again = reason == GameState::START_SAME_LEVEL || reason == GameState::START_HINT_REPLAY;
    // A start for another reason still resets the attempt and moves the hero's place, but posts no
    // event.
    if (again || reason == GameState::START_NEXT_LEVEL || reason == GameState::START_NEW_LEVEL) {
        Events::Start started;
        started.reason = again ? "restart" : "start";
        started.alreadyWon = levelAlreadyWon();
        sharedEventBus().post(started);
    }
}

LevelOutcome::Win LevelOutcome::won(int stars) {
    const int pack = currentPack();
    const int level = currentLevel();
    const int maxPack = CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.get();
    // The stored pair counts from 1, the current level from 0. With 3 and 5 stored, winning pack
    // 2, level 5 passes (3 == 3 and 5 >= 5) and stores 3 and 6; winning level 4 again fails at 4
    // >= 5, so the record never moves back.
    if (pack >= maxPack || (pack + 1 == maxPack && level >= CommonProps::COMMON_MAX_COMPLETED_LEVEL.get())) {
        CommonProps::COMMON_MAX_COMPLETED_LEVEL_PACK.set(pack + 1);
        CommonProps::COMMON_MAX_COMPLETED_LEVEL.set(level + 1);
    }
    // Read before the won bit is added below, so that Win describes the level as it was before
    // this win.
    const int status = StateHelper::getLevelStatus(pack, level);
    Win win;
    win.alreadyWon = status & StateHelper::WON;
    win.storedStars = (status & StateHelper::STARS_MASK) >> StateHelper::STARS_SHIFT;
    auto event = levelEvent<Events::LevelWon>();
    event.stars = stars;
    sharedEventBus().post(event);
    // Cleared only after the event has taken the count.
    CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(0);
    // The map presents the win when it is next shown.
    if (!win.alreadyWon) {
        CommonProps::COMMON_NEW_LEVEL_PASSED.set(LevelId(pack, level + 1).asString());
    }
    // The old star bits are written back unchanged; raising them is left to keepBest().
    StateHelper::setLevelStatus(pack, level, status | StateHelper::WON);
    if (Preferences::instance) {
        KaString* timesWon = prefsIntIntKey(Pyx2Preferences::PREFS_TIMES_WON, pack, level);
        Preferences::instance->setIntForKey(Preferences::instance->getIntForKey(timesWon) + 1, timesWon, false);
    }
    unlockNext(pack, level);
    return win;
}

void LevelOutcome::keepBest(const Win& win, int stars) {
    const int pack = currentPack();
    const int level = currentLevel();
    // More stars than the status holds would spill into the bits above its star bits and read back as fewer.
    const int best = std::clamp(stars, 0, StateHelper::MAX_STARS);
    if (win.storedStars < best) {
        // The status is read again because won() has added the won bit since storedStars was
        // taken. Only the star bits are replaced; the others stay.
        const int now = StateHelper::getLevelStatus(pack, level);
        StateHelper::setLevelStatus(pack, level, (now & ~StateHelper::STARS_MASK) | (best << StateHelper::STARS_SHIFT));
    }
    // This comes after the status is written, so the level just won counts towards the pack. It is
    // checked on each win, not just on the one that completes the pack.
    if (pack <= kLastPackWithAchievement && StateHelper::isPackCompleted(pack)) {
        if (const Achievement* achievement = Achievement::forPack(pack)) {
            achievement->achieve();
        }
    }
    // Saving comes last, so it also covers the stars and the counters set by won().
    if (Preferences::instance) {
        Preferences::instance->savePreferences();
    }
}

void LevelOutcome::resetLoseSequence() {
    setIntPreference(Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER, 0);
}

void LevelOutcome::lost() {
    sharedEventBus().post(levelEvent<Events::LevelLose>());
    CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(0);
}

void LevelOutcome::restarted(int32_t reason) {
    const bool byPlayer = reason == GameState::RESTART_PAUSE || reason == GameState::RESTART_RESULT_REPLAY ||
                          reason == GameState::RESTART_HUD || reason == GameState::RESTART_HINT;
    // A player's restart posts two events, this one and the general Restart below; the automatic
    // one posts only the latter.
    if (byPlayer) {
        auto restarted = levelEvent<Events::LevelRestartedByPlayer>();
        restarted.byHint = reason == GameState::RESTART_HINT;
        sharedEventBus().post(restarted);
    }
    if (byPlayer || reason == GameState::RESTART_AUTO) {
        Events::Restart restart;
        restart.alreadyWon = levelAlreadyWon();
        restart.reason = reason == GameState::RESTART_AUTO   ? "autorestart"
                         : reason == GameState::RESTART_HINT ? "hint"
                                                             : "restart";
        sharedEventBus().post(restart);
    }
    // The range test relies on the numeric order of the restart reasons: a new reason placed
    // between these two would be counted in the lose sequence as well.
    if (reason >= GameState::RESTART_PAUSE && reason <= GameState::RESTART_AUTO) {
        setIntPreference(Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER,
                         Preferences::intOfInstance(Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER) + 1);
    }
    CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(0);
}

LevelOutcome::Next LevelOutcome::next(int pack, int level, int levelsInPack, int packs) {
    if (level + 1 < levelsInPack) {
        return Next{false, pack, level + 1};
    }
    // After the last pack there is no next level: the map, and no pack that does not exist is stored.
    if (pack + 1 >= packs) {
        // The pack and level passed in are returned as they were, and moveTo() ignores them when
        // toMap is set.
        return Next{true, pack, level};
    }
    return Next{false, pack + 1, 0};
}

void LevelOutcome::moveTo(const Next& next) {
    if (next.toMap) {
        return;
    }
    setIntPreference(Pyx2Preferences::PREFS_CURRENT_LEVEL, next.level);
    setIntPreference(Pyx2Preferences::PREFS_CURRENT_PACK, next.pack);
    // The registry takes the level counting from 1, unlike the preferences just written.
    LevelRegistry().setLastPlayedLevel(static_cast<LevelPack>(next.pack), next.level + 1);
}
