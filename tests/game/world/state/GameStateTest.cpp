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

// A delegate that removes itself and adds two others during the broadcast: the removed one is not called again; the
// broadcast goes on in address order, so the added one with the later address hears it and the earlier one hears
// only the next. One object holds all three, which fixes their addresses' order.
TEST(GameState, DelegatesMayComeAndGoDuringABroadcast) {
    GameState* state = GameState::instance();
    struct SelfRemoving : Recorder {
        std::vector<GameStateDelegate*> add;
        void onStarCollected(int count) override {
            Recorder::onStarCollected(count);
            GameState::instance()->removeDelegate(this);
            for (GameStateDelegate* d : add) {
                GameState::instance()->addDelegate(d);
            }
        }
    };
    struct InAddressOrder {
        Recorder earlier;
        SelfRemoving remover;
        Recorder later;
    } d;
    d.remover.add = {&d.earlier, &d.later};
    state->addDelegate(&d.remover);
    state->onStarCollected();
    state->onStarCollected();
    EXPECT_EQ(d.remover.stars, std::vector<int>{1});
    EXPECT_EQ(d.later.stars, (std::vector<int>{1, 2}));
    EXPECT_EQ(d.earlier.stars, std::vector<int>{2});
    state->removeDelegate(&d.earlier);
    state->removeDelegate(&d.later);
}

} // namespace
