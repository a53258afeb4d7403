#pragma once
// Ear clipping of a simple polygon into triangles. A polygon it cannot finish (self-crossing, degenerate) gives the
// triangles found so far.

#include "kaframework/ios/Vector.h"

#include <vector>

namespace Triangulate {

// Signed area: positive for a contour that turns counter-clockwise in a y-up frame.
float Area(const std::vector<Vector>& contour);
// Whether (px, py) lies inside or on the triangle a, b, c given counter-clockwise (y-up).
bool InsideTriangle(float ax, float ay, float bx, float by, float cx, float cy, float px, float py);
// Appends three points per triangle to out; nothing for fewer than three points. False when it stopped early.
bool Process(const std::vector<Vector>& contour, std::vector<Vector>& out);

} // namespace Triangulate
