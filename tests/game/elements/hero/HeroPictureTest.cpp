// The hero drawn in a level offscreen with the bundle's own art and read back: at rest before the cut, with its
// mouth open under the falling candy, and chewing. The pictures were reviewed by eye and are kept as expected
// images with a tolerance.

#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/XMLDocument.h"
#include "tests/game/elements/BundleArt.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/hero/HeroTrees.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named, so that the hero's names stay out of the global namespace of the other sources built with this one.
namespace heropicturetest {

namespace {

using namespace gobbo;
using playtest::Swipe;

// The hero's atlas and trees, the candy's and the hooks' atlases, from the generated bundle.
std::unique_ptr<elementtest::BundleArt> heroArt() {
    return std::make_unique<elementtest::BundleArt>(std::vector<int>{92, 116, 160}, std::vector<int>{54, 56});
}

class HeroPictureTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
        art = heroArt();
        ASSERT_TRUE(art->loaded());
        level = herotest::loadDroppingCandyLevel(player.scene);
        ASSERT_NE(level, nullptr);
        hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
    }
    void TearDown() override {
        art.reset();
        player.tearDown();
        release(level);
        GLTest::TearDown();
    }
    // Steps until the hero's act is `act` (at most `limit` steps), then `more` steps.
    bool playUntil(Act act, int more, int limit = 600) {
        while (hero->act != act && player.step < limit && player.outcome.wins + player.outcome.losses == 0) {
            player.play(cut, player.step + 1);
        }
        player.play(cut, player.step + more);
        return hero->act == act;
    }
    void drawScene() {
        beginFrame();
        player.scene->draw();
    }

    playtest::Player player;
    std::unique_ptr<elementtest::BundleArt> art;
    XMLDocument* level = nullptr;
    Gobbo2* hero = nullptr;
    // The swipe ends half way between up and right of the hero, where it does not look.
    const std::vector<Swipe> cut = {{30, 200, 150, 620, 490, 4}};
};

TEST_F(HeroPictureTest, RestsOpensItsMouthAndChews) {
    player.play(cut, 20);
    drawScene();
    EXPECT_TRUE(screenMatches("hero_rest", 12));

    ASSERT_TRUE(playUntil(OPEN_MOUTH, 3));
    drawScene();
    EXPECT_TRUE(screenMatches("hero_mouth_open", 12));

    ASSERT_TRUE(playUntil(CHEW, 20));
    drawScene();
    EXPECT_TRUE(screenMatches("hero_chewing", 12));
}

// A sheet of every form's main acts, one form a row: at rest, with its mouth open (the ghost, which has no mouth,
// turning instead) and sad, each caught part way into its clip. Drawn from the forms' own trees and the hero's atlas.
class HeroFormsPictureTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        env.setUp();
        art = std::make_unique<elementtest::BundleArt>(std::vector<int>{160},
                                                       std::vector<int>{50, 52, 53, 54, 55, 56, 58});
        ASSERT_TRUE(art->loaded());
    }
    void TearDown() override {
        art.reset();
        env.tearDown();
        GLTest::TearDown();
    }

    worldtest::WorldEnvironment env;
    std::unique_ptr<elementtest::BundleArt> art;
};

// What a cell of a sheet shows: an act in an environment, this many seconds into its clip.
struct Shown {
    Act act;
    Environment environment;
    float into;
};

// One row per form, its cells what `cellsOf` gives for the form.
void drawFormSheet(const std::function<std::vector<Shown>(State)>& cellsOf) {
    const State forms[] = {PLAIN, DANGLING, TINY, MOUSE, BIRD, FISH, GHOST};
    int row = 0;
    for (State form : forms) {
        int column = 0;
        for (const Shown& s : cellsOf(form)) {
            View* view = View::create(KaDictionary::create());
            ASSERT_NE(view, nullptr);
            view->setState(form);
            view->currentView()->doAction(s.act, s.environment);
            for (float t = 0; t < s.into; t += 1.0f / 60) {
                view->update(1.0f / 60);
            }
            view->x = 110 + 210 * column;
            view->y = 70 + 135 * row;
            view->setScale(Vector(0.42f, 0.42f));
            view->draw();
            ++column;
        }
        ++row;
    }
}

TEST_F(HeroFormsPictureTest, EveryFormsMainActs) {
    beginFrame();
    drawFormSheet([](State form) {
        return std::vector<Shown>{
            {IDLE, GROUND, 0.6f}, {form == GHOST ? TURN : OPEN_MOUTH, GROUND, 0.28f}, {FAIL, GROUND, 0.9f}};
    });
    EXPECT_TRUE(screenMatches("hero_forms_acts", 12));
}

// The second sheet: chewing (the ghost, which cannot eat, standing up instead), turning, and each form's own way of
// moving in its element: rolling, dangling under water, driving, the bird's flap, the fish's hover, the ghost's whee.
TEST_F(HeroFormsPictureTest, EveryFormsMealsTurnsAndMoves) {
    beginFrame();
    drawFormSheet([](State form) {
        Shown moving{ROLL, GROUND, 0.3f};
        switch (form) {
        case DANGLING:
            moving = {DIVE, WATER, 0.3f};
            break;
        case MOUSE:
            moving = {TRAVEL, GROUND, 0.3f};
            break;
        case BIRD:
            moving = {BIRD_SPECIAL, AIR, 0.3f};
            break;
        case FISH:
            moving = {HOVER, WATER, 0.3f};
            break;
        case GHOST:
            moving = {IDLE, AIR, 0.3f};
            break;
        default:
            break;
        }
        return std::vector<Shown>{{form == GHOST ? STANDUP : CHEW, GROUND, 0.3f}, {TURN, GROUND, 0.28f}, moving};
    });
    EXPECT_TRUE(screenMatches("hero_forms_moves", 12));
}

} // namespace

} // namespace heropicturetest
