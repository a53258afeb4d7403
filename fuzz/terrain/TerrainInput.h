#pragma once
// The terrain fuzz target's input read as the target reads it, for the target and for the tests that keep its
// findings: the text before the first '|' is a level's editor path, parsed and smoothed as the level builder does
// (smoothing factor 1 + size % 3) and taken twice, smoothed and as written, as two overlapping pieces of a level
// are; the text after it is a list of numbers taken four at a time as digs (x, y, radius, then a negative number:
// a circle; else a stroke from the first point to the second).

#include "game/elements/terrain/TerrainGeometry.h"
#include "game/world/geometry/SmoothPath.h"
#include "kaframework/ios/KaString.h"

#include <sstream>
#include <string>
#include <vector>

namespace terrainfuzz {

struct TerrainInput {
    terrain::Paths outlines;
    terrain::DigInput dig;
};

inline TerrainInput readTerrainInput(const std::string& text) {
    TerrainInput input;
    const size_t bar = text.find('|');
    const std::string outlineText = text.substr(0, bar);
    const std::vector<Vector> points =
        SmoothPath::parseEditorPath(KaString::createWithUtf8(outlineText.c_str()), Vector(0, 0));
    const int smoothFactor = 1 + static_cast<int>(text.size() % 3);
    if (SmoothCyclePath* path = SmoothCyclePath::createWith(Vector(0, 0), points, false, smoothFactor, 0)) {
        terrain::Path outline;
        if (terrain::outlineToPath(path->getSmoothPoints(), outline)) {
            input.outlines.push_back(outline);
        }
    }
    terrain::Path raw;
    if (terrain::outlineToPath(points, raw)) {
        input.outlines.push_back(raw);
    }
    if (bar != std::string::npos) {
        std::istringstream numbers(text.substr(bar + 1));
        float v[4];
        int stroke = 1;
        while (input.dig.circles.size() + input.dig.capsules.size() < 16 && numbers >> v[0] >> v[1] >> v[2] >> v[3]) {
            if (v[3] < 0) {
                input.dig.circles.push_back({Vector(v[0], v[1]), v[2]});
            } else {
                input.dig.capsules.push_back({Vector(v[0], v[1]), Vector(v[2], v[3]), stroke++ % 3});
            }
        }
    }
    return input;
}

} // namespace terrainfuzz
