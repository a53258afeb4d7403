// A shipped level drawn offscreen and read back: mid-swing (one rope cut, the strip of the other curving to the
// swinging candy, the cut rope burning away) and in the won state (the candy eaten, the ropes gone, the knots
// faded). Both pictures were reviewed by eye and are kept as expected images; the art is flat-coloured atlases in
// memory (candy orange, hooks grey and brown), not the bundle's.

#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <memory>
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
    // Left rope at step 20; the right one at the turn.
    const std::vector<Swipe> swipes = {{20, 40, 150, 280, 150, 3}, {155, 280, 150, 680, 150, 3}};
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

} // namespace
