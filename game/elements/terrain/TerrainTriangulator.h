#pragma once
// Constrained triangulation of a polygon with holes: an outline, the holes inside it, the triangles that lie inside
// the outline and outside every hole. The one place that knows the geometry library behind it.

#include <vector>

namespace terrain {

struct TriPoint {
    double x = 0;
    double y = 0;
};

class SweepContext {
public:
    explicit SweepContext(std::vector<TriPoint> outline);
    void AddHole(std::vector<TriPoint> hole);
    // Three corners per triangle, appended to out. Crossing or repeated edges are split where they meet, never
    // refused; a contour of fewer than three points is ignored.
    void Triangulate(std::vector<TriPoint>& out) const;

private:
    std::vector<std::vector<TriPoint>> contours_;
};

} // namespace terrain
