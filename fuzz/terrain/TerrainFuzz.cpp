// Untrusted bytes as terrain (read as TerrainInput.h says: an editor path taken as two overlapping pieces, and
// digs). The outlines are united, cut and triangulated as the worker does. Nothing may stop the program, hang in
// the triangulation or spend more than the fuzz stage's timeout on one input; the findings stay in the corpus and
// in the terrain tests.

#include "fuzz/terrain/TerrainInput.h"
#include "game/elements/terrain/TerrainGeometry.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(getenv("FUZZLOG") != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const terrainfuzz::TerrainInput input =
        terrainfuzz::readTerrainInput(std::string(reinterpret_cast<const char*>(data), size));
    terrain::Shape shape;
    // Refused past the budget, as the terrain refuses it.
    if (!input.outlines.empty() && terrain::vertexCount(input.outlines) <= terrain::kMaxShapeVertices &&
        terrain::buildShape(input.outlines, shape)) {
        std::vector<b2Vec2> triangles;
        terrain::triangulateTree(shape.tree, -1, triangles);
        const terrain::Paths closed = shape.closedPaths();
        terrain::combineStrokes(closed, input.dig, terrain::kDefaultFingerRadius);
        terrain::cutShape(closed, input.dig, terrain::kDefaultFingerRadius, terrain::kDefaultMinAreaSquare);
    }
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
