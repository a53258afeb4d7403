// Untrusted bytes as terrain: the text before the first '|' is a level's editor path (the outline), the text after
// it a list of numbers taken four at a time as digs (x, y, radius or second point). The outline is parsed and
// smoothed as the level builder does, united, cut and triangulated as the worker does. Nothing may stop the
// program or hang in the triangulation.

#include "game/elements/terrain/TerrainGeometry.h"
#include "game/world/geometry/SmoothPath.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(getenv("FUZZLOG") != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t bar = text.find('|');
    const std::string outlineText = text.substr(0, bar);
    const std::vector<Vector> points =
        SmoothPath::parseEditorPath(KaString::createWithUtf8(outlineText.c_str()), Vector(0, 0));
    terrain::Paths outlines;
    if (SmoothCyclePath* path = SmoothCyclePath::createWith(Vector(0, 0), points, false, 1 + size % 3, 0)) {
        terrain::Path outline;
        if (terrain::outlineToPath(path->getSmoothPoints(), outline)) {
            outlines.push_back(outline);
        }
    }
    terrain::Path raw;
    if (terrain::outlineToPath(points, raw)) {
        outlines.push_back(raw);
    }
    terrain::Shape shape;
    // Refused past the budget, as the terrain refuses it.
    if (!outlines.empty() && terrain::vertexCount(outlines) <= terrain::kMaxShapeVertices &&
        terrain::buildShape(outlines, shape)) {
        std::vector<b2Vec2> triangles;
        terrain::triangulateTree(shape.tree, -1, triangles);
        terrain::DigInput dig;
        if (bar != std::string::npos) {
            std::istringstream numbers(text.substr(bar + 1));
            float v[4];
            int stroke = 1;
            while (dig.circles.size() + dig.capsules.size() < 16 && numbers >> v[0] >> v[1] >> v[2] >> v[3]) {
                if (v[3] < 0) {
                    dig.circles.push_back({Vector(v[0], v[1]), v[2]});
                } else {
                    dig.capsules.push_back({Vector(v[0], v[1]), Vector(v[2], v[3]), stroke++ % 3});
                }
            }
        }
        const terrain::Paths closed = shape.closedPaths();
        terrain::combineStrokes(closed, dig, terrain::kDefaultFingerRadius);
        terrain::cutShape(closed, dig, terrain::kDefaultFingerRadius, terrain::kDefaultMinAreaSquare);
    }
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
