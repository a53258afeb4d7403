// The moves file: what a line says, what is refused with the line's number, and that the text written for a play
// reads back as the same play; and where the replays of the shipped journals draw the hint's fireflies.

#include "tests/game/elements/PlayKit.h"
#include "tools/level-tool/LevelPlay.h"
#include "tools/level-tool/LevelScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(MovesFileTest, LinesReadAsTheirMoves) {
    levelplay::Moves moves;
    std::string error;
    ASSERT_TRUE(levelplay::parseMoves("# why it wins\n"
                                      "cut 20 0 190 240 190   # the left rope\n"
                                      "\n"
                                      "cut 108 300 172 780 172 5\n"
                                      "tap 30 320.5 554\n"
                                      "press 31\n"
                                      "press 59 1\n"
                                      "expect 3\n",
                                      &moves, &error))
        << error;
    ASSERT_EQ(moves.swipes.size(), 3u);
    const levelplay::Swipe& first = moves.swipes[0];
    EXPECT_EQ(first.atStep, 20);
    EXPECT_EQ(first.x1, 0);
    EXPECT_EQ(first.y2, 190);
    EXPECT_EQ(first.steps, 3) << "a cut moves over three steps unless it says";
    EXPECT_EQ(moves.swipes[1].steps, 5);
    const levelplay::Swipe& tap = moves.swipes[2];
    EXPECT_EQ(tap.steps, 1);
    EXPECT_EQ(tap.x1, 320.5f);
    EXPECT_EQ(tap.x2, tap.x1);
    EXPECT_EQ(tap.y2, tap.y1);
    ASSERT_EQ(moves.presses.size(), 2u);
    EXPECT_EQ(moves.presses[0].ability, 0);
    EXPECT_EQ(moves.presses[1].atStep, 59);
    EXPECT_EQ(moves.presses[1].ability, 1);
    EXPECT_EQ(moves.expectStars, 3);
    EXPECT_FALSE(moves.hasOpenSteps());

    // What is written for the play reads back as the same play.
    levelplay::Moves again;
    ASSERT_TRUE(levelplay::parseMoves(levelplay::formatMoves(moves), &again, &error)) << error;
    ASSERT_EQ(again.swipes.size(), moves.swipes.size());
    for (size_t i = 0; i < moves.swipes.size(); ++i) {
        EXPECT_EQ(again.swipes[i].atStep, moves.swipes[i].atStep);
        EXPECT_EQ(again.swipes[i].x1, moves.swipes[i].x1);
        EXPECT_EQ(again.swipes[i].steps, moves.swipes[i].steps);
    }
    EXPECT_EQ(again.presses.size(), 2u);
    EXPECT_EQ(again.expectStars, 3);
}

TEST(MovesFileTest, OpenStepsAreForTheSolver) {
    levelplay::Moves moves;
    std::string error;
    ASSERT_TRUE(levelplay::parseMoves("cut ? 0 190 240 190\ntap 40 10 10\npress ?\n", &moves, &error)) << error;
    EXPECT_TRUE(moves.swipes[0].open);
    EXPECT_FALSE(moves.swipes[1].open);
    EXPECT_TRUE(moves.presses[0].open);
    EXPECT_TRUE(moves.hasOpenSteps());
    EXPECT_EQ(moves.expectStars, -1);
}

TEST(MovesFileTest, BadLinesAreRefusedWithTheirNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"swipe 1 2 3 4 5\n", "line 1: unknown move \"swipe\""},
        {"cut 1 2 3 4\n", "line 1: bad cut line"},
        {"\ncut 1 2 3 4 5 6 7\n", "line 2: bad cut line"},
        {"cut 1 2 3 4 5 0\n", "line 1: bad cut line"},
        {"tap x 2 3\n", "line 1: bad tap line"},
        {"tap 1.5 2 3\n", "line 1: bad tap line"},
        {"tap -4 2 3\n", "line 1: a step before the level's start"},
        {"press\n", "line 1: bad press line"},
        {"expect 4\n", "line 1: bad expect line"},
        {"expect\n", "line 1: bad expect line"},
    };
    for (const auto& c : cases) {
        levelplay::Moves moves;
        std::string error;
        EXPECT_FALSE(levelplay::parseMoves(c.text, &moves, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

TEST(MovesFileTest, NamesAndPaths) {
    EXPECT_EQ(levelplay::levelFileOf("cut_order"), "cut_order.xml");
    EXPECT_EQ(levelplay::levelFileOf("bundle-src/levels/cut_order.xml"), "cut_order.xml");
    EXPECT_EQ(levelplay::movesPathOf("/s", "cut_order.xml"), "/s/replays/moves/cut_order.moves");
    EXPECT_EQ(levelplay::journalPathOf("/s", "cut_order"), "/s/replays/lightweight/cut_order.xml.rep.lw");
}

// A hint stops at every swipe and tap of the journal and shows its firefly where the replay puts it (for a swipe,
// all along the recorded path): within 40 px of the design screen's edge it is drawn partly off the screen. Where
// the moves file's touch comes down says nothing of that: a cut's recorded path may start elsewhere.
TEST(MovesFileTest, EveryShippedHintFireflyIsDrawnOnTheScreen) {
    const auto packs = levelplay::indexedLevels(BRIX_BUNDLE_SOURCES);
    ASSERT_EQ(packs.size(), 5u) << "the index does not read or lacks packs";
    playtest::PlayerSeries players;
    levelscan::Scanner scanner({}, [&players](const std::string& level) -> levelplay::Play* {
        playtest::Player& p = players.fresh();
        // The cut counter lives in the preferences.
        p.env.preferences();
        return p.load(level) ? &p : nullptr;
    });
    std::vector<std::string> offending;
    for (const std::vector<std::string>& levels : packs) {
        for (const std::string& level : levels) {
            std::ifstream in(levelplay::journalPathOf(BRIX_BUNDLE_SOURCES, level), std::ios::binary);
            const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (journal.empty()) {
                ADD_FAILURE() << level << " has no hint journal";
                continue;
            }
            for (const levelscan::Finding& f : scanner.scanHints({level, 0, false}, journal)) {
                ADD_FAILURE() << f.line();
                offending.push_back(level);
            }
        }
    }
    std::string list;
    for (const std::string& level : offending) {
        list += " " + level;
    }
    EXPECT_TRUE(offending.empty()) << "moves to keep further inside the screen:" << list;
}

} // namespace
