#pragma once
// Designs both atlases of an image from its description: pinned quads where they are pinned, every other quad
// placed by a deterministic max-rects packer (bottom-left rule, largest first), at the width that gives the smallest
// atlas. The large variant is packed on its own with its own sizes, so it is the small one doubled whenever nothing
// is pinned.

#include "tools/art/ArtCatalogue.h"
#include "tools/art/LayoutDescription.h"

namespace art {

// The largest side and pixel count an atlas may have (what the texture decoder accepts).
constexpr int kMaxAtlasSide = 4096;
constexpr double kMaxAtlasPixels = 4096.0 * 4096.0;

bool pack(const ImageRow& image, const Description& description, Layout& layout, Problems& problems);

// The atlas file's size: the bounding box of its quads as stored (turned quads take h x w).
void atlasSize(const std::vector<QuadPlace>& quads, int& width, int& height);

} // namespace art
