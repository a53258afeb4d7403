#pragma once
// Draws one atlas variant of an image: every quad painted into its rectangle of the layout, at the variant's own
// scale (the large atlas is drawn at twice the size, never enlarged from the small one), turned quads transposed as
// the texture reads them.

#include "tools/art/ArtCatalogue.h"
#include "tools/art/Painters.h"

#include <cstdint>
#include <vector>

namespace art {

// Premultiplied RGBA rows from the top, as the engine's raw format and the GL blend (ONE, ONE_MINUS_SRC_ALPHA)
// take them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

bool paintAtlas(const ImageRow& image, const Layout& layout, int resolution, Painter painter, Picture& out);

} // namespace art
