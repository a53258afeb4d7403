#pragma once
// GameState: the process-wide hub of one level's life. Whoever detects a lifecycle moment (the scene: win, loss,
// stars; the game controller: start, finish, restart, pause, resume, next level, power-ups, challenge; the
// application: pause) tells the hub, and the hub broadcasts it to every registered GameStateDelegate (the game
// controller and the HUD). It keeps the few per-attempt counters others read and the reason of the next start;
// it decides nothing about the flow. A plain singleton made on first use; it is also the scene's game-state
// listener. Delegates are not owned: each removes itself before it goes. Main thread only.

#include "game/world/scene/GameScene.h"
#include "game/world/state/Challenge.h"

#include <cstdint>
#include <set>

class GameState;

class GameStateDelegate {
public:
    virtual ~GameStateDelegate() = default;
    virtual void onChallengeChanged(Challenge::Type) {}
    // The collected stars after the increment.
    virtual void onStarCollected(int count) {}
    virtual void onCloverCollected(int) {}
    virtual void onFruitCollected(int) {}
    virtual void onMysteryBoxCollected() {}
    virtual void onPowerupUsed(Power) {}
    virtual void onWin() {}
    virtual void onLose() {}
    virtual void onPause() {}
    virtual void onResume() {}
    virtual void onNextLevel() {}
    virtual void onStart(int32_t reason) {}
    virtual void onFinish(int32_t reason) {}
    virtual void onRestart(int32_t reason) {}
    virtual void onRestartFailed(int32_t error) {}
};

class GameState : public GameStateListener {
public:
    // Why the player leaves the level.
    enum FinishReason : int32_t {
        FINISH_PAUSE_EXIT = 0,
        FINISH_RESULT_MAP = 1,
        FINISH_RESTART_FAILED = 2,
        FINISH_NEXT_LEVEL = 3,
    };
    enum RestartReason : int32_t {
        RESTART_PAUSE = 1,
        RESTART_RESULT_REPLAY = 2,
        RESTART_HUD = 3,
        RESTART_AUTO = 4,
        RESTART_HINT = 6,
    };
    // What onStart hands out.
    enum StartReason : int32_t {
        START_SAME_LEVEL = 0,
        START_NEXT_LEVEL = 1,
        START_NEW_LEVEL = 2,
        START_HINT_REPLAY = 4,
    };
    enum RestartError : int32_t {
        RESTART_ERROR_NONE = 0,
    };
    static constexpr int32_t kNoPendingStart = -1;

    // The hub, made on first use (counters 0, challenge 0, next start reason 2, no delegate).
    static GameState* instance();

    // Once per pointer; adding during a broadcast is allowed.
    void addDelegate(GameStateDelegate* delegate);
    void removeDelegate(GameStateDelegate* delegate);

    void onStart();
    void onFinish(FinishReason reason);
    void onWin() override;
    void onLose() override;
    void onPause();
    void onResume();
    void onRestart(RestartReason reason);
    void onNextLevel();
    void onStarCollected() override;
    // The level's challenge counts the ropes; the player-action listeners hear of it.
    void onRopesCut(int count) override;
    // Only the hint replay (power 1) counts and is broadcast.
    void onPowerupUsed(Power power);
    void setChallengeType(Challenge::Type type);
    int challengeType() override { return challengeTypeValue; }

    int32_t collectedStars = 0;
    int32_t powerupsUsed = 0;
    int32_t restartCount = 0;
    bool abilityUsed = false;
    Challenge::Type challengeTypeValue = Challenge::NONE;
    int32_t nextStartReason = START_NEW_LEVEL;

private:
    template <class Call>
    void broadcast(Call call);

    // Ascending object address, as the delegates were added.
    std::set<GameStateDelegate*> delegates_;
};
