#pragma once
// An area of the level given as an editor outline, cut into triangles, that the scene tests points against (the
// hero asks before growing). Points are design pixels relative to the area's offset.

#include "kaframework/ios/Vector.h"

#include <vector>

class KaString;

struct HittestArea {
    // Three points per triangle, each ordered so that (b - a) x (c - b) is not negative.
    std::vector<Vector> triangles;
    // Per triangle: its min and max corners.
    std::vector<Vector> boxes;
    Vector boxMin;
    Vector boxMax;
    Vector offset;

    // From the "hittestarea" outline and the doubled "x", "y" offset.
    static HittestArea fromOutline(const KaString* outline, Vector offset);
    // From triangles, three points each, relative to the offset.
    static HittestArea defineByTriangles(const std::vector<Vector>& triangles, Vector offset);
    // Inside a triangle or on its edge.
    bool contains(const Vector& point) const;
};
