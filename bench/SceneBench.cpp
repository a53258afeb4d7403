// The element tree's frame beside its baseline, in one run:
//   update + draw of 1,000 image elements, each animated by a looping timeline (position, rotation, colour),
//   against the same 1,000 quads drawn straight through the single-texture batch with the same transforms;
//   and the tree's update alone, to split the frame between the walk with its timelines and the drawing.

#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times a tree of timeline-driven images against plain quads drawn from the same atlas. Scene
// builds the atlas and the tree before the clock starts, and its destructor frees them when the
// benchmark ends. The two drawing benchmarks need the shared headless GL context first, then go
// through beginFrame, one batch and glFinish in each iteration, so their times and draw call
// counts compare. Animation moves by a fixed step per iteration, whatever the real time spent.
constexpr int kElements = 1000;
constexpr int kQuads = 4;
constexpr float kFrame = 1.0f / 60;

KaPlatform::HeadlessGLContext* context() {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> c = KaPlatform::HeadlessGLContext::create(320, 480);
    return c.get();
}

// A 64 x 64 picture cut into four 32 x 32 quads, uploaded.
Texture2D* newAtlas() {
    // Colour and alpha share one value, so the pixels are valid as premultiplied alpha, which the
    // blend mode in beginFrame expects.
    std::vector<uint8_t> pixels(64 * 64 * 4, 180);
    Texture2D* t =
        kaAlloc<Texture2D>()->initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, 64, 64, true, true);
    t->setQuadsCapacity(kQuads);
    for (int i = 0; i < kQuads; ++i) {
        // Quads run row by row: i = 1 starts at (32, 0), i = 2 at (0, 32), i = 3 at (32, 32).
        Rectangle r{static_cast<float>(i % 2 * 32), static_cast<float>(i / 2 * 32), 32, 32};
        t->setQuadAt(&r, false, i, 1.0f);
    }
    return t;
}

// Scatters elements by index alone, so every run and both drawing benchmarks use the same places:
// i = 20 gives 740 % 600 = 140 and 1060 % 900 = 160.
Vector placeOf(int i) {
    return {static_cast<float>((i * 37) % 600), static_cast<float>((i * 53) % 900)};
}

// Drifts 40 units right, turns half a turn and fades to half, then starts over.
Timeline* newDrift(int i) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->loopType = TIMELINE_REPLAY;
    const Vector p = placeOf(i);
    // Seven loop lengths from 1 to 2.5 seconds keep the elements from restarting together: i = 6
    // gives 1 + 6 * 0.25 = 2.5.
    const float seconds = 1 + (i % 7) * 0.25f;
    t->addKeyFrame(KeyFrame::makePos(p.x, p.y, 0, 0));
    t->addKeyFrame(KeyFrame::makePos(p.x + 40, p.y, 3, seconds));
    t->addKeyFrame(KeyFrame::makeRotation(0, 0, 0));
    t->addKeyFrame(KeyFrame::makeRotation(180, 0, seconds));
    t->addKeyFrame(KeyFrame::makeColor({1, 1, 1, 1}, 0, 0));
    t->addKeyFrame(KeyFrame::makeColor({1, 1, 1, 0.5f}, 0, seconds));
    return t;
}

struct Scene {
    Texture2D* atlas = nullptr;
    BaseElement* root = nullptr;

    Scene() {
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(320, 480);
        ScreenSizeMgr::calculateScreenVariables();
        atlas = newAtlas();
        root = kaAlloc<BaseElement>()->init();
        root->setSize({640, 960});
        for (int i = 0; i < kElements; ++i) {
            Image* image = Image::create(atlas);
            image->setDrawQuad(i % kQuads);
            image->addAndPlayTimeline(newDrift(i));
            root->addChild(image);
        }
        // Drains what the set-up left in the pool, so that freeing it doesn't fall into the timed
        // loop.
        KaAutoReleasePool::instance()->clearPool(true);
    }
    ~Scene() {
        release(root);
        release(atlas);
        KaAutoReleasePool::instance()->clearPool(true);
    }
};

void beginFrame() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClear(GL_COLOR_BUFFER_BIT);
    KaGLBatch::setDefaultProjectionAndColor();
}

void BM_Tree1000Images_UpdateAndDraw(benchmark::State& state) {
    if (!context()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Scene scene;
    uint64_t calls = 0;
    for (auto _ : state) {
        const uint64_t before = kaGLDrawCallCount();
        beginFrame();
        scene.root->update(kFrame);
        startBatchSingleTextureDrawing();
        scene.root->draw();
        finishBatchSingleTextureDrawing();
        // Waits for the GL work to complete, so the iteration's time covers the rendering and not
        // just the queuing of commands.
        glFinish();
        // Overwritten each time: the counter reports the last frame's calls, not a sum.
        calls = kaGLDrawCallCount() - before;
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
}

void BM_Tree1000Images_UpdateOnly(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.root->update(kFrame);
        benchmark::DoNotOptimize(scene.root->getChild(0)->x);
    }
}

// The baseline: the same quads, each with its own rotation and colour, straight into the batch.
void BM_Straight1000Quads_Batched(benchmark::State& state) {
    if (!context()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    // Only the atlas and the screen set-up are used here; the tree is neither updated nor drawn.
    Scene scene;
    float time = 0;
    uint64_t calls = 0;
    for (auto _ : state) {
        const uint64_t before = kaGLDrawCallCount();
        beginFrame();
        time += kFrame;
        startBatchSingleTextureDrawing();
        for (int i = 0; i < kElements; ++i) {
            const Vector p = placeOf(i);
            // Half a turn per second, then back to zero: time 1.5 gives 0.5 * pi, a quarter turn.
            const float a = std::fmod(time, 1.0f) * 3.14159265f;
            Matrix3x3 m;
            m.m[0] = std::cos(a);
            m.m[1] = std::sin(a);
            m.m[3] = -m.m[1];
            m.m[4] = m.m[0];
            // The translation keeps the quad's centre, 16 units in from its corner, fixed while it
            // turns. With p = (0, 0) and a quarter turn it is (32, 0), and the centre (16, 16)
            // maps to (-16 + 32, 16 + 0), itself.
            m.m[6] = p.x + 16 - (m.m[0] * (p.x + 16) + m.m[3] * (p.y + 16));
            m.m[7] = p.y + 16 - (m.m[1] * (p.x + 16) + m.m[4] * (p.y + 16));
            KaGLBatch::applyAndPushMatrix(m);
            // Midway between the timeline's alphas of 1 and 0.5, with colour scaled alike to stay
            // premultiplied.
            KaGLBatch::applyAndPushColor({0.75f, 0.75f, 0.75f, 0.75f});
            scene.atlas->drawQuadAtPoint(i % kQuads, p, false);
            KaGLBatch::popColor();
            KaGLBatch::popMatrix();
        }
        finishBatchSingleTextureDrawing();
        glFinish();
        calls = kaGLDrawCallCount() - before;
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
}

BENCHMARK(BM_Tree1000Images_UpdateAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Straight1000Quads_Batched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree1000Images_UpdateOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
