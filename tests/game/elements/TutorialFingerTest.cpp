// The tutorial finger's path: waiting out its delay, shown and looping, fading after the player's touch and gone
// when its cycle ends; a touch while it waits removes it unseen. Levels place fingers, the scene adds them. The
// darkness overlay that teaches a button, with its holes and its touch rules.

#include "game/elements/tutorial/TutorialFinger.h"
#include "game/elements/hint/Darkness.h"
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
                                            {{TutorialFinger::kVisual, "tutor"}});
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

// A candy on a rope, with no finger of its own.
XMLNode* candyOnARope() {
    return playtest::levelOf("<grab x=\"160\" y=\"60\" length=\"100\"/><candy id=\"candy\" x=\"160\" y=\"160\"/>");
}

TEST_F(TutorialFingerTest, ShowsLoopsAndGoesAfterTheTouch) {
    ASSERT_TRUE(player.scene->loadMap(candyOnARope()));
    player.scene->addTutorialFinger(TutorialFinger::SWIPE, 100, 50, 0.5f, 30);
    ASSERT_EQ(player.scene->objects.tutorialFingers.size(), 1u);
    auto* finger = static_cast<TutorialFinger*>(player.scene->objects.tutorialFingers[0].get());
    ASSERT_NE(finger, nullptr);
    ASSERT_NE(finger->visual, nullptr);
    EXPECT_EQ(finger->x, 200);
    EXPECT_EQ(finger->y, 100);
    EXPECT_EQ(finger->visual->rotation, 30);
    EXPECT_EQ(finger->visual->translateX, TutorialFinger::kSwipeOffset);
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
    ASSERT_TRUE(player.scene->loadMap(candyOnARope()));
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

namespace {

// Darkness: waits out its delay, darkens to 70 % in a second, and fades and goes after the first touch down it
// lets through; over the hint button it keeps every other touch off the level.
TEST(DarknessTest, DarkensWaitsForATouchAndGoes) {
    struct Case {
        const char* what;
        Darkness::HightlightType type;
        bool hintButton;
        float touchX;
        float touchAfter;
        bool swallowed;
        float alphaAtTouch;
    };
    const Case cases[] = {
        {"hero and ability", Darkness::HERO_AND_ABILITY, false, 300, 2.0f, false, Darkness::kDarkAlpha},
        {"hint button, touched on it", Darkness::HINT_BUTTON, true, 590, 2.0f, false, Darkness::kDarkAlpha},
        {"hint button, touched beside it", Darkness::HINT_BUTTON, true, 300, 2.0f, true, Darkness::kDarkAlpha},
        {"no hint button lets touches through", Darkness::HINT_BUTTON, false, 300, 2.0f, false, Darkness::kDarkAlpha},
        {"touched during the delay", Darkness::HERO_AND_ABILITY, false, 300, 0.25f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Darkness* darkness = kaAlloc<Darkness>()->initWith(nullptr, 0.5f, c.type);
        if (c.hintButton) {
            darkness->onHintButton = [](float x, float y) { return x > 560 && y > 880; };
        }
        const int steps = static_cast<int>(c.touchAfter / GameScene::kStep);
        for (int i = 0; i < steps; ++i) {
            darkness->update(GameScene::kStep);
        }
        EXPECT_NEAR(darkness->color.a, c.alphaAtTouch, 0.02f);
        EXPECT_EQ(darkness->processTouchDown(c.touchX, 900, 0), c.swallowed);
        EXPECT_EQ(darkness->hiding, !c.swallowed);
        for (int i = 0; i < 70; ++i) {
            darkness->update(GameScene::kStep);
        }
        EXPECT_EQ(darkness->markedForRemoval, !c.swallowed);
        if (!c.swallowed) {
            EXPECT_EQ(darkness->color.a, 0);
        }
        release(darkness);
    }
}

} // namespace
