// The challenge rules a level gives: read from its nodes at every build, out-of-range values left unset, forbidden
// elements by exact name; a level without the nodes leaves every challenge at its defaults.

#include "game/world/state/Challenge.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/world/replay/LwRecorder.h"
#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(ChallengeTest, LevelsGiveTheirChallengesRules) {
    struct Case {
        const char* what;
        std::string nodes;
        int timer, minScore, minFruits, desiredStars, maxRopes;
        uint32_t forbidden;
        int fruitMinFruits;
    };
    const Case cases[] = {
        {"every rule at its limit",
         "<challenge timer=\"120\" minScore=\"6000\" minFruits=\"125\" desiredStars=\"3\" maxRopes=\"30\"/>", 120, 6000,
         125, 3, 30, 0, -1},
        {"beyond the limits or negative",
         "<challenge timer=\"121\" minScore=\"-5\" minFruits=\"126\" desiredStars=\"4\" maxRopes=\"31\"/>", -1, -1, -1,
         -1, -1, 0, -1},
        {"forbidden by a bare comma", "<challenge forbiddenElements=\"pump,trigger\"/>", -1, -1, -1, -1, -1, 0x84, -1},
        {"a blank after the comma", "<challenge forbiddenElements=\"pump, trigger\"/>", -1, -1, -1, -1, -1, 0x4, -1},
        {"the fruit challenge apart", "<fruit_challenge minFruits=\"12\"/>", -1, -1, -1, -1, -1, 0, 12},
        {"no challenge node", "", -1, -1, -1, -1, -1, 0, -1},
    };
    playtest::Player player;
    player.setUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The level before leaves rules of its own, which the next build must not keep.
        ASSERT_TRUE(player.scene->loadMap(
            playtest::levelOf("<challenge timer=\"9\" minFruits=\"7\"/><fruit_challenge minFruits=\"5\"/>")));
        ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(c.nodes)));
        const Challenge* level = Challenge::instance();
        EXPECT_EQ(level->timer, c.timer);
        EXPECT_EQ(level->minScore, c.minScore);
        EXPECT_EQ(level->minFruits, c.minFruits);
        EXPECT_EQ(level->desiredStars, c.desiredStars);
        EXPECT_EQ(level->maxRopes, c.maxRopes);
        EXPECT_EQ(level->forbiddenElements, c.forbidden);
        EXPECT_EQ(Challenge::fruitInstance()->minFruits, c.fruitMinFruits);
        EXPECT_EQ(Challenge::threeStarInstance()->desiredStars, 3);
    }
    player.tearDown();
}

struct ActionCount : PlayerActionListener {
    void onPlayerAction() override { ++heard; }
    int heard = 0;
};

// What a play counts for the level's challenge: the ropes the player cut (also those the hint replay cuts), the
// elements the player used, and every action for the listeners; the counts start again with every build.
TEST(ChallengeTest, APlayCountsItsCutsUsedElementsAndActions) {
    struct Case {
        const char* level;
        int ropes;
        uint32_t used;
        // Besides the cuts: a bubble letting go.
        int otherActions;
    };
    const Case cases[] = {
        {"candy_one_rope.xml", 1, 0, 0},
        {"cut_order.xml", 2, 0, 0},
        {"bubble_pump.xml", 1, Challenge::elementBit("pump"), 1},
    };
    playtest::PlayerSeries series;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        for (bool hint : {false, true}) {
            SCOPED_TRACE(hint ? "hint replay" : "played");
            playtest::Player& player = series.fresh();
            // The count of cut ropes is a preference.
            ASSERT_NE(player.env.preferences(), nullptr);
            ActionCount actions;
            PlayerActionsTracker::instance()->addListener(&actions);
            CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.set(0);
            levelplay::Moves moves;
            std::string error;
            ASSERT_TRUE(levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, c.level), &moves, &error));
            ASSERT_TRUE(player.load(c.level));
            // Rules and counts of an earlier level do not carry over.
            EXPECT_EQ(Challenge::instance()->ropesCut, 0);
            EXPECT_EQ(Challenge::instance()->usedElements, 0u);
            levelplay::PlayRun run;
            if (hint) {
                std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/" + LwRecorder::journalPath(c.level, 0),
                                 std::ios::binary);
                const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                run = player.replay(journal);
            } else {
                player.playMoves(moves, levelplay::Play::kMaxSteps);
                run = player.result();
            }
            EXPECT_EQ(run.wins, 1);
            EXPECT_EQ(Challenge::instance()->ropesCut, c.ropes);
            EXPECT_EQ(CommonProps::COMMON_THIS_LEVEL_ROPES_CUT.get(), c.ropes);
            EXPECT_EQ(Challenge::instance()->usedElements, c.used);
            EXPECT_EQ(actions.heard, c.ropes + c.otherActions);
            PlayerActionsTracker::instance()->removeListener(&actions);
        }
    }
}

} // namespace
