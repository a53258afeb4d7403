/*
 * Tests whether a point lies in an area made of triangles. An outline is parsed and cut into
 * triangles; defineByTriangles gives them one winding, a box each and a box around them all.
 * contains then goes from cheap to dear: the whole box, each triangle's box, and last the three
 * edges. Boxes and winding are derived from the triangles, so a change to one needs the others
 * redone.
 */
#include "game/world/scene/HittestArea.h"

#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/Triangulate.h"

#include <algorithm>

namespace {
// The cross product of ab and bc: 1 for (0,0), (1,0), (1,1), -1 with the last two swapped, 0 on
// one line.
float turn(const Vector& a, const Vector& b, const Vector& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}
} // namespace

HittestArea HittestArea::fromOutline(const KaString* outline, Vector offset) {
    std::vector<Vector> triangles;
    Triangulate::Process(SmoothPath::parseEditorPath(outline, Vector()), triangles);
    return defineByTriangles(triangles, offset);
}

HittestArea HittestArea::defineByTriangles(const std::vector<Vector>& triangles, Vector offset) {
    HittestArea area;
    area.offset = offset;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        Vector a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (turn(a, b, c) < 0) {
            std::swap(b, c);
        }
        area.triangles.insert(area.triangles.end(), {a, b, c});
        const Vector lo(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}));
        const Vector hi(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}));
        area.boxes.insert(area.boxes.end(), {lo, hi});
        // Two corners mean the first triangle, which seeds the whole box, so the area's initial
        // corners never stretch it.
        if (area.boxes.size() == 2) {
            area.boxMin = lo;
            area.boxMax = hi;
        } else {
            area.boxMin = Vector(std::min(area.boxMin.x, lo.x), std::min(area.boxMin.y, lo.y));
            area.boxMax = Vector(std::max(area.boxMax.x, hi.x), std::max(area.boxMax.y, hi.y));
        }
    }
    return area;
}

bool HittestArea::contains(const Vector& point) const {
    // With no triangle the whole box was never set.
    if (triangles.size() < 3) {
        return false;
    }
    const Vector p = point - offset;
    if (p.x < boxMin.x || p.x > boxMax.x || p.y < boxMin.y || p.y > boxMax.y) {
        return false;
    }
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        // Two corners per triangle: t = 6 is the third triangle, with corners 4 and 5.
        const Vector& lo = boxes[t / 3 * 2];
        const Vector& hi = boxes[t / 3 * 2 + 1];
        if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y) {
            continue;
        }
        const Vector& a = triangles[t];
        const Vector& b = triangles[t + 1];
        const Vector& c = triangles[t + 2];
        // The same turn as the triangle's own for every edge: inside or on it.
        if (turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0) {
            return true;
        }
    }
    return false;
}
