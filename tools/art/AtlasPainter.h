#pragma once
// Draws one atlas variant of an image: every quad painted into its rectangle of the layout, at the variant's own
// scale (the large atlas is drawn at twice the size, never enlarged from the small one), turned quads transposed as
// the texture reads them; or the images of one page into its one file.

#include "tools/art/ArtCatalogue.h"
#include "tools/art/Painters.h"

#include <cstdint>
#include <vector>

namespace art {

// One image of a file, with its layout (places in the file) and its painter.
struct PagePart {
    const ImageRow* image;
    const Layout* layout;
    Painter painter;
};

// Premultiplied RGBA rows from the top, as the engine's raw format and the GL blend (ONE, ONE_MINUS_SRC_ALPHA)
// take them. Cairo draws into the picture's own buffer, turned to RGBA in place: a large atlas is tens of megabytes,
// and every copy of it costs more than drawing it. One picture serves a run's pages: a fresh buffer for each was
// mapped and cleared page by page, a fifth of a run's time.
class Picture {
public:
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int width = 0;
    int height = 0;
    // width x height x 4 bytes, or null before painting.
    uint8_t* rgba() { return buffer_.empty() ? nullptr : buffer_.data(); }
    const uint8_t* rgba() const { return buffer_.empty() ? nullptr : buffer_.data(); }
    size_t size() const { return size_t(width) * size_t(height) * 4; }

private:
    friend bool paintPage(const std::vector<PagePart>&, int, Picture&);
    std::vector<uint8_t> buffer_;
};

// Every image of a file (one, or the images of a page) into one picture, as large as the bounding box of all their
// quads.
bool paintPage(const std::vector<PagePart>& parts, int resolution, Picture& out);

} // namespace art
