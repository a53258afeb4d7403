/*
 * Checks two listeners on a scene's physics: a generator that samples the velocities of candies on
 * each update and plays a swoosh when one is flung, and a record of hard impacts that merges
 * repeats and forgets them after a while. The fixture sets up the environment before the scene,
 * and gives the generator both the scene's world and the impact record. Tests drive time by hand,
 * either through update() or by stepping the world, so the two effects can be looked at apart. The
 * remaining tests cover the running means behind the swoosh and the set of looping sounds.
 */
#include "game/world/scene/CollisionEffects.h"
#include "tests/game/world/scene/SceneTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

using worldtest::designOf;

namespace {

class CollisionEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        scene = env.newScene();
        collisions = DeltaCollision::allocAndAutorelease();
        collisions->init();
        // Impacts live for 0.2 seconds, and two of the same pair closer than 15 design pixels
        // count as one. The expected counts below follow from these two values.
        collisions->duration = 0.2f;
        collisions->minDistance = 15;
        generator = UniversalSoundGenerator::allocAndAutorelease()->initWith(scene->world, collisions);
        scene->addChild(generator);
    }
    void TearDown() override { env.tearDown(); }

    // Makes a disc of 0.1 m radius; x and y are in level units, so 100 is 1 m. The design is made
    // of text, hence the string arguments.
    worldtest::TestPolygon* body(GameBodyType kind, const char* x, const char* y, const char* type = "dynamic") {
        return worldtest::bodyIn(
            scene,
            designOf(
                {{"shapeType", "circle"}, {"radius", "20"}, {"x", x}, {"y", y}, {"body_type", type}, {"density", "1"}}),
            kind);
    }
    // Picks out the two ids that count as a swoosh, so that another sound played meanwhile does
    // not disturb the counts.
    std::vector<int> swooshes() const {
        std::vector<int> out;
        for (int id : env.sounds->played) {
            if (id == 264 || id == 265) {
                out.push_back(id);
            }
        }
        return out;
    }

    worldtest::WorldEnvironment env;
    GameScene* scene = nullptr;
    DeltaCollision* collisions = nullptr;
    UniversalSoundGenerator* generator = nullptr;
};

} // namespace

TEST_F(CollisionEffectsTest, AFlungCandySwooshesOnce) {
    worldtest::TestPolygon* candy = body(GameBody::Candy, "100", "100");
    // At rest for a while, then flung at 6 m/s with nothing to stop it.
    for (int i = 0; i < 6; ++i) {
        generator->update(GameScene::kStep);
    }
    EXPECT_TRUE(swooshes().empty());
    // The world is not stepped in this test, so the velocity stays as set and nothing but the
    // sampling decides the outcome.
    candy->body->SetLinearVelocity(b2Vec2(6, 0));
    generator->update(GameScene::kStep);
    ASSERT_EQ(swooshes().size(), 1u);
    // Still flying: its five-sample average is above 1 m/s from now on.
    for (int i = 0; i < 30; ++i) {
        generator->update(GameScene::kStep);
    }
    EXPECT_EQ(swooshes().size(), 1u);
    // Not fast enough to swoosh at all.
    worldtest::TestPolygon* slow = body(GameBody::WalkingCandy, "300", "100");
    generator->update(GameScene::kStep);
    slow->body->SetLinearVelocity(b2Vec2(0, 2.5f));
    generator->update(GameScene::kStep);
    EXPECT_EQ(swooshes().size(), 1u);
    // Other kinds are never tracked.
    worldtest::TestPolygon* hero = body(GameBody::Hero, "500", "100");
    hero->body->SetLinearVelocity(b2Vec2(9, 0));
    generator->update(GameScene::kStep);
    generator->update(GameScene::kStep);
    EXPECT_EQ(swooshes().size(), 1u);
    // The two candies have a calculator each, while the hero got none in spite of its speed.
    EXPECT_EQ(generator->calculators.size(), 2u);
}

TEST_F(CollisionEffectsTest, CalculatorsOfBodiesThatLeftAreDropped) {
    worldtest::TestPolygon* candy = body(GameBody::Candy, "100", "100");
    generator->update(GameScene::kStep);
    EXPECT_EQ(generator->calculators.size(), 1u);
    // The body stays in the world and only its kind changes, which is enough for its calculator to
    // be dropped.
    candy->kind = GameBody::DeadCandy;
    generator->update(GameScene::kStep);
    EXPECT_TRUE(generator->calculators.empty());
}

TEST_F(CollisionEffectsTest, HardImpactsBetweenKickableObjectsAreRemembered) {
    struct Case {
        float speed;
        GameBodyType first, second;
        int polygonKind;
        size_t recorded;
    };
    // The first two cases lie close on either side of the limit. In the others the speed would be
    // enough, so the kinds or the glass decide.
    const Case cases[] = {
        {2.0f, GameBody::Candy, GameBody::LevelPolygon, ScenePolygon::Static, 1}, // 0.026 + 0.076 > 0.1
        {1.9f, GameBody::Candy, GameBody::LevelPolygon, ScenePolygon::Static, 0}, // 0.0247 + 0.0686 < 0.1
        {3.0f, GameBody::Candy, GameBody::Star, ScenePolygon::Static, 0},         // a star is not kickable
        {3.0f, GameBody::Hero, GameBody::LevelPolygon, ScenePolygon::Glass, 0},   // glass comes first: no record
        {3.0f, GameBody::Candy, GameBody::Hero, ScenePolygon::Static, 1},
    };
    for (const Case& c : cases) {
        collisions->impacts.clear();
        worldtest::TestPolygon* mover = body(c.first, "100", "100");
        // The centres are 0.19 m apart and the radii add up to 0.2 m, so the discs already touch
        // and a single step yields the contact.
        worldtest::TestPolygon* still = body(c.second, "119", "100", "static");
        still->polygonKind = c.polygonKind;
        mover->body->SetLinearVelocity(b2Vec2(c.speed, 0));
        scene->world->Step(GameScene::kStep, 15, 30);
        EXPECT_EQ(collisions->impacts.size(), c.recorded) << c.speed << " " << c.first << "/" << c.second;
        if (c.recorded) {
            // The contact's first point, in design pixels, between the two.
            EXPECT_GT(collisions->impacts[0].point.x, 200);
            EXPECT_LT(collisions->impacts[0].point.x, 240);
        }
        // The next case puts its pair in the same two places, so these bodies must be gone first,
        // or it would collide with them as well.
        scene->removeChild(mover);
        scene->removeChild(still);
        mover->destroyB2Body();
        still->destroyB2Body();
    }
}

TEST_F(CollisionEffectsTest, ImpactsAreDeduplicatedByPairAndDistanceAndExpire) {
    worldtest::TestPolygon* a = body(GameBody::Candy, "0", "0");
    worldtest::TestPolygon* b = body(GameBody::Hero, "0", "0");
    // The place of an impact is the point passed in; both bodies sit at the origin throughout.
    collisions->addNewCollision(a, b, Vector(100, 100));
    collisions->addNewCollision(a, b, Vector(110, 100)); // 10 px: the same impact
    EXPECT_EQ(collisions->impacts.size(), 1u);
    collisions->addNewCollision(a, b, Vector(120, 100)); // 20 px: another one
    collisions->addNewCollision(b, a, Vector(100, 100)); // the other order is another pair
    EXPECT_EQ(collisions->impacts.size(), 3u);
    collisions->update(0.15f);
    collisions->addNewCollision(a, b, Vector(300, 300));
    collisions->update(0.1f);
    // Clock 0.25 when checked next: the first three expired at 0.2, the last one (0.15 + 0.2) stays.
    collisions->update(0);
    ASSERT_EQ(collisions->impacts.size(), 1u);
    EXPECT_EQ(collisions->impacts[0].point, Vector(300, 300));
}

TEST(AVEvaluator, RunningMeansOfABodysVelocity) {
    b2World world(b2Vec2(0, 0));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    AVEvaluator evaluator;
    body->SetLinearVelocity(b2Vec2(5, 0));
    body->SetAngularVelocity(1);
    // Five readings fill the shortest window only, and the longer ones are left partly empty.
    for (int i = 0; i < 5; ++i) {
        evaluator.takeReadings(body);
    }
    EXPECT_NEAR(evaluator.linear.mean(0).x, 5, 1e-5);
    // The sum is divided by the whole window even before it is full: five readings of 5 over 14
    // places give about 1.79, not 5. A longer mean thus rises slowly after a start from rest.
    EXPECT_NEAR(evaluator.linear.mean(1).x, 5.0f * 5 / 14, 1e-5);
    EXPECT_NEAR(evaluator.angular.mean(3), 5.0f / 59, 1e-5);
}

TEST(LoopSoundHelper, IsOneSetForTheProcessEmptiedWithEveryTeardown) {
    worldtest::WorldEnvironment env;
    env.setUp();
    GameScene* scene = env.newScene();
    LoopSoundHelper::instance().insert(261);
    EXPECT_EQ(LoopSoundHelper::instance().count(261), 1u);
    // Read just before the teardown, so that stops made while the scene was being set up are not
    // counted.
    const int stops = env.sounds->stops;
    scene->deinitScene();
    EXPECT_TRUE(LoopSoundHelper::instance().empty());
    EXPECT_EQ(env.sounds->stops, stops + 1);
    env.tearDown();
}
