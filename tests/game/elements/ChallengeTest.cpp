// The challenge rules a level gives: read from its nodes at every build, out-of-range values left unset, forbidden
// elements by exact name; a level without the nodes leaves every challenge at its defaults.

#include "game/world/state/Challenge.h"
#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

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

} // namespace
