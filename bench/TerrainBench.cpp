// One dig stroke on a 500-point terrain as the game does it: the stroke's area subtracted and the rest
// re-triangulated (the worker's part), then the render data (fill, rim, glints, border pieces) and the body rebuilt
// (the main thread's part). Beside it, as the baseline of the same run, the body rebuilt alone from the same
// triangles and the clip alone.

#include "game/elements/terrain/TerrainGeometry.h"
#include "game/elements/terrain/TerrainRenderData.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/scene/BodyFactory.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaDictionary.h"
#include "tests/game/elements/terrain/CraftedOutlines.h"
#include "tests/support/MemoryAtlas.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <cstdint>

namespace {

// A wavy blob of 500 points, about 600 x 300 pixels.
terrain::Paths wavyTerrain() {
    std::vector<Vector> outline;
    for (int i = 0; i < 500; ++i) {
        const double a = 2 * M_PI * i / 500;
        const double r = 1 + 0.06 * std::sin(17 * a) + 0.03 * std::sin(41 * a);
        outline.emplace_back(static_cast<float>(320 + 300 * r * std::cos(a)),
                             static_cast<float>(480 + 150 * r * std::sin(a)));
    }
    terrain::Path path;
    terrain::outlineToPath(outline, path);
    return {path};
}

// A finger's stroke across the middle: its first point and eight moves.
terrain::DigInput stroke() {
    terrain::DigInput dig;
    dig.firstPoints.push_back({Vector(80, 420), 1});
    Vector last(80, 420);
    for (int i = 1; i <= 8; ++i) {
        const Vector next(80 + 60.0f * i, 420 + 25.0f * std::sin(i * 0.8f));
        dig.capsules.push_back({last, next, 1});
        last = next;
    }
    return dig;
}

KaDictionary* terrainDesign() {
    KaDictionary* design = KaDictionary::create();
    design::setText(design, "body_type", "static");
    design::setText(design, "friction", "0.6");
    return design;
}

void BM_DigStroke(benchmark::State& state) {
    const terrain::Paths shape = wavyTerrain();
    const terrain::DigInput dig = stroke();
    b2World world(b2Vec2(0, 10));
    KaDictionary* design = terrainDesign();
    ModifiableTerrainRenderData render(nullptr);
    BorderPieceStyle pieces;
    pieces.atlas = brixtest::newGridAtlas(103, 256, 4, {{200, 200, 200, 255}});
    render.setBorderPieces(pieces);
    for (auto _ : state) {
        const terrain::CutResult cut = terrain::cutShape(shape, dig, 30, 5);
        render.setData(cut.contours, cut.triangles);
        b2Body* body = createBodyFor(&world, design, b2Vec2(0, 0), 0, &cut.triangles);
        benchmark::DoNotOptimize(body);
        // The game's next step pairs the new fixtures; without it the broad phase's move buffer, which a destroyed
        // fixture is searched for in, would grow without end.
        world.Step(0, 0, 0);
        world.DestroyBody(body);
    }
    state.counters["pieces"] = static_cast<double>(render.borderVertices.size() / 6);
    render.setBorderPieces(BorderPieceStyle{});
    release(pieces.atlas);
    KaAutoReleasePool::instance()->clearPool(true);
}
BENCHMARK(BM_DigStroke)->Unit(benchmark::kMicrosecond);

void BM_DigClipOnly(benchmark::State& state) {
    const terrain::Paths shape = wavyTerrain();
    const terrain::DigInput dig = stroke();
    for (auto _ : state) {
        benchmark::DoNotOptimize(terrain::cutShape(shape, dig, 30, -1).shape.size());
    }
}
BENCHMARK(BM_DigClipOnly)->Unit(benchmark::kMicrosecond);

// Crafted outlines at the edge of what a terrain accepts, each cut across by one stroke: a comb of 125 thin teeth
// whose points wander by a hundredth of a pixel (the cut leaves some 250 pieces), a star of 1000 needles round a
// 5-pixel core (2000 points, just under the budget), the comb under five thin strokes whose 5000 crossings
// with its edges pass the budget (refused before the subtraction), and a jittered comb of 2040 points, each pass of
// the clipping library over it half a second (refused before those passes, by their counted work). Against the
// 500-point blob's cut above: each must stay within 50 ms on one core; a refused cut costs less than an accepted one.
struct CraftedCut {
    terrain::Paths shape;
    terrain::DigInput dig;
    float fingerRadius = 30;
};

CraftedCut craftedCut(int which) {
    CraftedCut crafted;
    terrain::outlineToPath(which == 1   ? craftedoutlines::needleStar(1000)
                           : which == 3 ? craftedoutlines::jitteredComb(2040, 500)
                                        : craftedoutlines::jitteredComb(),
                           crafted.shape.emplace_back());
    if (which == 2) {
        crafted.fingerRadius = 2;
        for (int k = 0; k < 5; ++k) {
            const float y = 40.0f + 50.0f * k;
            crafted.dig.capsules.push_back({Vector(-50, y), Vector(1100, y), 1});
        }
        return crafted;
    }
    // The 2040-point comb is dug at its end, across three teeth: few crossings, all its points swept.
    const Vector from = which == 1 ? Vector(0, 480) : which == 3 ? Vector(-50, 150) : Vector(-50, 200);
    const Vector to = which == 1 ? Vector(1000, 470) : which == 3 ? Vector(12, 160) : Vector(1100, 250);
    crafted.dig.firstPoints.push_back({from, 1});
    crafted.dig.capsules.push_back({from, to, 1});
    return crafted;
}

void BM_CraftedOutlineCut(benchmark::State& state) {
    const CraftedCut crafted = craftedCut(static_cast<int>(state.range(0)));
    terrain::CutResult cut;
    for (auto _ : state) {
        cut = terrain::cutShape(crafted.shape, crafted.dig, crafted.fingerRadius, 5);
        benchmark::DoNotOptimize(cut.triangles.size());
    }
    state.counters["points"] = static_cast<double>(terrain::vertexCount(crafted.shape));
    state.counters["refused"] = cut.overBudget;
    state.counters["clip_work"] = static_cast<double>(cut.clipWork);
}
BENCHMARK(BM_CraftedOutlineCut)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The dig highlight of the same strokes (the worker's other task).
void BM_CraftedOutlineHighlight(benchmark::State& state) {
    const CraftedCut crafted = craftedCut(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            terrain::combineStrokes(crafted.shape, crafted.dig, crafted.fingerRadius).triangles.size());
    }
}
BENCHMARK(BM_CraftedOutlineHighlight)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Outlines refused at load: a 100-point tangle whose edges cross 4800 times, two 82-point sawtooth combs whose
// union would have 3364 points, and the 2040-point jittered comb, too costly to clip. All are refused within the same
// 50 ms.
void BM_CraftedOutlineBuild(benchmark::State& state) {
    const std::vector<std::vector<Vector>> outlines =
        state.range(0) == 0   ? std::vector<std::vector<Vector>>{craftedoutlines::tangle(100)}
        : state.range(0) == 1 ? craftedoutlines::lattice(20)
                              : std::vector<std::vector<Vector>>{craftedoutlines::jitteredComb(2040, 500)};
    terrain::Paths paths;
    for (const std::vector<Vector>& outline : outlines) {
        terrain::outlineToPath(outline, paths.emplace_back());
    }
    for (auto _ : state) {
        terrain::Shape shape;
        benchmark::DoNotOptimize(terrain::buildShape(paths, shape));
    }
}
BENCHMARK(BM_CraftedOutlineBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Baseline: the body alone, from the triangles the dig leaves.
void BM_BodyRebuildBaseline(benchmark::State& state) {
    const terrain::CutResult cut = terrain::cutShape(wavyTerrain(), stroke(), 30, 5);
    b2World world(b2Vec2(0, 10));
    KaDictionary* design = terrainDesign();
    for (auto _ : state) {
        b2Body* body = createBodyFor(&world, design, b2Vec2(0, 0), 0, &cut.triangles);
        benchmark::DoNotOptimize(body);
        // The game's next step pairs the new fixtures; without it the broad phase's move buffer, which a destroyed
        // fixture is searched for in, would grow without end.
        world.Step(0, 0, 0);
        world.DestroyBody(body);
    }
    state.counters["triangles"] = static_cast<double>(cut.triangles.size() / 3);
    KaAutoReleasePool::instance()->clearPool(true);
}
BENCHMARK(BM_BodyRebuildBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
