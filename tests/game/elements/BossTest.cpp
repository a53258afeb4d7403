// The magnet boss: its magnet's phases, the pull on candies, the one candy it catches, when it has fallen, leaving
// the screen, and the values a level may give it.

#include "game/elements/boss/Magnetron.h"
#include "game/world/scene/GameBodyType.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "tests/game/elements/AirLevelKit.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

class BossTest : public airtest::ElementLevelTest {
protected:
    Magnetron* boss() const { return static_cast<Magnetron*>(player.scene->objects.boss); }
    // Steps through the boss's intro; the steps it took.
    int awake() {
        int taken = 0;
        while (boss() && boss()->state() == Magnetron::Intro && taken < 600) {
            steps(1);
            ++taken;
        }
        return taken;
    }
};

const char* const kFloor =
    "<polygon_materialized material=\"stone\" body_type=\"static\" x=\"0\" y=\"440\" polygon=\"320,0,320,20,0,20\"/>";

// The shipped boss level's winning play: the boss wakes after its intro, turns its magnet on for good at once (the
// level gives it no rest), and is finished once the pump has blown it off the screen.
TEST_F(BossTest, TheShippedLevelsPlayRunsItsPhases) {
    const std::vector<int> seen = playtest::statesOfWinningPlay(player, "boss_magnet.xml", [](GameScene* scene) {
        auto* b = static_cast<Magnetron*>(scene->objects.boss);
        return b ? static_cast<int>(b->state()) : -1;
    });
    EXPECT_EQ(player.outcome.wins, 1);
    EXPECT_EQ(seen, (std::vector<int>{Magnetron::Intro, Magnetron::MagnetOn, Magnetron::Finished}));
}

// The intro lasts its clip, as in the window: a headless play without the boss's clips woke it at the first step,
// and its levels played differently with the art loaded.
TEST_F(BossTest, TheIntroLastsItsClip) {
    ASSERT_TRUE(load(std::string(kFloor) + "<boss x=\"160\" y=\"400\" magnetOffInterval=\"5\"/>"));
    ASSERT_NE(boss()->bodyAnimation, nullptr) << "the boss has no clips";
    Timeline* intro = boss()->bodyAnimation->getTimeline(12);
    ASSERT_NE(intro, nullptr);
    const float clip = intro->getLength();
    ASSERT_GT(clip, 0);
    EXPECT_NEAR(awake() * GameScene::kStep, clip, 2 * GameScene::kStep);
    EXPECT_EQ(boss()->state(), Magnetron::MagnetOff);
}

// Off for its interval, on for its interval, and so on; with no off interval the magnet stays on once on. The first
// rest counts from the level's start: an intro longer than it turns the magnet on as soon as it ends.
TEST_F(BossTest, TheMagnetsPhases) {
    const int at[] = {100, 150, 240, 360};
    struct Case {
        const char* intervals;
        int states[4];
    };
    const Case cases[] = {
        {"magnetOnInterval=\"1.5\" magnetOffInterval=\"2\"",
         {Magnetron::MagnetOff, Magnetron::MagnetOn, Magnetron::MagnetOff, Magnetron::MagnetOn}},
        {"magnetOnInterval=\"1.5\" magnetOffInterval=\"1\"",
         {Magnetron::MagnetOn, Magnetron::MagnetOn, Magnetron::MagnetOn, Magnetron::MagnetOff}},
        {"magnetOnInterval=\"1\" magnetOffInterval=\"0\"",
         {Magnetron::MagnetOn, Magnetron::MagnetOn, Magnetron::MagnetOn, Magnetron::MagnetOn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervals);
        // Its phases alone: a magnet that pulls nothing leaves the level's candy where it hangs.
        ASSERT_TRUE(load(std::string(kFloor) + "<boss x=\"160\" y=\"400\" magnetism=\"0\" " + c.intervals + "/>"));
        ASSERT_NE(boss(), nullptr);
        EXPECT_LT(awake(), at[0]);
        for (int k = 0; k < 4; ++k) {
            steps(at[k] - player.step);
            EXPECT_EQ(boss()->state(), c.states[k]) << "at step " << at[k];
        }
    }
}

// While the magnet is on, a candy is pulled towards the boss and braked by the design's candy damping; when it goes
// off the candy has its own damping back.
TEST_F(BossTest, TheMagnetPullsCandies) {
    ASSERT_TRUE(load(std::string(kFloor) +
                     "<boss x=\"250\" y=\"400\" magnetOnInterval=\"1\" magnetOffInterval=\"0.5\" magnetism=\"0.05\"/>"
                     "<candy id=\"candy\" x=\"60\" y=\"400\"/>"));
    SceneCandy* candy = player.scene->objects.firstCandy();
    // The intro outlasts the first rest: the magnet goes on as it ends, for 60 steps.
    awake();
    steps(40);
    EXPECT_EQ(boss()->state(), Magnetron::MagnetOn);
    EXPECT_FLOAT_EQ(candy->body->GetLinearDamping(), 1.5f);
    EXPECT_GT(candy->body->GetLinearVelocity().x, 0.05f);
    steps(30);
    EXPECT_EQ(boss()->state(), Magnetron::MagnetOff);
    EXPECT_FLOAT_EQ(candy->body->GetLinearDamping(), candy->savedLinearDamping);
}

// The first candy that touches the boss is caught (the contact is not solved); the next one passes through.
TEST_F(BossTest, OnlyTheFirstCandyIsCaught) {
    ASSERT_TRUE(load(std::string(kFloor) + "<boss x=\"250\" y=\"400\" magnetOffInterval=\"5\"/>" +
                     "<candy id=\"a\" x=\"60\" y=\"100\"/><candy id=\"b\" x=\"100\" y=\"100\"/>"));
    awake();
    steps(2);
    SceneCandy* first = player.scene->objects.candies->objectAt(0);
    SceneCandy* second = player.scene->objects.candies->objectAt(1);
    EXPECT_TRUE(boss()->handleBeginCollision(first, boss(), nullptr));
    EXPECT_TRUE(boss()->caught);
    EXPECT_EQ(boss()->state(), Magnetron::CandyCaught);
    EXPECT_TRUE(boss()->handleBeginCollision(second, boss(), nullptr));
    EXPECT_TRUE(boss()->handlePreSolveCollision(second, boss(), nullptr));
    // Not a candy, or the boss not in the contact: not the boss's business.
    EXPECT_FALSE(boss()->handleBeginCollision(boss(), first, nullptr));
    EXPECT_FALSE(boss()->handlePreSolveCollision(first, second, nullptr));
}

// A level has one boss: of several boss nodes only the last stands, with the only boss body in the world, and the
// earlier ones never catch a candy (one stood invisible where its node put it).
TEST_F(BossTest, OnlyTheLastBossOfTheLevelStands) {
    brixtest::LogCapture log;
    ASSERT_TRUE(load(std::string(kFloor) + "<boss x=\"60\" y=\"400\"/><boss x=\"160\" y=\"400\"/>" +
                     "<boss x=\"250\" y=\"400\"/>"));
    ASSERT_NE(boss(), nullptr);
    EXPECT_NEAR(boss()->body->GetPosition().x, 500.0f / 200, 1e-4);
    int bosses = 0;
    for (BaseElement* child : *player.scene->children) {
        bosses += child && std::string(child->className()) == "Magnetron" ? 1 : 0;
    }
    EXPECT_EQ(bosses, 1);
    int bossBodies = 0;
    for (b2Body* b = player.scene->world->GetBodyList(); b; b = b->GetNext()) {
        SingleBodyObject* object = SingleBodyObject::objectOf(b);
        bossBodies += object && object->kind == GameBody::BossMagnet ? 1 : 0;
    }
    EXPECT_EQ(bossBodies, 1);
    EXPECT_TRUE(log.contains("2 earlier elements passed over"));
}

// Fallen: between 60 and 300 degrees, and at rest.
TEST_F(BossTest, WhenItHasFallen) {
    ASSERT_TRUE(load(std::string(kFloor) + "<boss x=\"160\" y=\"400\"/>"));
    struct Case {
        float degrees;
        float speed;
        bool fallen;
    };
    const Case cases[] = {{0, 0, false},   {59, 0, false}, {61, 0, true},      {180, 0, true}, {299, 0, true},
                          {301, 0, false}, {-90, 0, true}, {180, 0.5f, false}, {420, 0, false}};
    b2Body* body = boss()->body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        body->SetTransform(body->GetPosition(), c.degrees * 3.14159265f / 180);
        body->SetLinearVelocity(b2Vec2(c.speed, 0));
        EXPECT_EQ(boss()->hasFallen(), c.fallen);
    }
    // Lying on its side it stands up on the flat floor.
    body->SetTransform(body->GetPosition(), 3.14159265f / 2);
    body->SetLinearVelocity(b2Vec2(0, 0));
    boss()->standUp(1);
    EXPECT_NEAR(std::remainder(body->GetAngle(), 2 * 3.14159265f), 0, 1e-4);
}

// Knocked on its side and at rest on breakable ground, the boss stands up by itself and the ground gives way under
// its feet: one hole of the design's radius, the design's offset below its centre, cut at the terrain's next update.
TEST_F(BossTest, StandingUpDigsAHoleUnderIt) {
    ASSERT_TRUE(load("<modifiable_terrain x=\"0\" y=\"440\" polygon=\"320,0,320,40,0,40\"/>"
                     "<boss x=\"160\" y=\"400\" magnetOffInterval=\"30\"/>"));
    ASSERT_EQ(player.scene->objects.modifiableTerrains.size(), 1u);
    SceneTerrain* ground = player.scene->objects.modifiableTerrains[0].get();
    std::vector<std::pair<Vector, float>> holes;
    player.scene->holeObserver = [&holes](const Vector& at, float radius) { holes.emplace_back(at, radius); };
    awake();
    steps(60);
    ASSERT_EQ(boss()->state(), Magnetron::MagnetOff);
    EXPECT_TRUE(holes.empty());
    b2Body* body = boss()->body;
    const Vector centre(body->GetPosition().x * 200, body->GetPosition().y * 200);
    // Inside the ground's top and inside the hole to come.
    const Vector under(centre.x, centre.y + boss()->holeYOffset + boss()->holeRadius * 0.75f);
    EXPECT_TRUE(ground->containsPoint(under));

    body->SetTransform(body->GetPosition(), 3.14159265f / 2);
    body->SetLinearVelocity(b2Vec2(0, 0));
    body->SetAngularVelocity(0);
    steps(1);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_NEAR(holes[0].first.x, centre.x, 1);
    EXPECT_NEAR(holes[0].first.y, centre.y + boss()->holeYOffset, 1);
    EXPECT_FLOAT_EQ(holes[0].second, boss()->holeRadius);
    EXPECT_NEAR(std::remainder(body->GetAngle(), 2 * 3.14159265f), 0, 1e-4);
    steps(3);
    EXPECT_FALSE(ground->containsPoint(under));
    // Upright again: no second hole.
    steps(30);
    EXPECT_EQ(holes.size(), 1u);
}

// Leaving the screen finishes the boss, and it goes: nothing brings it back, and it would fall for ever.
TEST_F(BossTest, LeavingTheScreenFinishesIt) {
    ASSERT_TRUE(load("<boss x=\"160\" y=\"400\" magnetOffInterval=\"1\"/>"));
    int last = -1;
    for (int i = 0; i < 200 && boss(); ++i) {
        last = static_cast<int>(boss()->state());
        steps(1);
    }
    EXPECT_EQ(last, Magnetron::Finished);
    EXPECT_EQ(boss(), nullptr);
}

// Out-of-range values are clamped with one line; the shipped defaults need none.
TEST_F(BossTest, TheLevelsValuesAreClamped) {
    struct Case {
        const char* node;
        float magnetism;
        float offInterval;
        bool logged;
    };
    const Case cases[] = {
        {"<boss x=\"160\" y=\"400\"/>", Magnetron::kDefaultMagnetism, 0, false},
        {"<boss x=\"160\" y=\"400\" magnetism=\"1e12\" magnetOffInterval=\"-4\"/>", Magnetron::kMaxMagnetism, 0, true},
        {"<boss x=\"160\" y=\"400\" magnetism=\"-3\" magnetOffInterval=\"1e9\"/>", 0, Magnetron::kMaxInterval, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        brixtest::LogCapture log;
        ASSERT_TRUE(load(c.node));
        EXPECT_FLOAT_EQ(boss()->magnetism, c.magnetism);
        EXPECT_FLOAT_EQ(boss()->magnetOffInterval, c.offInterval);
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Magnetron:") != std::string::npos; }),
                  c.logged ? 1 : 0);
    }
}

} // namespace
