// The tutorial finger's path: waiting out its delay, shown and looping, fading after the player's touch and gone
// when its cycle ends; a touch while it waits removes it unseen. Levels place fingers, the scene adds them.

#include "game/elements/hint/TutorialFinger.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TutorialFingerTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.setUp();
        player.env.resources->addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements",
                                            {{TutorialFinger::kTreeResource, "tutor"}});
    }
    void TearDown() override { player.tearDown(); }

    // Steps the scene until the finger leaves it (or the steps run out); the steps taken.
    int stepUntilGone(TutorialFinger* finger, int steps) {
        for (int i = 0; i < steps; ++i) {
            if (finger->parent.get() != player.scene) {
                return i;
            }
            player.scene->update(GameScene::kStep);
        }
        return steps;
    }
    playtest::Player player;
};

TEST_F(TutorialFingerTest, ShowsLoopsAndGoesAfterTheTouch) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    player.scene->addTutorialFinger(TutorialFinger::SWIPE, 100, 50, 0.5f, 30);
    ASSERT_EQ(player.scene->objects.tutorialFingers.size(), 1u);
    auto* finger = static_cast<TutorialFinger*>(player.scene->objects.tutorialFingers[0].get());
    ASSERT_NE(finger, nullptr);
    ASSERT_NE(finger->visual, nullptr);
    EXPECT_EQ(finger->x, 200);
    EXPECT_EQ(finger->y, 100);
    EXPECT_EQ(finger->visual->rotation, 30);
    EXPECT_EQ(finger->visual->translateX, TutorialFinger::kSwipeShift);
    EXPECT_EQ(finger->visual->color.a, 0);
    // Waiting: invisible, then shown at the step its delay runs out; it keeps looping while nobody touches.
    const int delaySteps = static_cast<int>(0.5f / GameScene::kStep);
    EXPECT_EQ(stepUntilGone(finger, delaySteps - 1), delaySteps - 1);
    EXPECT_FALSE(finger->shown);
    EXPECT_EQ(stepUntilGone(finger, 600), 600);
    EXPECT_TRUE(finger->shown);
    EXPECT_EQ(finger->visual->color.a, 1);
    // The player's touch (which the finger never takes) starts the fade; a second touch changes nothing.
    player.scene->processTouchDown(500, 800, 0);
    player.scene->processTouchUp(500, 800, 0);
    player.scene->processTouchDown(500, 800, 0);
    EXPECT_TRUE(finger->touched);
    EXPECT_LT(stepUntilGone(finger, 600), 600);
}

TEST_F(TutorialFingerTest, ATouchWhileWaitingRemovesItUnseen) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    player.scene->addTutorialFinger(TutorialFinger::TAP, 100, 50, 2, 0);
    auto* finger = static_cast<TutorialFinger*>(player.scene->objects.tutorialFingers[0].get());
    player.scene->update(GameScene::kStep);
    player.scene->processTouchDown(300, 300, 0);
    EXPECT_EQ(stepUntilGone(finger, 5), 1);
}

TEST_F(TutorialFingerTest, LevelsPlaceFingersFromTheirNodes) {
    XMLNode* level = playtest::levelOf("<tutorial_tap x=\"40\" y=\"60\" delay=\"1\"/>"
                                       "<tutorial_swipe x=\"10\" y=\"20\" angle=\"45\"/>");
    ASSERT_TRUE(player.scene->loadMap(level));
    ASSERT_EQ(player.scene->objects.tutorialFingers.size(), 2u);
    auto* tap = static_cast<TutorialFinger*>(player.scene->objects.tutorialFingers[0].get());
    auto* swipe = static_cast<TutorialFinger*>(player.scene->objects.tutorialFingers[1].get());
    EXPECT_EQ(tap->type, TutorialFinger::TAP);
    EXPECT_EQ(tap->x, 80);
    EXPECT_EQ(tap->delay, 1);
    EXPECT_EQ(tap->visual->rotation, 0);
    EXPECT_EQ(swipe->type, TutorialFinger::SWIPE);
    EXPECT_EQ(swipe->visual->rotation, 45);
}

} // namespace
