// One frame of the heaviest shipped level ("ropes_and_stars.xml": three ropes of point bodies, a candy, three stars,
// the hero), built by the game's element factory: the scene's fixed step with every element's update, then its
// draw (rope strips in one call, grabs, candy, polygons, traces) in the headless GL context; beside the same
// level's bare physics step, in one run. The same frame of the heaviest level of pins and triggers
// ("trigger_gate.xml": a motorized world pin, a trigger, a plank, three stars). The draw calls of one frame are
// counted: a level should draw in a few dozen calls.

#include "game/elements/GameElementFactory.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>
#include <string>

namespace {

KaPlatform::HeadlessGLContext* context() {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> c = KaPlatform::HeadlessGLContext::create(320, 480);
    return c.get();
}

struct Level {
    GameScene* scene = nullptr;

    explicit Level(const char* file) {
        KaLog::setEchoToStderr(false);
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
        GameElementFactory::install();
        scene = kaAlloc<GameScene>()->init();
        scene->loadMap(worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/" + file));
        KaAutoReleasePool::instance()->clearPool(true);
    }
};

Level& level() {
    static Level* made = new Level("ropes_and_stars.xml");
    return *made;
}

Level& elementsLevel() {
    static Level* made = new Level("trigger_gate.xml");
    return *made;
}

void drawFrame(GameScene* scene) {
    glClear(GL_COLOR_BUFFER_BIT);
    KaGLBatch::setDefaultProjectionAndColor();
    scene->draw();
}

void frames(benchmark::State& state, GameScene* scene) {
    if (!context() || !context()->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    // The first frame compiles the shaders: not part of a frame.
    drawFrame(scene);
    glFinish();
    uint64_t calls = 0;
    for (auto _ : state) {
        const uint64_t before = kaGLDrawCallCount();
        scene->update(GameScene::kStep);
        drawFrame(scene);
        calls = kaGLDrawCallCount() - before;
        glFinish();
        KaAutoReleasePool::instance()->clearPool(true);
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
    state.counters["bodies"] = scene->world->GetBodyCount();
}

void BM_GameFrame(benchmark::State& state) {
    frames(state, level().scene);
}

void BM_GameFrameOfPinsAndTriggers(benchmark::State& state) {
    frames(state, elementsLevel().scene);
}

void BM_PhysicsStepOnly(benchmark::State& state) {
    b2World* world = level().scene->world;
    for (auto _ : state) {
        world->Step(GameScene::kStep, GameScene::kVelocityIterations, GameScene::kPositionIterations);
    }
    state.counters["bodies"] = world->GetBodyCount();
}

} // namespace

BENCHMARK(BM_PhysicsStepOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrameOfPinsAndTriggers)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
