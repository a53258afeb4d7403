#include "tools/art/AtlasPainter.h"

#include "tools/art/AtlasPacker.h"

#include <cstring>

namespace art {

bool paintAtlas(const ImageRow& image, const Layout& layout, int resolution, Painter painter, Picture& out) {
    const std::vector<QuadPlace>& quads = layout.of(resolution);
    atlasSize(quads, out.width, out.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    const double bleed = resolution == kLarge ? 2 : 1;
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
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* d = &out.rgba[size_t(y) * size_t(out.width) * 4];
        for (int x = 0; x < out.width; ++x, d += 4) {
            const uint32_t v = row[x]; // premultiplied ARGB in one native word
            d[0] = static_cast<uint8_t>(v >> 16);
            d[1] = static_cast<uint8_t>(v >> 8);
            d[2] = static_cast<uint8_t>(v);
            d[3] = static_cast<uint8_t>(v >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace art
