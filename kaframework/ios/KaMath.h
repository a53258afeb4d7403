#pragma once
// Table-driven sine and cosine (1024 steps per turn), vector rotation and the segment crossing test
// that rope cutting runs every frame. The tables are filled before main and never freed.

#include "kaframework/ios/Vector.h"

namespace math_util {

constexpr int kTableSize = 1024;

// Entry i is sin (cos) of i * 2pi / 1024, computed in double and stored as float.
const float* sinTable();
const float* cosTable();

// The one lookup rule every caller shares: the angle in float times 1024, over pi, halved, truncated toward zero
// and masked, so negative angles wrap to the end of the table. Angles too large for an int (or not a number)
// take the same rule modulo 1024 instead of overflowing the conversion.
int tableIndex(double angle);

} // namespace math_util

Vector vectRotate(const Vector& v, double angle);

// Whether segment (x1, y1)-(x2, y2) and segment (x3, y3)-(x4, y4) share a point; touching counts,
// and collinear segments count whether or not they overlap.
bool lineInLine(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
