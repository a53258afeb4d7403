/*
 * Turns each lifecycle call into a broadcast to the registered delegates and carries the reason
 * for the next start between calls. Finishing or restarting stores that reason, and the following
 * onStart hands it out and clears it. Both store it only after their broadcast, so the start has
 * to come after they return.
 */
#include "game/world/state/GameState.h"

#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/ProcessHooks.h"

#include <memory>

namespace {

std::unique_ptr<GameState> hub;

} // namespace

GameState* GameState::instance() {
    if (!hub) {
        hub = std::make_unique<GameState>();
        GameStateListener::install(hub.get());
    }
    return hub.get();
}

void GameState::addDelegate(GameStateDelegate* delegate) {
    if (delegate) {
        delegates_.insert(delegate);
    }
}

void GameState::removeDelegate(GameStateDelegate* delegate) {
    delegates_.erase(delegate);
}

// Each delegate once, in address order. The next one is looked up after every call, so a delegate added during
// the broadcast is reached when its address comes later, and one that went during the call is never touched.
template <class Call>
void GameState::broadcast(Call call) {
    auto next = delegates_.begin();
    while (next != delegates_.end()) {
        GameStateDelegate* delegate = *next;
        call(delegate);
        next = delegates_.upper_bound(delegate);
    }
}

void GameState::onStart() {
    // A start that nothing announced counts as the same level again. The restart count and ability
    // flag are cleared only for a next or new level, so they survive restarts and the hint replay.
    if (nextStartReason == kNoPendingStart) {
        nextStartReason = START_SAME_LEVEL;
    } else if (nextStartReason == START_NEXT_LEVEL || nextStartReason == START_NEW_LEVEL) {
        restartCount = 0;
        abilityUsed = false;
    }
    // Each delegate hears the value as it stands when its turn comes.
    broadcast([this](GameStateDelegate* d) { d->onStart(nextStartReason); });
    // Cleared after the broadcast, so a reason stored by a delegate during it is lost.
    nextStartReason = kNoPendingStart;
}

void GameState::onFinish(FinishReason reason) {
    broadcast([reason](GameStateDelegate* d) { d->onFinish(reason); });
    // Every reason other than FINISH_NEXT_LEVEL leads to START_NEW_LEVEL; a pause exit is one
    // example.
    nextStartReason = reason == FINISH_NEXT_LEVEL ? START_NEXT_LEVEL : START_NEW_LEVEL;
}

void GameState::onWin() {
    broadcast([](GameStateDelegate* d) { d->onWin(); });
}

void GameState::onLose() {
    broadcast([](GameStateDelegate* d) { d->onLose(); });
}

void GameState::onPause() {
    broadcast([](GameStateDelegate* d) { d->onPause(); });
}

void GameState::onResume() {
    broadcast([](GameStateDelegate* d) { d->onResume(); });
}

void GameState::onRestart(RestartReason reason) {
    // A hint replay does not count as a restart. Others are counted before the broadcast, so
    // delegates already read the new number.
    if (reason != RESTART_HINT) {
        ++restartCount;
    }
    broadcast([reason](GameStateDelegate* d) { d->onRestart(reason); });
    nextStartReason = reason == RESTART_HINT ? START_HINT_REPLAY : START_SAME_LEVEL;
}

void GameState::onNextLevel() {
    broadcast([](GameStateDelegate* d) { d->onNextLevel(); });
}

void GameState::onStarCollected() {
    ++collectedStars;
    // Copied so that all delegates get the same count even if one of them changes the field.
    const int count = collectedStars;
    broadcast([count](GameStateDelegate* d) { d->onStarCollected(count); });
}

void GameState::onRopesCut(int count) {
    // Added before the notification, so listeners that read the counter see the new total.
    Challenge::instance()->ropesCut += count;
    PlayerActionsTracker::instance()->notify();
}

void GameState::onPowerupUsed(Power power) {
    if (power != POWER_HINT) {
        return;
    }
    ++powerupsUsed;
    broadcast([](GameStateDelegate* d) { d->onPowerupUsed(POWER_HINT); });
}

void GameState::setChallengeType(Challenge::Type type) {
    // Stored first, because the broadcast reads the field again for each delegate.
    challengeTypeValue = type;
    if (type == Challenge::FRUIT) {
        if (Preferences* prefs = Preferences::instance) {
            prefs->setBooleanForKey(true, Pyx2Preferences::PREFS_FTP_MISSIONS_TUTORUAL_2ND_MEDAL_PLAYED, false);
        }
    }
    broadcast([this](GameStateDelegate* d) { d->onChallengeChanged(challengeTypeValue); });
}

PROCESS_HOOK_RESET(ProcessHook::GameState, [] {
    // The listener pointer is withdrawn before the hub is destroyed, so it cannot dangle. A
    // different listener installed in the meantime stays in place.
    if (GameStateListener::installed() == hub.get()) {
        GameStateListener::install(nullptr);
    }
    hub.reset();
    PlayerActionsTracker::instance()->listeners.clear();
})
