// The game state hub: the start reasons it hands out after each kind of restart and finish, the counters, and
// delegates that come and go during a broadcast.

#include "game/world/state/GameState.h"
#include "kaframework/ios/ProcessHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Recorder : public GameStateDelegate {
public:
    void onStart(int32_t reason) override { starts.push_back(reason); }
    void onStarCollected(int count) override { stars.push_back(count); }
    std::vector<int32_t> starts;
    std::vector<int> stars;
};

TEST(GameState, StartReasonsFollowTheLastRestartOrFinish) {
    GameState* state = GameState::instance();
    Recorder r;
    state->addDelegate(&r);
    state->onStart(); // a new level
    state->onRestart(GameState::RESTART_HUD);
    state->onStart();
    state->onRestart(GameState::RESTART_HINT);
    state->onStart();
    state->onFinish(GameState::FINISH_NEXT_LEVEL);
    state->onStart();
    state->onStart(); // nothing pending
    EXPECT_EQ(r.starts, (std::vector<int32_t>{GameState::START_NEW_LEVEL, GameState::START_SAME_LEVEL,
                                              GameState::START_HINT_REPLAY, GameState::START_NEXT_LEVEL,
                                              GameState::START_SAME_LEVEL}));
    // The hint restart is not counted; a new level clears the count.
    EXPECT_EQ(state->restartCount, 0);
    state->removeDelegate(&r);
}

TEST(GameState, RestartsCountUntilANewLevel) {
    GameState* state = GameState::instance();
    state->onRestart(GameState::RESTART_AUTO);
    state->onRestart(GameState::RESTART_HINT);
    state->onRestart(GameState::RESTART_PAUSE);
    EXPECT_EQ(state->restartCount, 2);
    state->onStart();
    EXPECT_EQ(state->restartCount, 2);
    state->onFinish(GameState::FINISH_RESULT_MAP);
    state->onStart();
    EXPECT_EQ(state->restartCount, 0);
}

// A delegate that removes itself and adds another during the broadcast: the removed one is not called again, the
// added one is reached only when its address comes later.
TEST(GameState, DelegatesMayComeAndGoDuringABroadcast) {
    GameState* state = GameState::instance();
    struct SelfRemoving : Recorder {
        GameStateDelegate* add = nullptr;
        void onStarCollected(int count) override {
            Recorder::onStarCollected(count);
            GameState::instance()->removeDelegate(this);
            GameState::instance()->addDelegate(add);
        }
    };
    Recorder pair[2];
    SelfRemoving remover;
    remover.add = &pair[1];
    state->addDelegate(&remover);
    state->onStarCollected();
    state->onStarCollected();
    EXPECT_EQ(remover.stars, std::vector<int>{1});
    const bool later = &pair[1] > static_cast<GameStateDelegate*>(&remover);
    EXPECT_EQ(pair[1].stars, later ? (std::vector<int>{1, 2}) : (std::vector<int>{2}));
    state->removeDelegate(&pair[1]);
}

} // namespace
