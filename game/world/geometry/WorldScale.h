#pragma once
// The world's scale: levels, designs and the screen speak design pixels, Box2D speaks metres, 200 design pixels to
// the metre, both with y pointing down. Every change of unit between the two goes through these functions, so that
// the scale is written once.

#include "kaframework/ios/Vector.h"

#include <box2d/b2_math.h>

constexpr float kPixelsPerMetre = 200;

// Design pixels to metres.
constexpr float toWorld(float pixels) {
    return pixels / kPixelsPerMetre;
}
inline b2Vec2 toWorld(const Vector& pixels) {
    return b2Vec2(toWorld(pixels.x), toWorld(pixels.y));
}

// Metres to design pixels.
constexpr float toDesign(float metres) {
    return metres * kPixelsPerMetre;
}
inline Vector toDesign(const b2Vec2& metres) {
    return Vector(toDesign(metres.x), toDesign(metres.y));
}
