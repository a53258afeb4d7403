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

class TerrainLevelTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override {
        player.tearDown();
        ModifiableTerrain::settleWorker();
    }
    playtest::Player player;
};

// Each level's winning play as its moves file writes it, every dig settled before the next step.
TEST_P(TerrainLevelTest, WonByDigging) {
    const std::string file = GetParam();
    levelplay::Moves moves;
    std::string error;
    ASSERT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, file), &moves, &error)) << error;
    ASSERT_TRUE(moves.presses.empty()) << file;
    ASSERT_TRUE(player.load(file));
    for (; player.step < 900 && player.outcome.wins + player.outcome.losses == 0; ++player.step) {
        playtest::swipeAt(player.scene, moves.swipes, player.step);
        player.scene->update(GameScene::kStep);
        ModifiableTerrain::settleWorker();
    }
    EXPECT_EQ(player.outcome.wins, 1) << file;
    EXPECT_EQ(player.outcome.stars, moves.expectStars) << file;
}

TEST_P(TerrainLevelTest, CandyStaysOnTheGroundWithoutADig) {
    ASSERT_TRUE(player.load(GetParam()));
    player.play({}, 300);
    EXPECT_EQ(player.outcome.wins + player.outcome.losses, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, TerrainLevelTest,
                         ::testing::Values("dig_down.xml", "dig_two_layers.xml", "dig_for_walker.xml",
                                           "mouse_dig_down.xml", "dig_opens_door.xml"));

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
