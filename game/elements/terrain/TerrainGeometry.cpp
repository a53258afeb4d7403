#include "game/elements/terrain/TerrainGeometry.h"

#include "game/elements/terrain/TerrainTriangulator.h"
#include "game/world/geometry/WorldScale.h"
#include "kaframework/ios/KaMath.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <utility>

namespace terrain {

namespace {

// Within the outline's bounds: a finger or a hole far outside any level (or not a number) must not overflow the
// integer conversion.
double bounded(double v) {
    return std::isfinite(v) ? std::clamp(v, -double(kMaxOutlineCoordinate), double(kMaxOutlineCoordinate)) : 0.0;
}

ClipperLib::IntPoint clipPointOf(double x, double y) {
    // Truncated toward zero, as the integer conversion does.
    return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(bounded(x) * kClipScale),
                                static_cast<ClipperLib::cInt>(bounded(y) * kClipScale));
}

Vector pixelsOf(const ClipperLib::IntPoint& p) {
    return Vector(static_cast<float>(p.X / kClipScale), static_cast<float>(p.Y / kClipScale));
}

ClipperLib::IntPoint tablePoint(Vector centre, float radius, double angle) {
    const int i = math_util::tableIndex(angle);
    return clipPointOf(centre.x + math_util::cosTable()[i] * radius, centre.y + math_util::sinTable()[i] * radius);
}

std::vector<TriPoint> triPointsOf(const Path& path) {
    std::vector<TriPoint> points;
    points.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path) {
        points.push_back(TriPoint{p.X / kClipScale, p.Y / kClipScale});
    }
    return points;
}

// One outer polygon with its holes; its islands follow recursively.
void triangulateNode(const ClipperLib::PolyNode& node, float minAreaSquare, std::vector<b2Vec2>& out) {
    SweepContext context(triPointsOf(node.Contour));
    for (const ClipperLib::PolyNode* hole : node.Childs) {
        context.AddHole(triPointsOf(hole->Contour));
    }
    std::vector<TriPoint> corners;
    context.Triangulate(corners);
    if (minAreaSquare >= 0) {
        double twiceArea = 0;
        for (size_t i = 0; i + 2 < corners.size(); i += 3) {
            const TriPoint& a = corners[i];
            const TriPoint& b = corners[i + 1];
            const TriPoint& c = corners[i + 2];
            twiceArea += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        }
        if (twiceArea <= 2.0 * minAreaSquare) {
            return;
        }
    }
    for (const TriPoint& p : corners) {
        out.emplace_back(toWorld(static_cast<float>(p.x)), toWorld(static_cast<float>(p.y)));
    }
    for (const ClipperLib::PolyNode* hole : node.Childs) {
        for (const ClipperLib::PolyNode* island : hole->Childs) {
            triangulateNode(*island, minAreaSquare, out);
        }
    }
}

void collectContours(const ClipperLib::PolyNode& node, std::vector<std::vector<Vector>>& out) {
    for (const ClipperLib::PolyNode* child : node.Childs) {
        std::vector<Vector> contour;
        contour.reserve(child->Contour.size());
        for (const ClipperLib::IntPoint& p : child->Contour) {
            contour.push_back(pixelsOf(p));
        }
        out.push_back(std::move(contour));
        collectContours(*child, out);
    }
}

// The union of paths with non-zero fill; StrictlySimple when asked.
bool unionOf(const Paths& paths, bool strictlySimple, Paths& out) {
    ClipperLib::Clipper clipper;
    clipper.StrictlySimple(strictlySimple);
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    return clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
}

// Whether the clip takes anything away: a stroke that never reached the shape leaves it as it was, unchanged.
bool overlaps(const Paths& shape, const Paths& clip) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(shape, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    Paths common;
    return clipper.Execute(ClipperLib::ctIntersection, common, ClipperLib::pftNonZero, ClipperLib::pftNonZero) &&
           !common.empty();
}

bool treeIsTriangulable(const ClipperLib::PolyNode& root) {
    for (const ClipperLib::PolyNode* child : root.Childs) {
        if (!checkTriangulationCompatibility(*child)) {
            return false;
        }
    }
    return true;
}

// An edge of a path with its bounds, tagged with the set (subject or clip) it came from.
struct BoundedEdge {
    ClipperLib::IntPoint a, b;
    ClipperLib::cInt minX, maxX, minY, maxY;
    int set;
};

void addEdges(const Paths& paths, int set, std::vector<BoundedEdge>& out) {
    for (const Path& path : paths) {
        for (size_t i = 0; i < path.size(); ++i) {
            const ClipperLib::IntPoint& a = path[i];
            const ClipperLib::IntPoint& b = path[(i + 1) % path.size()];
            out.push_back({a, b, std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y), set});
        }
    }
}

// The side of c from the line a-b: coordinates stay within kMaxOutlineCoordinate * kClipScale, so the products fit.
int sideOf(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c) {
    const ClipperLib::cInt cross = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
    return (cross > 0) - (cross < 0);
}

bool crossProperly(const BoundedEdge& e, const BoundedEdge& f) {
    return e.minY <= f.maxY && f.minY <= e.maxY && sideOf(e.a, e.b, f.a) * sideOf(e.a, e.b, f.b) < 0 &&
           sideOf(f.a, f.b, e.a) * sideOf(f.a, f.b, e.b) < 0;
}

// A sweep along x: each edge meets only the edges whose x range it overlaps, of the other set (or of its own when
// there is one set). Edges sharing an end never cross properly, so a path's neighbouring edges need no exception.
size_t countCrossings(std::vector<BoundedEdge>& edges, bool sameSet, size_t limit) {
    std::sort(edges.begin(), edges.end(), [](const BoundedEdge& e, const BoundedEdge& f) { return e.minX < f.minX; });
    std::vector<const BoundedEdge*> active[2];
    size_t crossings = 0;
    for (const BoundedEdge& e : edges) {
        std::vector<const BoundedEdge*>& others = active[sameSet ? e.set : 1 - e.set];
        for (size_t i = 0; i < others.size();) {
            if (others[i]->maxX < e.minX) {
                others[i] = others.back();
                others.pop_back();
                continue;
            }
            if (crossProperly(e, *others[i]) && ++crossings > limit) {
                return crossings;
            }
            ++i;
        }
        active[e.set].push_back(&e);
    }
    return crossings;
}

struct RingBounds {
    double area;
    ClipperLib::cInt minX, maxX, minY, maxY;
};

// Whether ring a lies inside ring b: decided by the first point of a that is not on b.
bool ringInside(const Path& a, const Path& b) {
    for (const ClipperLib::IntPoint& p : a) {
        if (const int in = ClipperLib::PointInPolygon(p, b); in >= 0) {
            return in > 0;
        }
    }
    return true;
}

// The tree of clean paths (outer ones anticlockwise, holes clockwise, none crossing another) built by hand: the
// library's own tree output compares every pair of output rings after each split it makes, which took minutes on a
// cut into hundreds of pieces or a piece made strictly simple at hundreds of touching points.
void nestPaths(const Paths& paths, Shape& nesting) {
    std::vector<const Path*> rings;
    std::vector<RingBounds> bounds;
    for (const Path& path : paths) {
        if (path.size() < 3) {
            continue;
        }
        RingBounds b{ClipperLib::Area(path), path[0].X, path[0].X, path[0].Y, path[0].Y};
        for (const ClipperLib::IntPoint& p : path) {
            b.minX = std::min(b.minX, p.X);
            b.maxX = std::max(b.maxX, p.X);
            b.minY = std::min(b.minY, p.Y);
            b.maxY = std::max(b.maxY, p.Y);
        }
        rings.push_back(&path);
        bounds.push_back(b);
    }
    // Each ring's parent is the smallest ring of the other kind around it; an outer ring without one is top-level.
    std::vector<ClipperLib::PolyNode*> nodes(rings.size());
    std::vector<int> parents(rings.size(), -1);
    for (size_t i = 0; i < rings.size(); ++i) {
        const RingBounds& bi = bounds[i];
        for (size_t j = 0; j < rings.size(); ++j) {
            const RingBounds& bj = bounds[j];
            if ((bi.area > 0) == (bj.area > 0) || std::fabs(bj.area) <= std::fabs(bi.area) || bj.minX > bi.minX ||
                bj.maxX < bi.maxX || bj.minY > bi.minY || bj.maxY < bi.maxY) {
                continue;
            }
            if (parents[i] >= 0 && std::fabs(bounds[parents[i]].area) <= std::fabs(bj.area)) {
                continue;
            }
            if (ringInside(*rings[i], *rings[j])) {
                parents[i] = static_cast<int>(j);
            }
        }
        nodes[i] = &nesting.nodes.emplace_back();
        nodes[i]->Contour = *rings[i];
    }
    for (size_t i = 0; i < rings.size(); ++i) {
        if (parents[i] >= 0) {
            nodes[i]->Parent = nodes[parents[i]];
            nodes[parents[i]]->Childs.push_back(nodes[i]);
        } else if (bounds[i].area > 0) {
            nodes[i]->Parent = &nesting.tree;
            nesting.tree.Childs.push_back(nodes[i]);
        }
    }
}

} // namespace

Path createCirclePath(Vector centre, float radius) {
    Path path;
    path.reserve(12);
    for (int k = 0; k < 12; ++k) {
        path.push_back(tablePoint(centre, radius, k * 2 * M_PI / 12));
    }
    return path;
}

Path createCapsulePath(Vector a, Vector b, float radius) {
    const double phi = std::atan2(b.y - a.y, b.x - a.x) + M_PI / 2;
    Path path;
    path.reserve(14);
    for (int k = 0; k <= 6; ++k) {
        path.push_back(tablePoint(a, radius, phi + k * M_PI / 6));
    }
    for (int k = 0; k <= 6; ++k) {
        path.push_back(tablePoint(b, radius, phi + M_PI + k * M_PI / 6));
    }
    return path;
}

bool outlineToPath(const std::vector<Vector>& outline, Path& out) {
    Path path;
    path.reserve(outline.size());
    for (const Vector& v : outline) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) > kMaxOutlineCoordinate ||
            std::fabs(v.y) > kMaxOutlineCoordinate) {
            return false;
        }
        const ClipperLib::IntPoint p = clipPointOf(v.x, v.y);
        if (path.empty() || !(path.back() == p)) {
            path.push_back(p);
        }
    }
    while (path.size() > 1 && path.front() == path.back()) {
        path.pop_back();
    }
    if (path.size() < 3) {
        return false;
    }
    out.insert(out.end(), path.begin(), path.end());
    return true;
}

namespace {

void addClosedContours(const ClipperLib::PolyNode& node, Paths& out) {
    if (!node.Contour.empty() && !node.IsOpen()) {
        out.push_back(node.Contour);
    }
    for (const ClipperLib::PolyNode* child : node.Childs) {
        if (child) {
            addClosedContours(*child, out);
        }
    }
}

// Adds a pass's work to the cut's; false (overBudget) when that would pass kMaxClipWork, before the pass is run.
bool affordClip(size_t& clipWork, size_t pass, bool& overBudget) {
    if (clipWork + pass > kMaxClipWork) {
        overBudget = true;
        return false;
    }
    clipWork += pass;
    return true;
}

// What the strictly simple pass costs on the paths of one piece (kMaxStrictlySimpleWork).
size_t strictlySimpleWork(const Paths& paths) {
    size_t largest = 0;
    for (const Path& path : paths) {
        largest = std::max(largest, path.size());
    }
    return vertexCount(paths) * largest;
}

// One polygon of a cut (its outline and holes), then each island inside its holes, as pieces of their own. Only a
// polygon whose hole still touches its outline or another hole, which the triangulation cannot take, is made
// strictly simple: that pass of the library grows far faster than the polygon (a minute on a whole cut comb,
// seconds on one 900-point piece of a jittered comb touching itself at a few points), so the cut's pieces share
// kMaxStrictlySimpleWork; past it (overBudget) or when the library fails, false.
bool addSimplePieces(const ClipperLib::PolyNode& polygon, std::deque<Shape>& pieces, size_t& strictWork,
                     size_t& clipWork, bool& overBudget) {
    Paths paths{polygon.Contour};
    for (const ClipperLib::PolyNode* hole : polygon.Childs) {
        paths.push_back(hole->Contour);
    }
    if (!affordClip(clipWork, sweepWork(paths), overBudget)) {
        return false;
    }
    std::set<std::pair<ClipperLib::cInt, ClipperLib::cInt>> seen;
    bool touches = false;
    for (const Path& path : paths) {
        for (const ClipperLib::IntPoint& p : path) {
            touches = touches || !seen.emplace(p.X, p.Y).second;
        }
    }
    Paths simple;
    if (!unionOf(paths, false, simple)) {
        return false;
    }
    Shape& piece = pieces.emplace_back();
    nestPaths(simple, piece);
    if (touches && !treeIsTriangulable(piece.tree)) {
        strictWork += strictlySimpleWork(paths);
        if (strictWork > kMaxStrictlySimpleWork) {
            overBudget = true;
            return false;
        }
        piece.tree.Childs.clear();
        piece.nodes.clear();
        simple.clear();
        if (!unionOf(paths, true, simple)) {
            return false;
        }
        nestPaths(simple, piece);
    }
    for (const ClipperLib::PolyNode* hole : polygon.Childs) {
        for (const ClipperLib::PolyNode* island : hole->Childs) {
            if (!addSimplePieces(*island, pieces, strictWork, clipWork, overBudget)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Walked by hand: the library's own walk sizes its answer from the tree's node list, which reads past the end of
// the top level once the clean-up has taken every top-level node away.
Paths Shape::closedPaths() const {
    Paths paths;
    for (const ClipperLib::PolyNode* child : tree.Childs) {
        if (child) {
            addClosedContours(*child, paths);
        }
    }
    return paths;
}

size_t sweepWork(const Paths& subject, const Paths& clip) {
    std::vector<ClipperLib::cInt> stops;
    for (const Paths* paths : {&subject, &clip}) {
        for (const Path& path : *paths) {
            for (const ClipperLib::IntPoint& p : path) {
                stops.push_back(p.Y);
            }
        }
    }
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    size_t work = stops.size();
    for (const Paths* paths : {&subject, &clip}) {
        for (const Path& path : *paths) {
            for (size_t i = 0; i < path.size(); ++i) {
                const ClipperLib::cInt a = path[i].Y, b = path[(i + 1) % path.size()].Y;
                const auto from = std::lower_bound(stops.begin(), stops.end(), std::min(a, b));
                const auto to = std::lower_bound(stops.begin(), stops.end(), std::max(a, b));
                work += static_cast<size_t>(to - from) + 1;
            }
        }
    }
    return work;
}

size_t vertexCount(const Paths& paths) {
    size_t count = 0;
    for (const Path& path : paths) {
        count += path.size();
    }
    return count;
}

size_t crossingCount(const Paths& paths, size_t limit) {
    std::vector<BoundedEdge> edges;
    addEdges(paths, 0, edges);
    return countCrossings(edges, true, limit);
}

size_t crossingCount(const Paths& subject, const Paths& clip, size_t limit) {
    std::vector<BoundedEdge> edges;
    addEdges(subject, 0, edges);
    addEdges(clip, 1, edges);
    return countCrossings(edges, false, limit);
}

const char* describe(ShapeRefusal refusal) {
    switch (refusal) {
    case ShapeRefusal::None:
        return "none";
    case ShapeRefusal::TooManyPoints:
        return "the outlines have too many points";
    case ShapeRefusal::TooManyCrossings:
        return "the outlines cross each other too often";
    case ShapeRefusal::TooMuchWork:
        return "the outlines would take too long to clip";
    case ShapeRefusal::UnionFailed:
        return "the outlines could not be united";
    case ShapeRefusal::UnionTooLarge:
        return "their union has too many points";
    case ShapeRefusal::EmptyUnion:
        return "their union is empty";
    }
    return "unknown";
}

bool buildShape(const Paths& outlines, Shape& shape, ShapeRefusal* refusal) {
    const auto refuse = [refusal](ShapeRefusal why) {
        if (refusal) {
            *refusal = why;
        }
        return false;
    };
    if (refusal) {
        *refusal = ShapeRefusal::None;
    }
    // Every crossing is a point of the union: counted first, so that a tangle is refused before it is sorted out.
    if (vertexCount(outlines) > kMaxShapeVertices) {
        return refuse(ShapeRefusal::TooManyPoints);
    }
    if (crossingCount(outlines, kMaxShapeVertices) > kMaxShapeVertices) {
        return refuse(ShapeRefusal::TooManyCrossings);
    }
    if (sweepWork(outlines) > kMaxClipWork / 4) {
        return refuse(ShapeRefusal::TooMuchWork);
    }
    Paths united;
    if (!unionOf(outlines, false, united)) {
        return refuse(ShapeRefusal::UnionFailed);
    }
    if (vertexCount(united) > kMaxShapeVertices) {
        return refuse(ShapeRefusal::UnionTooLarge);
    }
    nestPaths(united, shape);
    return true;
}

bool checkTriangulationCompatibility(const ClipperLib::PolyNode& node) {
    std::set<std::pair<ClipperLib::cInt, ClipperLib::cInt>> seen;
    for (const ClipperLib::IntPoint& p : node.Contour) {
        seen.emplace(p.X, p.Y);
    }
    for (const ClipperLib::PolyNode* child : node.Childs) {
        for (const ClipperLib::IntPoint& p : child->Contour) {
            if (seen.count({p.X, p.Y})) {
                return false;
            }
        }
        for (const ClipperLib::IntPoint& p : child->Contour) {
            seen.emplace(p.X, p.Y);
        }
    }
    return true;
}

void triangulateTree(const ClipperLib::PolyNode& root, float minAreaSquare, std::vector<b2Vec2>& out) {
    for (const ClipperLib::PolyNode* child : root.Childs) {
        triangulateNode(*child, minAreaSquare, out);
    }
}

void cleanUpNodeChildren(ClipperLib::PolyNode& node, double limit) {
    std::vector<ClipperLib::PolyNode*> kept;
    for (ClipperLib::PolyNode* child : node.Childs) {
        if (!child->Contour.empty() && limit < 0.001 * std::fabs(ClipperLib::Area(child->Contour))) {
            kept.push_back(child);
        }
    }
    // The tree owns its nodes in its own list: a dropped child is only unlinked here.
    node.Childs = std::move(kept);
    for (ClipperLib::PolyNode* child : node.Childs) {
        cleanUpNodeChildren(*child, limit);
    }
}

std::vector<std::vector<Vector>> contoursOf(const ClipperLib::PolyNode& root) {
    std::vector<std::vector<Vector>> contours;
    collectContours(root, contours);
    return contours;
}

CombineResult combineStrokes(const Paths& shape, const DigInput& input, float fingerRadius) {
    std::set<int> ids;
    for (const auto& [id, paths] : input.touchContours) {
        ids.insert(id);
    }
    for (const TouchPoint& t : input.firstPoints) {
        ids.insert(t.stroke);
    }
    for (const CapsuleMove& c : input.capsules) {
        ids.insert(c.stroke);
    }
    if (!input.circles.empty()) {
        ids.insert(0);
    }
    CombineResult result;
    for (int id : ids) {
        Paths subject;
        if (auto it = input.touchContours.find(id); it != input.touchContours.end()) {
            subject = it->second;
        }
        for (const TouchPoint& t : input.firstPoints) {
            if (t.stroke == id) {
                subject.push_back(createCirclePath(t.point, fingerRadius));
            }
        }
        if (id == 0) {
            for (const CircleArea& c : input.circles) {
                subject.push_back(createCirclePath(c.centre, c.radius));
            }
        }
        for (const CapsuleMove& c : input.capsules) {
            if (c.stroke == id) {
                subject.push_back(createCapsulePath(c.from, c.to, fingerRadius));
            }
        }
        // A stroke swept past the budget grows no further: its cut could not be taken anyway.
        Paths swept;
        if (vertexCount(subject) > kMaxShapeVertices || crossingCount(subject, kMaxShapeVertices) > kMaxShapeVertices) {
            continue;
        }
        const size_t unionWork = sweepWork(subject);
        if (unionWork > kMaxClipWork || !unionOf(subject, true, swept) ||
            crossingCount(swept, shape, kMaxShapeVertices) > kMaxShapeVertices ||
            unionWork + sweepWork(swept, shape) > kMaxClipWork) {
            continue;
        }
        ClipperLib::Clipper clipper;
        clipper.AddPaths(swept, ClipperLib::ptSubject, true);
        clipper.AddPaths(shape, ClipperLib::ptClip, true);
        Paths coveredPaths;
        if (!clipper.Execute(ClipperLib::ctIntersection, coveredPaths, ClipperLib::pftNonZero,
                             ClipperLib::pftNonZero) ||
            vertexCount(coveredPaths) > kMaxShapeVertices) {
            continue;
        }
        Shape covered;
        nestPaths(coveredPaths, covered);
        if (!treeIsTriangulable(covered.tree)) {
            continue;
        }
        std::vector<b2Vec2> triangles;
        triangulateTree(covered.tree, -1, triangles);
        result.contours[id] = std::move(swept);
        result.triangles[id] = std::move(triangles);
    }
    return result;
}

CutResult cutShape(const Paths& shape, const DigInput& input, float fingerRadius, float minAreaSquare) {
    Paths clips;
    for (const auto& [id, paths] : input.touchContours) {
        clips.insert(clips.end(), paths.begin(), paths.end());
    }
    for (const TouchPoint& t : input.firstPoints) {
        clips.push_back(createCirclePath(t.point, fingerRadius));
    }
    for (const CircleArea& c : input.circles) {
        clips.push_back(createCirclePath(c.centre, c.radius));
    }
    for (const CapsuleMove& c : input.capsules) {
        const float dx = c.to.x - c.from.x;
        const float dy = c.to.y - c.from.y;
        if (dx * dx + dy * dy < 1e-6f) {
            clips.push_back(createCirclePath(Vector((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2), fingerRadius));
        } else {
            clips.push_back(createCapsulePath(c.from, c.to, fingerRadius));
        }
    }
    CutResult result;
    // Every crossing of the shape's edges with the clip's is a point of the result: a cut that would pass the budget
    // is refused before the library spends its time on it.
    if (vertexCount(shape) > kMaxShapeVertices || vertexCount(clips) > kMaxShapeVertices ||
        crossingCount(clips, kMaxShapeVertices) > kMaxShapeVertices) {
        result.overBudget = true;
        return result;
    }
    // The clip only needs its area: no simple form asked of it.
    Paths united;
    if (!affordClip(result.clipWork, sweepWork(clips), result.overBudget) || !unionOf(clips, false, united)) {
        return result;
    }
    if (crossingCount(shape, united, kMaxShapeVertices) > kMaxShapeVertices) {
        result.overBudget = true;
        return result;
    }
    // The test that the clip meets the shape and the subtraction sweep the same paths: both are counted before
    // either runs (a jittered outline of 2040 points took half a second in them before the cut was refused).
    const size_t meetWork = sweepWork(shape, united);
    if (!affordClip(result.clipWork, 2 * meetWork, result.overBudget)) {
        return result;
    }
    if (!overlaps(shape, united)) {
        return result;
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(shape, ClipperLib::ptSubject, true);
    clipper.AddPaths(united, ClipperLib::ptClip, true);
    Paths loosePaths;
    if (!clipper.Execute(ClipperLib::ctDifference, loosePaths, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
        return result;
    }
    // Counted before the pieces are nested, made simple and triangulated, the costly parts.
    if (vertexCount(loosePaths) > kMaxShapeVertices) {
        result.overBudget = true;
        return result;
    }
    Shape loose;
    nestPaths(loosePaths, loose);
    std::deque<Shape> pieces;
    size_t strictWork = 0;
    for (const ClipperLib::PolyNode* child : loose.tree.Childs) {
        if (!addSimplePieces(*child, pieces, strictWork, result.clipWork, result.overBudget)) {
            return result;
        }
    }
    for (const Shape& piece : pieces) {
        if (!treeIsTriangulable(piece.tree)) {
            return result;
        }
    }
    result.changed = true;
    for (Shape& piece : pieces) {
        triangulateTree(piece.tree, minAreaSquare, result.triangles);
        // Slivers leave the shape itself, not only the picture: the next cut starts without them.
        cleanUpNodeChildren(piece.tree, static_cast<double>(minAreaSquare) * minAreaSquare);
        const Paths paths = piece.closedPaths();
        result.shape.insert(result.shape.end(), paths.begin(), paths.end());
        const std::vector<std::vector<Vector>> contours = contoursOf(piece.tree);
        result.contours.insert(result.contours.end(), contours.begin(), contours.end());
    }
    return result;
}

} // namespace terrain
