#pragma once
// The scene-graph tests' catalogue: records for the fixture atlas, loaded the way the resource manager loads image
// resources, and element trees installed by the tests. While alive it is the installed resource provider.

#include "kaframework/visual/QuadHelpers.h"
#include "tests/support/TestResources.h"

namespace scenetest {

// Resource ids of the test catalogue and the quads of its atlas (tests/fixtures/scene/atlas.png).
constexpr int kAtlas = 200;
constexpr int kBareAtlas = 201; // the same picture without quad offsets
enum AtlasQuad {
    QUAD_RED = 0,    // 16 x 16
    QUAD_GREEN = 1,  // 16 x 8, offset (4, 2) in a 24 x 12 uncut picture
    QUAD_BLUE = 2,   // 8 x 16, offset (20, 0)
    QUAD_MASK = 3,   // 16 x 16: left half opaque white, right half clear
    QUAD_TILE = 4,   // 10 x 6: yellow half, magenta half
    QUAD_TOP = 5,    // 12 x 4 cyan
    QUAD_MIDDLE = 6, // 8 x 4: two orange rows over two purple rows
    QUAD_BOTTOM = 7, // 12 x 4 grey
    QUAD_SQUARE = 8, // 16 x 16 in four colours
    QUAD_ODD = 9,    // 25 x 10 at offset (100, 40): geometry only (it overlaps the square)
};
constexpr int quad(int index, int resource = kAtlas) {
    return quadId(resource, index);
}

class TestCatalogue : public brixtest::TestResources {
public:
    TestCatalogue();
};

} // namespace scenetest
