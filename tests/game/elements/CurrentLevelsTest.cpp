// The shipped levels of the flows, the water and the magnet boss, played from scripted cuts at the fixed step: each is
// won with its stars; the wrong moment loses. The same cuts give the same world, step for step.

#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using playtest::Swipe;

struct CurrentScript {
    const char* file;
    std::vector<Swipe> moves;
    bool won;
    int stars;
};

const CurrentScript kCurrentScripts[] = {
    // The right rope, then the left: the current takes the falling candy round its bend into the hero.
    {"flow_carry.xml", {Swipe{30, 400, 70, 400, 200, 3}, Swipe{120, 40, 200, 260, 200, 3}}, true, 3},
    // The short rope: lifted up the channel until the wall's rope swings it; then that rope, over to the hero.
    {"flow_lift.xml", {Swipe{30, 100, 880, 200, 880, 3}, Swipe{150, 0, 640, 120, 640, 3}}, true, 3},
    {"water_drop.xml", {Swipe{30, 400, 180, 560, 180, 3}}, true, 3},
    // Let go once the swing has passed both stars: the pond's floor rolls the candy to the hero. The throw
    // forgives a player a little early or late.
    {"water_swing.xml", {Swipe{68, 120, 150, 320, 150, 3}}, true, 3},
    {"water_swing.xml", {Swipe{60, 120, 150, 320, 150, 3}}, true, 3},
    {"water_swing.xml", {Swipe{76, 120, 150, 320, 150, 3}}, true, 3},
    // Cut before the swing reaches the stars: it still sinks to the hero, with one star.
    {"water_swing.xml", {Swipe{20, 120, 150, 320, 150, 3}}, true, 1},
    // Cut once the waking boss's magnet has swung the candy through the first star: the magnet holds it on the lip
    // by the wall until the pump blows the boss away, and then it rolls into the funnel to the hero.
    {"boss_magnet.xml", {Swipe{92, 100, 150, 200, 80, 3}, Swipe{102, 400, 600, 400, 600, 1}}, true, 3},
    // Cut before the boss wakes: the candy has fallen below the wall when his magnet comes on, and it is pulled into
    // him and caught.
    {"boss_magnet.xml", {Swipe{40, 100, 150, 200, 80, 3}, Swipe{50, 400, 600, 400, 600, 1}}, false, 0},
};

class CurrentLevelsTest : public ::testing::Test {
protected:
    playtest::Player& fresh() { return series.fresh(); }
    playtest::PlayerSeries series;
};

TEST_F(CurrentLevelsTest, ScriptedCutsWinOrLose) {
    for (const CurrentScript& script : kCurrentScripts) {
        SCOPED_TRACE(script.file);
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.load(script.file));
        player.play(script.moves, 1500);
        EXPECT_EQ(player.outcome.wins, script.won ? 1 : 0);
        EXPECT_EQ(player.outcome.losses, script.won ? 0 : 1);
        EXPECT_EQ(player.outcome.stars, script.stars);
    }
}

TEST_F(CurrentLevelsTest, PlayIsDeterministic) {
    for (const CurrentScript& script : {kCurrentScripts[1], kCurrentScripts[3]}) {
        SCOPED_TRACE(script.file);
        uint64_t hashes[2] = {};
        for (uint64_t& hash : hashes) {
            playtest::Player& player = fresh();
            ASSERT_TRUE(player.load(script.file));
            player.play(script.moves, 200);
            hash = worldtest::transformHash(player.scene->world);
        }
        EXPECT_EQ(hashes[0], hashes[1]);
    }
}

} // namespace
