// The shipped levels of the bubble, the pump and the teleport, played from scripted cuts and taps at the fixed step:
// each is won with its stars; the wrong moves lose.

#include "game/elements/bubble/Bubble.h"
#include "game/elements/teleport/Teleport.h"
#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using playtest::Swipe;

// A tap at a design screen point: pressed at the step, released at the next.
Swipe tapAt(int step, float x, float y) {
    return Swipe{step, x, y, x, y, 1};
}

struct AirScript {
    const char* file;
    std::vector<Swipe> moves;
    bool won;
    int stars;
};

const AirScript kAirScripts[] = {
    // The right rope cut, the bubble drifts most of a second towards the left hook; that rope cut, it rises through
    // the stars into the hero.
    {"bubble_lift.xml", {Swipe{10, 470, 600, 470, 960, 8}, Swipe{62, 60, 730, 230, 910, 10}}, true, 3},
    // Up against the board, along it, popped over the hero: the candy falls through the third star.
    {"bubble_slope.xml", {Swipe{12, 380, 790, 580, 790, 3}, tapAt(264, 211, 306)}, true, 3},
    // Not popped, the bubble glides off the screen.
    {"bubble_slope.xml", {Swipe{12, 380, 790, 580, 790, 3}}, false, 2},
    {"pump_push.xml", {tapAt(60, 96, 464)}, true, 3},
    // Blown into a swing, out and back through the star by the pump, and cut as it swings right again: over the
    // wall, down the boards to the hero.
    {"pump_swing.xml", {tapAt(12, 40, 400), Swipe{148, 100, 160, 300, 160, 3}}, true, 3},
    // Cut without a blow, the candy drops on the wrong side of the wall.
    {"pump_swing.xml", {Swipe{58, 100, 160, 300, 160, 3}}, false, 0},
    // Cut into the portal: the candy comes out onto the far shelf and rests there; a puff, once it rests, rolls it
    // off the shelf's end through the last star.
    {"teleport_drop.xml", {Swipe{40, 60, 140, 220, 140, 3}, Swipe{200, 544, 364, 544, 364, 1}}, true, 3},
    // The short rope cut, the candy swings on the long one; let go as it swings up to the right, it lands in the
    // corner's portal and drops out of the other, in the hero's hut, onto the hero.
    {"teleport_throw.xml", {Swipe{12, 90, 160, 90, 260, 4}, Swipe{54, 200, 240, 440, 240, 4}}, true, 3},
    // The left rope cut across its middle soon after the right one: the bubble rises beside the stars.
    {"bubble_lift.xml", {Swipe{10, 470, 600, 470, 960, 8}, Swipe{32, 200, 760, 200, 940, 8}}, false, 1},
};

class AirLevelsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!players.empty()) {
            players.back()->tearDown();
        }
    }
    playtest::Player& fresh() {
        if (!players.empty()) {
            players.back()->tearDown();
        }
        players.push_back(std::make_unique<playtest::Player>());
        players.back()->setUp();
        return *players.back();
    }
    std::vector<std::unique_ptr<playtest::Player>> players;
};

TEST_F(AirLevelsTest, ScriptedMovesWinOrLose) {
    for (const AirScript& script : kAirScripts) {
        SCOPED_TRACE(script.file);
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.load(script.file));
        player.play(script.moves, 1200);
        EXPECT_EQ(player.outcome.wins, script.won ? 1 : 0);
        EXPECT_EQ(player.outcome.losses, script.won ? 0 : 1);
        EXPECT_EQ(player.outcome.stars, script.stars);
    }
}

// The same moves give the same world, step for step, through the portals and the bubble's flight.
TEST_F(AirLevelsTest, PlayIsDeterministic) {
    for (const AirScript& script : {kAirScripts[1], kAirScripts[7]}) {
        SCOPED_TRACE(script.file);
        uint64_t hashes[2] = {};
        for (uint64_t& hash : hashes) {
            playtest::Player& player = fresh();
            ASSERT_TRUE(player.load(script.file));
            player.play(script.moves, 300);
            hash = worldtest::transformHash(player.scene->world);
        }
        EXPECT_EQ(hashes[0], hashes[1]);
    }
}

// The sounds of the journey and the pop, in order.
TEST_F(AirLevelsTest, TheLevelsSoundTheirElements) {
    struct Case {
        int script;
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {1, {Bubble::kBurstSound}},
        {6, {Teleport::kInSound, Teleport::kOutSound}},
    };
    for (const Case& c : cases) {
        const AirScript& script = kAirScripts[c.script];
        SCOPED_TRACE(script.file);
        playtest::Player& player = fresh();
        ASSERT_TRUE(player.load(script.file));
        player.play(script.moves, 1200);
        std::vector<int> heard;
        for (int id : player.env.sounds->played) {
            for (int wanted : {Bubble::kCaptureSound, Bubble::kBurstSound, Teleport::kInSound, Teleport::kOutSound}) {
                if (id == wanted) {
                    heard.push_back(id);
                }
            }
        }
        EXPECT_EQ(heard, c.sounds);
    }
}

} // namespace
