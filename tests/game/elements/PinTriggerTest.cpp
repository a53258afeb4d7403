// Pins, triggers and tutorial sensors in levels built by the game's own loader: which bodies a pin joins, how its
// hinge holds, springs and spins once a trigger fires, what fires a trigger, and when a sensor blocks the touches.

#include "game/elements/grab/Grab.h"
#include "game/elements/pin/Pin.h"
#include "game/elements/rope/Rope.h"
#include "game/elements/sensor/TutorialSensor.h"
#include "game/elements/trigger/Trigger.h"
#include "game/world/scene/GameBodyType.h"
#include "kaframework/visual/Timeline.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestResources.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// A falling wooden disc of radius 20 design pixels centred at (x, y) level units.
std::string disc(int x, int y, const char* id = "") {
    return "<circle_materialized material=\"wood\" body_type=\"dynamic\" gravityScale=\"1\" radius=\"20\" x=\"" +
           std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" id=\"" + id + "\"/>";
}

std::string pinAt(int x, int y, const std::string& keys) {
    return "<pin x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" " + keys + "/>";
}

class PinTriggerTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override { player.tearDown(); }
    bool load(const std::string& objects) { return player.scene->loadMap(playtest::levelOf(objects)); }
    Pin* pin(int i = 0) { return dynamic_cast<Pin*>(player.scene->objects.pins->objectAt(i)); }
    Trigger* trigger(int i = 0) { return dynamic_cast<Trigger*>(player.scene->objects.triggers->objectAt(i)); }
    // The world's joints but the ropes' (the level's candy hangs on one).
    int jointsBesideRopes() const {
        int n = 0;
        for (b2Joint* j = player.scene->world->GetJointList(); j; j = j->GetNext()) {
            n += j->GetUserData().pointer == 0 ? 1 : 0;
        }
        return n;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            player.scene->update(GameScene::kStep);
        }
    }
    playtest::Player player;
};

TEST_F(PinTriggerTest, APinJoinsTwoBodiesOrHoldsEveryBodyToTheWorld) {
    struct Case {
        const char* name;
        std::string objects;
        size_t pinJoints; // joints of a world pin
        int worldJoints;  // in the world
        bool hasJoint;    // the pin's joint, and with it its binding shown
        int bindingKind;
    };
    const std::string two = disc(100, 100) + disc(110, 100);
    const std::string three = two + disc(100, 110);
    std::string heap;
    // Sixty discs overlap in 1770 pairs, within what a level may start with.
    for (size_t i = 0; i < 60; ++i) {
        heap += disc(100 + static_cast<int>(i % 3), 100);
    }
    const Case cases[] = {
        // A heap of 60 discs under one world pin: it holds the first few, not them all on one point.
        {"a heap to the world", heap + pinAt(101, 100, "pin_to_world=\"true\""), Pin::kMaxPinnedBodies,
         static_cast<int>(Pin::kMaxPinnedBodies), true, Pin::Rotating},
        {"one body", disc(100, 100) + pinAt(100, 100, ""), 0, 0, false, Pin::Rotating},
        {"two bodies", two + pinAt(105, 100, ""), 0, 1, true, Pin::Rotating},
        {"three bodies", three + pinAt(104, 104, "fixed_rotation=\"true\""), 0, 0, false, Pin::Locked},
        {"three bodies to the world", three + pinAt(104, 104, "pin_to_world=\"true\" fixed_rotation=\"true\""), 3, 3,
         true, Pin::SolidOrMovable},
        {"two bodies to the world", two + pinAt(105, 100, "pin_to_world=\"true\""), 2, 3, true, Pin::Rotating},
        {"the world alone", pinAt(300, 300, "pin_to_world=\"true\" motorized=\"true\""), 0, 0, false, Pin::Motorized},
        {"a static body is not held",
         "<circle_materialized material=\"wood\" radius=\"20\" x=\"100\" y=\"100\"/>" + disc(105, 100) +
             pinAt(103, 100, ""),
         0, 0, false, Pin::Rotating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(c.objects));
        Pin* p = pin();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->joints.size(), c.pinJoints);
        EXPECT_EQ(jointsBesideRopes(), c.worldJoints);
        EXPECT_EQ(p->joint != nullptr, c.hasJoint);
        EXPECT_EQ(p->bindingKind, c.bindingKind);
        steps(1);
        EXPECT_EQ(p->binding->visible, c.hasJoint);
    }
}

// A movable world pin (with a path) takes the movable binding; without one the solid.
TEST_F(PinTriggerTest, AWorldPinWithAPathStartsMovingWhenATriggerSpinsIt) {
    ASSERT_TRUE(
        load(disc(100, 100) + pinAt(100, 100,
                                    "pin_to_world=\"true\" fixed_rotation=\"true\" path=\"0,0,80,0\" speed=\"2\" "
                                    "startOnContact=\"true\"")));
    Pin* p = pin();
    ASSERT_NE(p->ownBody, nullptr);
    steps(30);
    const float before = p->ownBody->GetPosition().x;
    EXPECT_FALSE(p->binding->activated);
    p->startSpin();
    EXPECT_TRUE(p->binding->activated);
    steps(60);
    EXPECT_GT(p->ownBody->GetPosition().x, before + 0.05f);
}

TEST_F(PinTriggerTest, TheHingeHoldsSpringsAndSpinsAsItsKeysSay) {
    // Body B gets a spin; the joint angle after a second tells how the hinge answered.
    struct Case {
        const char* name;
        std::string keys;
        bool spin;      // startSpin after the push
        float minAngle; // degrees
        float maxAngle;
    };
    const Case cases[] = {
        {"a free hinge turns", "", false, 20, 1e9f},
        {"fixed rotation without limits holds the starting angle", "fixed_rotation=\"true\"", false, -1, 1},
        {"limits hold within them", "fixed_rotation=\"true\" lower_angle=\"-10\" upper_angle=\"10\"", false, -11, 11},
        {"a spring returns toward its rest angle", "is_spring=\"true\" spring_gain=\"20\" max_force=\"1000\"", false,
         -8, 8},
        {"a motor waits for its trigger",
         "motorized=\"true\" fixed_rotation=\"true\" motor_speed=\"3\" max_force=\"1000\"", false, -1, 1},
        {"then turns, within the limits for after it",
         "motorized=\"true\" fixed_rotation=\"true\" motor_speed=\"3\" max_force=\"1000\" "
         "enable_limit_after_activation=\"true\" upper_angle_after_activation=\"45\"",
         true, 40, 46},
        {"and without those limits turns on",
         "motorized=\"true\" fixed_rotation=\"true\" motor_speed=\"3\" max_force=\"1000\"", true, 100, 1e9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pinned to the world: the pin's own body is body A, the disc body B; gravity is off.
        ASSERT_TRUE(load(disc(100, 100) + pinAt(100, 100, "pin_to_world=\"true\" " + c.keys)));
        player.scene->world->SetGravity(b2Vec2(0, 0));
        Pin* p = pin();
        ASSERT_NE(p->joint, nullptr);
        b2Body* disc = p->joint->GetBodyB();
        disc->SetAngularVelocity(c.spin ? 0 : 2.0f);
        if (c.spin) {
            p->startSpin();
        }
        steps(60);
        const float degrees = p->jointAngle() * 180 / kPi;
        EXPECT_GE(degrees, c.minAngle);
        EXPECT_LE(degrees, c.maxAngle);
    }
}

TEST_F(PinTriggerTest, LosingABodyRemovesThePinAndTheOtherBodysOwner) {
    ASSERT_TRUE(load(disc(100, 100, "a") + disc(110, 100, "b") + pinAt(105, 100, "")));
    Pin* p = pin();
    ASSERT_NE(p->joint, nullptr);
    SingleBodyObject* a = SingleBodyObject::objectOf(p->joint->GetBodyA());
    SingleBodyObject* b = SingleBodyObject::objectOf(p->joint->GetBodyB());
    ASSERT_TRUE(a && b);
    a->destroyB2Body();
    EXPECT_EQ(p->joint, nullptr);
    EXPECT_EQ(std::count(player.scene->removalSet.begin(), player.scene->removalSet.end(), p), 1);
    EXPECT_EQ(std::count(player.scene->removalSet.begin(), player.scene->removalSet.end(), b), 1);
    steps(2);
    EXPECT_EQ(player.scene->objects.pins->count(), 0);
}

TEST(TriggerTargets, TheListIsCutAtEveryComma) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {}}, {"a", {"a"}}, {"a,", {"a"}}, {"a,,b", {"a", "", "b"}}, {",a", {"", "a"}}, {"p1,p2", {"p1", "p2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Trigger::splitTargets(c.text), c.pieces);
    }
}

// A disc falls into the trigger under it; the trigger spins the pins it names, or all of them.
TEST_F(PinTriggerTest, AFiredTriggerSpinsThePinsItNames) {
    struct Case {
        const char* targets; // null: no attribute
        std::vector<bool> spun;
    };
    const Case cases[] = {
        {nullptr, {true, true}},
        {"", {true, true}},
        {"p1,p9", {true, false}},
        {"p2", {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets ? c.targets : "(none)");
        const std::string targets = c.targets ? std::string("target_ids=\"") + c.targets + "\"" : "";
        const std::string pins = disc(40, 40) + pinAt(40, 40, "id=\"p1\" pin_to_world=\"true\" motorized=\"true\"") +
                                 disc(240, 40) + pinAt(240, 40, "id=\"p2\" pin_to_world=\"true\" motorized=\"true\"");
        ASSERT_TRUE(load(pins + disc(150, 100) + "<trigger x=\"150\" y=\"140\" " + targets + "/>"));
        steps(60);
        EXPECT_EQ(trigger()->activated, 1);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(pin(i)->binding->activated, c.spun[static_cast<size_t>(i)]) << "pin " << i;
            EXPECT_EQ(pin(i)->joint->IsMotorEnabled(), c.spun[static_cast<size_t>(i)]) << "pin " << i;
        }
        int sounds = 0;
        for (int id : player.env.sounds->played) {
            sounds += id == Trigger::kSound;
        }
        EXPECT_EQ(sounds, 1);
        player.env.sounds->played.clear();
    }
}

TEST_F(PinTriggerTest, OnlyAFirstDynamicBodyThatIsNoRopePointAndNoSensorFires) {
    struct Case {
        const char* name;
        const char* bodyType;
        GameBodyType kind;
        bool sensor;
        bool fires;
    };
    const Case cases[] = {
        {"a dynamic body", "dynamic", GameBody::LevelPolygon, false, true},
        {"a rope point", "dynamic", GameBody::RopePoint, false, false},
        {"a static body", "static", GameBody::LevelPolygon, false, false},
        {"a kinematic body", "kinematic", GameBody::LevelPolygon, false, false},
        {"a sensor", "dynamic", GameBody::Bubble, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load("<trigger x=\"150\" y=\"140\"/>"));
        Trigger* t = trigger();
        KaDictionary* design = worldtest::designOf({{"shapeType", "circle"},
                                                    {"radius", "10"},
                                                    {"body_type", c.bodyType},
                                                    {"isSensor", c.sensor ? "true" : "false"},
                                                    {"x", "500"},
                                                    {"y", "500"}});
        SingleBodyObject* other = worldtest::bodyIn(player.scene, design, c.kind);
        other->sensor = c.sensor;
        EXPECT_FALSE(t->handleBeginCollision(other, t, nullptr)) << "the trigger must be the first object";
        EXPECT_EQ(t->handleBeginCollision(t, other, nullptr), c.fires);
        EXPECT_FALSE(t->handleBeginCollision(t, other, nullptr)) << "a trigger fires once";
        EXPECT_EQ(t->activated, c.fires ? 1 : 0);
    }
}

// Triggers cycle through three colours; a pin takes the colour of the last trigger that names it.
TEST_F(PinTriggerTest, TriggersCycleThreeColoursAndThePinsTheyNameFollow) {
    ASSERT_TRUE(load(disc(40, 40) + pinAt(40, 40, "id=\"p\" pin_to_world=\"true\" motorized=\"true\"") +
                     "<trigger x=\"100\" y=\"300\" target_ids=\"p\"/><trigger x=\"140\" y=\"300\"/>"
                     "<trigger x=\"180\" y=\"300\" target_ids=\"q,p\"/><trigger x=\"220\" y=\"300\"/>"));
    for (unsigned long long i = 0; i < 4; ++i) {
        EXPECT_EQ(trigger(static_cast<int>(i))->ordinal, i);
    }
    EXPECT_EQ(pin()->binding->skinIndex, 2u);
}

TEST_F(PinTriggerTest, ACandyInsideAnEnabledSensorBlocksTheTouches) {
    struct Case {
        const char* keys;
        bool blocks;
    };
    const Case cases[] = {
        {"", false},
        {"tutorial=\"other\"", false},
        {"tutorial=\"balloons_1candy\"", true},
        {"tutorial=\"balloons_1candy\" delay=\"2\"", true},
        {"tutorial=\"balloons_1candy\" delay=\"-1\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(load("<grab x=\"100\" y=\"20\" length=\"60\"/><candy id=\"candy\" x=\"100\" y=\"80\"/>"
                         "<tutorial_sensor x=\"100\" y=\"80\" " +
                         std::string(c.keys) + "/>"));
        steps(2);
        EXPECT_EQ(player.scene->blockedByTutorialSensor(), c.blocks);
        // A swipe across the rope cuts it only when the touches are heard.
        const std::vector<playtest::Swipe> swipe = {{0, 100, 100, 300, 100, 2}};
        for (int step = 0; step <= 2; ++step) {
            playtest::swipeAt(player.scene, swipe, step);
        }
        auto* rope = dynamic_cast<Rope*>(player.scene->objects.liveRopes().front());
        ASSERT_NE(rope, nullptr);
        EXPECT_EQ(rope->isCut(), !c.blocks);
    }
}

TEST_F(PinTriggerTest, TheFirstCandyLeavingASensorUnblocks) {
    ASSERT_TRUE(load("<candy id=\"a\" x=\"100\" y=\"80\"/><candy id=\"b\" x=\"100\" y=\"60\"/>"
                     "<tutorial_sensor x=\"100\" y=\"70\" tutorial=\"balloons_1candy\"/>"));
    steps(2);
    auto* sensor = dynamic_cast<TutorialSensor*>(player.scene->objects.tutorialSensors->objectAt(0));
    ASSERT_NE(sensor, nullptr);
    EXPECT_TRUE(sensor->blocksTouches());
    SingleBodyObject* first = player.scene->objects.candies->objectAt(0);
    EXPECT_TRUE(sensor->handleEndCollision(first, sensor, nullptr));
    EXPECT_FALSE(sensor->blocksTouches());
}

} // namespace

namespace {

// Once the level stands, each grab knows whether it sits on a static level polygon.
TEST_F(PinTriggerTest, AGrabKnowsWhetherItStandsOnAStaticPolygon) {
    struct Case {
        const char* polygon;
        bool placed;
    };
    const Case cases[] = {
        {"<circle_materialized material=\"wood\" body_type=\"static\" radius=\"40\" x=\"100\" y=\"100\"/>", true},
        {"<circle_materialized material=\"wood\" body_type=\"dynamic\" radius=\"40\" x=\"100\" y=\"100\"/>", false},
        {"<circle_materialized material=\"wood\" body_type=\"static\" radius=\"40\" x=\"200\" y=\"100\"/>", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.polygon);
        ASSERT_TRUE(load(std::string(c.polygon) + "<grab x=\"100\" y=\"100\"/>"));
        auto* grab = dynamic_cast<Grab*>(player.scene->objects.grabs->objectAt(0));
        ASSERT_NE(grab, nullptr);
        EXPECT_EQ(grab->placedOnPolygon, c.placed);
    }
}

} // namespace

namespace {

// The trigger's tree from its description in the bundle's sources.
class TriggerTree : public brixtest::TestResources {
public:
    TriggerTree() : TestResources(nullptr, PREVIOUS) {
        addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements", {{Trigger::kTreeResource, "triger"}});
    }
};

// Idle until fired; then the press, and the pressed pose once it ends.
TEST_F(PinTriggerTest, AFiredTriggerPlaysItsPressThenStaysPressed) {
    TriggerTree tree;
    ASSERT_TRUE(load(disc(150, 100) + "<trigger x=\"150\" y=\"140\"/>"));
    BaseElement* animation = trigger()->animation;
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getTimeline(0)->state, TIMELINE_PLAYING);
    int firedAt = -1;
    // The press lasts half a second: 45 steps after the firing the pressed pose plays.
    for (int step = 0; step < 120 && (firedAt < 0 || step < firedAt + 45); ++step) {
        steps(1);
        if (firedAt < 0 && trigger()->activated) {
            firedAt = step;
            EXPECT_EQ(animation->getTimeline(1)->state, TIMELINE_PLAYING);
        }
    }
    ASSERT_GE(firedAt, 0);
    EXPECT_EQ(animation->getTimeline(1)->state, TIMELINE_STOPPED);
    EXPECT_EQ(animation->getTimeline(2)->state, TIMELINE_PLAYING);
}

} // namespace

namespace {

// Values no editor writes: refused (not a number reads as absent) or kept within what the joints take, and the
// level still steps.
TEST_F(PinTriggerTest, OutlandishValuesAreClampedAndTheLevelRuns) {
    brixtest::LogCapture log;
    ASSERT_TRUE(load(disc(100, 100) + disc(110, 100) +
                     pinAt(105, 100,
                           "id=\"p\" pin_to_world=\"true\" motorized=\"true\" motor_speed=\"nan\" max_force=\"1e30\" "
                           "is_spring=\"true\" spring_gain=\"-5\" use_explicit_scale=\"true\" explicit_scale=\"1e9\" "
                           "lower_angle=\"1e9\"") +
                     "<pin x=\"nan\" y=\"-1e20\"/><trigger x=\"105\" y=\"140\" target_ids=\",,p,\"/>"
                     "<tutorial_sensor x=\"100\" y=\"100\" tutorial=\"balloons_1candy\" delay=\"nan\"/>"
                     "<walking_candy id=\"candy\" x=\"100\" y=\"60\" walk_speed=\"1e30\" walking_angle_limit=\"-400\" "
                     "pump_cap=\"nan\" preidle_interval=\"-1\"/>"));
    Pin* p = pin();
    EXPECT_EQ(p->motorSpeed, 0);
    EXPECT_EQ(p->maxForce, 1e6f);
    EXPECT_EQ(p->springGain, 0);
    EXPECT_EQ(p->explicitScale, 20);
    EXPECT_EQ(p->lowerAngle, 3600);
    EXPECT_EQ(trigger()->targetIds, (std::vector<std::string>{"", "", "p"}));
    steps(60);
    // The level's door brings every number beyond any level to its bound first, in one line; the pin then keeps
    // its force within what its joint takes.
    EXPECT_TRUE(log.contains("are beyond 1e+07 and are brought to it"));
    EXPECT_TRUE(log.contains("\"max_force\" = 1e+07 is out of"));
}

} // namespace
