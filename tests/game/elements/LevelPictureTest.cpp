// A shipped level drawn offscreen and read back: mid-swing (one rope cut, the strip of the other curving to the
// swinging candy, the cut rope burning away) and in the won state (the candy eaten, the ropes gone, the knots
// faded). Both pictures were reviewed by eye and are kept as expected images; the art is flat-coloured atlases in
// memory (candy orange, hooks grey and brown), not the bundle's.

#include "game/elements/polygon/LevelPolygon.h"
#include "game/world/scene/GameScene.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <box2d/b2_body.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using playtest::Swipe;

// The candy's atlas (92: 5 x 5 quads of 80 px, quad 16 the candy's body) and the hooks' (116: 4 x 4 quads of 32 px),
// then whatever was installed before.
class FlatArt : public brixtest::TestResources {
public:
    FlatArt() : TestResources(nullptr, PREVIOUS) {
        addTexture(92, brixtest::newGridAtlas(92, 400, 5, {{255, 140, 20, 255}}));
        addTexture(116,
                   brixtest::newGridAtlas(116, 128, 4, {{120, 120, 130, 255}, {150, 90, 40, 255}, {70, 70, 80, 255}}));
    }
};

class LevelPictureTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
        art = std::make_unique<FlatArt>();
        ASSERT_TRUE(player.load("candy_two_ropes.xml"));
    }
    void TearDown() override {
        art.reset();
        player.tearDown();
        GLTest::TearDown();
    }
    void drawScene() {
        beginFrame();
        player.scene->draw();
    }
    playtest::Player player;
    std::unique_ptr<FlatArt> art;
    // Left rope at step 12; the right one at the turn.
    const std::vector<Swipe> swipes = {{12, 40, 150, 280, 150, 3}, {154, 280, 150, 680, 150, 3}};
};

TEST_F(LevelPictureTest, MidSwing) {
    player.play(swipes, 60);
    drawScene();
    EXPECT_TRUE(screenMatches("level_mid_swing", 12));
}

TEST_F(LevelPictureTest, Won) {
    player.play(swipes, 900);
    ASSERT_EQ(player.outcome.wins, 1);
    drawScene();
    EXPECT_TRUE(screenMatches("level_won", 12));
}

// A free polygon that moves has no picture, though it keeps its body; a moving rectangle beside it is drawn. The
// plain pictures of shapes when the art is not loaded.
class FreePolygonPictureTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
    }
    void TearDown() override {
        player.tearDown();
        GLTest::TearDown();
    }
    playtest::Player player;
};

TEST_F(FreePolygonPictureTest, ADynamicFreePolygonIsInvisibleButKeepsItsBody) {
    ASSERT_TRUE(player.scene->loadMap(
        playtest::levelOf(R"(<polygon x="60" y="100" body_type="dynamic" polygon="40,0,40,40,0,40"/>)"
                          R"(<rectangle x="200" y="100" body_type="dynamic" width="20" height="20"/>)"
                          R"(<rectangle x="160" y="300" body_type="static" width="160" height="10"/>)")));
    beginFrame();
    player.scene->draw();
    const brixtest::Pixel polygon = designPixel(150, 230);
    EXPECT_EQ(polygon.r + polygon.g + polygon.b, 0);
    const brixtest::Pixel rectangle = designPixel(400, 200);
    EXPECT_GT(rectangle.r + rectangle.g + rectangle.b, 0);
    // It keeps its body and its fixture.
    ASSERT_EQ(player.scene->objects.dynamicPolygons->count(), 2);
    b2Body* body = player.scene->objects.dynamicPolygons->items[0]->body;
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->GetFixtureList(), nullptr);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 0.6f);
}

// Without the decor's art every static shape shows its plain outline filled, a circle as well as a rectangle.
TEST_F(FreePolygonPictureTest, StaticShapesWithoutTheArtShowPlain) {
    ASSERT_TRUE(player.scene->loadMap(
        playtest::levelOf(R"(<circle x="80" y="100" body_type="static" radius="40"/>)"
                          R"(<rectangle x="240" y="100" body_type="static" width="60" height="40"/>)")));
    beginFrame();
    player.scene->draw();
    // Design pixels: the circle round (160, 200), radius 40; the rectangle round (480, 200).
    for (const Vector at : {Vector(160, 200), Vector(190, 200), Vector(160, 172), Vector(480, 200)}) {
        const brixtest::Pixel p = designPixel(at.x, at.y);
        EXPECT_GT(p.r + p.g + p.b, 0) << at.x << "," << at.y;
    }
    const brixtest::Pixel outside = designPixel(160, 250);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
}

// A pane of glass under a block thrown down onto it: a hard one holds it; a soft one breaks at the landing, the block
// passes through a second later when the pane leaves the scene.
TEST(GlassTest, BreaksPastItsHardnessAndLeavesASecondLater) {
    for (const auto& [hardness, breaks] : {std::pair{"1000000", false}, std::pair{"0.001", true}}) {
        playtest::Player player;
        player.setUp();
        ASSERT_TRUE(player.scene->loadMap(playtest::levelOf(
            std::string(R"(<rectangle_materialized material="glass_pane" x="160" y="300" width="100" height="10" )") +
            R"(hardness=")" + hardness +
            R"("/><rectangle x="160" y="200" body_type="dynamic" density="1" width="20" height="20"/>)")))
            << hardness;
        ASSERT_EQ(player.scene->objects.staticPolygons->count(), 1) << hardness;
        auto* glass = static_cast<LevelPolygon*>(player.scene->objects.staticPolygons->items[0]);
        ASSERT_EQ(glass->polygonKind, ScenePolygon::Glass);
        // Thrown down onto the pane (the bare level may have no gravity).
        ASSERT_EQ(player.scene->objects.dynamicPolygons->count(), 1) << hardness;
        player.scene->objects.dynamicPolygons->items[0]->body->SetLinearVelocity(b2Vec2(0, 6));
        int brokeAt = -1;
        for (int step = 0; step < 240; ++step) {
            player.scene->update(GameScene::kStep);
            if (brokeAt < 0 && glass->sinceBreak >= 0) {
                brokeAt = step;
            }
            if (brokeAt >= 0 && step == brokeAt + 55) {
                // Not yet gone.
                EXPECT_EQ(player.scene->objects.staticPolygons->count(), 1) << hardness;
            }
        }
        EXPECT_EQ(brokeAt >= 0, breaks) << hardness;
        EXPECT_EQ(player.scene->objects.staticPolygons->count(), breaks ? 0 : 1) << hardness;
        player.tearDown();
    }
}

} // namespace
