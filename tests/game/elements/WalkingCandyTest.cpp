// The walking candy in small levels of the shipped designs, stepped at the fixed step: it lands and walks its way,
// turns at walls, gets stuck between close walls, goes idle after a while without ground, is thrown by pumps and
// dies into the hero's mouth.

#include "game/elements/walking/WalkingCandy.h"
#include "game/world/scene/GameBodyType.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A static wooden block centred at (x, y) level units, its size in design pixels.
std::string block(int x, int y, int width, int height) {
    return "<rectangle_materialized material=\"wood\" body_type=\"static\" x=\"" + std::to_string(x) + "\" y=\"" +
           std::to_string(y) + "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>";
}

// A floor whose top is at y = 590 design pixels, from x = 20 to 620.
const std::string kWalkersFloor = block(160, 300, 600, 20);

std::string walker(int x, const char* direction, const std::string& keys = "") {
    return "<walking_candy id=\"candy\" x=\"" + std::to_string(x) + "\" y=\"270\" direction=\"" + direction + "\" " +
           keys + "/>";
}

class WalkingCandyTest : public ::testing::Test {
protected:
    // The legs' clips come with the play, as the level tool's.
    void SetUp() override { player.setUp(); }
    void TearDown() override { player.tearDown(); }
    WalkingCandy* load(const std::string& objects) {
        if (!player.scene->loadMap(playtest::levelOf(objects))) {
            return nullptr;
        }
        return dynamic_cast<WalkingCandy*>(player.scene->objects.firstCandy());
    }
    // Steps until the candy is in the state (true) or the steps run out (false).
    bool stepUntil(WalkingCandy* candy, WalkingCandy::CandyState state, int maxSteps) {
        for (int i = 0; i < maxSteps; ++i) {
            player.scene->update(GameScene::kStep);
            if (candy->state() == state) {
                return true;
            }
        }
        return false;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            player.scene->update(GameScene::kStep);
        }
    }
    playtest::Player player;
};

TEST_F(WalkingCandyTest, ItLandsAndWalksItsWay) {
    struct Case {
        const char* direction;
        float sign;
    };
    for (const Case& c : {Case{"right", 1}, Case{"left", -1}, Case{"", -1}}) {
        SCOPED_TRACE(c.direction);
        WalkingCandy* candy = load(kWalkersFloor + walker(160, c.direction));
        ASSERT_NE(candy, nullptr);
        EXPECT_EQ(candy->state(), WalkingCandy::IDLE);
        ASSERT_TRUE(stepUntil(candy, WalkingCandy::WALKING, 120));
        const float x = candy->body->GetPosition().x;
        steps(60);
        EXPECT_EQ(candy->state(), WalkingCandy::WALKING);
        EXPECT_GT(c.sign * (candy->body->GetPosition().x - x), 0.1f);
        EXPECT_FLOAT_EQ(candy->body->GetLinearDamping(), candy->walkDamping);
    }
}

// A walker whose shape makes no fixture (a negative radius, a polygon without points, a rectangle without width)
// is refused with one line naming its shape; the level loads without it. Its probes read the body's fixture.
TEST_F(WalkingCandyTest, AWalkerWithoutAShapeIsRefused) {
    const char* shapes[] = {
        "radius=\"-5\"",
        "shapeType=\"polygon\" polygon=\"\"",
        "shapeType=\"rectangle\" width=\"0\" height=\"40\"",
    };
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        brixtest::LogCapture log;
        EXPECT_EQ(load(kWalkersFloor + walker(160, "right", shape)), nullptr);
        EXPECT_TRUE(log.contains("no body is made"));
        steps(5);
    }
}

// The shipped level whose walker must turn at its wall: its winning play drives the walker's state machine through
// the turn and home into the hero's mouth.
TEST_F(WalkingCandyTest, TheShippedTurnLevelTurnsItsWalkerAtTheWall) {
    const std::vector<int> seen = playtest::statesOfWinningPlay(player, "walk_turn_back.xml", [](GameScene* scene) {
        auto* walker = dynamic_cast<WalkingCandy*>(scene->objects.firstCandy());
        return walker ? static_cast<int>(walker->state()) : -1;
    });
    EXPECT_EQ(player.outcome.wins, 1);
    EXPECT_EQ(seen, (std::vector<int>{WalkingCandy::IDLE, WalkingCandy::WALKING, WalkingCandy::TURNING,
                                      WalkingCandy::WALKING, WalkingCandy::DEAD}));
}

// The turn lasts as long as the legs' turn clip, as in the window: a headless play without the clip turned the walker
// within one step, and its levels played differently with the art loaded.
TEST_F(WalkingCandyTest, TheTurnLastsItsClip) {
    int turning = 0;
    float clip = 0;
    playtest::statesOfWinningPlay(player, "walk_turn_back.xml", [&](GameScene* scene) {
        auto* walker = dynamic_cast<WalkingCandy*>(scene->objects.firstCandy());
        if (walker && walker->state() == WalkingCandy::TURNING) {
            ++turning;
            Timeline* turn =
                walker->turnAnimation ? walker->turnAnimation->getTimeline(WalkingCandy::LEGS_TURN) : nullptr;
            clip = turn ? turn->getLength() : 0;
        }
        return walker ? static_cast<int>(walker->state()) : -1;
    });
    ASSERT_GT(clip, 0) << "the walker has no turn clip";
    EXPECT_NEAR(turning * GameScene::kStep, clip, 2 * GameScene::kStep);
}

// A walker pacing its shelf by a pump, a low wall beyond: a puff as it walks away from the pump throws it over the
// wall through the button, the gate under it swings open and it falls to the hero.
TEST_F(WalkingCandyTest, APuffThrowsTheWalkerWhileItWalks) {
    ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(R"(<level><layer name="settings">
        <gameDesign id="level_design" location="snails"/><map width="320" height="480"/></layer>
        <layer name="Objects">
        <rectangle_materialized material="wood" body_type="static" x="75" y="177" width="260" height="28"/>
        <rectangle_materialized material="wood" body_type="static" x="14" y="150" width="16" height="60"/>
        <rectangle_materialized material="wood" body_type="static" x="137" y="167" width="12" height="12"/>
        <walking_candy id="candy" x="50" y="150" direction="right" pump_cap="0"/>
        <pump x="36" y="159" angle="60" power="0.35"/>
        <trigger x="195" y="215" target_ids="gate"/>
        <rectangle_materialized material="wood" body_type="dynamic" gravityScale="1" x="230" y="310" width="160"
                                height="16"/>
        <pin id="gate" x="190" y="310" pin_to_world="true" fixed_rotation="true" motorized="true" motor_speed="6"
             max_force="50" enable_limit_after_activation="true" lower_angle_after_activation="0"
             upper_angle_after_activation="90"/>
        <gobbo id="gobbo" x="240" y="420"/>
        </layer></level>)")));
    // It lands and paces its shelf (how far it gets before the puff depends on the legs' timing); the puff catches it
    // walking, and thrown it takes no step before the hero eats it.
    levelplay::Moves moves;
    moves.swipes = {playtest::Swipe{130, 72, 318, 72, 318, 1}};
    std::vector<int> seen;
    player.playMoves(moves, levelplay::Play::kMaxSteps, [&](GameScene* scene) {
        auto* walker = dynamic_cast<WalkingCandy*>(scene->objects.firstCandy());
        const int now = walker ? static_cast<int>(walker->state()) : -1;
        if (now >= 0 && (seen.empty() || seen.back() != now)) {
            seen.push_back(now);
        }
    });
    EXPECT_EQ(player.outcome.wins, 1);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 2),
              (std::vector<int>{WalkingCandy::IDLE, WalkingCandy::WALKING}));
    EXPECT_EQ(std::vector<int>(seen.end() - 3, seen.end()),
              (std::vector<int>{WalkingCandy::WALKING, WalkingCandy::PUMPED, WalkingCandy::DEAD}));
}

TEST_F(WalkingCandyTest, AWallAheadTurnsItAndAWallBehindDoesNot) {
    // A wall at x = 480..500 design pixels, right of the candy.
    WalkingCandy* candy = load(kWalkersFloor + block(245, 250, 20, 160) + walker(200, "right"));
    ASSERT_NE(candy, nullptr);
    ASSERT_TRUE(stepUntil(candy, WalkingCandy::TURNING, 600));
    EXPECT_EQ(candy->direction, -1);
    ASSERT_TRUE(stepUntil(candy, WalkingCandy::WALKING, 120));
    const float x = candy->body->GetPosition().x;
    steps(60);
    EXPECT_LT(candy->body->GetPosition().x, x);
    // Walking away, the wall behind does not turn it again.
    EXPECT_EQ(candy->direction, -1);
}

TEST_F(WalkingCandyTest, QuickTurnsBetweenCloseWallsMakeItStuckUntilAWayOpens) {
    // Walls at 265..295 and 345..375 design pixels: a gap of 50 for a candy 44 wide, within its probes' reach.
    WalkingCandy* candy =
        load(kWalkersFloor + block(140, 250, 30, 160) + block(180, 250, 30, 160) + walker(160, "right"));
    ASSERT_NE(candy, nullptr);
    ASSERT_TRUE(stepUntil(candy, WalkingCandy::STUCK, 900));
    steps(60);
    EXPECT_EQ(candy->state(), WalkingCandy::STUCK);
    EXPECT_EQ(candy->quickTurns, 0);
    // One wall goes: it walks again.
    for (b2Body* b = player.scene->world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_staticBody && std::fabs(b->GetPosition().x - 1.8f) < 0.01f) {
            b->SetEnabled(false);
        }
    }
    EXPECT_TRUE(stepUntil(candy, WalkingCandy::WALKING, 60));
}

TEST_F(WalkingCandyTest, OffALedgeItWalksOnForItsIntervalThenRests) {
    // A short floor ending at x = 360 design pixels; the candy walks right off it, far above anything else.
    WalkingCandy* candy = load(block(130, 300, 200, 20) + walker(160, "right", "preidle_interval=\"0.3\""));
    ASSERT_NE(candy, nullptr);
    ASSERT_TRUE(stepUntil(candy, WalkingCandy::WALKING, 120));
    int walking = 0;
    while (candy->state() == WalkingCandy::WALKING && walking < 900) {
        steps(1);
        ++walking;
    }
    EXPECT_EQ(candy->state(), WalkingCandy::IDLE);
    // Without ground for the interval (and the steps it took to leave the ledge).
    EXPECT_GT(candy->body->GetPosition().x, 1.8f);
}

TEST_F(WalkingCandyTest, APumpThrowsAWalkingCandyOnlyAboveItsCap) {
    struct Case {
        const char* name;
        float power;
        bool moved;
    };
    const Case cases[] = {{"below the cap", 0.5f, false}, {"above the cap", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkingCandy* candy = load(kWalkersFloor + walker(160, "right", "pump_cap=\"1\" pump_mult=\"1\""));
        ASSERT_NE(candy, nullptr);
        ASSERT_TRUE(stepUntil(candy, WalkingCandy::WALKING, 120));
        const b2Vec2 before = candy->body->GetLinearVelocity();
        candy->applyPumpImpulse(b2Vec2(0, -0.05f), candy->body->GetWorldCenter(), c.power);
        EXPECT_EQ(candy->state(), WalkingCandy::PUMPED);
        EXPECT_EQ(candy->body->GetLinearVelocity().y < before.y - 0.1f, c.moved);
        // Back on the ground it walks again.
        EXPECT_TRUE(stepUntil(candy, WalkingCandy::WALKING, 300));
    }
}

TEST_F(WalkingCandyTest, EatenItFadesAndLeavesTheLevel) {
    WalkingCandy* candy = load(kWalkersFloor + walker(160, "right"));
    ASSERT_NE(candy, nullptr);
    ASSERT_TRUE(stepUntil(candy, WalkingCandy::WALKING, 120));
    candy->eatenAt(b2Vec2(1, 1));
    EXPECT_EQ(candy->state(), WalkingCandy::DEAD);
    EXPECT_EQ(candy->kind, GameBody::DeadCandy);
    steps(20);
    EXPECT_EQ(player.scene->objects.candies->count(), 0);
}

TEST(WalkingCandySmoother, ItEasesTowardItsTargetAtTwentyFiveDegreesASecond) {
    struct Case {
        float current, target, dt, expected;
    };
    const Case cases[] = {{0, 1, 1, 0.43633232f}, {0, 0.1f, 1, 0.1f}, {0, -1, 2, -0.87266464f}, {0.5f, 0.5f, 1, 0.5f}};
    for (const Case& c : cases) {
        auto* smoother = kaAllocAndAutorelease<WalkingCandy::AngleSmoother>();
        smoother->init();
        smoother->current = c.current;
        smoother->target = c.target;
        smoother->update(c.dt);
        EXPECT_FLOAT_EQ(smoother->current, c.expected);
    }
    auto* unset = kaAllocAndAutorelease<WalkingCandy::AngleSmoother>();
    unset->init();
    unset->current = NAN;
    unset->setTarget(0.3f);
    EXPECT_FLOAT_EQ(unset->current, 0.3f);
}

} // namespace
