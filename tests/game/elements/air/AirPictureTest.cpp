// The pump, the bubble and the teleport drawn in their shipped levels offscreen with the bundle's own art and read
// back, at rest and in action: the bubble holding the candy and gliding along its board, the pump idle and puffing
// its dust, the portals idle and flashing as the candy goes through. The pictures were reviewed by eye and are kept
// as expected images with a tolerance.

#include "game/elements/pump/Pump.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
         {Swipe{150, 380, 790, 580, 790, 3}},
         {{100, "air_bubble_rest"}, {400, "air_bubble_gliding"}}},
        {"pump_push.xml", {Swipe{60, 96, 464, 96, 464, 1}}, {{40, "air_pump_rest"}, {66, "air_pump_puff"}}},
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

// Where a pump's dust cloud shows: the scene drawn with and without the pump's clouds, and the pixels that differ.
// The scene draws its pumps in one batch of their own texture; a cloud drawn inside it once landed above the screen,
// and once turned about the pump from the screen's corner instead of leaving the nose.
TEST_F(AirPictureTest, ThePuffLeavesTheNoseAlongTheBlow) {
    struct Puff {
        const char* file;
        int tapStep;
        float x, y;  // the pump (design pixels), tapped on its centre
        float angle; // degrees; at 0 it blows upwards
    };
    const Puff puffs[] = {
        {"pump_push.xml", 60, 96, 464, 90},
        {"pump_then_dive.xml", 30, 106, 752, 45},
    };
    constexpr float kScreenScale = 0.5f;
    for (const Puff& puff : puffs) {
        SCOPED_TRACE(puff.file);
        ASSERT_TRUE(player.load(puff.file));
        player.step = 0;
        player.play({Swipe{puff.tapStep, puff.x, puff.y, puff.x, puff.y, 1}}, puff.tapStep + 4);
        ASSERT_GT(player.scene->objects.pumps->count(), 0);
        auto* pump = static_cast<Pump*>(player.scene->objects.pumps->items[0]);
        std::vector<BaseElement*> clouds;
        for (int i = 0; i <= pump->getChildren()->lastIndex; ++i) {
            BaseElement* child = pump->getChild(i);
            if (child && child != pump->view) {
                clouds.push_back(child);
            }
        }
        ASSERT_FALSE(clouds.empty()) << "the tap blew no cloud";

        drawScene();
        const std::vector<uint8_t> withClouds = readScreen();
        for (BaseElement* cloud : clouds) {
            cloud->visible = false;
        }
        drawScene();
        const std::vector<uint8_t> without = readScreen();
        for (BaseElement* cloud : clouds) {
            cloud->visible = true;
        }

        // The centre of the pixels the clouds change, in design pixels.
        const int width = 320;
        double sumX = 0, sumY = 0;
        int changed = 0;
        for (size_t i = 0; i + 3 < withClouds.size(); i += 4) {
            int most = 0;
            for (size_t c = 0; c < 3; ++c) {
                most = std::max(most, std::abs(int(withClouds[i + c]) - int(without[i + c])));
            }
            if (most > 8) {
                const int pixel = static_cast<int>(i / 4);
                sumX += (pixel % width + 0.5) / kScreenScale;
                sumY += (pixel / width + 0.5) / kScreenScale;
                ++changed;
            }
        }
        ASSERT_GT(changed, 20) << "the cloud is not on the screen";
        const float dx = static_cast<float>(sumX / changed) - puff.x;
        const float dy = static_cast<float>(sumY / changed) - puff.y;
        const float a = puff.angle * 3.14159265f / 180;
        // Along the blow (sin a, -cos a): in front of the nose, not beside or behind the pump.
        const float along = dx * std::sin(a) - dy * std::cos(a);
        const float across = dx * std::cos(a) + dy * std::sin(a);
        EXPECT_GT(along, 50) << "cloud centre " << dx << ", " << dy << " from the pump";
        EXPECT_LT(along, 260) << "cloud centre " << dx << ", " << dy << " from the pump";
        EXPECT_LT(std::abs(across), 40) << "cloud centre " << dx << ", " << dy << " from the pump";
    }
}

} // namespace
