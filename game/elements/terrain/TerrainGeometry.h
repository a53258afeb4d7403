#pragma once
// The terrain's polygon arithmetic: outlines as Clipper's integer paths (design pixels times 1000, so that clipping
// is exact), the finger's circles and capsules, the swept-area union, the cut, and the polygon trees turned into
// contours (pixels) and triangles (metres). Pure functions of their inputs: the terrain worker runs them off the
// main thread, tests and benchmarks call them directly.

#include "kaframework/ios/Vector.h"

#include <box2d/b2_math.h>
#include <polyclipping/clipper.hpp>

#include <deque>
#include <map>
#include <vector>

namespace terrain {

using Path = ClipperLib::Path;
using Paths = ClipperLib::Paths;

// Pixels to clipping integers.
constexpr double kClipScale = 1000;
// The largest coordinate (pixels) an outline may use: far beyond any level, far inside Clipper's range.
constexpr float kMaxOutlineCoordinate = 100000;
// The most points a terrain's shape may have (outlines and holes together), and so the most any cut may leave: far
// beyond a shipped terrain and its digs, small enough that a cut stays a matter of milliseconds.
constexpr size_t kMaxShapeVertices = 2048;
// The most work a cut may spend making its pieces strictly simple, counted as each piece's points times those of
// its largest ring (the library walks each ring against itself and each split against the piece): about the 50 ms
// a cut aims at. A count, not a clock, so that a cut is refused alike on every machine; a 762-point piece of a
// jittered comb touching itself took 150 ms, larger ones seconds, before the cut was dropped all the same.
constexpr size_t kMaxStrictlySimpleWork = 100000;
// The most work one cut may have the clipping library do in all its passes (the clips' union, the test that they
// meet the shape, the subtraction, each piece's clean-up), counted by sweepWork before each pass: about 25 ns a unit,
// so 50 ms. A cut of the 500-point comb takes 0.2 M; one at the end of a 2040-point comb whose tips wander took 4 M,
// a tenth of a second to half a second, before it was dropped all the same. The dig highlight of a stroke has the
// same bound. A terrain whose outlines alone take more than a quarter of it could never be dug, and is not made.
constexpr size_t kMaxClipWork = 2000000;
// What making a terrain costs the level (LevelCost's units): per unit of sweepWork of its outlines' union, and per
// point (its spline sample, triangulation, body and rim).
constexpr uint64_t kClipWorkUnits = 25;
constexpr uint64_t kPointUnits = 300;
// The finger's radius and the smallest piece kept with collision, when the design gives none.
constexpr float kDefaultFingerRadius = 30;
constexpr float kDefaultMinAreaSquare = 5;

// 12 points around the centre (pixels in, integers out).
Path createCirclePath(Vector centre, float radius);
// 7 points around a, then 7 around b: the area a finger of that radius sweeps from a to b.
Path createCapsulePath(Vector a, Vector b, float radius);
// An outline in pixels as an integer path. False (and nothing appended) when a point is not finite or lies beyond
// kMaxOutlineCoordinate, or fewer than three points remain once repeated points are dropped.
bool outlineToPath(const std::vector<Vector>& outline, Path& out);

// A polygon set: outer contours and holes, each with its islands, in Clipper's tree nodes. The nodes are owned here,
// not by the tree's root (the library's own tree output is not used: see the source).
struct Shape {
    Shape() = default;
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    // The root: its children are the outer polygons.
    ClipperLib::PolyNode tree;
    std::deque<ClipperLib::PolyNode> nodes;
    // The closed paths of the tree (outlines and holes), the input of the next clip.
    Paths closedPaths() const;
    // Whether there is any outer polygon left.
    bool empty() const { return tree.ChildCount() == 0; }
};

// The points of every path together.
size_t vertexCount(const Paths& paths);
// The proper crossings (not touches) among the edges of paths, or between the edges of subject and those of clip;
// counting stops once it passes limit.
size_t crossingCount(const Paths& paths, size_t limit);
size_t crossingCount(const Paths& subject, const Paths& clip, size_t limit);
// The clipping library's work on these paths together: it sweeps a line across them, stopping at every distinct y
// of their points, and at each stop walks the edges the line crosses. Counted as those edges summed over the stops
// (jittered points make a stop of nearly every point), without running the library.
size_t sweepWork(const Paths& subject, const Paths& clip = {});
// Why outlines made no shape, for the one log line of a refusal.
enum class ShapeRefusal { None, TooManyPoints, TooManyCrossings, TooMuchWork, UnionFailed, UnionTooLarge, EmptyUnion };
const char* describe(ShapeRefusal refusal);
// The union of the outlines (non-zero fill) into shape. False when Clipper refuses, or when the outlines, their
// crossings or the union pass kMaxShapeVertices (shape is then empty); why goes into refusal when given (an
// empty union is not a refusal here: the caller decides whether it wants a polygon).
bool buildShape(const Paths& outlines, Shape& shape, ShapeRefusal* refusal = nullptr);
// Whether the node's holes can be triangulated: no hole shares a point with the outline or with another hole.
bool checkTriangulationCompatibility(const ClipperLib::PolyNode& node);
// Triangles of every top-level polygon of the tree (islands too), three corners each, metres, appended to out.
// With minAreaSquare >= 0 a piece of at most that area (pixels squared) and its islands give nothing.
void triangulateTree(const ClipperLib::PolyNode& root, float minAreaSquare, std::vector<b2Vec2>& out);
// Removes, at every level, children whose contour is empty or whose area (pixels squared) is at most limit / 1000.
void cleanUpNodeChildren(ClipperLib::PolyNode& node, double limit);
// Every contour of the tree (outlines and holes) in pixels, outer ones first at each level.
std::vector<std::vector<Vector>> contoursOf(const ClipperLib::PolyNode& root);

// A stroke's inputs, terrain-local pixels.
struct TouchPoint {
    Vector point;
    int stroke = 0;
};
struct CircleArea {
    Vector centre;
    float radius = 0;
};
struct CapsuleMove {
    Vector from;
    Vector to;
    int stroke = 0;
};
struct DigInput {
    std::vector<TouchPoint> firstPoints;
    std::vector<CircleArea> circles;
    std::vector<CapsuleMove> capsules;
    // Per stroke id: the area swept so far.
    std::map<int, Paths> touchContours;
    bool empty() const { return firstPoints.empty() && circles.empty() && capsules.empty() && touchContours.empty(); }
};

// The dig highlight: per stroke id (0 for the scene's holes) the swept area and the triangles (metres) of its
// part that covers the shape. A stroke whose area cannot be computed gets no entry.
struct CombineResult {
    std::map<int, Paths> contours;
    std::map<int, std::vector<b2Vec2>> triangles;
};
CombineResult combineStrokes(const Paths& shape, const DigInput& input, float fingerRadius);

// The cut: everything accumulated subtracted from the shape. changed is false when the cut cannot be computed,
// leaves holes that touch, or the shape, its clips, their crossings or its result pass kMaxShapeVertices, its passes
// would take the library more than kMaxClipWork, or its pieces need more than kMaxStrictlySimpleWork to be made
// strictly simple (overBudget; the shape stays as it was); then the other fields are empty.
struct CutResult {
    bool changed = false;
    bool overBudget = false;
    // The sweepWork of the library's passes the cut ran (a refused cut runs none it cannot afford).
    size_t clipWork = 0;
    Paths shape;
    std::vector<b2Vec2> triangles;
    std::vector<std::vector<Vector>> contours;
};
CutResult cutShape(const Paths& shape, const DigInput& input, float fingerRadius, float minAreaSquare);

} // namespace terrain
