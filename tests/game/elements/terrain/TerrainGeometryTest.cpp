// The terrain's polygon arithmetic on small fixtures: the finger's shapes, refused outlines, cuts that make holes,
// split pieces or leave slivers, cuts that are dropped, the per-stroke highlight, and the triangulation adapter.

#include "game/elements/terrain/TerrainGeometry.h"
#include "fuzz/terrain/TerrainInput.h"
#include "game/elements/terrain/TerrainTriangulator.h"
#include "tests/game/elements/terrain/CraftedOutlines.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using terrain::DigInput;
using terrain::Path;
using terrain::Paths;

Path squarePath(float x0, float y0, float size) {
    Path path;
    EXPECT_TRUE(terrain::outlineToPath({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}, path));
    return path;
}

// Twice the area would be the sum of cross products: this is the area itself, pixels squared.
double triangleArea(const std::vector<b2Vec2>& metres) {
    double area = 0;
    for (size_t i = 0; i + 2 < metres.size(); i += 3) {
        const b2Vec2 a = metres[i], b = metres[i + 1], c = metres[i + 2];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area * 200 * 200;
}

size_t outerCount(const Paths& paths) {
    size_t n = 0;
    for (const Path& p : paths) {
        n += ClipperLib::Orientation(p) ? 1 : 0;
    }
    return n;
}

TEST(TerrainShapesTest, CircleAndCapsuleHaveTheFingersSize) {
    const Path circle = terrain::createCirclePath(Vector(100, 50), 30);
    ASSERT_EQ(circle.size(), 12u);
    for (const ClipperLib::IntPoint& p : circle) {
        EXPECT_NEAR(std::hypot(p.X / 1000.0 - 100, p.Y / 1000.0 - 50), 30, 0.01);
    }
    const Path capsule = terrain::createCapsulePath(Vector(0, 0), Vector(100, 0), 10);
    ASSERT_EQ(capsule.size(), 14u);
    // Half a turn around each end: the area of a 100 x 20 band and two half 12-gons.
    EXPECT_NEAR(std::fabs(ClipperLib::Area(capsule)) / 1e6, 2000 + 3 * 100, 15);
}

TEST(TerrainShapesTest, BadOutlinesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::vector<Vector> outline;
    } cases[] = {
        {"not a number", {{0, 0}, {nan, 0}, {10, 10}}},
        {"infinite", {{0, 0}, {inf, 0}, {10, 10}}},
        {"huge", {{0, 0}, {1e9f, 0}, {10, 10}}},
        {"two points", {{0, 0}, {10, 0}}},
        {"repeated points", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        Path path;
        EXPECT_FALSE(terrain::outlineToPath(c.outline, path)) << c.what;
        EXPECT_TRUE(path.empty()) << c.what;
    }
}

TEST(TerrainShapesTest, SelfCrossingOutlineBecomesItsFilledParts) {
    Path bowtie;
    ASSERT_TRUE(terrain::outlineToPath({{0, 0}, {100, 100}, {100, 0}, {0, 100}}, bowtie));
    terrain::Shape shape;
    ASSERT_TRUE(terrain::buildShape({bowtie}, shape));
    std::vector<b2Vec2> triangles;
    terrain::triangulateTree(shape.tree, -1, triangles);
    EXPECT_NEAR(triangleArea(triangles), 5000, 1);
}

TEST(TerrainCutTest, HoleInTheMiddleKeepsOnePieceWithAHole) {
    DigInput dig;
    dig.circles.push_back({Vector(100, 100), 30});
    const terrain::CutResult cut = terrain::cutShape({squarePath(0, 0, 200)}, dig, 30, 5);
    ASSERT_TRUE(cut.changed);
    ASSERT_EQ(cut.contours.size(), 2u);
    EXPECT_EQ(outerCount(cut.shape), 1u);
    // A 12-gon of radius 30 is 3 r^2.
    EXPECT_NEAR(triangleArea(cut.triangles), 40000 - 3 * 900, 2);
}

TEST(TerrainCutTest, SwipeAcrossSplitsThePiece) {
    DigInput dig;
    dig.firstPoints.push_back({Vector(-50, 100), 1});
    dig.capsules.push_back({Vector(-50, 100), Vector(250, 100), 1});
    const terrain::CutResult cut = terrain::cutShape({squarePath(0, 0, 200)}, dig, 30, 5);
    ASSERT_TRUE(cut.changed);
    EXPECT_EQ(outerCount(cut.shape), 2u);
    EXPECT_EQ(cut.contours.size(), 2u);
}

TEST(TerrainCutTest, SwipeWhoseEndsCoincideCutsACircle) {
    DigInput point;
    point.capsules.push_back({Vector(100, 100), Vector(100, 100.0001f), 1});
    DigInput circle;
    circle.circles.push_back({Vector(100, 100), 30});
    const Paths square = {squarePath(0, 0, 200)};
    EXPECT_NEAR(triangleArea(terrain::cutShape(square, point, 30, 5).triangles),
                triangleArea(terrain::cutShape(square, circle, 30, 5).triangles), 0.5);
}

TEST(TerrainCutTest, DiggingEverythingLeavesNoShape) {
    DigInput dig;
    dig.circles.push_back({Vector(10, 10), 100});
    const terrain::CutResult cut = terrain::cutShape({squarePath(0, 0, 20)}, dig, 30, 5);
    ASSERT_TRUE(cut.changed);
    EXPECT_TRUE(cut.shape.empty());
    EXPECT_TRUE(cut.triangles.empty());
    EXPECT_TRUE(cut.contours.empty());
}

// A stroke or a hole beside the shape takes nothing: no new shape, no re-triangulation, nothing for the terrain to
// show or play.
TEST(TerrainCutTest, CutThatMissesTheShapeChangesNothing) {
    DigInput dig;
    dig.firstPoints.push_back({Vector(-100, -100), 1});
    dig.capsules.push_back({Vector(-100, -100), Vector(300, -60), 1});
    dig.circles.push_back({Vector(1000, 1000), 40});
    EXPECT_FALSE(terrain::cutShape({squarePath(0, 0, 100)}, dig, 30, 5).changed);
    // Grazing it is a cut.
    dig.circles.push_back({Vector(120, 50), 25});
    EXPECT_TRUE(terrain::cutShape({squarePath(0, 0, 100)}, dig, 30, 5).changed);
}

TEST(TerrainCutTest, SliverAtTheLimitLosesItsTrianglesOnly) {
    // A 200-wide band cut down to a strip of 4 or 6 pixels squared, on either side of the limit of 5.
    for (const auto& [height, keeps] : {std::pair{0.02f, false}, std::pair{0.03f, true}}) {
        Path band;
        ASSERT_TRUE(terrain::outlineToPath({{0, 0}, {200, 0}, {200, 100 + height}, {0, 100 + height}}, band));
        Path cover;
        ASSERT_TRUE(terrain::outlineToPath({{-10, -10}, {210, -10}, {210, 100}, {-10, 100}}, cover));
        terrain::Shape shape;
        ClipperLib::Clipper clipper;
        clipper.AddPath(band, ClipperLib::ptSubject, true);
        clipper.AddPath(cover, ClipperLib::ptClip, true);
        Paths strip;
        ASSERT_TRUE(clipper.Execute(ClipperLib::ctDifference, strip));
        ASSERT_EQ(strip.size(), 1u);
        // A nibble at the strip's end: the cut must take something to be taken at all.
        DigInput dig;
        dig.circles.push_back({Vector(201, 100), 2});
        const terrain::CutResult cut = terrain::cutShape(strip, dig, 30, 5);
        ASSERT_TRUE(cut.changed);
        EXPECT_EQ(!cut.triangles.empty(), keeps) << height;
        // Its outline stays: the clean-up only drops far smaller pieces.
        EXPECT_EQ(cut.contours.size(), 1u) << height;
    }
}

TEST(TerrainCutTest, HoleTouchingTheOutlineIsDropped) {
    // A hole whose corner lies on the outline's corner cannot be triangulated as a hole: the cut is refused.
    ClipperLib::PolyTree tree;
    ClipperLib::Clipper clipper;
    Path outer = squarePath(0, 0, 100);
    Path hole;
    ASSERT_TRUE(terrain::outlineToPath({{0, 0}, {50, 40}, {40, 50}}, hole));
    ClipperLib::ReversePath(hole);
    clipper.AddPath(outer, ClipperLib::ptSubject, true);
    ASSERT_TRUE(clipper.Execute(ClipperLib::ctUnion, tree));
    ClipperLib::PolyNode& node = *tree.Childs.front();
    ClipperLib::PolyNode child;
    child.Contour = hole;
    node.Childs.push_back(&child);
    EXPECT_FALSE(terrain::checkTriangulationCompatibility(node));
    child.Contour = squarePath(30, 30, 10);
    EXPECT_TRUE(terrain::checkTriangulationCompatibility(node));
    node.Childs.pop_back();
}

TEST(TerrainCombineTest, EachStrokeKeepsItsOwnSweptArea) {
    DigInput dig;
    dig.firstPoints.push_back({Vector(50, 50), 1});
    dig.capsules.push_back({Vector(50, 50), Vector(50, 150), 1});
    dig.firstPoints.push_back({Vector(150, 50), 2});
    dig.circles.push_back({Vector(300, 300), 20});
    const terrain::CombineResult combined = terrain::combineStrokes({squarePath(0, 0, 200)}, dig, 30);
    ASSERT_EQ(combined.contours.size(), 3u);
    // The hole lies off the terrain: its area is kept, it covers nothing.
    EXPECT_TRUE(combined.triangles.at(0).empty());
    EXPECT_NEAR(triangleArea(combined.triangles.at(2)), 3 * 900, 2);
    EXPECT_GT(triangleArea(combined.triangles.at(1)), 3 * 900 + 100 * 60 - 100);

    // The next round grows from the swept area it was given.
    DigInput next;
    next.touchContours[2] = combined.contours.at(2);
    next.capsules.push_back({Vector(150, 50), Vector(150, 100), 2});
    const terrain::CombineResult grown = terrain::combineStrokes({squarePath(0, 0, 200)}, next, 30);
    EXPECT_NEAR(triangleArea(grown.triangles.at(2)), 3 * 900 + 50 * 60, 60);
}

// Crafted outlines within the budget are cut like any other: the cut changes the shape and leaves triangles (a hang
// here is the fault).
TEST(TerrainBudgetTest, CraftedOutlinesAreCut) {
    const struct {
        const char* what;
        std::vector<Vector> outline;
        Vector from, to;
    } cases[] = {
        {"jittered comb", craftedoutlines::jitteredComb(), Vector(-50, 200), Vector(1100, 250)},
        {"needle star", craftedoutlines::needleStar(500), Vector(0, 500), Vector(1000, 520)},
    };
    for (const auto& c : cases) {
        Path path;
        ASSERT_TRUE(terrain::outlineToPath(c.outline, path)) << c.what;
        terrain::Shape shape;
        ASSERT_TRUE(terrain::buildShape({path}, shape)) << c.what;
        const Paths closed = shape.closedPaths();
        ASSERT_LE(terrain::vertexCount(closed), terrain::kMaxShapeVertices) << c.what;
        DigInput dig;
        dig.firstPoints.push_back({c.from, 1});
        dig.capsules.push_back({c.from, c.to, 1});
        const terrain::CombineResult combined = terrain::combineStrokes(closed, dig, 30);
        EXPECT_FALSE(combined.triangles.at(1).empty()) << c.what;
        const terrain::CutResult cut = terrain::cutShape(closed, dig, 30, 5);
        EXPECT_TRUE(cut.changed) << c.what;
        EXPECT_FALSE(cut.overBudget) << c.what;
        EXPECT_FALSE(cut.triangles.empty()) << c.what;
        EXPECT_GT(outerCount(cut.shape), 1u) << c.what;
    }
}

// A cut whose clips or whose result would pass the budget is refused and says so; the shape stays.
TEST(TerrainBudgetTest, CutPastTheBudgetIsRefused) {
    // 1000 spikes make 2000 points; a cut through every spike adds more than the 48 left.
    const std::vector<Vector> star = craftedoutlines::needleStar(1000);
    Path path;
    ASSERT_TRUE(terrain::outlineToPath(star, path));
    ASSERT_EQ(path.size(), 2000u);
    DigInput ring;
    for (int k = 0; k < 60; ++k) {
        const double a = 2 * M_PI * k / 60;
        ring.circles.push_back(
            {Vector(static_cast<float>(500 + 300 * std::cos(a)), static_cast<float>(500 + 300 * std::sin(a))), 8});
    }
    terrain::CutResult cut = terrain::cutShape({path}, ring, 30, 5);
    EXPECT_FALSE(cut.changed);
    EXPECT_TRUE(cut.overBudget);
    EXPECT_TRUE(cut.shape.empty());

    // Clips of more points than the budget are not even united.
    DigInput many;
    for (size_t k = 0; k * 12 <= terrain::kMaxShapeVertices; ++k) {
        many.circles.push_back({Vector(static_cast<float>(k), 0), 5});
    }
    cut = terrain::cutShape({squarePath(0, 0, 100)}, many, 30, 5);
    EXPECT_FALSE(cut.changed);
    EXPECT_TRUE(cut.overBudget);
}

// Outlines of few points whose union would pass the budget are refused before the union is sorted out: by their
// crossings (the tangle) or by the union's own points (the lattice, 1600 crossings, 3364 points).
TEST(TerrainBudgetTest, OutlinesWhoseUnionPassesTheBudgetAreRefused) {
    const struct {
        const char* what;
        std::vector<std::vector<Vector>> outlines;
        size_t crossings;
        bool built;
        terrain::ShapeRefusal refusal;
    } cases[] = {
        {"tangle",
         {craftedoutlines::tangle(100)},
         terrain::kMaxShapeVertices + 1,
         false,
         terrain::ShapeRefusal::TooManyCrossings},
        {"lattice", craftedoutlines::lattice(20), 1600, false, terrain::ShapeRefusal::UnionTooLarge},
        {"small lattice", craftedoutlines::lattice(6), 144, true, terrain::ShapeRefusal::None},
        {"needle star", {craftedoutlines::needleStar(1000)}, 0, true, terrain::ShapeRefusal::None},
    };
    for (const auto& c : cases) {
        Paths paths;
        for (const std::vector<Vector>& outline : c.outlines) {
            ASSERT_TRUE(terrain::outlineToPath(outline, paths.emplace_back())) << c.what;
        }
        ASSERT_LE(terrain::vertexCount(paths), terrain::kMaxShapeVertices) << c.what;
        EXPECT_EQ(terrain::crossingCount(paths, terrain::kMaxShapeVertices), c.crossings) << c.what;
        terrain::Shape shape;
        terrain::ShapeRefusal refusal = terrain::ShapeRefusal::UnionFailed;
        EXPECT_EQ(terrain::buildShape(paths, shape, &refusal), c.built) << c.what;
        EXPECT_EQ(refusal, c.refusal) << c.what;
        EXPECT_EQ(shape.empty(), !c.built) << c.what;
        EXPECT_LE(terrain::vertexCount(shape.closedPaths()), terrain::kMaxShapeVertices) << c.what;
    }
}

// A finding of the terrain fuzz target (kept in its corpus): a comb touching itself, taken twice as two overlapping
// pieces of a level are. Its cut left a 762-point piece that only the library's strictly simple pass could sort
// out, which took it 150 ms to seconds before the cut was dropped all the same. Its work is counted first now: the
// cut is refused before that pass.
TEST(TerrainBudgetTest, ACutWhosePiecesCostTooMuchToMakeSimpleIsRefused) {
    const std::string text = brixtest::readFile(brixtest::fixturePath("terrain/touching_comb_cut"));
    ASSERT_FALSE(text.empty());
    const terrainfuzz::TerrainInput input = terrainfuzz::readTerrainInput(text);
    ASSERT_EQ(input.outlines.size(), 2u);
    terrain::Shape shape;
    ASSERT_TRUE(terrain::buildShape(input.outlines, shape));
    const Paths closed = shape.closedPaths();
    const terrain::CutResult cut =
        terrain::cutShape(closed, input.dig, terrain::kDefaultFingerRadius, terrain::kDefaultMinAreaSquare);
    EXPECT_FALSE(cut.changed);
    EXPECT_TRUE(cut.overBudget);
    EXPECT_TRUE(cut.shape.empty());
}

// Crossings are proper ones only: edges that touch, share a corner or run along each other do not count.
TEST(TerrainBudgetTest, CrossingsCountProperCrossingsOnly) {
    const struct {
        const char* what;
        Paths subject, clip;
        size_t crossings;
    } cases[] = {
        {"overlapping squares", {squarePath(0, 0, 10)}, {squarePath(5, 5, 10)}, 2},
        {"shared side", {squarePath(0, 0, 10)}, {squarePath(10, 0, 10)}, 0},
        {"corner on a side", {squarePath(0, 0, 10)}, {{{10000, 5000}, {20000, 0}, {20000, 10000}}}, 0},
        {"square inside", {squarePath(0, 0, 10)}, {squarePath(2, 2, 5)}, 0},
        {"apart", {squarePath(0, 0, 10)}, {squarePath(50, 0, 10)}, 0},
        {"bar through a square",
         {squarePath(0, 0, 10)},
         {{{-5000, 4000}, {15000, 4000}, {15000, 6000}, {-5000, 6000}}},
         4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terrain::crossingCount(c.subject, c.clip, 100), c.crossings) << c.what;
        EXPECT_EQ(terrain::crossingCount(c.clip, c.subject, 100), c.crossings) << c.what;
    }
    // Counting stops just past the limit.
    EXPECT_EQ(terrain::crossingCount({squarePath(0, 0, 10)}, {squarePath(5, 5, 10)}, 1), 2u);
    EXPECT_EQ(terrain::crossingCount({squarePath(0, 0, 10), squarePath(5, 5, 10)}, 0), 1u);
}

// A cut or a stroke crossing the shape's edges more often than the budget allows is refused before it is taken:
// five thin strokes across the 125-tooth comb cross each of its 500 tooth edges twice.
TEST(TerrainBudgetTest, CutCrossingPastTheBudgetIsRefused) {
    Path comb;
    ASSERT_TRUE(terrain::outlineToPath(craftedoutlines::jitteredComb(), comb));
    DigInput dig;
    for (int k = 0; k < 5; ++k) {
        const float y = 40.0f + 50.0f * k;
        dig.capsules.push_back({Vector(-50, y), Vector(1100, y), 1});
    }
    const terrain::CutResult cut = terrain::cutShape({comb}, dig, 2, 5);
    EXPECT_FALSE(cut.changed);
    EXPECT_TRUE(cut.overBudget);
    EXPECT_TRUE(cut.shape.empty());
    EXPECT_TRUE(terrain::combineStrokes({comb}, dig, 2).triangles.empty());

    // One stroke stays within it.
    dig.capsules.resize(1);
    EXPECT_TRUE(terrain::cutShape({comb}, dig, 2, 5).changed);
    EXPECT_EQ(terrain::combineStrokes({comb}, dig, 2).triangles.count(1), 1u);
}

// The clipping library's sweep stops at every distinct y and walks the edges it crosses there: a square is 2 stops
// and 6 edge steps; a comb whose tips wander stops at nearly every point and crosses most teeth at each stop.
TEST(TerrainBudgetTest, SweepWorkCountsTheEdgesAtEachStop) {
    EXPECT_EQ(terrain::sweepWork({squarePath(0, 0, 10)}), 8u);
    EXPECT_EQ(terrain::sweepWork({squarePath(0, 0, 10)}, {squarePath(0, 0, 10)}), 14u);
    EXPECT_EQ(terrain::sweepWork({}), 0u);
    std::vector<Vector> straight;
    for (int i = 0; i < 125; ++i) {
        const float x = 4.0f * i;
        straight.insert(straight.end(), {Vector(x, 0), Vector(x + 1, 300), Vector(x + 2, 0), Vector(x + 3, 300)});
    }
    straight.insert(straight.end(), {Vector(500, 400), Vector(0, 400)});
    Path even, jittered;
    ASSERT_TRUE(terrain::outlineToPath(straight, even));
    ASSERT_TRUE(terrain::outlineToPath(craftedoutlines::jitteredComb(500, 500), jittered));
    EXPECT_LT(terrain::sweepWork({even}), 2000u);
    EXPECT_GT(terrain::sweepWork({jittered}), 50000u);
}

// A comb of 2040 points whose tips wander by 5 pixels, dug across three teeth at its end (kept as a fixture and a
// fuzz seed): each pass of the library over it took a tenth to half a second, spent on every cut before the cut was
// refused all the same. Its work is counted first now: the terrain is not made of it, a cut of it is refused before
// the passes that meet and subtract it; a refused cut does less clipping than an accepted one on the 500-point comb.
TEST(TerrainBudgetTest, ACutTooCostlyToClipIsRefusedBeforeItIsClipped) {
    const std::string text = brixtest::readFile(brixtest::fixturePath("terrain/jittered_comb_2040"));
    ASSERT_FALSE(text.empty());
    const terrainfuzz::TerrainInput input = terrainfuzz::readTerrainInput(text);
    ASSERT_EQ(input.outlines.size(), 2u);
    ASSERT_EQ(input.dig.capsules.size(), 1u);
    const Path& comb = input.outlines[1];
    ASSERT_LE(comb.size(), terrain::kMaxShapeVertices);
    EXPECT_GT(terrain::sweepWork({comb}), terrain::kMaxClipWork / 4);

    terrain::Shape shape;
    terrain::ShapeRefusal refusal = terrain::ShapeRefusal::None;
    EXPECT_FALSE(terrain::buildShape({comb}, shape, &refusal));
    EXPECT_EQ(refusal, terrain::ShapeRefusal::TooMuchWork);
    EXPECT_STREQ(terrain::describe(refusal), "the outlines would take too long to clip");

    const terrain::CutResult refused =
        terrain::cutShape({comb}, input.dig, terrain::kDefaultFingerRadius, terrain::kDefaultMinAreaSquare);
    EXPECT_FALSE(refused.changed);
    EXPECT_TRUE(refused.overBudget);
    EXPECT_LE(refused.clipWork, terrain::kMaxClipWork);
    EXPECT_LT(refused.clipWork, terrain::sweepWork({comb}));

    Path small;
    ASSERT_TRUE(terrain::outlineToPath(craftedoutlines::jitteredComb(), small));
    DigInput across;
    across.firstPoints.push_back({Vector(-50, 200), 1});
    across.capsules.push_back({Vector(-50, 200), Vector(1100, 250), 1});
    const terrain::CutResult accepted = terrain::cutShape({small}, across, 30, 5);
    EXPECT_TRUE(accepted.changed);
    EXPECT_LE(accepted.clipWork, terrain::kMaxClipWork);
    EXPECT_GT(accepted.clipWork, refused.clipWork);
}

TEST(TerrainTriangulatorTest, HolesAreLeftOutAndBadContoursIgnored) {
    terrain::SweepContext context({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    context.AddHole({{2, 2}, {4, 2}, {4, 4}, {2, 4}});
    context.AddHole({{6, 6}, {std::numeric_limits<double>::quiet_NaN(), 6}, {8, 8}});
    std::vector<terrain::TriPoint> out;
    context.Triangulate(out);
    ASSERT_EQ(out.size() % 3, 0u);
    double area = 0;
    for (size_t i = 0; i < out.size(); i += 3) {
        area += std::fabs((out[i + 1].x - out[i].x) * (out[i + 2].y - out[i].y) -
                          (out[i + 1].y - out[i].y) * (out[i + 2].x - out[i].x)) /
                2;
    }
    EXPECT_NEAR(area, 96, 1e-6);

    std::vector<terrain::TriPoint> none;
    terrain::SweepContext({{0, 0}, {1, 1}, {2, 2}}).Triangulate(none);
    EXPECT_TRUE(none.empty());
}

} // namespace
