#pragma once
// The level's look for its polygons: the decor the level's "location" chose (1 to 5) gives the fill texture, the
// border decoration atlas with its quads (the reference quad for placing, the ranges used on gentle and steep
// slopes) and the lit edge's colour.

#include "kaframework/visual/render/Geometry.h"

struct PolygonConfig {
    int fillTexture = -1;
    int borderAtlas = -1;
    int referenceQuad = -1;
    int flatFirst = -1;
    int flatLast = -1;
    int steepFirst = -1;
    int steepLast = -1;
    RGBAColor highlight{-1, -1, -1, -1};
};

// Decors outside 1 to 5 give the empty record (no texture, -1 quads).
PolygonConfig polygonConfigOf(int decor);
