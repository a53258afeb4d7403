// The pump, the bubble and the teleport drawn in their shipped levels offscreen with the bundle's own art and read
// back, at rest and in action: the bubble holding the candy and gliding along its board, the pump idle and puffing
// its dust, the portals idle and flashing as the candy goes through. The pictures were reviewed by eye and are kept
// as expected images with a tolerance.

#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using playtest::Swipe;

class AirPictureTest : public elementtest::ArtPictureTest {
protected:
    // The candy, hooks, hero, star, pump, dust, bubble, portal and firefly atlases; the hero's, star's, bubble's,
    // pump's, portal's, candy's, rope's and firefly's trees: all a level of these elements asks for.
    AirPictureTest()
        : ArtPictureTest(std::vector<int>{92, 116, 160, 187, 86, 87, 90, 99, 195, 98},
                         std::vector<int>{54, 56, 75, 3, 63, 78, 5, 68, 9}) {}
    void drawScene() {
        beginFrame();
        player.scene->draw();
    }
};

struct Shot {
    int step;
    const char* picture;
};

struct LevelShots {
    const char* file;
    std::vector<Swipe> moves;
    std::vector<Shot> shots;
};

TEST_F(AirPictureTest, AtRestAndInAction) {
    const LevelShots levels[] = {
        {"bubble_slope.xml",
         {Swipe{150, 400, 870, 600, 870, 3}},
         {{100, "air_bubble_rest"}, {400, "air_bubble_gliding"}}},
        {"pump_push.xml", {Swipe{60, 60, 464, 60, 464, 1}}, {{40, "air_pump_rest"}, {66, "air_pump_puff"}}},
        {"teleport_drop.xml",
         {Swipe{40, 60, 140, 220, 140, 3}},
         {{30, "air_teleport_rest"}, {92, "air_teleport_flash"}}},
    };
    for (const LevelShots& level : levels) {
        SCOPED_TRACE(level.file);
        ASSERT_TRUE(player.load(level.file));
        player.step = 0;
        for (const Shot& shot : level.shots) {
            player.play(level.moves, shot.step);
            drawScene();
            EXPECT_TRUE(screenMatches(shot.picture, 12));
        }
    }
}

} // namespace
