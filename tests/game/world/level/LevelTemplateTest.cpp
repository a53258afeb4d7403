#include "game/world/level/LevelTemplate.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

LevelTemplate settingsOf(const std::string& children) {
    return LevelTemplate::readFrom(worldtest::parseXml("<level><layer name=\"Objects\"/><layer name=\"settings\">" +
                                                       children + "</layer></level>"));
}

std::vector<int> types(const LevelTemplate& t) {
    std::vector<int> out;
    for (const AbilityTemplate& a : t.abilities) {
        out.push_back(a.type);
    }
    return out;
}

} // namespace

TEST(LevelTemplate, TheDesignBlock) {
    const LevelTemplate t =
        settingsOf("<gameDesign id=\"level_design\" location=\"snails\" characterPreview=\"bird\" "
                   "characterPreviewDelay=\"1.5\" tutorial=\"shop\" gravity_x=\"-3\" special_bird_stuff=\"true\"/>");
    EXPECT_TRUE(t.isLevelDesign);
    EXPECT_TRUE(t.shopTutorial);
    EXPECT_EQ(t.location->getUtf8(), "snails");
    EXPECT_EQ(t.characterPreview->getUtf8(), "bird");
    EXPECT_EQ(t.characterPreviewDelay->getUtf8(), "1.5");
    // gravity_x alone: y keeps its default.
    EXPECT_EQ(t.gravityX, -3);
    EXPECT_EQ(t.gravityY, 10);
    EXPECT_TRUE(t.specialBirdStuff);
}

TEST(LevelTemplate, DefaultsAndTheBlocksThatDoNotCount) {
    struct Case {
        const char* what;
        const char* children;
        bool isLevelDesign;
    };
    const Case cases[] = {
        {"no block", "", false},
        {"another id", "<gameDesign id=\"other\" gravity_y=\"3\"/>", false},
        {"nested deeper", "<group><gameDesign id=\"level_design\"/></group>", false},
        {"bare block",
         "<gameDesign id=\"level_design\" gravity_y=\"bad\" characterPreview=\"none\" "
         "characterPreviewDelay=\"2\"/>",
         true},
    };
    for (const Case& c : cases) {
        const LevelTemplate t = settingsOf(c.children);
        EXPECT_EQ(t.isLevelDesign, c.isLevelDesign) << c.what;
        EXPECT_EQ(t.gravityX, 0) << c.what;
        EXPECT_EQ(t.gravityY, 10) << c.what;
        EXPECT_FALSE(t.characterPreview) << c.what;
        EXPECT_FALSE(t.characterPreviewDelay) << c.what;
        EXPECT_FALSE(t.shopTutorial) << c.what;
    }
    EXPECT_FALSE(
        LevelTemplate::readFrom(worldtest::parseXml("<level><layer name=\"Objects\"/></level>")).isLevelDesign);
    EXPECT_FALSE(LevelTemplate::readFrom(nullptr).hasAbilityList);
}

TEST(LevelTemplate, OrderedAbilitiesGoByAttributeNameAndSkipUnknownWords) {
    const LevelTemplate t = settingsOf("<gobbo_abilities_ordered b=\"dive\" a=\"ghost\" c=\"juggle\" "
                                       "a10=\"fly\" a2=\"crawl\"/>");
    // Byte order of the names: "a", "a10", "a2", "b", "c".
    EXPECT_EQ(types(t), (std::vector<int>{2, 5, 1, 4}));
    ASSERT_EQ(t.abilities.size(), 4u);
    const AbilityTemplate& ghost = t.abilities[0];
    EXPECT_EQ(ghost.enabledCount, 1);
    EXPECT_EQ(ghost.hudResource, 13);
    EXPECT_EQ(ghost.appearTimeline, 12);
    EXPECT_EQ(ghost.disappearTimeline, 13);
    EXPECT_EQ(ghost.blockedTimeline, 14);
}

TEST(LevelTemplate, TheOlderListIsUsedWhenTheOrderedOneYieldsNothing) {
    const LevelTemplate t = settingsOf("<gobbo_abilities_ordered a=\"juggle\"/>"
                                       "<gobbo_abilities crawl=\"1\" dive=\"2\" pump=\"1\" cloud=\"x\"/>");
    // All six in the older order crawl, ghost, dive, shrink, fly, force, with their counts.
    EXPECT_EQ(types(t), (std::vector<int>{1, 2, 4, 6, 5, 3}));
    std::vector<int> counts;
    for (const AbilityTemplate& a : t.abilities) {
        counts.push_back(a.enabledCount);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 2, 0, 0, 1}));
    EXPECT_TRUE(t.hasAbilityList);
    EXPECT_FALSE(settingsOf("").hasAbilityList);
}

// Every use is a HUD button: the counts are kept to what the HUD can show, in the level's order, with one log line.
TEST(LevelTemplate, AbilityCountsAreKeptToTheHudsButtons) {
    struct Case {
        const char* children;
        std::vector<int> counts;
        bool warned;
    };
    const Case cases[] = {
        {"<gobbo_abilities crawl=\"10000\" dive=\"2\"/>", {10, 0, 0, 0, 0, 0}, true},
        {"<gobbo_abilities crawl=\"4\" ghost=\"-3\" dive=\"7\" pump=\"1\"/>", {4, 0, 6, 0, 0, 0}, true},
        {"<gobbo_abilities crawl=\"5\" dive=\"5\"/>", {5, 0, 5, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        brixtest::LogCapture log;
        const LevelTemplate t = settingsOf(c.children);
        std::vector<int> counts;
        for (const AbilityTemplate& a : t.abilities) {
            counts.push_back(a.enabledCount);
        }
        EXPECT_EQ(counts, c.counts) << c.children;
        EXPECT_EQ(log.contains("at most 10 abilities are kept"), c.warned) << c.children;
    }
    std::string many;
    for (int i = 0; i < 40; ++i) {
        many += " a" + std::to_string(100 + i) + "=\"crawl\"";
    }
    int total = 0;
    for (const AbilityTemplate& a : settingsOf("<gobbo_abilities_ordered" + many + "/>").abilities) {
        total += a.enabledCount;
    }
    EXPECT_EQ(total, LevelTemplate::kMaxAbilities);
}

TEST(LevelTemplate, DecorsOfLocations) {
    const std::pair<const char*, int> cases[] = {{"sky", 1}, {"snails", 2}, {"3", 3},    {"4", 4},
                                                 {"5", 5},   {"6", 1},      {"moon", 1}, {"", 1}};
    for (const auto& [location, decor] : cases) {
        EXPECT_EQ(decorNumberOfLocation(KaString::createWithUtf8(location)), decor) << location;
    }
    EXPECT_EQ(decorNumberOfLocation(nullptr), 1);
}
