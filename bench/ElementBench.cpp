// Element trees: a 500-element tree built from its XML description against the same tree from its serialized
// form. Particles: one effect with 1,000 live particles updated and drawn per frame on the headless GL context,
// against 1,000 classic texture particles (one draw call) doing the same.

#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/Particles.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "tests/support/MemoryAtlas.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// 1 root + 33 groups of 14 parts + 37 parts of their own: 500 elements, each with a timeline of four tracks.
std::string treeXml() {
    const std::string timeline = "<Timeline ID='0'><Pos>0,0@0+10,5(2)@0.5+0,0@1</Pos><Scale>1,1+1.2,1.2(3)@0.3</Scale>"
                                 "<Color>1,1,1,0+1,1,1,1@0.2</Color><Action>AC_SV,self,0,1+AC_SV,self,0,0@1</Action>"
                                 "</Timeline><EmptyTimelines>1;2</EmptyTimelines>";
    std::string xml = "<FlashAnimation name='root' width='640' height='960'>" + timeline;
    // Counts the elements written so far and starts at 1 for the root. Each group adds 15 (its 14
    // parts and itself), so the count is 1 + 33 * 15 = 496 after the groups. Part names take their
    // number from it and so stay unique across groups.
    int count = 1;
    for (int g = 0; g < 33; ++g, ++count) {
        xml += "<BaseElement name='group" + std::to_string(g) + "' width='100' height='80' anchor='CENTER'>" + timeline;
        for (int p = 0; p < 14; ++p, ++count) {
            xml += "<BaseElement name='part" + std::to_string(count) + "' width='10' height='10'>" + timeline +
                   "</BaseElement>";
        }
        xml += "</BaseElement>";
    }
    // Tops the tree up to exactly 500: from 496 this writes loose496 to loose499, directly under
    // the root. A change to the group or part counts is evened out here as long as they stay below
    // 500 together.
    while (count < 500) {
        xml += "<BaseElement name='loose" + std::to_string(count++) + "'>" + timeline + "</BaseElement>";
    }
    return xml + "</FlashAnimation>";
}

// Built once, at the first call, and shared by both tree benchmarks, so that the serialized form
// is converted from the very text the XML benchmark parses.
const std::string& xmlText() {
    static const std::string text = treeXml();
    return text;
}

void ElementTreeFromXml(benchmark::State& state) {
    KaLog::setEchoToStderr(false);
    ElementFactory* factory = kaAlloc<ElementFactory>()->init();
    const std::string& xml = xmlText();
    for (auto _ : state) {
        XMLDocument* document = kaAlloc<XMLDocument>();
        document->parseData(KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size())));
        benchmark::DoNotOptimize(factory->generateElement(document->root));
        // Released only after the factory has read the tree of nodes, since root is reached
        // through the document.
        release(document);
        // Emptied in every pass, so that autoreleased objects don't pile up over the run. This
        // lies within the timed loop in both tree benchmarks, so the freeing counts in each of
        // them.
        KaAutoReleasePool::instance()->clearPool(true);
    }
    release(factory);
}
BENCHMARK(ElementTreeFromXml)->Unit(benchmark::kMillisecond);

void ElementTreeFromSerialized(benchmark::State& state) {
    KaLog::setEchoToStderr(false);
    ElementFactory* factory = kaAlloc<ElementFactory>()->init();
    // Converted once, before the loop: the timing covers loading the bytes, not making them. The
    // result must outlive the loop, as each pass wraps its bytes anew.
    const elementconvert::Result converted = elementconvert::convertXmlText(xmlText(), false);
    if (!converted.ok) {
        state.SkipWithError("the bench tree does not convert");
        return;
    }
    for (auto _ : state) {
        KaData* data = KaData::dataWithBytes(converted.bytes.data(), static_cast<int>(converted.bytes.size()));
        benchmark::DoNotOptimize(factory->generateElement(data));
        KaAutoReleasePool::instance()->clearPool(true);
    }
    state.counters["bytes"] = static_cast<double>(converted.bytes.size());
    release(factory);
}
BENCHMARK(ElementTreeFromSerialized)->Unit(benchmark::kMillisecond);

// ---- particles on the headless context ----

// The context and a frame of the design screen; false (and the benchmark skipped) without one.
std::unique_ptr<KaPlatform::HeadlessGLContext> startFrame(benchmark::State& state) {
    // The caller owns the context and must keep it until its last GL call; every later step here
    // needs it to be current.
    std::unique_ptr<KaPlatform::HeadlessGLContext> context = KaPlatform::HeadlessGLContext::create(320, 480);
    if (!context || !context->makeCurrent()) {
        state.SkipWithError("no headless GL context");
        return nullptr;
    }
    // A design screen of 640 x 960 on a target of 320 x 480, so two design units fall on one pixel
    // each way. Both sizes are set before the variables are calculated, and the projection is set
    // last.
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(320, 480);
    ScreenSizeMgr::calculateScreenVariables();
    glViewport(0, 0, 320, 480);
    glEnable(GL_BLEND);
    // Blending for premultiplied colours: the source is added as it is and the target is scaled by
    // 1 - alpha. A premultiplied 0.5 at alpha 0.5 over 0.4 gives 0.5 + 0.4 * 0.5 = 0.7.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    KaGLBatch::setDefaultProjectionAndColor();
    return context;
}

// One timed frame, the same for both kinds of particles. The step is a fixed 1/60 s, not the time
// really passed, so the motion per iteration doesn't depend on the machine's speed.
void frame(BaseElement* e, KaPlatform::HeadlessGLContext* context) {
    e->update(1.0f / 60);
    glClear(GL_COLOR_BUFFER_BIT);
    e->draw();
    // The frame's end, as the root view's: what was held back goes out (else it waits into the next frames).
    flushHeldTexturedQuads();
    context->present();
}

void EffectWith1000Particles(benchmark::State& state) {
    auto context = startFrame(state);
    if (!context) {
        return;
    }
    {
        // Declared after the context and before the effect: the effect is released and the pool
        // cleared while the atlas still stands, and the context goes last.
        brixtest::OneAtlasProvider atlas;
        using namespace KaF::ParticleSystem;
        // One burst of 1,000 particles that never die, each on its own drifting, spinning, fading path.
        std::optional<SystemParams> params = parseSystemParamsJson(R"({"layers": [{
            "emissionTime": {"value": 0}, "emissionDensity": {"value": 999},
            "rangedFormulaColor": {"a0": {"r": {"value": 1}, "g": {"value": 1}, "b": {"value": 1}, "a": {"value": 1}}},
            "rangedParticleParams": {
                "rangedLifetime": {"value": -4}, "rangedImageID": {"value": 0, "delta": 3},
                "rangedFormulaColor": {"a0": {"r": {"value": 1}, "g": {"value": 1}, "b": {"value": 1},
                                              "a": {"value": 1}}, "a3": {"a": {"value": 0.3}}, "a4": {"a": {"value": 3}}},
                "rangedFormulaScale": {"a0": {"value": 0.5, "delta": 1}},
                "rangedFormulaRotation": {"a1": {"value": -90, "delta": 180}},
                "rangedFormulaPosition": {"a3": {"x": {"value": 20}}, "a4": {"x": {"value": 2}}},
                "rangedFormulaDrainPosition": {"a0": {"y": {"value": 100}}},
                "rangedFormulaDrainSpeed": {"a0": {"value": 20}}},
            "particleInitialDirection": {"value": 0, "delta": 360},
            "particleInitialSpeed": {"value": 10, "delta": 40}}]})",
                                                                   "bench");
        KaParticleSystem* effect = KaParticleSystem::create();
        // The benchmark's own reference, needed because the pool is cleared before and during the
        // loop; the release after the loop matches it.
        retain(effect);
        effect->setPos(Vector(320, 480));
        effect->simulate(*params, nullptr, nullptr, true);
        // Clears what the set-up left behind, so that the first timed frame doesn't pay for it.
        KaAutoReleasePool::instance()->clearPool(true);
        for (auto _ : state) {
            frame(effect, context.get());
            KaAutoReleasePool::instance()->clearPool(true);
        }
        // The description has a single layer, hence emitter 0. Reporting its count after the loop
        // shows whether the load was still the intended one at the end of the run.
        state.counters["particles"] = effect->emitters->objectAt(0)->particleCount();
        release(effect);
        KaAutoReleasePool::instance()->clearPool(true);
    }
}
BENCHMARK(EffectWith1000Particles)->Unit(benchmark::kMicrosecond);

void ClassicParticles1000(benchmark::State& state) {
    auto context = startFrame(state);
    if (!context) {
        return;
    }
    {
        brixtest::OneAtlasProvider atlas;
        // No retain here, unlike the effect: the reference from kaAlloc is the benchmark's own and
        // is given back by the release below. The capacity equals the number started, so there is
        // room for all 1,000.
        Particles* particles = kaAlloc<Particles>()->initWithFirstLastQuadCapacity(quadId(99, 0), quadId(99, 3), 1000);
        particles->duration = -1;
        // Far longer than a run: at 1/60 s a frame, a life of a million seconds takes 60 million
        // frames, so the load stays level while it is timed.
        particles->life = 1e6f;
        particles->emitPosition = Vector(320, 480);
        particles->speed = 25;
        particles->speedVariance = 20;
        particles->directionVariance = 180;
        particles->rotationSpeedVariance = 90;
        particles->startColor = particles->endColor = RGBAColor(1, 1, 1, 1);
        particles->startSystem(1000);
        for (auto _ : state) {
            frame(particles, context.get());
            KaAutoReleasePool::instance()->clearPool(true);
        }
        state.counters["particles"] = particles->particleCount;
        release(particles);
        KaAutoReleasePool::instance()->clearPool(true);
    }
}
BENCHMARK(ClassicParticles1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
