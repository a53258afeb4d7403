// The hero in a level played at the fixed step, over its own element tree: it rests, opens its mouth as the candy
// comes within reach, shuts it on the candy and chews, and the tree plays the clip of each act.

#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/hero/HeroTrees.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

// Named, so that the hero's names stay out of the global namespace of the other sources built with this one.
namespace heroinleveltest {

namespace {

using namespace gobbo;
using playtest::Swipe;

class HeroInLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.setUp();
        trees = std::make_unique<herotest::HeroTrees>();
        ASSERT_NE(trees->getElementResource(stateview::Plain::kResource), nullptr);
        level = herotest::loadDroppingCandyLevel(player.scene);
        ASSERT_NE(level, nullptr);
        hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->view, nullptr);
        ASSERT_NE(plain()->animation, nullptr);
    }
    void TearDown() override {
        trees.reset();
        player.tearDown();
        release(level);
    }
    stateview::BaseStateView* plain() { return hero->view->viewOf(PLAIN); }
    bool playing(int clip) { return plain()->animation->isTimelineAtIndexPlaying(clip); }
    // One frame of the act rules with the hero at rest and the candy at a distance straight above it.
    void nearCandy(float distance) {
        Motion m;
        m.candyDistance = distance;
        m.candyX = hero->x;
        hero->actRules(m);
    }

    playtest::Player player;
    std::unique_ptr<herotest::HeroTrees> trees;
    XMLDocument* level = nullptr;
    Gobbo2* hero = nullptr;
    // The rope cut below its grab: the candy drops onto the hero. The swipe ends half way between up and right of
    // the hero, where it does not look, so that nothing keeps it from opening its mouth.
    const std::vector<Swipe> cut = {{30, 200, 150, 620, 490, 4}};
};

TEST_F(HeroInLevelTest, OpensItsMouthForTheNearingCandyAndChewsAfterEating) {
    EXPECT_EQ(hero->act, IDLE);
    EXPECT_TRUE(playing(0));
    EXPECT_TRUE(plain()->visible);

    struct Change {
        Act act;
        int step;
        float distance;
        bool clipPlaying;
    };
    const int clipOf[] = {0, -1, 2, 4, 6};
    std::vector<Change> changes;
    while (player.step < 900 && player.outcome.wins + player.outcome.losses == 0) {
        player.play(cut, player.step + 1);
        if (changes.empty() || changes.back().act != hero->act) {
            const int clip = hero->act <= CHEW ? clipOf[hero->act] : -1;
            changes.push_back({hero->act, player.step, hero->nearestCandyDistance, clip >= 0 && playing(clip)});
        }
    }
    ASSERT_EQ(player.outcome.wins, 1);

    std::vector<Act> acts;
    for (const Change& c : changes) {
        acts.push_back(c.act);
    }
    ASSERT_EQ(acts, (std::vector<Act>{IDLE, OPEN_MOUTH, CLOSE_MOUTH, CHEW}));
    // The mouth opens once the candy is within reach and shuts at the eat contact; the chew follows the end of
    // the closing clip.
    EXPECT_LT(changes[1].distance, Gobbo2::kMouthOpenDistance);
    EXPECT_GT(changes[1].step, cut[0].atStep);
    EXPECT_TRUE(hero->eating);
    EXPECT_TRUE(hero->mouthOpen);
    const float closing = plain()->animation->getTimeline(4)->getLength();
    EXPECT_NEAR((changes[3].step - changes[2].step) * GameScene::kStep, closing, 2 * GameScene::kStep);
    for (const Change& c : changes) {
        EXPECT_TRUE(c.clipPlaying) << actName(c.act);
    }
}

// The mouth opens within 150 units and shuts beyond 170 (the gap keeps it from flickering); with nothing eaten
// the hero wonders, then rests again.
TEST_F(HeroInLevelTest, ShutsItsMouthWhenTheCandyMovesAwayAndWonders) {
    struct Step {
        float distance;
        Act act;
    };
    const Step steps[] = {{160, IDLE}, {149, OPEN_MOUTH}, {100, OPEN_MOUTH}, {169, OPEN_MOUTH}, {171, CLOSE_MOUTH}};
    for (const Step& s : steps) {
        nearCandy(s.distance);
        EXPECT_EQ(hero->act, s.act) << s.distance;
    }
    EXPECT_FALSE(hero->mouthOpen);
    hero->nearestCandyDistance = 1000;
    std::vector<Act> acts;
    for (int i = 0; i < 200; ++i) {
        hero->view->update(GameScene::kStep);
        if (acts.empty() || acts.back() != hero->act) {
            acts.push_back(hero->act);
        }
    }
    EXPECT_EQ(acts, (std::vector<Act>{CLOSE_MOUTH, PUZZLE, IDLE}));
    EXPECT_TRUE(playing(0));
}

// The hero's trace of its acts is a developer's: nothing on standard output, a debug line in the log when asked for.
TEST_F(HeroInLevelTest, TracesItsActsInTheDebugLogAndNeverOnStandardOutput) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "info");
        KaLog::setLevel(debug ? KaLog::Level::Debug : KaLog::Level::Info);
        brixtest::LogCapture log;
        ::testing::internal::CaptureStdout();
        hero->doAction(IDLE);
        nearCandy(100);
        nearCandy(1000);
        EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
        EXPECT_EQ(debug, log.contains("Gobbo: PLAIN GROUND OPEN_MOUTH"));
        EXPECT_EQ(debug, log.contains("Gobbo: PLAIN GROUND CLOSE_MOUTH"));
    }
}

// The candy is lost: the hero plays its sad clip and the level is lost a second later.
TEST_F(HeroInLevelTest, PlaysItsSadClipWhenTheCandyIsLost) {
    hero->candyLost();
    EXPECT_EQ(hero->act, FAIL);
    EXPECT_TRUE(playing(12));
    player.play({}, 70);
    EXPECT_EQ(player.outcome.losses, 1);
    EXPECT_EQ(hero->act, FAIL);
}

// A level of the shipped design, played with the hero's trees, so that its acts run their clips to their ends.
class HeroFormInLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.setUp();
        trees = std::make_unique<herotest::HeroTrees>();
    }
    void TearDown() override {
        trees.reset();
        player.tearDown();
    }
    Gobbo2* hero() { return static_cast<Gobbo2*>(player.scene->objects.firstHero()); }

    playtest::Player player;
    std::unique_ptr<herotest::HeroTrees> trees;
};

// A mouse that lands on its back stands up onto its wheels and drives on to the candy.
TEST_F(HeroFormInLevelTest, AMouseLandingOnItsBackStandsUpAndWins) {
    XMLNode* level = worldtest::parseXml(
        "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"3\"/>"
        "<gobbo_abilities_ordered a=\"crawl\"/><map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">"
        "<rectangle_materialized material=\"stone\" body_type=\"static\" x=\"160\" y=\"456\" width=\"640\" "
        "height=\"32\"/><gobbo id=\"gobbo\" x=\"60\" y=\"330\" angle=\"180\"/><candy id=\"candy\" x=\"262\" "
        "y=\"429\"/></layer></level>");
    ASSERT_TRUE(level && player.scene->loadMap(level));
    ASSERT_NE(player.scene->abilities, nullptr);
    ASSERT_TRUE(player.scene->abilities->activateNextAbility());
    bool onItsBack = false;
    int standUps = 0;
    player.playMoves({}, levelplay::Play::kMaxSteps, [&](GameScene*) {
        Gobbo2* h = hero();
        onItsBack = onItsBack || (h->environment == GROUND && std::fabs(wholeDegrees(h->body->GetAngle())) > 150);
        standUps += h->act == STANDUP_LEFT || h->act == STANDUP_RIGHT ? 1 : 0;
    });
    EXPECT_TRUE(onItsBack);
    EXPECT_GT(standUps, 0);
    EXPECT_EQ(player.outcome.wins, 1);
    EXPECT_EQ(player.outcome.losses, 0);
}

} // namespace

} // namespace heroinleveltest
