#include "game/world/scene/CheesyPath.h"
#include "tests/game/world/scene/SceneTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

using worldtest::designOf;

namespace {

class SceneStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        scene = env.newScene();
    }
    void TearDown() override { env.tearDown(); }

    worldtest::TestPolygon* faller(const char* x = "100") {
        return worldtest::bodyIn(scene,
                                 designOf({{"shapeType", "circle"},
                                           {"radius", "10"},
                                           {"x", x},
                                           {"y", "100"},
                                           {"body_type", "dynamic"},
                                           {"density", "1"},
                                           {"gravityScale", "1"}}),
                                 GameBody::LevelPolygon);
    }

    worldtest::WorldEnvironment env;
    GameScene* scene = nullptr;
};

// Schedules another object for removal when it is itself freed.
class Chained : public worldtest::TestPolygon {
public:
    void dealloc() override {
        if (next && getScene()) {
            getScene()->scheduleRemoveGameObject(next);
        }
        TestPolygon::dealloc();
    }
    SingleBodyObject* next = nullptr;
};

class RecordingState : public GameStateListener {
public:
    void onWin() override { events.push_back("win"); }
    void onLose() override { events.push_back("lose"); }
    void onStarCollected() override { events.push_back("star"); }
    std::vector<std::string> events;
};

class Owner : public GameSceneDelegate {
public:
    void onGamePreWon() override { ++preWins; }
    int preWins = 0;
};

} // namespace

TEST_F(SceneStepTest, OneStepPerFrameTwoWhenTheFrameIsLongAndNoMore) {
    struct Case {
        double frame;
        int steps;
    };
    const Case cases[] = {
        {0, 1}, {0.0167, 1}, {GameScene::kStep * 1.6, 1}, {0.02673, 2}, {0.1, 2}, {3.0, 2},
    };
    for (const Case& c : cases) {
        const int before = scene->frameCounter;
        scene->update(static_cast<float>(c.frame));
        EXPECT_EQ(scene->frameCounter - before, c.steps) << c.frame;
    }
    EXPECT_FALSE(GameScene::sceneSettingUp);
}

TEST_F(SceneStepTest, FrozenTimeStopsTheWorldAndTheTimers) {
    worldtest::TestPolygon* ball = faller();
    scene->timers.playRunning = true;
    scene->dt = 0;
    for (int i = 0; i < 10; ++i) {
        scene->update(0.0167f);
    }
    EXPECT_EQ(scene->frameCounter, 0);
    EXPECT_EQ(scene->timers.play, 0);
    EXPECT_EQ(scene->timers.banner, 0);
    EXPECT_EQ(ball->body->GetPosition().y, 1.0f);
    scene->dt = GameScene::kStep;
    scene->update(0.0167f);
    EXPECT_EQ(scene->frameCounter, 1);
    EXPECT_GT(ball->body->GetPosition().y, 1.0f);
    EXPECT_FLOAT_EQ(scene->timers.play, GameScene::kStep);
}

TEST_F(SceneStepTest, TheBannerEventComesOnceAfterFifteenSecondsOfPlayPerLevelStart) {
    for (int i = 0; i < 899; ++i) {
        scene->update(0.0167f);
    }
    EXPECT_TRUE(env.banners->events.empty());
    for (int i = 0; i < 200; ++i) {
        scene->update(0.0167f);
    }
    EXPECT_EQ(env.banners->events, std::vector<int>{5});
    // A restart starts the timer again.
    scene->deinitScene();
    scene->initScene();
    for (int i = 0; i < 1000; ++i) {
        scene->update(0.0167f);
    }
    EXPECT_EQ(env.banners->events, (std::vector<int>{5, 5}));
}

TEST_F(SceneStepTest, ScheduledObjectsAreDestroyedAfterTheStep) {
    worldtest::TestPolygon* a = faller("100");
    worldtest::TestPolygon* b = faller("200");
    Chained* first = autorelease(kaAlloc<Chained>());
    first->initWith(scene, designOf({{"shapeType", "circle"}, {"x", "300"}}), GameBody::LevelPolygon);
    scene->addChild(first);
    worldtest::TestPolygon* second = faller("400");
    first->next = second;
    // Pool drained: the scene is their only owner now.
    KaAutoReleasePool::instance()->clearPool(true);
    const int bodies = scene->world->GetBodyCount();
    scene->scheduleRemoveGameObject(a);
    scene->scheduleRemoveGameObject(b);
    scene->scheduleRemoveGameObject(first);
    scene->scheduleRemoveGameObject(a);
    // Once each, in the order scheduled (not by address: the journal's removals follow this order).
    EXPECT_EQ(scene->removalSet, (std::vector<SingleBodyObject*>{a, b, first}));
    EXPECT_EQ(scene->world->GetBodyCount(), bodies);
    scene->update(0.0167f);
    // All three, and the one the first scheduled while it was freed, in the same step.
    EXPECT_EQ(scene->world->GetBodyCount(), bodies - 4);
    EXPECT_TRUE(scene->removalSet.empty());
    EXPECT_EQ(scene->children->nonNullCount, 1); // the cheesy path alone
    (void)second;
}

TEST_F(SceneStepTest, AnObjectFreedBeforeTheStepLeavesTheRemovalSet) {
    worldtest::TestPolygon* a = faller();
    KaAutoReleasePool::instance()->clearPool(true);
    scene->scheduleRemoveGameObject(a);
    scene->removeChild(a);
    EXPECT_TRUE(scene->removalSet.empty());
    scene->update(0.0167f);
}

TEST_F(SceneStepTest, StarsExciteTheHeroOnlyWhenSomethingElseTookThem) {
    RecordingState state;
    GameStateListener::install(&state);
    worldtest::TestHero* hero = autorelease(kaAlloc<worldtest::TestHero>());
    hero->initWith(scene, designOf({{"shapeType", "circle"}}), GameBody::Hero);
    scene->objects.heroes->addObject(hero);
    scene->onStarCollected(false, true);
    EXPECT_EQ(hero->excitements, 0);
    scene->onStarCollected(false, false);
    EXPECT_EQ(hero->excitements, 1);
    EXPECT_EQ(state.events, (std::vector<std::string>{"star", "star"}));
    scene->onGameWon();
    scene->onGameLost();
    EXPECT_EQ(state.events.back(), "lose");

    Owner owner;
    scene->delegate = &owner;
    scene->onCandyAte(nullptr);
    EXPECT_EQ(owner.preWins, 1);
    EXPECT_EQ(env.banners->events, std::vector<int>{6});
}

TEST_F(SceneStepTest, HittestAreas) {
    scene->hittestAreas.emplace_back(GameScene::NoGrowUp, std::make_unique<HittestArea>(HittestArea::fromOutline(
                                                              KaString::createWithUtf8("50,0,0,50"), Vector(10, 20))));
    // A triangle (10, 20), (110, 20), (10, 120): inside, on its edge, outside.
    EXPECT_TRUE(scene->testPointAgainstArea(Vector(30, 40), GameScene::NoGrowUp));
    EXPECT_TRUE(scene->testPointAgainstArea(Vector(60, 70), GameScene::NoGrowUp));
    EXPECT_TRUE(scene->testPointAgainstArea(Vector(10, 20), GameScene::NoGrowUp));
    EXPECT_FALSE(scene->testPointAgainstArea(Vector(100, 100), GameScene::NoGrowUp));
    EXPECT_FALSE(scene->testPointAgainstArea(Vector(5, 40), GameScene::NoGrowUp));
    EXPECT_FALSE(scene->testPointAgainstArea(Vector(30, 40), static_cast<GameScene::HittestAreaType>(2)));
    // An outline of fewer than three points is no area.
    const HittestArea line = HittestArea::fromOutline(KaString::createWithUtf8("50,0"), Vector());
    EXPECT_FALSE(line.contains(Vector(0, 0)));
    EXPECT_FALSE(line.contains(Vector(25, 0)));
}

TEST(CandyRibbon, EightTrianglesPerSegmentFromRedToWhite) {
    std::vector<CandyTrailPoint> trail;
    for (int i = 0; i < 5; ++i) {
        trail.push_back({static_cast<float>(10 * i), 0, 1});
    }
    std::vector<Vector> vertices;
    std::vector<RGBAColor> colors;
    buildCandyRibbon(trail, vertices, colors);
    ASSERT_EQ(vertices.size(), 4u * 24);
    ASSERT_EQ(colors.size(), vertices.size());
    // The oldest segment: transparent red, with no width at its start (no previous normal).
    EXPECT_EQ(colors[0], RGBAColor(1, 0, 0, 0));
    EXPECT_EQ(vertices[0], Vector(0, 0));
    // Its end side is 10 px wide on each side (t = 0), 15 px for the outer strip.
    EXPECT_EQ(vertices[1], Vector(10, -15));
    // t = 0.5 for segment 2: pure orange.
    EXPECT_EQ(colors[48], RGBAColor(247.0f / 255, 148.0f / 255, 29.0f / 255, 0.12f));
    // The last segment (t = 0.75): halfway to faint white.
    const RGBAColor& last = colors[72];
    EXPECT_NEAR(last.a, 0.185f, 1e-5);
    std::vector<CandyTrailPoint> shortTrail(trail.begin(), trail.begin() + 4);
    vertices.clear();
    buildCandyRibbon(shortTrail, vertices, colors);
    EXPECT_TRUE(vertices.empty());
}

// The water's frame-rate sample: only intervals under a tenth of a second are samples, the hundredth completes it,
// and the running average, which leans to the latest frames, decides.
TEST(WaterTimingSample, CountsOnlyFrameIntervalsAndCompletesAtTheHundredth) {
    WaterTimingSample sample;
    int64_t clock = 5000000000;
    EXPECT_FALSE(sample.addReading(clock)); // since the clock's start: no frame
    EXPECT_EQ(sample.count, 0);
    EXPECT_FALSE(sample.addReading(clock += WaterTimingSample::kLongestIntervalNanoseconds));
    EXPECT_EQ(sample.count, 1);
    EXPECT_FALSE(sample.addReading(clock += WaterTimingSample::kLongestIntervalNanoseconds + 1));
    EXPECT_EQ(sample.count, 1);
    for (int i = 2; i < WaterTimingSample::kSamples; ++i) {
        EXPECT_FALSE(sample.addReading(clock += 25000000)) << i;
    }
    EXPECT_FALSE(sample.complete());
    EXPECT_TRUE(sample.addReading(clock += 25000000));
    EXPECT_TRUE(sample.complete());
    EXPECT_NEAR(sample.average, 25e6, 1);
    // 25 ms frames: slow for a step of 16.7 ms (over 1.3 steps), not for one of 20 ms.
    EXPECT_TRUE(sample.slowerThan(GameScene::kStep));
    EXPECT_FALSE(sample.slowerThan(0.02f));
}
