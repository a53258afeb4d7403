// The map hero: a jump moves him to the node and reports its end once, after the jump animation; a second tap
// while he is in the air is ignored; a tap on the node he stands on reports at once, silently; while he is hungry
// a tap asks for food instead of jumping.

#include "game/screens/map/MapGobbo.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/screens/map/MapTestSupport.h"
#include "tests/game/screens/map/MapViewTestSupport.h"

#include <gtest/gtest.h>

namespace {

class MapGobboTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        if (BaseElement* tree = mapviewtest::treeOfFixture("map-view/map_gobbo.xml")) {
            resources->addElementTree(MapGobbo::kTree, tree);
        }
    }
    MapGobbo* makeHero(Vector at) {
        MapGobbo* hero = MapGobbo::create();
        EXPECT_NE(nullptr, hero);
        EXPECT_NE(nullptr, hero->animation);
        hero->setPos(at);
        hero->onJumpFinished = [this](BookHero*) { ++landings; };
        hero->onHungryTap = [this](BookHero*) { ++hungryTaps; };
        show(hero);
        takeSounds();
        return hero;
    }
    int landings = 0;
    int hungryTaps = 0;
};

TEST_F(MapGobboTest, AJumpLandsOnTheTargetAndReportsOnceWhenTheJumpAnimationEnds) {
    MapGobbo* hero = makeHero({100, 100});
    hero->jumpTo({300, 200});
    EXPECT_TRUE(hero->isJumping());
    EXPECT_TRUE(hero->animation->isTimelineAtIndexPlaying(MapGobbo::JUMP));
    frame();
    EXPECT_EQ(std::vector<int>{MapGobbo::kJumpSound}, takeSounds());

    // The fixture's jump lasts 0.5 s: he moves for 0.4 s and lands when the animation ends.
    run(0.25f);
    EXPECT_GT(hero->x, 100);
    EXPECT_LT(hero->x, 300);
    // A tap elsewhere while he is in the air changes nothing.
    hero->jumpTo({20, 20});
    run(0.2f);
    EXPECT_FLOAT_EQ(300, hero->x);
    EXPECT_FLOAT_EQ(200, hero->y);
    EXPECT_EQ(0, landings);
    run(0.1f);
    EXPECT_EQ(1, landings);
    EXPECT_FALSE(hero->isJumping());
    run(1);
    EXPECT_EQ(1, landings);
    EXPECT_EQ(std::vector<int>{}, takeSounds());
}

TEST_F(MapGobboTest, ATapOnTheNodeHeStandsOnReportsAtOnceWithoutAJumpOrASound) {
    MapGobbo* hero = makeHero({100, 100});
    hero->jumpTo({100.05f, 99.97f});
    EXPECT_EQ(1, landings);
    EXPECT_FALSE(hero->isJumping());
    EXPECT_FALSE(hero->animation->isTimelineAtIndexPlaying(MapGobbo::JUMP));
    run(0.5f);
    EXPECT_EQ(std::vector<int>{}, takeSounds());
    EXPECT_EQ(1, landings);
}

TEST_F(MapGobboTest, AHungryHeroAsksForFoodInsteadOfJumpingAndCalmsDownWhenFed) {
    MapGobbo* hero = makeHero({100, 100});
    sharedEventBus().post(Events::EnergyChanged{Events::EnergyChanged::Unknown, true});
    EXPECT_EQ(1, hero->hungry);
    EXPECT_TRUE(hero->animation->isTimelineAtIndexPlaying(MapGobbo::BECOME_HUNGRY));
    run(0.5f);
    EXPECT_TRUE(hero->animation->isTimelineAtIndexPlaying(MapGobbo::HUNGRY_IDLE));
    // Told again, nothing restarts.
    sharedEventBus().post(Events::EnergyChanged{Events::EnergyChanged::Unknown, true});
    EXPECT_TRUE(hero->animation->isTimelineAtIndexPlaying(MapGobbo::HUNGRY_IDLE));

    hero->jumpTo({300, 200});
    EXPECT_EQ(1, hungryTaps);
    EXPECT_EQ(0, landings);
    EXPECT_FALSE(hero->isJumping());

    sharedEventBus().post(Events::EnergyChanged{Events::EnergyChanged::Unknown, false});
    EXPECT_EQ(0, hero->hungry);
    EXPECT_TRUE(hero->animation->isTimelineAtIndexPlaying(MapGobbo::IDLE));
    hero->jumpTo({300, 200});
    EXPECT_TRUE(hero->isJumping());
}

} // namespace
