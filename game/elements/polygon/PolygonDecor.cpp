#include "game/elements/polygon/PolygonDecor.h"

PolygonConfig polygonConfigOf(int decor) {
    struct Row {
        int fill;
        int atlas;
        RGBAColor highlight;
    };
    // Every decor places with quad 9, gentle slopes from quads 2 to 5, steep ones from 6 to 8.
    static const Row rows[] = {
        {176, 175, {0.82f, 1.0f, 0.96f, 1.0f}},
        {181, 180, {0, 240 / 255.0f, 1.0f, 1.0f}},
        {104, 103, {1.0f, 248 / 255.0f, 0.2f, 1.0f}},
        {109, 108, {182 / 255.0f, 234 / 255.0f, 0, 1.0f}},
        {114, 113, {200 / 255.0f, 225 / 255.0f, 0, 1.0f}},
    };
    if (decor < 1 || decor > 5) {
        return PolygonConfig{};
    }
    const Row& row = rows[decor - 1];
    return PolygonConfig{row.fill, row.atlas, 9, 2, 5, 6, 8, row.highlight};
}
