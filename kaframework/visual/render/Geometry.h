#pragma once
// The plain drawing types shared by the renderer, the element tree and the widgets.

#include "kaframework/ios/Vector.h"

// Colour with components in 0..1 (textures hold premultiplied alpha).
struct RGBAColor {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    constexpr RGBAColor() = default;
    constexpr RGBAColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr RGBAColor operator*(const RGBAColor& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr bool operator==(const RGBAColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct Rectangle {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Four corners in the order top-left, top-right, bottom-left, bottom-right.
struct Quad2D {
    Vector tl;
    Vector tr;
    Vector bl;
    Vector br;
};
