// The shipped terrain levels won headless with scripted digs: the game's own loader and elements, fixed steps, the
// worker's results taken at fixed steps.

#include "game/elements/terrain/ModifiableTerrain.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/terrain/CraftedOutlines.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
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
                               3},
                      // The walker fetches the far star first; the hole waits for it on its way back.
                      DigLevel{"dig_for_walker.xml", {{180, 480, 400, 480, 540, 6}, {190, 530, 400, 530, 540, 6}}, 3},
                      // A tap sends the mouse over the candy; the ice under it goes.
                      DigLevel{"mouse_dig_down.xml",
                               {{30, 100, 494, 100, 494, 1},
                                {300, 460, 510, 460, 620, 6},
                                {310, 510, 510, 510, 620, 6},
                                {320, 560, 510, 560, 620, 6}},
                               3},
                      // The candy falls through the door's button; the mouse waiting at the door drives through.
                      DigLevel{"dig_opens_door.xml",
                               {{30, 80, 834, 80, 834, 1}, {200, 470, 500, 470, 590, 6}, {210, 530, 500, 530, 590, 6}},
                               3}));

} // namespace

namespace {

// A terrain piece of points around a circle, in level units.
std::string ringPiece(int points, int smoothFactor) {
    std::string text =
        R"(<modifiable_terrain x="160" y="300" smoothFactor=")" + std::to_string(smoothFactor) + R"(" polygon=")";
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points;
        text += (i ? "," : "") + std::to_string(100 * std::cos(a)) + "," + std::to_string(50 * std::sin(a));
    }
    return text + R"("/>)";
}

// One terrain piece at (0, 0) with this outline (level units).
std::string outlinePiece(const std::vector<Vector>& outline) {
    std::string text = R"(<modifiable_terrain x="0" y="0" polygon=")";
    for (size_t i = 0; i < outline.size(); ++i) {
        text += (i ? "," : "") + std::to_string(outline[i].x) + "," + std::to_string(outline[i].y);
    }
    return text + R"("/>)";
}

// Outlines a level may hold by mistake: each is repaired (a crossing outline is filled by its parts) or left out
// with a log line; the level still loads.
TEST(TerrainBadOutlineTest, RepairedOrLeftOutWithALogLine) {
    const struct {
        const char* what;
        std::string pieces;
        bool terrain;
        const char* logged;
    } cases[] = {
        {"crossing", R"(<modifiable_terrain x="0" y="170" polygon="320,0,0,40,320,40"/>)", true, nullptr},
        {"collinear", R"(<modifiable_terrain x="5" y="300" polygon="10,0,20,0,30,0"/>)", false, "no outline"},
        // Few points, but crossings past the budget: refused before the union sorts them out.
        {"a tangle", outlinePiece(craftedoutlines::tangle(100)), false,
         "no outline makes a polygon (the outlines cross each other too often)"},
        {"huge", R"(<modifiable_terrain x="5" y="300" polygon="1e30,0,1e30,40,0,40"/>)", false,
         "no outline makes a polygon (no outline is usable)"},
        // A position that is not a number reads as its default.
        {"not a number", R"(<modifiable_terrain x="nan" y="10" polygon="10,0,10,10,nan,inf"/>)", true, nullptr},
        {"one good piece of two",
         R"(<modifiable_terrain x="0" y="100" polygon="100,0,100,20,0,20"/>)"
         R"(<modifiable_terrain x="0" y="200" polygon="1e30,0,0,1e30"/>)",
         true, "left out"},
        // Past the point budget: refused before its spline is built, or once smoothed.
        {"a ring of 50,000 points", ringPiece(50000, 1), false, "more than 2048"},
        {"1,500 points smoothed twice", ringPiece(1500, 2), false, "more than 2048"},
    };
    for (const auto& c : cases) {
        playtest::Player player;
        player.setUp();
        {
            brixtest::LogCapture log;
            ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(c.pieces))) << c.what;
            EXPECT_EQ(player.scene->objects.modifiableTerrains.size(), c.terrain ? 1u : 0u) << c.what;
            if (c.logged) {
                EXPECT_TRUE(log.contains(c.logged)) << c.what;
            }
            player.play({{0, 320, 360, 320, 460, 4}}, 20);
            ModifiableTerrain::settleWorker();
        }
        player.tearDown();
    }
}

} // namespace
