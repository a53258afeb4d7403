// The flows' and the water's own share of a frame on the heaviest of their shipped levels, with flat atlases in
// memory standing in for the sparkles and the water: the flow renderer's step and its one additive batch
// ("flow_lift.xml"), the same with no pixel filled (the renderer's own work), the renderer's build at the level's
// start, and the water's update, its two drawing passes and the refraction pass of the whole frame
// ("water_swing.xml"). Beside them, in the same run, the frame's fixed cost: clearing and setting up the target.
// Together the two should stay well under 2 ms.

#include "game/elements/GameElementFactory.h"
#include "game/elements/flow/Flow.h"
#include "game/elements/flow/FlowRenderer.h"
#include "game/elements/water/Water.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

KaPlatform::HeadlessGLContext* currentsContext() {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> c = KaPlatform::HeadlessGLContext::create(320, 480);
    return c.get();
}

brixtest::TestResources& currentsArt() {
    static brixtest::TestResources* art = [] {
        auto* made = new brixtest::TestResources(nullptr, brixtest::TestResources::NOTHING);
        made->addTexture(99, brixtest::newGridAtlas(99, 512, 8, {{255, 230, 160, 255}}));
        made->addTexture(201, brixtest::newGridAtlas(201, 512, 4, {{80, 150, 220, 200}}));
        return made;
    }();
    return *art;
}

GameScene* currentsLevel(const char* file) {
    KaLog::setEchoToStderr(false);
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    currentsArt();
    worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml");
    GameElementFactory::install();
    GameScene* scene = kaAlloc<GameScene>()->init();
    scene->loadMap(worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/" + file));
    KaAutoReleasePool::instance()->clearPool(true);
    return scene;
}

void startFrame() {
    glClear(GL_COLOR_BUFFER_BIT);
    KaGLBatch::setDefaultProjectionAndColor();
}

void BM_FrameBaseline(benchmark::State& state) {
    if (!currentsContext() || !currentsContext()->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state) {
        startFrame();
        glFinish();
    }
}

// flow_lift's flow with its steady number of sparkles; null (and the benchmark skipped) without a GL context.
Flow* steadyFlow(benchmark::State& state) {
    if (!currentsContext() || !currentsContext()->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return nullptr;
    }
    static GameScene* scene = currentsLevel("flow_lift.xml");
    static Flow* flow = [] {
        Flow* f = static_cast<Flow*>(scene->objects.flows->objectAt(0));
        for (int i = 0; i < 200; ++i) {
            f->renderer->advance(GameScene::kStep);
        }
        return f;
    }();
    return flow;
}

void BM_FlowRenderer(benchmark::State& state) {
    Flow* flow = steadyFlow(state);
    if (!flow) {
        return;
    }
    for (auto _ : state) {
        startFrame();
        flow->renderer->advance(GameScene::kStep);
        flow->draw();
        glFinish();
    }
    state.counters["sparkles"] =
        static_cast<double>(static_cast<FlowMainRenderer*>(flow->renderer.get())->sparkles().size());
}

// The same frame with an empty scissor box: every sparkle is still started, moved, placed and put into the batch,
// but the rasteriser fills no pixel, so what is left is the renderer's own work.
void BM_FlowRendererWithoutFill(benchmark::State& state) {
    Flow* flow = steadyFlow(state);
    if (!flow) {
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    for (auto _ : state) {
        startFrame();
        flow->renderer->advance(GameScene::kStep);
        flow->draw();
        glFinish();
    }
    glDisable(GL_SCISSOR_TEST);
}

// What a flow's renderer costs once, when the level is built: its guide lines and the curves it keeps.
void BM_FlowRendererBuild(benchmark::State& state) {
    static GameScene* scene = currentsLevel("flow_lift.xml");
    Flow* flow = static_cast<Flow*>(scene->objects.flows->objectAt(0));
    for (auto _ : state) {
        FlowMainRenderer renderer(&flow->data);
        benchmark::DoNotOptimize(renderer.spawnRate());
    }
}

void BM_WaterSurface(benchmark::State& state) {
    if (!currentsContext() || !currentsContext()->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    static GameScene* scene = currentsLevel("water_swing.xml");
    auto* water = static_cast<Water*>(scene->objects.water);
    for (auto _ : state) {
        startFrame();
        water->update(GameScene::kStep);
        water->drawLayer(0);
        water->drawLayer(1);
        glFinish();
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

void BM_WaterFrameWithRefraction(benchmark::State& state) {
    if (!currentsContext() || !currentsContext()->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    static GameScene* scene = currentsLevel("water_swing.xml");
    for (auto _ : state) {
        startFrame();
        scene->update(GameScene::kStep);
        scene->draw();
        glFinish();
        KaAutoReleasePool::instance()->clearPool(true);
    }
    state.counters["refraction"] = scene->waterTarget ? 1 : 0;
}

} // namespace

BENCHMARK(BM_FrameBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlowRenderer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlowRendererWithoutFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlowRendererBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterSurface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterFrameWithRefraction)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
