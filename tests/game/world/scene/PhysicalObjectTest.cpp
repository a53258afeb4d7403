/*
 * Checks that scene objects and their Box2D bodies agree with each other over an object's life:
 * when a body is adopted, moved, saved, rebuilt or lost. Most tests build an object from a short
 * list of design values, change its body or fields by hand, run an update or a number of game
 * steps, and compare both sides. Lengths pass through two scales: a level value of 50 is 100
 * design pixels, and 200 design pixels are one metre. Movement along paths, the off-screen test
 * and collecting are checked on the same footing.
 */
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/MaterialPoint.h"
#include "game/world/scene/MovableBodyObject.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/Image.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <cmath>

using worldtest::designOf;

namespace {

class PhysicalObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        scene = env.newScene();
    }
    void TearDown() override { env.tearDown(); }

    worldtest::TestPolygon* object(std::initializer_list<std::pair<const char*, const char*>> keys) {
        // Everything made here starts as a level polygon; a test that needs another kind sets it
        // afterwards.
        return worldtest::bodyIn(scene, designOf(keys), GameBody::LevelPolygon);
    }

    worldtest::WorldEnvironment env;
    GameScene* scene = nullptr;
};

// A movable object of a test: a small dynamic disc following its design's path.
class Mover : public MovableBodyObject {
public:
    // Gives null if the base class refuses the design. The mover is autoreleased, so the scene's
    // child list is what keeps it.
    static Mover* make(GameScene* scene, KaDictionary* design) {
        Mover* m = autorelease(kaAlloc<Mover>());
        if (!m->initWith(scene, design, 0)) {
            return nullptr;
        }
        // The body has a fixed design of its own, so the design passed in decides the movement and
        // not the shape.
        m->attachB2Body(createBodyFor(
            scene->world,
            designOf({{"shapeType", "circle"}, {"radius", "5"}, {"body_type", "dynamic"}, {"density", "1"}}), nullptr));
        // Puts the body at the path's start before the first step. The path is in design pixels,
        // hence the conversion to metres.
        m->body->SetTransform(toWorld(m->pathPointAt(0)), 0);
        scene->addChild(m);
        return m;
    }
};

} // namespace

// Moves the body by hand and updates with zero time, so any change in the element comes from
// copying and not from motion.
TEST_F(PhysicalObjectTest, TheElementFollowsItsBody) {
    worldtest::TestPolygon* o = object({{"shapeType", "circle"},
                                        {"radius", "10"},
                                        {"x", "50"},
                                        {"y", "70"},
                                        {"angle", "45"},
                                        {"body_type", "dynamic"},
                                        {"density", "1"}});
    ASSERT_NE(o, nullptr);
    // Adopted: position in design pixels, rotation in degrees, the body knows its object.
    EXPECT_FLOAT_EQ(o->x, 100);
    EXPECT_FLOAT_EQ(o->y, 140);
    EXPECT_NEAR(o->rotation, 45, 1e-4);
    EXPECT_EQ(SingleBodyObject::objectOf(o->body), o);
    EXPECT_EQ(o->fixtureCount, 1);
    o->body->SetTransform(b2Vec2(2, 3), 1.0f);
    o->update(0);
    // 2 m times 200 is 400 pixels, 3 m is 600, and 1 radian is 57.29578 degrees.
    EXPECT_FLOAT_EQ(o->x, 400);
    EXPECT_FLOAT_EQ(o->y, 600);
    EXPECT_NEAR(o->rotation, 57.29578f, 1e-3);
    o->rotationFollowsBody = false;
    o->body->SetTransform(b2Vec2(1, 1), 2.0f);
    o->update(0);
    EXPECT_FLOAT_EQ(o->x, 200);
    // The body has turned to 2 radians, about 114.6 degrees, but the element keeps its old angle
    // while its position still follows.
    EXPECT_NEAR(o->rotation, 57.29578f, 1e-3);
}

TEST_F(PhysicalObjectTest, SensorGravityDampingAndImpulses) {
    worldtest::TestPolygon* o = object({{"shapeType", "circle"},
                                        {"radius", "10"},
                                        {"body_type", "dynamic"},
                                        {"density", "1"},
                                        {"gravityScale", "0.5"},
                                        {"linearDamping", "0.25"}});
    EXPECT_FALSE(o->sensor);
    o->setSensor(true);
    EXPECT_TRUE(o->body->GetFixtureList()->IsSensor());
    // Values unlike the design's, so that the restore has something to undo; it goes back to the
    // design's 0.5 and 0.25.
    o->body->SetGravityScale(3);
    o->body->SetLinearDamping(7);
    o->restoreGravityAndDamping();
    EXPECT_FLOAT_EQ(o->body->GetGravityScale(), 0.5f);
    EXPECT_FLOAT_EQ(o->body->GetLinearDamping(), 0.25f);

    const float mass = o->body->GetMass();
    o->applyPumpImpulse(b2Vec2(1, 0), o->body->GetWorldCenter(), 2);
    // An impulse of 2 on a resting body gives a speed of 2 divided by its mass. It acts at the
    // centre of mass, so none of it goes into spin.
    EXPECT_NEAR(o->body->GetLinearVelocity().x, 2 / mass, 1e-4);
    // Without a body_type the body is static, and the pump must not move it.
    worldtest::TestPolygon* still = object({{"shapeType", "circle"}, {"radius", "10"}});
    still->applyPumpImpulse(b2Vec2(1, 0), b2Vec2(0, 0), 2);
    EXPECT_EQ(still->body->GetLinearVelocity().x, 0);
}

TEST_F(PhysicalObjectTest, UnderWaterTheDesignTakesTheWaterValues) {
    worldtest::TestPolygon* o = object({{"shapeType", "circle"}, {"gravityScale", "2"}});
    KaDictionary* wet = o->getDesignCopyForUnderWater();
    ASSERT_NE(wet, nullptr);
    // The fixture's water design: gravity multiplier 0.35, dampings 2.5 and 2.
    EXPECT_NEAR(design::number(wet, "gravityScale", 0), 0.7f, 1e-5);
    EXPECT_EQ(design::number(wet, "linearDamping", 0), 2.5f);
    EXPECT_EQ(design::number(wet, "angularDamping", 0), 2);
    // The object's own design must keep its 2: the water values go into a copy, so leaving the
    // water can bring the old ones back.
    EXPECT_EQ(design::number(o->design, "gravityScale", 0), 2);
}

// Walks through the reasons for taking a snapshot one at a time, then applies incomplete and
// complete states back to the body.
TEST_F(PhysicalObjectTest, SnapshotsAreTakenOnChangeOrEverySixtyFrames) {
    worldtest::TestPolygon* o = object({{"shapeType", "circle"}, {"body_type", "dynamic"}, {"density", "1"}});
    // Nothing has been saved yet, so any frame will do.
    EXPECT_TRUE(o->wouldSaveObjectState(5));
    BodyState state;
    o->dumpObjectState(&state, 5, false);
    EXPECT_TRUE(state.x && state.y && state.angle);
    EXPECT_FALSE(state.vx || state.vy || state.angularVelocity);
    // The last snapshot was at frame 5: 64 is 59 frames later and too early, 65 is exactly 60.
    EXPECT_FALSE(o->wouldSaveObjectState(64));
    EXPECT_TRUE(o->wouldSaveObjectState(65));
    // Frame 6 comes one frame after the snapshot, so only the shift of 0.51 m can be the reason.
    // Below, the position is back at 0 and only the angle of 0.18 radians differs.
    o->body->SetTransform(b2Vec2(0.51f, 0), 0);
    EXPECT_TRUE(o->wouldSaveObjectState(6));
    o->body->SetTransform(b2Vec2(0, 0), 0.18f);
    EXPECT_TRUE(o->wouldSaveObjectState(6));

    BodyState full;
    o->body->SetLinearVelocity(b2Vec2(1, 2));
    // Passing true writes the velocities as well, which the first dump left unset.
    o->dumpObjectState(&full, 70, true);
    EXPECT_EQ(*full.vx, 1);
    // Applying: position only when x, y and angle are all there; velocities on non-static bodies.
    BodyState partial;
    partial.x = 3;
    partial.y = 4;
    partial.vx = 5;
    partial.vy = 6;
    // The angle is missing, so x and y are ignored as a whole and the body stays at 0; the
    // velocities do not depend on it and are applied.
    o->applyObjectState(partial);
    EXPECT_EQ(o->body->GetPosition().x, 0);
    EXPECT_EQ(o->body->GetLinearVelocity().x, 5);
    partial.angle = 0.5f;
    o->applyObjectState(partial);
    EXPECT_EQ(o->body->GetPosition().x, 3);
    EXPECT_EQ(o->body->GetAngle(), 0.5f);
}

TEST_F(PhysicalObjectTest, OutOfScreenBoundaries) {
    // The box reaches 150 beyond the visible screen on every side: the screen's margins widen it on both sides.
    struct Case {
        // Only a label for failures; the size is that of the physical screen, while x and y are
        // design pixels.
        const char* window;
        int width, height;
        float x, y;
        bool out;
    };
    // 1280 x 720: offsets (533.33, 0); 900 x 400: (760, 0); 480 x 1000: (0, 186.67).
    const Case cases[] = {
        {"design", 640, 960, -150, 100, false},   {"design", 640, 960, -150.5f, 100, true},
        {"design", 640, 960, 789.5f, 100, false}, {"design", 640, 960, 790, 100, true},
        {"design", 640, 960, 300, -150, false},   {"design", 640, 960, 300, -151, true},
        {"design", 640, 960, 300, 1109, false},   {"design", 640, 960, 300, 1110, true},
        {"wide", 1280, 720, 320, 480, false},     {"wide", 1280, 720, 600, 480, false},
        {"wide", 1280, 720, 1323, 480, false},    {"wide", 1280, 720, 1324, 480, true},
        {"wide", 1280, 720, -683, 480, false},    {"wide", 1280, 720, -684, 480, true},
        {"wider", 900, 400, 320, 480, false},     {"wider", 900, 400, 1549.5f, 480, false},
        {"wider", 900, 400, 1550.5f, 480, true},  {"tall", 480, 1000, 320, 1296, false},
        {"tall", 480, 1000, 320, 1297, true},     {"tall", 480, 1000, 320, -336, false},
        {"tall", 480, 1000, 320, -337, true},
    };
    worldtest::TestPolygon* o = object({{"shapeType", "circle"}});
    // These are static values shared by the whole program, so the test sets the design size itself
    // and returns to a 640 by 960 window after the table.
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    for (const Case& c : cases) {
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(static_cast<float>(c.width), static_cast<float>(c.height));
        // The margins are derived values and must be worked out again after each new screen size.
        // For 1280 x 720 the scale is 720 / 960 = 0.75, the visible width 1280 / 0.75 = 1706.67,
        // and half of what exceeds 640 is 533.33. The right edge is then 640 + 533.33 + 150 =
        // 1323.33, between the table's 1323 and 1324.
        ScreenSizeMgr::calculateScreenVariables();
        // Written straight to the element, with no update in between, which would copy the body's
        // position over it.
        o->x = c.x;
        o->y = c.y;
        EXPECT_EQ(o->isOutOfScreen(0, 640, 960), c.out) << c.window << " " << c.x << "," << c.y;
    }
    // A level larger than the screen keeps its own extent.
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(640, 960);
    ScreenSizeMgr::calculateScreenVariables();
    o->x = 900;
    o->y = 100;
    // An 800 wide level reaches to 950, so 900 is inside; with 640 the edge is at 790 and the same
    // point is out.
    EXPECT_FALSE(o->isOutOfScreen(0, 800, 960));
    EXPECT_TRUE(o->isOutOfScreen(0, 640, 960));
    // Under water and beyond the screen's side by more than the margin: out only while nearly at rest.
    o->underWater = true;
    o->x = 700;
    o->y = 100;
    // 700 is short of the usual edge at 790, so it is the water rule that puts this resting object
    // out.
    EXPECT_TRUE(o->isOutOfScreen(0, 640, 960));
    worldtest::TestPolygon* moving = object({{"shapeType", "circle"}, {"body_type", "dynamic"}, {"density", "1"}});
    moving->underWater = true;
    moving->x = 700;
    moving->y = 100;
    moving->body->SetLinearVelocity(b2Vec2(0.1f, 0));
    // Same place, but a speed of 0.1 m/s is enough to count as still moving.
    EXPECT_FALSE(moving->isOutOfScreen(0, 640, 960));
}

TEST_F(PhysicalObjectTest, RecreatingABodyKeepsItsMotion) {
    struct Remade : public worldtest::TestPolygon {
        // Builds from the design alone, which holds neither place nor speed; whatever the new body
        // has of these must have been carried over from the old one.
        void createBody() override { attachB2Body(createBodyFor(world, design, nullptr)); }
    };
    Remade* o = autorelease(kaAlloc<Remade>());
    o->initWith(scene, designOf({{"shapeType", "circle"}, {"body_type", "dynamic"}, {"density", "1"}}),
                GameBody::Candy);
    scene->addChild(o);
    o->body->SetTransform(b2Vec2(1, 2), 0.3f);
    o->body->SetLinearVelocity(b2Vec2(4, -1));
    o->body->SetAngularVelocity(2);
    b2Body* old = o->body;
    const int bodies = scene->world->GetBodyCount();
    // Only a request: the body is replaced in the next update.
    o->recreatePending = true;
    o->update(0);
    // Compares addresses only; the old body may be gone by now and must not be read.
    ASSERT_NE(o->body, old);
    // The same count as before means that the old body was destroyed and not left in the world.
    EXPECT_EQ(scene->world->GetBodyCount(), bodies);
    EXPECT_EQ(o->body->GetPosition(), b2Vec2(1, 2));
    EXPECT_FLOAT_EQ(o->body->GetAngle(), 0.3f);
    EXPECT_EQ(o->body->GetLinearVelocity(), b2Vec2(4, -1));
    EXPECT_EQ(o->body->GetAngularVelocity(), 2);
    EXPECT_EQ(SingleBodyObject::objectOf(o->body), o);
}

TEST_F(PhysicalObjectTest, AOneWayPathStopsOnceAtItsEnd) {
    Mover* m = Mover::make(scene, designOf({{"path", "100,0"}, {"oneWay", "true"}, {"speed", "2"}}));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mode, MovableBodyObject::OneWay);
    EXPECT_TRUE(m->hasPath);
    // The path's 100 level units are 200 design pixels, or 1 m.
    EXPECT_NEAR(m->path->getSpline().length, 200, 1e-3);
    // 2 x 100 / 200: one path length per second at full speed.
    EXPECT_FLOAT_EQ(m->speed, 1);
    int steps = 0;
    float fastest = 0;
    // The limit of 600 steps keeps a mover that never stops from hanging the test.
    while (m->mode != MovableBodyObject::Still && steps < 600) {
        scene->gameStep(GameScene::kStep);
        fastest = std::max(fastest, m->body->GetLinearVelocity().x);
        ++steps;
    }
    EXPECT_EQ(m->mode, MovableBodyObject::Still);
    EXPECT_EQ(m->body->GetLinearVelocity(), b2Vec2(0, 0));
    // A second of speeding up covers a third of the path; the rest at full speed (1 m/s), no braking.
    EXPECT_NEAR(fastest, 1.0f, 0.05f);
    // Two thirds of a 1 m path at 1 m/s take 2/3 s, which with the first second makes about 1.67
    // s.
    EXPECT_NEAR(steps * GameScene::kStep, 1 + 2.0f / 3, 0.05f);
    const int stoppedAt = steps;
    // More steps after the stop show that the mover does not set off again.
    for (int i = 0; i < 30; ++i) {
        scene->gameStep(GameScene::kStep);
    }
    EXPECT_EQ(m->mode, MovableBodyObject::Still);
    EXPECT_GT(stoppedAt, 0);
}

TEST_F(PhysicalObjectTest, ABackAndForthPathTurnsAtBothEnds) {
    Mover* m = Mover::make(scene, designOf({{"path", "150,0"}, {"speed", "3"}}));
    ASSERT_EQ(m->mode, MovableBodyObject::BackAndForth);
    // Path dots: one every 26 design pixels (300 px: 11), and one more at the far end.
    ASSERT_EQ(m->pathDots->count(), 12);
    // The end dots are the faintest at 0.6. Each dot further in adds 0.0666, so dot 6, five away
    // from dot 11, has about 0.93.
    EXPECT_FLOAT_EQ(m->pathDots->objectAt(11)->color.a, 0.6f);
    EXPECT_FLOAT_EQ(m->pathDots->objectAt(6)->color.a, 0.6f + 0.0666f * 5);
    EXPECT_EQ(m->pathDots->objectAt(11)->getPos().x, 300);
    int turns = 0;
    float previous = m->direction;
    bool sawSlowing = false;
    for (int i = 0; i < 900; ++i) {
        scene->gameStep(GameScene::kStep);
        sawSlowing = sawSlowing || m->easePhase == MovableBodyObject::SlowingDown;
        // A turn shows as a change of direction between two steps, so the value before must be
        // kept.
        if (m->direction != previous) {
            ++turns;
            previous = m->direction;
        }
    }
    EXPECT_GE(turns, 4);
    EXPECT_TRUE(sawSlowing);
    const float x = toDesign(m->body->GetPosition().x);
    // The path runs from 0 to 300 pixels; 5 more on each side allow for overshoot at the turns.
    EXPECT_GE(x, -5);
    EXPECT_LE(x, 305);
}

TEST_F(PhysicalObjectTest, DesignsWithoutAPathStayStill) {
    brixtest::LogCapture log;
    // No path and a path of no length must both end as Still, with nothing left pending that a
    // contact could start.
    for (KaDictionary* design : {designOf({}), designOf({{"path", ""}}), designOf({{"path", "0,0"}})}) {
        // Only initWith runs here: the mode is settled there, before there is a body to move.
        MovableBodyObject* m = autorelease(kaAlloc<Mover>());
        ASSERT_NE(m->initWith(scene, design, 0), nullptr);
        EXPECT_EQ(m->mode, MovableBodyObject::Still);
        EXPECT_EQ(m->pendingMode, MovableBodyObject::Still);
    }
    // Started on contact: the mode waits as the pending mode.
    Mover* waiting = Mover::make(scene, designOf({{"path", "50,50"}, {"startOnContact", "true"}}));
    EXPECT_EQ(waiting->mode, MovableBodyObject::Still);
    EXPECT_EQ(waiting->pendingMode, MovableBodyObject::BackAndForth);
    Mover* cyclic = Mover::make(scene, designOf({{"path", "50,0,50,50"}, {"cyclePath", "true"}, {"speed", "1"}}));
    EXPECT_EQ(cyclic->mode, MovableBodyObject::Cyclic);
    ASSERT_NE(cyclic->path, nullptr);
    // The class name tells the closed path from an open one, which the mode alone would not show.
    EXPECT_STREQ(cyclic->path->className(), "SmoothCyclePath");
}

TEST_F(PhysicalObjectTest, ACollectibleIsCollectedOnceByACollector) {
    worldtest::TestStar* star = autorelease(kaAlloc<worldtest::TestStar>());
    star->initWith(scene, designOf({}), 7);
    star->kind = GameBody::Star;
    // Kinds are single bits, so a mask can name several collectors: 64 for the candy and 2048 for
    // the hero.
    star->collectorMask = GameBody::Candy | GameBody::Hero;
    worldtest::TestPolygon* wall = object({{"shapeType", "circle"}});
    worldtest::TestPolygon* candy = object({{"shapeType", "circle"}});
    candy->kind = GameBody::Candy;
    // The handlers are called directly and without a contact, so the collectible's own rule is
    // tested apart from the listener. A level polygon is not in the mask and leaves the star as it
    // was.
    EXPECT_FALSE(star->handleBeginCollision(wall, star, nullptr));
    EXPECT_FALSE(star->collected);
    // Only as the second object of the pair.
    EXPECT_FALSE(star->handleBeginCollision(star, candy, nullptr));
    // The dispatcher puts the lower kind first, and the star's 8192 is above both collectors, so
    // in play the star arrives second as well.
    EXPECT_TRUE(star->handleBeginCollision(candy, star, nullptr));
    EXPECT_EQ(star->collectedBy, GameBody::Candy);
    // Already collected: a second touch is not claimed and cannot count twice.
    EXPECT_FALSE(star->handleBeginCollision(candy, star, nullptr));
    EXPECT_EQ(star->id, 7u);
}

// A material point is made from a world and a design name, with no scene involved, which is why it
// has none to give.
TEST_F(PhysicalObjectTest, MaterialPointsComeFromTheirDesign) {
    MaterialPoint* point = MaterialPoint::allocAndAutorelease()->initWith(
        scene->world, KaString::createWithUtf8("ropeMaterialPoint"), b2Vec2(1, 2));
    ASSERT_NE(point->body, nullptr);
    EXPECT_EQ(point->kind, GameBody::RopePoint);
    EXPECT_EQ(point->body->GetType(), b2_dynamicBody);
    EXPECT_EQ(point->body->GetPosition(), b2Vec2(1, 2));
    EXPECT_EQ(point->getScene(), nullptr);
    brixtest::LogCapture log;
    MaterialPoint* lost =
        MaterialPoint::allocAndAutorelease()->initWith(scene->world, KaString::createWithUtf8("no_such"), b2Vec2(0, 0));
    // An unknown design still gives back an object, only without a body, so a caller has to look
    // at the body and not at the pointer.
    EXPECT_EQ(lost->body, nullptr);
    EXPECT_TRUE(log.contains("no design \"no_such\""));
}

// Takes the scene and the world away separately, while a reference of the test's own keeps the
// object alive.
TEST_F(PhysicalObjectTest, AnObjectThatOutlivesItsSceneLetsGoOfBodyAndScene) {
    worldtest::TestPolygon* survivor = object({{"shapeType", "circle"}, {"body_type", "dynamic"}, {"density", "1"}});
    retain(survivor);
    GameScene* own = kaAlloc<GameScene>()->init();
    survivor->scene = own;
    // Frees the second scene while the object still names it; from then on getScene must give null
    // and not the dead scene.
    release(own);
    EXPECT_EQ(survivor->getScene(), nullptr);
    scene->deinitScene();
    // Closing the scene takes its world and every body in it, so the object must have dropped its
    // pointer by then.
    EXPECT_EQ(survivor->body, nullptr);
    release(survivor);
    // Sets the scene up again, as it was when the test began.
    scene->initScene();
}
