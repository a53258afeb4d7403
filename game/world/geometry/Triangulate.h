#pragma once
// Ear clipping of a simple polygon into triangles. A polygon it cannot finish (self-crossing edges leaving part of
// its area, or one that would take more than workLimit of its points) gives no triangle at all, with one log line:
// part of the triangles would be part of a body. A sliver left over (collinear corners) is no part of it.

#include "kaframework/ios/Vector.h"

#include <cstddef>
#include <vector>

namespace Triangulate {

// Signed area: positive for a contour that turns counter-clockwise in a y-up frame.
float Area(const std::vector<Vector>& contour);
// Whether (px, py) lies inside or on the triangle a, b, c given counter-clockwise (y-up).
bool InsideTriangle(float ax, float ay, float bx, float by, float cx, float cy, float px, float py);
// Appends three points per triangle to out; nothing for fewer than three points. False, and nothing appended,
// when it could not finish (logged) or found no triangle.
bool Process(const std::vector<Vector>& contour, std::vector<Vector>& out);

// The most work Process spends on a contour of that many points, counted as corners tried plus points tested
// against a corner's triangle. A round outline takes about n^2 / 2; an ear clipping that walks a long way round to
// each ear (a spiral) would take about n^3, minutes at the size a level may give: it stops there, unfinished.
size_t workLimit(size_t points);
// The work of every Process on this thread so far: what tests and the level's budget compare with the charge.
size_t workDone();

} // namespace Triangulate
