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

// One polygon of a cut (its outline and holes), then each island inside its holes, as pieces of their own. Only a
// polygon that touches itself at a point is made strictly simple: done on the whole result at once that pass grows
// far faster than the polygons (a comb cut across into a few hundred teeth took a minute).
bool addSimplePieces(const ClipperLib::PolyNode& polygon, std::deque<Shape>& pieces) {
    Paths paths{polygon.Contour};
    for (const ClipperLib::PolyNode* hole : polygon.Childs) {
        paths.push_back(hole->Contour);
    }
    std::set<std::pair<ClipperLib::cInt, ClipperLib::cInt>> seen;
    bool touches = false;
    for (const Path& path : paths) {
        for (const ClipperLib::IntPoint& p : path) {
            touches = touches || !seen.emplace(p.X, p.Y).second;
        }
    }
    ClipperLib::Clipper clipper;
    clipper.StrictlySimple(touches);
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    Shape& piece = pieces.emplace_back();
    if (!clipper.Execute(ClipperLib::ctUnion, piece.tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
        return false;
    }
    for (const ClipperLib::PolyNode* hole : polygon.Childs) {
        for (const ClipperLib::PolyNode* island : hole->Childs) {
            if (!addSimplePieces(*island, pieces)) {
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

size_t vertexCount(const Paths& paths) {
    size_t count = 0;
    for (const Path& path : paths) {
        count += path.size();
    }
    return count;
}

bool buildShape(const Paths& outlines, Shape& shape) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(outlines, ClipperLib::ptSubject, true);
    return clipper.Execute(ClipperLib::ctUnion, shape.tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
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
        if (vertexCount(subject) > kMaxShapeVertices || !unionOf(subject, true, swept)) {
            continue;
        }
        ClipperLib::Clipper clipper;
        clipper.AddPaths(swept, ClipperLib::ptSubject, true);
        clipper.AddPaths(shape, ClipperLib::ptClip, true);
        ClipperLib::PolyTree covered;
        if (!clipper.Execute(ClipperLib::ctIntersection, covered, ClipperLib::pftNonZero, ClipperLib::pftNonZero) ||
            !treeIsTriangulable(covered)) {
            continue;
        }
        std::vector<b2Vec2> triangles;
        triangulateTree(covered, -1, triangles);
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
    if (vertexCount(clips) > kMaxShapeVertices) {
        result.overBudget = true;
        return result;
    }
    // The clip only needs its area: no simple form asked of it.
    Paths united;
    if (!unionOf(clips, false, united) || !overlaps(shape, united)) {
        return result;
    }
    ClipperLib::PolyTree loose;
    ClipperLib::Clipper clipper;
    clipper.AddPaths(shape, ClipperLib::ptSubject, true);
    clipper.AddPaths(united, ClipperLib::ptClip, true);
    if (!clipper.Execute(ClipperLib::ctDifference, loose, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
        return result;
    }
    // Counted before the pieces are made simple and triangulated, the costly parts.
    Paths loosePaths;
    for (const ClipperLib::PolyNode* child : loose.Childs) {
        addClosedContours(*child, loosePaths);
    }
    if (vertexCount(loosePaths) > kMaxShapeVertices) {
        result.overBudget = true;
        return result;
    }
    std::deque<Shape> pieces;
    for (const ClipperLib::PolyNode* child : loose.Childs) {
        if (!addSimplePieces(*child, pieces)) {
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
