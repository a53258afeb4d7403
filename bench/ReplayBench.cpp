// A hint replay of the heaviest shipped level ("ropes_and_stars.xml": three ropes of point bodies, a candy, three
// stars, the hero) played from its shipped journal, beside the same level played live from the moves file the
// journal was recorded from (the same play, touch for touch), in one run. Each iteration plays the first 300 steps (the
// level is built outside the timing); items are steps, so the rates compare per step. Playback should cost within a
// tenth of live play.

#include "game/elements/GameElementFactory.h"
#include "game/world/replay/LwRecorder.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tools/level-tool/LevelPlay.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kReplayLevel = "ropes_and_stars.xml";
constexpr int kReplaySteps = 300;

GameScene* freshScene() {
    KaLog::setEchoToStderr(false);
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    static bool ready = false;
    if (!ready) {
        worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
        GameElementFactory::install();
        ready = true;
    }
    GameScene* scene = kaAlloc<GameScene>()->init();
    scene->loadMap(worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/" + kReplayLevel));
    KaAutoReleasePool::instance()->clearPool(true);
    return scene;
}

void BM_LivePlay(benchmark::State& state) {
    levelplay::Moves moves;
    std::string error;
    if (!levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, kReplayLevel), &moves, &error)) {
        state.SkipWithError(("the level's moves do not read: " + error).c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        GameScene* scene = freshScene();
        state.ResumeTiming();
        for (int step = 0; step < kReplaySteps; ++step) {
            levelplay::movesAt(scene, moves, step);
            scene->update(GameScene::kStep);
        }
        state.PauseTiming();
        release(scene);
        KaAutoReleasePool::instance()->clearPool(true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kReplaySteps);
}

void BM_JournalPlayback(benchmark::State& state) {
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/" + LwRecorder::journalPath(kReplayLevel, 0),
                     std::ios::binary);
    const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        state.PauseTiming();
        GameScene* scene = freshScene();
        if (!scene->mainRecorder->parse(journal.data(), journal.size())) {
            state.SkipWithError("the level's journal does not play");
            release(scene);
            return;
        }
        scene->switchToPowers(1);
        state.ResumeTiming();
        for (int step = 0; step < kReplaySteps;) {
            // The player answers each hint at once.
            if (scene->currentHint && scene->replayPaused) {
                scene->processTouchDown(scene->currentHint->x, scene->currentHint->y, 0);
                scene->processTouchUp(scene->currentHint->x, scene->currentHint->y, 0);
            }
            const int before = scene->frameCounter;
            scene->update(GameScene::kStep);
            step += scene->frameCounter - before;
        }
        state.PauseTiming();
        release(scene);
        KaAutoReleasePool::instance()->clearPool(true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kReplaySteps);
}

} // namespace

BENCHMARK(BM_LivePlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalPlayback)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
