// The level's decorator (fill, border atlas, knots and surface pictures of each decor) and the surface objects
// built over it: their design scaled by "scale", the sun stroke's place, their registration with the drawer.

#include "game/elements/polygon/SceneDecorator.h"
#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/elements/polygon/SurfaceObject.h"
#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/world/geometry/DesignValues.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/QuadHelpers.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

TEST(SceneDecoratorTest, EachDecorAnswersItsArt) {
    const struct {
        int decor;
        int fill, atlas;
        int firstKnot, lastKnot;
        const char* area;
        int areaQuad;
        // The grab's base for an even and an odd pick: the first two decors have one picture.
        int baseEven, baseOdd;
    } cases[] = {
        {1, 176, 175, quadId(116, 1), quadId(116, 13), "fly_in", quadId(171, 10), quadId(175, 1), quadId(175, 1)},
        {2, 181, 180, quadId(116, 1), quadId(116, 13), "scale_step", quadId(177, 1), quadId(180, 1), quadId(180, 1)},
        {3, 104, 103, quadId(116, 1), quadId(116, 13), "walk_in2", quadId(100, 4), quadId(103, 0), quadId(103, 1)},
        {4, 109, 108, quadId(116, 1), quadId(116, 13), "dive_in1", quadId(105, 2), quadId(108, 0), quadId(108, 1)},
        // The ghost decor ties its own knots.
        {5, 114, 113, quadId(113, 11), quadId(113, 15), "ghost_step", quadId(110, 1), quadId(113, 0), quadId(113, 1)},
        // An area of another decor has no picture here.
        {3, 104, 103, quadId(116, 1), quadId(116, 13), "fly_in", 0, quadId(103, 0), quadId(103, 1)},
    };
    for (const auto& c : cases) {
        GameSceneDecorator* decorator = GameSceneDecorator::createWithDecor(c.decor);
        const PolygonConfig config = decorator->getPolygonConfig();
        EXPECT_EQ(config.fillTexture, c.fill) << c.decor;
        EXPECT_EQ(config.borderAtlas, c.atlas) << c.decor;
        EXPECT_EQ(config.referenceQuad, 9) << c.decor;
        EXPECT_EQ(decorator->getKnotImage(0), c.firstKnot) << c.decor;
        EXPECT_EQ(decorator->getKnotImage(4), c.lastKnot) << c.decor;
        EXPECT_EQ(decorator->getSurfaceQuad(c.area), c.areaQuad) << c.decor << " " << c.area;
        EXPECT_EQ(decorator->getGrabBaseImage(2), c.baseEven) << c.decor;
        EXPECT_EQ(decorator->getGrabBaseImage(3), c.baseOdd) << c.decor;
    }
    // A decor out of range answers nothing.
    GameSceneDecorator* none = GameSceneDecorator::createWithDecor(7);
    EXPECT_EQ(none->getPolygonConfig().fillTexture, -1);
    EXPECT_EQ(none->getPolygonConfig().highlight.a, -1);
    EXPECT_EQ(none->getSurfaceQuad("fly_in"), 0);
    EXPECT_EQ(none->getGrabBaseImage(0), 0);
}

// 90 degrees is up (y grows downwards); the distance shrinks with the picture's scale, which scales it back.
TEST(SceneDecoratorTest, SunStrokeSitsAlongMinusTheAngle) {
    const struct {
        float degrees, thickness, scale;
        Vector expected;
    } cases[] = {
        {90, 10, 1, {0, -10}},
        {0, 10, 2, {5, 0}},
        {180, 8, 1, {-8, 0}},
        {-90, 6, 3, {0, 2}},
        // A full turn more is the same place; values that are not numbers leave the stroke under the picture.
        {450, 10, 1, {0, -10}},
        {NAN, 10, 1, {0, 0}},
        {90, INFINITY, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        const Vector at = sunStrokeOffset(c.degrees, c.thickness, c.scale);
        EXPECT_NEAR(at.x, c.expected.x, 1e-3) << c.degrees;
        EXPECT_NEAR(at.y, c.expected.y, 1e-3) << c.degrees;
    }
}

class SurfaceObjectTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override {
        player.tearDown();
        ModifiableTerrain::settleWorker();
    }
    playtest::Player player;
};

TEST_F(SurfaceObjectTest, ScaleStretchesTheShapeAndThePicture) {
    ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(
        R"(<surface_object area_type="fly_in" x="100" y="200" scale="2" polygon="1,2,3,4" offsetX="5"/>)"
        R"(<surface_object area_type="fly_step" x="200" y="200"/>)")));
    ASSERT_EQ(player.scene->objects.surfaceObjects.size(), 2u);
    auto* scaled = static_cast<SurfaceObject*>(player.scene->objects.surfaceObjects[0].get());
    auto* plain = static_cast<SurfaceObject*>(player.scene->objects.surfaceObjects[1].get());
    EXPECT_EQ(design::text(scaled->design, "polygon")->getUtf8(), "2,4,6,8");
    EXPECT_FLOAT_EQ(design::number(scaled->design, "offsetX", 0), 10);
    EXPECT_FLOAT_EQ(scaled->scaleX, 2);
    EXPECT_FLOAT_EQ(scaled->scaleY, 2);
    EXPECT_EQ(scaled->kind, 0x20u);
    ASSERT_NE(scaled->body, nullptr);
    // The design's own outline, centred on the node's place.
    EXPECT_FLOAT_EQ(plain->scaleX, 1);
    EXPECT_TRUE(design::flag(plain->design, "normalizeShape", false));
    ASSERT_NE(plain->body, nullptr);
    EXPECT_NEAR(plain->body->GetPosition().x, 2.0f, 1e-4);
    // Both wait in the drawer, in the order built, until the level goes.
    std::vector<SurfaceObject*>& registered = MultipleTexturedPolygonDrawer::getInstance()->surfaces;
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0], scaled);
    EXPECT_EQ(registered[1], plain);
    player.scene->deinitScene();
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_TRUE(registered.empty());
}

TEST_F(SurfaceObjectTest, AnAreaTheDecorLacksStillCollidesAndIsLogged) {
    brixtest::LogCapture log;
    ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(R"(<surface_object area_type="walk_in1" x="100" y="200"/>)")));
    ASSERT_EQ(player.scene->objects.surfaceObjects.size(), 1u);
    auto* object = static_cast<SurfaceObject*>(player.scene->objects.surfaceObjects[0].get());
    EXPECT_NE(object->body, nullptr);
    EXPECT_EQ(object->stroke, nullptr);
    EXPECT_TRUE(log.contains("no picture for \"walk_in1\""));
}

// Values a level may hold by mistake: the scale falls back to 1 with a log line, the rest reads as its default;
// the level loads and nothing crashes.
TEST_F(SurfaceObjectTest, OddValuesFallBackToDefaults) {
    brixtest::LogCapture log;
    ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(
        R"(<surface_object area_type="fly_in" x="nan" y="1e30" scale="nan" thickness="inf" sun_angle="-1e9" )"
        R"(sun_stroke="true"/>)"
        R"(<surface_object area_type="fly_step" x="10" y="10" scale="-2" polygon="nan,1,,2,3,4"/>)"
        R"(<surface_object area_type="fly_in" x="10" y="10" scale="1e30"/>)")));
    EXPECT_TRUE(log.contains("scale"));
    for (const auto& object : player.scene->objects.surfaceObjects) {
        EXPECT_FLOAT_EQ(object->scaleX, 1);
    }
    player.play({}, 10);
}

} // namespace
