// The painters of the world map (group 4). Add a function per image and a row to the table below;
// bundle-src/art/layouts/<stem>.txt gives each image's quads (bundle-src/README.md).

#include "tools/art/Painters.h"
#include "tools/art/Style.h"

#include <vector>

namespace art {

namespace {

using namespace style;

} // namespace

std::span<const PainterEntry> worldMapPainters() {
    static const std::vector<PainterEntry> table = {};
    return table;
}

} // namespace art
