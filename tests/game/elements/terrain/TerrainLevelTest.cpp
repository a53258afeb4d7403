// The shipped terrain levels won headless with scripted digs: the game's own loader and elements, fixed steps, the
// worker's results taken at fixed steps.

#include "game/elements/terrain/ModifiableTerrain.h"
#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using playtest::Swipe;

struct DigLevel {
    const char* file;
    std::vector<Swipe> swipes;
    int stars;
};

class TerrainLevelTest : public ::testing::TestWithParam<DigLevel> {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override {
        player.tearDown();
        ModifiableTerrain::settleWorker();
    }
    playtest::Player player;
};

TEST_P(TerrainLevelTest, WonByDigging) {
    const DigLevel& level = GetParam();
    ASSERT_TRUE(player.load(level.file));
    for (; player.step < 900 && player.outcome.wins + player.outcome.losses == 0; ++player.step) {
        playtest::swipeAt(player.scene, level.swipes, player.step);
        player.scene->update(GameScene::kStep);
        ModifiableTerrain::settleWorker();
    }
    EXPECT_EQ(player.outcome.wins, 1) << level.file;
    EXPECT_EQ(player.outcome.stars, level.stars) << level.file;
}

TEST_P(TerrainLevelTest, CandyStaysOnTheGroundWithoutADig) {
    ASSERT_TRUE(player.load(GetParam().file));
    player.play({}, 300);
    EXPECT_EQ(player.outcome.wins + player.outcome.losses, 0);
}

// Design screen pixels: the levels' units doubled.
INSTANTIATE_TEST_SUITE_P(
    Levels, TerrainLevelTest,
    ::testing::Values(DigLevel{"dig_down.xml", {{30, 290, 330, 290, 430, 6}, {40, 350, 330, 350, 430, 6}}, 3},
                      DigLevel{"dig_two_layers.xml",
                               {{30, 170, 250, 170, 330, 6},
                                {40, 230, 250, 230, 330, 6},
                                {200, 170, 510, 170, 590, 6},
                                {210, 230, 510, 230, 590, 6}},
                               3}));

} // namespace
