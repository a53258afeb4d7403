// The flow, the water and the magnet boss drawn in their shipped levels offscreen with the bundle's own art and read
// back: the current's sparkles along its channel with the candy riding it, and the pond with its waves, light rays and
// the candy sinking through the refraction pass, and the boss with its magnet on, the candy leaning towards it. The
// pictures were reviewed by eye and are kept as expected images with a tolerance.

#include "tests/game/elements/BundleArt.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using playtest::Swipe;

class CurrentPictureTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
        // The candy, hooks, hero, star, sparkle, water and boss atlases; the hero's, star's and boss's trees.
        art = std::make_unique<elementtest::BundleArt>(std::vector<int>{92, 116, 160, 187, 86, 99, 201, 89},
                                                       std::vector<int>{54, 56, 75, 3, 1, 2});
        ASSERT_TRUE(art->loaded());
    }
    void TearDown() override {
        art.reset();
        player.tearDown();
        GLTest::TearDown();
    }

    playtest::Player player;
    std::unique_ptr<elementtest::BundleArt> art;
};

// One level per test: each gets a scene of its own.
void shoot(playtest::Player& player, const char* file, Swipe cut, int step) {
    ASSERT_TRUE(player.load(file));
    player.step = 0;
    player.play({cut}, step);
}

TEST_F(CurrentPictureTest, TheCurrentCarriesTheCandy) {
    shoot(player, "flow_carry.xml", Swipe{30, 40, 200, 200, 200, 3}, 125);
    beginFrame();
    player.scene->draw();
    EXPECT_TRUE(screenMatches("current_flow_ride", 12));
}

TEST_F(CurrentPictureTest, TheCandySinksThroughThePond) {
    shoot(player, "water_drop.xml", Swipe{30, 240, 180, 400, 180, 3}, 83);
    beginFrame();
    player.scene->draw();
    EXPECT_TRUE(screenMatches("current_water_sink", 12));
}

TEST_F(CurrentPictureTest, TheBossPullsTheCandyWithItsMagnet) {
    shoot(player, "boss_magnet.xml", Swipe{0, 0, 0, 0, 0, 1}, 250);
    beginFrame();
    player.scene->draw();
    EXPECT_TRUE(screenMatches("current_boss_magnet", 12));
}

} // namespace
