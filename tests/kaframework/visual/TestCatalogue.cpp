/*
 * Serves one atlas picture under two resource ids, with and without quad offsets. The constructor
 * gives its base class a loader that finds the requested id in a row table and builds a texture
 * from that row's record.
 */
#include "tests/kaframework/visual/TestCatalogue.h"

#include "kaframework/core/ResourceRecords.h"
#include "tests/support/TempHome.h"

namespace scenetest {

namespace {

// x, y, w, h in atlas pixels, in quad order.
const float kRects[] = {
    0,   0,  16, 16, // red
    16,  0,  16, 8,  // green
    32,  0,  8,  16, // blue
    48,  0,  16, 16, // mask
    64,  0,  10, 6,  // tile
    80,  0,  12, 4,  // top
    96,  0,  8,  4,  // middle
    112, 0,  12, 4,  // bottom
    0,   16, 16, 16, // square
    0,   16, 25, 10, // odd
};
// One x, y pair per quad, in the order of kRects: the second pair, 4, 2, belongs to green and the
// last, 100, 40, to odd.
const float kOffsets[] = {0, 0, 4, 2, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 40};
const uint8_t kRotated[10] = {};

ImageInfo atlasInfo(bool withOffsets) {
    ImageInfo info;
    info.filterFlags = 0; // nearest: pixel checks see the texels themselves
    info.fullWidth = withOffsets ? 24 : -1;
    info.fullHeight = withOffsets ? 12 : -1;
    // Must match the tables: 40 floats in kRects at four per quad make 10.
    info.quadCount = 10;
    info.quadRects = kRects;
    info.quadOffsets = withOffsets ? kOffsets : nullptr;
    info.quadRotated = withOffsets ? kRotated : nullptr;
    return info;
}

const ImageInfo kAtlasInfo = atlasInfo(true);
const ImageInfo kBareAtlasInfo = atlasInfo(false);

struct Row {
    int id;
    const ImageInfo* info;
};
const Row kRows[] = {{kAtlas, &kAtlasInfo}, {kBareAtlas, &kBareAtlasInfo}};

} // namespace

TestCatalogue::TestCatalogue()
    : brixtest::TestResources([](int resourceId) -> Texture2D* {
          for (const Row& row : kRows) {
              if (row.id == resourceId) {
                  return brixtest::newCatalogueImage(brixtest::fixturePath("scene/atlas.png"), *row.info, resourceId);
              }
          }
          // An id with no row yields null.
          return nullptr;
      }) {}

} // namespace scenetest
