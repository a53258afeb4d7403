// The star's rules: who collects it, the rising sounds, the out-of-step breathing of neighbours, and the catch
// animation that ends hidden.

#include "game/elements/star/Star.h"
#include "game/world/scene/GameBodyType.h"
#include "kaframework/visual/Timeline.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The star's tree from its description in the bundle's sources; everything else from the world's resources.
class StarTree : public brixtest::TestResources {
public:
    // The base class gets the bundle's description of the star's tree on top of its own setup, so
    // `star(i)->animation` is built from the real sources and its timelines 0, 1 and 2 can be
    // checked.
    StarTree() : TestResources(nullptr, PREVIOUS) {
        addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements", {{Star::kAnimationResource, "star"}});
    }
};

class StarTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.setUp();
        trees = std::make_unique<StarTree>();
        // The counter is static and outlives a test. Without the reset the first star would start
        // at whatever phase earlier tests left, and the formula in
        // NeighboursBreatheAndShineOutOfStep, which ties phase to index, would depend on test
        // order.
        Star::phaseCounter = 0;
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the star's tree source goes before the
        // player it was installed after.
        trees.reset();
        player.tearDown();
    }
    bool load(int stars) {
        std::string objects;
        for (int i = 0; i < stars; ++i) {
            // The stars stand in a row 60 units apart: for four of them x is 40, 100, 160 and 220.
            objects += "<star x=\"" + std::to_string(40 + 60 * i) + "\" y=\"100\"/>";
        }
        return player.scene->loadMap(playtest::levelOf(objects));
    }
    // The cast gives null for an object that is not a Star. The tests use the result unchecked, so
    // they must have loaded at least i + 1 stars.
    Star* star(int i) { return dynamic_cast<Star*>(player.scene->objects.stars->objectAt(i)); }
    // The body is placed away from the row of stars, because the tests report the contact
    // themselves by calling handleBeginCollision. Only its kind matters to them.
    SingleBodyObject* toucher(GameBodyType kind) {
        return worldtest::bodyIn(
            player.scene,
            worldtest::designOf(
                {{"shapeType", "circle"}, {"radius", "10"}, {"body_type", "dynamic"}, {"x", "300"}, {"y", "400"}}),
            kind);
    }
    std::vector<int> starSounds() const {
        std::vector<int> ids;
        for (int id : player.env.sounds->played) {
            // The range check is inclusive and keeps the playing order. It works as long as the
            // star's sound ids lie between the first and the later one and no other sound does.
            if (id >= Star::kFirstSound && id <= Star::kLaterSound) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    playtest::Player player;
    std::unique_ptr<StarTree> trees;
};

TEST_F(StarTest, OnlyCandiesWalkingCandiesAndTheHeroCollectItOnce) {
    struct Case {
        const char* name;
        GameBodyType kind;
        bool collects;
    };
    const Case cases[] = {
        {"a candy", GameBody::Candy, true},         {"a walking candy", GameBody::WalkingCandy, true},
        {"the hero", GameBody::Hero, true},         {"a rope point", GameBody::RopePoint, false},
        {"a block", GameBody::LevelPolygon, false}, {"a bubble", GameBody::Bubble, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(1));
        // All cases share one fixture. Counting from zero each time makes the expected outcome 1
        // or 0 instead of a running total over the three collecting kinds.
        GameState::instance()->collectedStars = 0;
        player.outcome.stars = 0;
        Star* s = star(0);
        SingleBodyObject* other = toucher(c.kind);
        EXPECT_EQ(s->handleBeginCollision(other, s, nullptr), c.collects);
        // The second contact is refused in every case, for a collected star as for a kind that
        // never collects. The count checked below must therefore still be 1 after two contacts.
        EXPECT_FALSE(s->handleBeginCollision(other, s, nullptr));
        EXPECT_EQ(s->collected, c.collects);
        EXPECT_EQ(player.outcome.stars, c.collects ? 1 : 0);
    }
}

TEST_F(StarTest, SoundsRiseWithEachStarAndStartAgainInTheNextLevel) {
    ASSERT_TRUE(load(4));
    SingleBodyObject* candy = toucher(GameBody::Candy);
    for (int i = 0; i < 4; ++i) {
        star(i)->handleBeginCollision(candy, star(i), nullptr);
    }
    // The third and the fourth star share one sound, so the rise stops at kLaterSound however many
    // stars follow.
    EXPECT_EQ(starSounds(),
              (std::vector<int>{Star::kFirstSound, Star::kSecondSound, Star::kLaterSound, Star::kLaterSound}));
    // The list of played sounds keeps growing across levels. Only this list is cleared by hand, so
    // the return to the first sound must come from loading the level.
    player.env.sounds->played.clear();
    ASSERT_TRUE(load(1));
    star(0)->handleBeginCollision(toucher(GameBody::Hero), star(0), nullptr);
    EXPECT_EQ(starSounds(), (std::vector<int>{Star::kFirstSound}));
}

// Each star built runs a third of the idle ahead of the one before it, three phases round.
TEST_F(StarTest, NeighboursBreatheAndShineOutOfStep) {
    // Four stars are the fewest that show the phases wrapping round: the fourth has to match the
    // first.
    ASSERT_TRUE(load(4));
    ASSERT_NE(star(0)->animation, nullptr);
    const float idle = star(0)->animation->getTimeline(0)->getLength();
    ASSERT_GT(idle, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // With an idle of 3 s, for example, the four timers would start at 19.99, 18.99, 17.99 and
        // 19.99.
        EXPECT_NEAR(star(i)->shineTimer, 19.99f - idle * static_cast<float>(i % 3) / 3, 1e-4f);
    }
    EXPECT_NE(star(0)->breathing->scaleX, star(1)->breathing->scaleX);
    EXPECT_NE(star(1)->breathing->scaleX, star(2)->breathing->scaleX);
    EXPECT_FLOAT_EQ(star(0)->breathing->scaleX, star(3)->breathing->scaleX);
    // The breathing stays between 0.8 and 1.
    for (int step = 0; step < 120; ++step) {
        player.scene->update(GameScene::kStep);
        EXPECT_GE(star(1)->breathing->scaleX, 0.8f - 1e-4f);
        EXPECT_LE(star(1)->breathing->scaleX, 1.0f + 1e-4f);
    }
}

// The first idle that ends with 20 s gone since the last shine plays the shine; a caught star ends hidden.
TEST_F(StarTest, AStarShinesEveryTwentySecondsAndACaughtOneEndsHidden) {
    ASSERT_TRUE(load(1));
    Star* s = star(0);
    // The pointer is kept past the catch and read again at the end, so the tree has to outlive its
    // own catch animation.
    BaseElement* tree = s->animation;
    ASSERT_NE(tree, nullptr);
    player.scene->update(GameScene::kStep);
    EXPECT_EQ(tree->getTimeline(0)->state, TIMELINE_PLAYING);
    const float idle = tree->getTimeline(0)->getLength();
    // Together with the update above, these steps cover the whole idle and at most about a step or
    // two more. The lone star has phase 0, so its timer starts at 19.99 and passes 20 before this
    // first idle ends.
    for (float t = 0; t < idle; t += GameScene::kStep) {
        player.scene->update(GameScene::kStep);
    }
    EXPECT_EQ(tree->getTimeline(1)->state, TIMELINE_PLAYING);
    // The shine restarts the timer. Had it run on, it would now stand above 20.
    EXPECT_LT(s->shineTimer, idle);
    s->handleBeginCollision(toucher(GameBody::Candy), s, nullptr);
    EXPECT_EQ(tree->getTimeline(2)->state, TIMELINE_PLAYING);
    // Sixty steps have to outlast timeline 2. A longer catch animation in the star's sources would
    // leave the tree still visible at the check.
    for (int step = 0; step < 60; ++step) {
        player.scene->update(GameScene::kStep);
    }
    EXPECT_FALSE(tree->visible);
}

} // namespace
