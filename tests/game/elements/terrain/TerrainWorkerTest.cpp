// The terrain's worker: results reach the terrain in the order its tasks ran, a terrain freed while its task runs
// leaves nothing behind, and a hole made with no finger down is cut at the next updates.

#include "game/elements/terrain/TerrainWorker.h"
#include "game/elements/terrain/ModifiableTerrain.h"
#include "game/elements/terrain/TerrainRenderData.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/MainThread.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/terrain/IceSlab.h"

#include <gtest/gtest.h>

#include <box2d/b2_body.h>

#include <thread>
#include <vector>

namespace {

using KaNative::MainThreadQueue;

terrain::Paths squareShape() {
    terrain::Path path;
    EXPECT_TRUE(terrain::outlineToPath({{0, 0}, {400, 0}, {400, 100}, {0, 100}}, path));
    return {path};
}

// Tasks started back to back, a slow one before each quick one (no wait in between but the worker's own refusal
// while one runs): the quick ones never overtake, and every result reaches the inbox in the order its task started.
TEST(TerrainWorkerTest, ResultsArriveInTheOrderTheTasksRan) {
    auto inbox = std::make_shared<terrain::Inbox>();
    for (unsigned serial = 0; serial < 6; ++serial) {
        terrain::TaskInput input;
        const bool slow = serial % 2 == 0;
        input.kind = slow ? terrain::TaskKind::Combine : terrain::TaskKind::Cut;
        input.serial = serial;
        input.shape = squareShape();
        for (int i = 0; i < (slow ? 200 : 1); ++i) {
            input.dig.circles.push_back({Vector(2.0f * static_cast<float>(i) + 50.0f * serial, 50), 20});
        }
        while (!terrain::Worker::start(inbox, input)) {
            std::this_thread::yield();
        }
    }
    terrain::Worker::waitIdle();
    EXPECT_TRUE(inbox->results.empty());
    MainThreadQueue::deliver(0);
    ASSERT_EQ(inbox->results.size(), 6u);
    for (unsigned serial = 0; serial < 6; ++serial) {
        EXPECT_EQ(inbox->results[serial]->serial, serial);
        EXPECT_EQ(inbox->results[serial]->kind, serial % 2 ? terrain::TaskKind::Cut : terrain::TaskKind::Combine);
    }
    EXPECT_TRUE(inbox->results[1]->cut.changed);
}

class TerrainSceneTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override {
        player.tearDown();
        ModifiableTerrain::settleWorker();
    }
    ModifiableTerrain* loadTerrain() {
        if (!loadIceSlab(player) || player.scene->objects.modifiableTerrains.size() != 1) {
            return nullptr;
        }
        return static_cast<ModifiableTerrain*>(player.scene->objects.modifiableTerrains.front().get());
    }
    void step(int count) {
        for (int i = 0; i < count; ++i) {
            player.scene->update(GameScene::kStep);
            ModifiableTerrain::settleWorker();
        }
    }
    playtest::Player player;
};

TEST_F(TerrainSceneTest, HoleWithNoFingerDownIsCutAtTheNextUpdates) {
    ModifiableTerrain* ground = loadTerrain();
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(ground->body, nullptr);
    const Vector centre(320, 380);
    ASSERT_TRUE(ground->containsPoint(centre));
    player.scene->makeHole(centre, 25);
    step(2);
    EXPECT_EQ(ground->appliedCuts, 1u);
    EXPECT_FALSE(ground->containsPoint(centre));
    EXPECT_TRUE(ground->containsPoint(Vector(320, 346)));
    ASSERT_NE(ground->body, nullptr);
    EXPECT_EQ(ground->getAllShapeContours().size(), 2u);

    // Everything dug: no body, and later cuts change nothing.
    player.scene->makeHole(Vector(320, 380), 1000);
    step(2);
    EXPECT_EQ(ground->body, nullptr);
    EXPECT_TRUE(ground->getAllShapeContours().empty());
    player.scene->makeHole(Vector(320, 380), 10);
    step(2);
    EXPECT_EQ(ground->body, nullptr);
}

// A deterministic play (the level player's, a hint replay) does its terrain work on the main thread: the cut is
// taken at the update after the one that started it, whatever the worker does (here another terrain's long task
// holds it), and no update waits for the worker (a wait in a frame stops the test run).
TEST_F(TerrainSceneTest, ADeterministicPlayTakesTheCutAtTheNextUpdateWithoutWaitingForTheWorker) {
    ModifiableTerrain* ground = loadTerrain();
    ASSERT_NE(ground, nullptr);
    ASSERT_TRUE(player.scene->deterministicWork);
    auto elsewhere = std::make_shared<terrain::Inbox>();
    terrain::TaskInput slow;
    slow.shape = squareShape();
    for (int i = 0; i < 400; ++i) {
        slow.dig.circles.push_back({Vector(static_cast<float>(i), 50), 20});
    }
    ASSERT_TRUE(terrain::Worker::start(elsewhere, slow));
    {
        KaNative::MainThread::Frame frame;
        player.scene->makeHole(Vector(320, 380), 25);
        player.scene->update(GameScene::kStep);
        EXPECT_EQ(ground->startedTasks, 1u);
        EXPECT_EQ(ground->appliedCuts, 0u) << "the result waits for its update";
        EXPECT_TRUE(ground->containsPoint(Vector(320, 380)));
        player.scene->update(GameScene::kStep);
        EXPECT_EQ(ground->appliedCuts, 1u);
        EXPECT_FALSE(ground->containsPoint(Vector(320, 380)));

        player.scene->makeHole(Vector(200, 380), 25);
        player.scene->update(GameScene::kStep);
        player.scene->update(GameScene::kStep);
        EXPECT_EQ(ground->appliedCuts, 2u);
        EXPECT_FALSE(ground->containsPoint(Vector(200, 380)));
    }
    ModifiableTerrain::settleWorker();
    EXPECT_EQ(elsewhere->results.size(), 1u) << "the other terrain's result lands as before";
}

TEST_F(TerrainSceneTest, LevelLeftMidDigFreesEverything) {
    ModifiableTerrain* ground = loadTerrain();
    ASSERT_NE(ground, nullptr);
    std::weak_ptr<terrain::Inbox> inbox = ground->inbox;
    player.scene->makeHole(Vector(320, 380), 25);
    player.scene->update(GameScene::kStep);
    // The cut task may still run while the level goes.
    player.scene->deinitScene();
    KaAutoReleasePool::instance()->clearPool(true);
    ModifiableTerrain::settleWorker();
    EXPECT_TRUE(inbox.expired());
}

TEST_F(TerrainSceneTest, StrokeHighlightsThenCutsOnFingerUp) {
    ModifiableTerrain* ground = loadTerrain();
    ASSERT_NE(ground, nullptr);
    GameScene* scene = player.scene;
    scene->processTouchDown(200, 380, 0);
    step(1);
    scene->processTouchMove(300, 380, 0);
    step(2);
    EXPECT_TRUE(scene->didMorphTerrain(0));
    EXPECT_FALSE(ground->renderData->digHighlight.empty());
    EXPECT_EQ(ground->appliedCuts, 0u);
    scene->processTouchUp(300, 380, 0);
    step(2);
    EXPECT_EQ(ground->appliedCuts, 1u);
    EXPECT_FALSE(ground->containsPoint(Vector(250, 380)));
    EXPECT_TRUE(ground->renderData->digHighlight.empty());
}

// A finger that never reaches the ice (a tap in the sky, a swipe through it) starts no chips, no burst, no sound and
// no cut; one that ends on the ice does.
TEST_F(TerrainSceneTest, ATouchOffTheIceChangesNothing) {
    ModifiableTerrain* ground = loadTerrain();
    ASSERT_NE(ground, nullptr);
    GameScene* scene = player.scene;
    ASSERT_FALSE(ground->containsPoint(Vector(40, 100)));
    ASSERT_FALSE(ground->containsPoint(Vector(600, 120)));
    const std::vector<Vector> contours = ground->getAllShapeContours().front();
    scene->processTouchDown(40, 100, 0);
    step(1);
    scene->processTouchUp(40, 100, 0);
    step(2);
    scene->processTouchDown(40, 100, 0);
    step(1);
    scene->processTouchMove(320, 110, 0);
    step(1);
    scene->processTouchMove(600, 120, 0);
    step(1);
    scene->processTouchUp(600, 120, 0);
    step(3);
    EXPECT_FALSE(scene->didMorphTerrain(0));
    EXPECT_TRUE(ground->renderData->digPoints.empty());
    EXPECT_EQ(ground->renderData->bursts, 0);
    EXPECT_EQ(ground->renderData->cutSounds, 0);
    EXPECT_FALSE(ground->digSoundOn);
    EXPECT_EQ(ground->appliedCuts, 0u);
    EXPECT_EQ(ground->getAllShapeContours().front().size(), contours.size());

    // From the sky down into the ice: chips where it digs, and the cut.
    scene->processTouchDown(200, 100, 0);
    step(1);
    scene->processTouchMove(200, 420, 0);
    step(2);
    EXPECT_TRUE(scene->didMorphTerrain(0));
    scene->processTouchUp(200, 420, 0);
    step(3);
    EXPECT_EQ(ground->appliedCuts, 1u);
    EXPECT_FALSE(ground->containsPoint(Vector(200, 400)));
}

} // namespace
