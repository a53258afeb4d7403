// The flow, the water and the magnet boss drawn in their shipped levels offscreen with the bundle's own art and read
// back: the current's sparkles along its channel with the candy riding it, and the pond with its waves, light rays and
// the candy sinking through the refraction pass, and the boss with its magnet on, the candy leaning towards it. The
// pictures were reviewed by eye and are kept as expected images with a tolerance. With the boss's own tree its intro
// plays, so its sounds are checked here too.

#include "game/elements/boss/Magnetron.h"
#include "game/elements/flow/Flow.h"
#include "game/elements/flow/FlowRenderer.h"
#include "game/resources/ResourcePacks.h"
#include "game/world/state/GameState.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using playtest::Swipe;

class CurrentPictureTest : public elementtest::ArtPictureTest {
protected:
    // The candy, hooks, hero, star, sparkle, water and boss atlases; the hero's, star's and boss's trees.
    CurrentPictureTest()
        : ArtPictureTest(std::vector<int>{92, 116, 160, 187, 86, 99, 201, 89}, std::vector<int>{54, 56, 75, 3, 1, 2}) {}
};

// One level per test: each gets a scene of its own.
void shoot(playtest::Player& player, const char* file, const std::vector<Swipe>& cuts, int step) {
    ASSERT_TRUE(player.load(file));
    player.step = 0;
    player.play(cuts, step);
}

TEST_F(CurrentPictureTest, TheCurrentCarriesTheCandy) {
    shoot(player, "flow_carry.xml", {Swipe{30, 400, 70, 400, 200, 3}, Swipe{120, 40, 200, 260, 200, 3}}, 215);
    beginFrame();
    player.scene->draw();
    EXPECT_TRUE(screenMatches("current_flow_ride", 12));

    // Every sparkle of the current goes out in one draw.
    auto* flow = static_cast<Flow*>(player.scene->objects.flows->objectAt(0));
    ASSERT_GT(static_cast<FlowMainRenderer*>(flow->renderer.get())->sparkles().size(), 100u);
    beginFrame();
    const uint64_t before = kaGLDrawCallCount();
    flow->draw();
    flushHeldTexturedQuads();
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);

    // Its blending is asked for, not set: over the level's opaque frame the sparkles ride in the premultiplied run
    // around them, and two draws of the current go out in one.
    beginFrame();
    OpaqueTargetScope opaque;
    const uint64_t twice = kaGLDrawCallCount();
    const HeldRunCuts cuts = heldRunCuts();
    flow->draw();
    flow->draw();
    flushHeldTexturedQuads();
    EXPECT_EQ(kaGLDrawCallCount() - twice, 1u);
    EXPECT_EQ(heldRunCuts().blending, cuts.blending);
}

// The current's sparkles and the pond's waves, rays and bubbles are drawn with pictures the level names for its first
// frame: a level with a current or a pond sends none of them in its first frame. The current names its sparkles'
// atlas itself: its renderer draws them outside the element tree.
TEST_F(CurrentPictureTest, TheCurrentAndThePondNameThePicturesTheyDraw) {
    for (const char* level : {"flow_carry.xml", "water_drop.xml"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(player.load(level));
        player.step = 0;
        player.play({}, 120);
        elementtest::expectItNamesWhatItsFrameDraws(player.scene, [&] {
            beginFrame();
            player.scene->draw();
            flushHeldTexturedQuads();
        });
    }
    ASSERT_TRUE(player.load("flow_carry.xml"));
    player.step = 0;
    player.play({}, 120);
    auto* flow = static_cast<Flow*>(player.scene->objects.flows->objectAt(0));
    ASSERT_FALSE(static_cast<FlowMainRenderer*>(flow->renderer.get())->sparkles().empty());
    elementtest::expectItNamesWhatItsFrameDraws(flow, [&] {
        beginFrame();
        flow->draw();
        flushHeldTexturedQuads();
    });
}

TEST_F(CurrentPictureTest, TheCandySinksThroughThePond) {
    shoot(player, "water_drop.xml", {Swipe{30, 400, 180, 560, 180, 3}}, 83);
    beginFrame();
    player.scene->draw();
    EXPECT_TRUE(screenMatches("current_water_sink", 12));
}

// Under water the candy keeps its warmth: the water's body in front of it tints it lightly. A thick dark wash at the
// pond's foot turned it the cold grey-lilac of the sand and the weed around it, its blue 22 above its red across the
// sweet; a light one leaves it about 10 cooler than red, still a pink sweet against the cold water.
TEST_F(CurrentPictureTest, TheCandyKeepsItsWarmthAtThePondsFoot) {
    ASSERT_TRUE(player.load("dive_through_slot.xml"));
    player.step = 0;
    player.play({}, 1);
    beginFrame();
    player.scene->draw();
    // The candy rests on the sand at (112, 446): the level is as large as the screen.
    int red = 0, blue = 0, count = 0;
    for (int y = 438; y <= 454; ++y) {
        for (int x = 104; x <= 120; ++x) {
            if ((x - 112) * (x - 112) + (y - 446) * (y - 446) <= 64) {
                const brixtest::Pixel p = pixel(x, y);
                red += p.r;
                blue += p.b;
                ++count;
            }
        }
    }
    ASSERT_GT(count, 0);
    EXPECT_GE((red - blue) / count, -15) << "red " << red / count << ", blue " << blue / count;
}

// Well after his intro the boss's magnet holds the hanging candy swung out towards him, past the first star.
TEST_F(CurrentPictureTest, TheBossPullsTheCandyWithItsMagnet) {
    shoot(player, "boss_magnet.xml", {Swipe{0, 0, 0, 0, 0, 1}}, 250);
    beginFrame();
    player.scene->draw();
    EXPECT_TRUE(screenMatches("current_boss_magnet", 12));
}

// The boss is there from a boss level's first frame: his entrance lands him at about his full size where he stands
// (started at a fifth of his size far above, he was a speck in mid-air, missing from the levels' first pictures).
TEST_F(CurrentPictureTest, TheBossStandsInTheFirstFrame) {
    for (const char* level : {"boss_magnet.xml", "ghost_boss_magnet.xml", "ghost_boss_portal.xml"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(player.load(level));
        player.step = 0;
        player.play({}, 1);
        auto* boss = static_cast<Magnetron*>(player.scene->objects.boss);
        ASSERT_NE(boss, nullptr);
        ASSERT_NE(boss->bodyAnimation, nullptr);
        EXPECT_TRUE(boss->bodyAnimation->visible);
        EXPECT_GT(boss->bodyAnimation->scaleX, 0.9f);
        EXPECT_GT(boss->bodyAnimation->scaleY, 0.9f);
        EXPECT_LT(std::abs(boss->bodyAnimation->y), 20.0f);
    }
}

// Whether the game view loads the sound for a boss level: the packs it always asks for and the boss's own.
bool loadedForABossLevel(int sound) {
    for (const int* pack : {PACK_COMMON, PACK_GAME_SOUNDS, PACK_GAME_ELEMENT_BOSS}) {
        for (const int* id = pack; *id != -1; ++id) {
            if (*id == sound) {
                return true;
            }
        }
    }
    return false;
}

// The intro's roar is asked for once, 0.2 s into the intro, and only the boss's body shows while he enters; after a
// restart the intro and its sound are skipped. Every sound the boss asks for is one the game view loads for a boss
// level.
TEST_F(CurrentPictureTest, TheBossAsksForItsSoundsWhenTheyAreLoaded) {
    const int bossSounds[] = {Magnetron::kMagnetStopSound,  Magnetron::kHumSound,    Magnetron::kMagnetStartSound,
                              Magnetron::kRoarSound,        Magnetron::kIntroSound,  Magnetron::kCatchSound,
                              Magnetron::kCatchMagnetSound, Magnetron::kFinishSound, Magnetron::kFinishMagnetSound};
    for (int sound : bossSounds) {
        SCOPED_TRACE(sound);
        EXPECT_TRUE(loadedForABossLevel(sound));
    }

    struct Case {
        int restarts;
        int introSounds;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.restarts);
        GameState::instance()->restartCount = c.restarts;
        ASSERT_TRUE(player.load("boss_magnet.xml"));
        player.step = 0;
        std::vector<int>& played = player.env.sounds->played;
        played.clear();
        int introAt = -1;
        // Past the intro and the magnet's start.
        while (player.step < 300) {
            player.play({}, player.step + 1);
            if (introAt < 0 && std::count(played.begin(), played.end(), Magnetron::kIntroSound) > 0) {
                introAt = player.step;
            }
            // While the entrance moves the boss his still glow is hidden; the end effect waits for its clip.
            if (player.step == 20) {
                auto* boss = static_cast<Magnetron*>(player.scene->objects.boss);
                ASSERT_NE(boss->glow, nullptr);
                EXPECT_EQ(boss->glow->visible, c.introSounds == 0);
                EXPECT_FALSE(boss->endEffect->visible);
            }
        }
        GameState::instance()->restartCount = 0;
        auto* boss = static_cast<Magnetron*>(player.scene->objects.boss);
        EXPECT_TRUE(boss->glow->visible);
        EXPECT_EQ(std::count(played.begin(), played.end(), Magnetron::kIntroSound), c.introSounds);
        if (c.introSounds > 0) {
            EXPECT_NEAR(introAt, 13, 1);
        }
        EXPECT_GT(std::count(played.begin(), played.end(), Magnetron::kMagnetStartSound), 0);
    }
}

} // namespace
