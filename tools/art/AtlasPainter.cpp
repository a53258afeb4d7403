#include "tools/art/AtlasPainter.h"

#include "tools/art/AtlasPacker.h"

#include <algorithm>
#include <cstring>

namespace art {

bool paintPage(const std::vector<PagePart>& parts, int resolution, Picture& out) {
    std::vector<QuadPlace> all;
    for (const PagePart& part : parts) {
        const std::vector<QuadPlace>& quads = part.layout->of(resolution);
        all.insert(all.end(), quads.begin(), quads.end());
    }
    atlasSize(all, out.width, out.height);
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, out.width) != out.width * 4) {
        return false;
    }
    // The buffer only grows (never empty: Cairo takes its address even for an empty page).
    const size_t bytes = std::max<size_t>(out.size(), 4);
    if (out.buffer_.size() < bytes) {
        out.buffer_.resize(bytes);
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(out.buffer_.data(), CAIRO_FORMAT_ARGB32, out.width,
                                                                   out.height, out.width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    // Cleared as Cairo clears a surface of its own, which then also knows it is clear: it composites the first
    // drawing onto it otherwise, and the pixels would not be those of the files already made.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const double bleed = resolution == kLarge ? 2 : 1;
    for (const PagePart& part : parts) {
        const ImageRow& image = *part.image;
        const Layout& layout = *part.layout;
        const Painter painter = part.painter;
        const std::vector<QuadPlace>& quads = layout.of(resolution);
        for (size_t q = 0; q < quads.size(); ++q) {
            const QuadPlace& p = quads[q];
            const QuadPlace& design = layout.small[q];
            if (p.w <= 0 || p.h <= 0 || design.w <= 0 || design.h <= 0) {
                continue;
            }
            const double sx = p.w / design.w, sy = p.h / design.h;
            cairo_save(cr);
            cairo_rectangle(cr, p.x - bleed, p.y - bleed, (p.rotated ? p.h : p.w) + 2 * bleed,
                            (p.rotated ? p.w : p.h) + 2 * bleed);
            cairo_clip(cr);
            cairo_matrix_t m;
            if (p.rotated) {
                // Stored transposed: the quad's x runs down the atlas, its y to the right.
                cairo_matrix_init(&m, 0, sx, sy, 0, p.x, p.y);
            } else {
                cairo_matrix_init(&m, sx, 0, 0, sy, p.x, p.y);
            }
            cairo_set_matrix(cr, &m);
            QuadCanvas canvas;
            canvas.cr = cr;
            canvas.image = &image;
            canvas.quad = static_cast<int>(q);
            canvas.width = design.w;
            canvas.height = design.h;
            canvas.offsetX = design.ox;
            canvas.offsetY = design.oy;
            canvas.pixelsPerUnit = (sx + sy) / 2;
            painter(canvas);
            cairo_restore(cr);
        }
    }
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // Premultiplied ARGB in one native word becomes R, G, B, A bytes, in place.
    uint8_t* d = out.buffer_.data();
    for (size_t i = 0, n = size_t(out.width) * size_t(out.height); i < n; ++i, d += 4) {
        uint32_t v;
        std::memcpy(&v, d, 4);
        d[0] = static_cast<uint8_t>(v >> 16);
        d[1] = static_cast<uint8_t>(v >> 8);
        d[2] = static_cast<uint8_t>(v);
        d[3] = static_cast<uint8_t>(v >> 24);
    }
    return ok;
}

} // namespace art
