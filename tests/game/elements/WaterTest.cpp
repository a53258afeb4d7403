// The water: buoyancy growing with depth, the under-water dampings and their return above the surface, the memory
// of a recent dip, what a flow or a bubble keeps, touches that start bubbles, a moving surface and bad values.

#include "game/elements/water/Water.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/WaterDrawer.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/game/elements/AirLevelKit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <box2d/b2_body.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class WaterTest : public airtest::ElementLevelTest {
protected:
    Water* water() const { return static_cast<Water*>(player.scene->objects.water); }
    // The candy's centre put at a design y, at rest, and the water's frame run.
    void candyAt(float designY) {
        b2Body* body = candy()->body;
        body->SetTransform(b2Vec2(1.6f, designY / 200), 0);
        body->SetLinearVelocity(b2Vec2(0, 0));
        water()->update(GameScene::kStep);
    }
    SceneCandy* candy() const { return player.scene->objects.firstCandy(); }
};

// Water line at design y 500: no pull at the surface, the full under-water gravity from 80 pixels down; the
// under-water dampings below, the candy's own above.
TEST_F(WaterTest, BuoyancyGrowsWithDepth) {
    ASSERT_TRUE(load("<water y=\"250\"/><candy id=\"candy\" x=\"160\" y=\"100\"/>"));
    ASSERT_NE(water(), nullptr);
    EXPECT_FLOAT_EQ(water()->level, 500);
    struct Case {
        float y;
        float gravity;
        float damping;
        float angularDamping;
        bool under;
    };
    const Case cases[] = {
        {400, 1, 0.1f, 0.4f, false},        {500, 1, 0.1f, 0.4f, false}, {520, 0.35f * 0.25f, 2.5f, 2, true},
        {540, 0.35f * 0.5f, 2.5f, 2, true}, {580, 0.35f, 2.5f, 2, true}, {900, 0.35f, 2.5f, 2, true},
        {450, 1, 0.1f, 0.4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        candyAt(c.y);
        b2Body* body = candy()->body;
        EXPECT_NEAR(body->GetGravityScale(), c.gravity, 1e-4);
        EXPECT_NEAR(body->GetLinearDamping(), c.damping, 1e-5);
        EXPECT_NEAR(body->GetAngularDamping(), c.angularDamping, 1e-5);
        EXPECT_EQ(candy()->isUnderWater(), c.under);
    }
}

// In the water the candy is remembered as wet; out of it for up to 0.06 s a dip makes no new entry, later it does.
TEST_F(WaterTest, ARecentDipIsRemembered) {
    ASSERT_TRUE(load("<water y=\"250\"/><candy id=\"candy\" x=\"160\" y=\"100\"/>"));
    candyAt(600);
    EXPECT_EQ(water()->recentlyWet.at(candy()), -1);
    ASSERT_EQ(water()->collisionEffects->impacts.size(), 1u);
    candyAt(400);
    EXPECT_FLOAT_EQ(water()->recentlyWet.at(candy()), Water::kWetMemory);
    candyAt(400);
    candyAt(600);
    EXPECT_EQ(water()->collisionEffects->impacts.size(), 1u);
    for (int i = 0; i < 5; ++i) {
        candyAt(400);
    }
    EXPECT_EQ(water()->recentlyWet.count(candy()), 0u);
    water()->collisionEffects->impacts.clear();
    candyAt(600);
    EXPECT_EQ(water()->collisionEffects->impacts.size(), 1u);
    // Gone from the level, it is forgotten.
    player.scene->scheduleRemoveGameObject(candy());
    steps(1);
    KaAutoReleasePool::instance()->clearPool(true);
    water()->update(GameScene::kStep);
    EXPECT_TRUE(water()->recentlyWet.empty());
    EXPECT_TRUE(water()->parameters.empty());
}

// Above the surface an object that a flow drags keeps the flow's gravity and damping.
TEST_F(WaterTest, AFlowKeepsWhatItSetAboveTheWater) {
    ASSERT_TRUE(load("<water y=\"250\"/><candy id=\"candy\" x=\"160\" y=\"100\"/>"));
    candy()->setDraggedByFlow(true);
    candy()->body->SetGravityScale(0);
    candyAt(400);
    EXPECT_EQ(candy()->body->GetGravityScale(), 0);
    candy()->setDraggedByFlow(false);
    candyAt(400);
    EXPECT_EQ(candy()->body->GetGravityScale(), 1);
}

// A touch below the surface starts a stream of bubbles; one above does not; neither takes the touch.
TEST_F(WaterTest, TouchesBelowTheSurfaceBubble) {
    // The bubbles are copies of the atlas's pictures: a flat one in memory.
    brixtest::TestResources art(nullptr, brixtest::TestResources::PREVIOUS);
    art.addTexture(Water::kImageResource, brixtest::newGridAtlas(Water::kImageResource, 256, 4, {{90, 160, 220, 255}}));
    ASSERT_TRUE(load("<water y=\"250\"/>"));
    ASSERT_EQ(water()->bubblePrototypes->count(), 3);
    const int before = water()->bubbleLayer->children->count();
    EXPECT_FALSE(water()->processTouchDown(300, 400, 0));
    EXPECT_EQ(water()->bubbleLayer->children->count(), before);
    EXPECT_FALSE(water()->processTouchDown(300, 700, 0));
    EXPECT_EQ(water()->bubbleLayer->children->count(), before + 1);
}

// "flowspeed" moves the surface every frame (design pixels per second); without it the surface stays.
TEST_F(WaterTest, TheSurfaceMovesByItsFlowSpeed) {
    for (const char* speed : {"", " flowspeed=\"-30\""}) {
        SCOPED_TRACE(speed);
        ASSERT_TRUE(load(std::string("<water y=\"250\"") + speed + "/>"));
        const float imagesAt = water()->y;
        player.play({}, 60);
        EXPECT_NEAR(water()->level, *speed ? 500 - 30 * 60 * GameScene::kStep : 500, 0.05f);
        EXPECT_EQ(water()->y, imagesAt);
    }
}

// The refraction's waves move with play: the frame's time for every step the scene takes (two for a long frame),
// none while a hint replay holds play.
TEST_F(WaterTest, TheRefractionTimeMovesWithTheSteps) {
    ASSERT_TRUE(load("<water y=\"250\"/>"));
    GameScene* scene = player.scene;
    // Its buffers are made at the first draw; the clock needs none.
    retainInto(scene->waterDrawer, WaterDrawer::allocAndAutorelease());
    struct Case {
        float frame;
        float stepDt;
        float grows;
    };
    const Case cases[] = {
        {GameScene::kStep, GameScene::kStep, GameScene::kStep},
        {0.03f, GameScene::kStep, 0.06f},
        {GameScene::kStep, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        scene->dt = c.stepDt;
        const float before = scene->waterDrawer->time;
        scene->update(c.frame);
        EXPECT_NEAR(scene->waterDrawer->time - before, c.grows, 1e-6);
    }
    scene->dt = GameScene::kStep;
}

// Out-of-range values refuse the water with one line; a later water takes the place of an earlier one.
TEST_F(WaterTest, BadValuesAndASecondWater) {
    struct Case {
        const char* node;
        bool built;
    };
    // Not a number reads as the default, 0.
    for (const Case& c : {Case{"<water y=\"nan\"/>", true}, Case{"<water y=\"1e9\"/>", false},
                          Case{"<water y=\"100\" flowspeed=\"1e7\"/>", false}}) {
        SCOPED_TRACE(c.node);
        brixtest::LogCapture log;
        ASSERT_TRUE(load(c.node));
        EXPECT_EQ(water() != nullptr, c.built);
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Water:") != std::string::npos; }),
                  c.built ? 0 : 1);
    }
    ASSERT_TRUE(load("<water y=\"100\"/><water y=\"300\"/>"));
    EXPECT_FLOAT_EQ(water()->level, 600);
}

// Without the water's picture (a level checked with no art) the lookup says so and no image complains of nothing.
TEST_F(WaterTest, AMissingPictureIsToldByTheLookupAlone) {
    brixtest::LogCapture log;
    ASSERT_TRUE(load("<water y=\"300\"/>"));
    ASSERT_NE(water(), nullptr);
    EXPECT_TRUE(log.contains("no image resource 201 is loaded"));
    EXPECT_FALSE(log.contains("no texture"));
}

} // namespace
