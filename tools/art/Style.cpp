/*
 * Builds a shared look from cairo paths: colour mixing, shape outlines, fills and strokes, and on
 * top of these the finished pieces such as buttons, panels, stars, ropes and sweets. Path
 * functions add to the current path; a fill or stroke then paints it and either keeps it for the
 * next step or clears it. Finished pieces paint from back to front and restore the context's
 * settings at the end. The font is file-wide state: loadFont has to succeed before text draws
 * anything, and releaseFont ends its use.
 */
#include "tools/art/Style.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art::style {

namespace {

// The three depend on each other: the cairo face uses the FreeType face, which belongs to the
// library. Between calls they are either all set or all null, and fontFace is the one that text
// tests.
FT_Library library = nullptr;
FT_Face face = nullptr;
cairo_font_face_t* fontFace = nullptr;

// Takes over the caller's pattern: the context holds its own reference once the source is set, so
// p is let go here and must not be used afterwards.
void setPattern(cairo_t* cr, cairo_pattern_t* p, bool preserve) {
    cairo_set_source(cr, p);
    preserve ? cairo_fill_preserve(cr) : cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void stop(cairo_pattern_t* p, double at, const Colour& c) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
}

} // namespace

Colour Colour::lighter(double amount) const {
    return mix(Colour{1, 1, 1, a}, amount);
}

Colour Colour::darker(double amount) const {
    return mix(Colour{0.12, 0.06, 0.1, a}, amount);
}

// Blends alpha as well as colour. t is not clamped: 0 gives this colour, 1 gives o, and values
// outside that range overshoot.
Colour Colour::mix(const Colour& o, double t) const {
    return Colour{r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
}

// Scales the line with the shape, up to the full kOutline at size 100; size 50 gets half of it,
// and nothing goes under 1.5, so small pieces keep a visible edge.
double outlineFor(double size) {
    return std::max(1.5, std::min(kOutline, kOutline * size / 100.0));
}

// Copies tightly packed rows, four bytes a pixel, into a new surface that the caller must destroy.
// CAIRO_FORMAT_ARGB32 stores colour premultiplied by alpha and the channels are copied as they
// come, so rgba has to be premultiplied already.
cairo_surface_t* surfaceFromRgba(int width, int height, const uint8_t* rgba) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int row = 0; row < height; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(row) * size_t(stride));
        const uint8_t* in = rgba + size_t(row) * size_t(width) * 4;
        for (int col = 0; col < width; ++col, in += 4) {
            // One native 32-bit word with alpha on top: the bytes 10 20 30 FF (hex) become
            // FF102030.
            out[col] = (uint32_t(in[3]) << 24) | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
        }
    }
    cairo_surface_mark_dirty(picture);
    return picture;
}

void setColour(cairo_t* cr, const Colour& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // At most half the shorter side, so opposite corners cannot overlap: 100 x 40 with radius 32
    // gets 20 and becomes a pill. A negative radius gives square corners.
    const double r = std::max(0.0, std::min(radius, std::min(w, h) / 2));
    // Without a new sub-path, cairo would draw a line from the previous point to the first arc.
    // The arcs run clockwise and cairo joins them with the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    // A zero scale would put the context into a lasting error state, so a flat ellipse adds no
    // path at all.
    if (rx <= 0 || ry <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    // Points are stored already transformed, so the ellipse stays while the scale goes; a stroke
    // made afterwards has an even width all round.
    cairo_restore(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double roundness,
              double rotation) {
    // Corners alternate between tip and notch: five points give n = 10 corners, 36 degrees apart,
    // even ones on outer and odd ones on inner. Corner 0 points straight up when rotation is 0.
    const int n = std::max(3, points) * 2;
    auto corner = [&](int i, double& x, double& y) {
        const double a = rotation - std::numbers::pi / 2 + i * std::numbers::pi / (n / 2);
        const double r = (i % 2) ? inner : outer;
        x = cx + r * std::cos(a);
        y = cy + r * std::sin(a);
    };
    // Each corner is rounded by a curve through the midpoints of its two edges.
    double px, py, qx, qy;
    corner(n - 1, px, py);
    corner(0, qx, qy);
    cairo_new_sub_path(cr);
    // Share of each edge given up to the rounding at either end. Roundness 1 gives 0.5, so the
    // curves meet at the edge midpoints; 0.4 gives 0.2, leaving 60 percent of the edge straight; 0
    // keeps sharp corners.
    const double k = std::clamp(roundness, 0.0, 1.0) * 0.5;
    for (int i = 0; i < n; ++i) {
        double nx, ny;
        corner((i + 1) % n, nx, ny);
        const double ax = qx + (px - qx) * k, ay = qy + (py - qy) * k;
        const double bx = qx + (nx - qx) * k, by = qy + (ny - qy) * k;
        if (i == 0) {
            cairo_move_to(cr, ax, ay);
        } else {
            cairo_line_to(cr, ax, ay);
        }
        cairo_curve_to(cr, qx, qy, qx, qy, bx, by);
        px = qx;
        py = qy;
        qx = nx;
        qy = ny;
    }
    cairo_close_path(cr);
}

void sparklePath(cairo_t* cr, double cx, double cy, double r, double thinness) {
    const double t = r * thinness;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy - r);
    cairo_curve_to(cr, cx + t, cy - t, cx + t, cy - t, cx + r, cy);
    cairo_curve_to(cr, cx + t, cy + t, cx + t, cy + t, cx, cy + r);
    cairo_curve_to(cr, cx - t, cy + t, cx - t, cy + t, cx - r, cy);
    cairo_curve_to(cr, cx - t, cy - t, cx - t, cy - t, cx, cy - r);
    cairo_close_path(cr);
}

void heartPath(cairo_t* cr, double cx, double cy, double s) {
    // The outline is two mirrored halves, so a change to one needs its twin. For s = 60 the tip
    // lies 28.5 below cy and the notch 15 above it.
    const double h = s / 2;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy + h * 0.95);
    cairo_curve_to(cr, cx - h * 0.3, cy + h * 0.6, cx - h * 1.05, cy + h * 0.15, cx - h * 1.0, cy - h * 0.35);
    cairo_curve_to(cr, cx - h * 0.95, cy - h * 0.95, cx - h * 0.2, cy - h * 1.05, cx, cy - h * 0.5);
    cairo_curve_to(cr, cx + h * 0.2, cy - h * 1.05, cx + h * 0.95, cy - h * 0.95, cx + h * 1.0, cy - h * 0.35);
    cairo_curve_to(cr, cx + h * 1.05, cy + h * 0.15, cx + h * 0.3, cy + h * 0.6, cx, cy + h * 0.95);
    cairo_close_path(cr);
}

// y0 and y1 are in the coordinates in force at the call. Beyond them the end colours continue, so
// a shape taller than the range is still covered.
void fillVertical(cairo_t* cr, const Colour& top, const Colour& bottom, double y0, double y1, bool preserve) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    stop(p, 0, top);
    stop(p, 1, bottom);
    setPattern(cr, p, preserve);
}

void fillRadial(cairo_t* cr, const Colour& light, const Colour& base, double lx, double ly, double cx, double cy,
                double r, bool preserve) {
    // The gradient widens from a small circle at the highlight to the full one. The highlight has
    // to lie inside the outer circle, or cairo leaves part of the plane unpainted.
    cairo_pattern_t* p = cairo_pattern_create_radial(lx, ly, r * 0.05, cx, cy, r);
    stop(p, 0, light);
    stop(p, 1, base);
    setPattern(cr, p, preserve);
}

void fillFlat(cairo_t* cr, const Colour& c, bool preserve) {
    setColour(cr, c);
    preserve ? cairo_fill_preserve(cr) : cairo_fill(cr);
}

void stroke(cairo_t* cr, double weight, const Colour& c, bool preserve) {
    cairo_save(cr);
    cairo_set_line_width(cr, weight);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, c);
    cairo_stroke_preserve(cr);
    cairo_restore(cr);
    // The path is not among the things save and restore handle, so it has to be cleared by hand
    // when the caller does not want it.
    if (!preserve) {
        cairo_new_path(cr);
    }
}

void groundShadow(cairo_t* cr, double cx, double cy, double rx, double ry, double strength) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    stop(p, 0, palette::outline.alpha(strength));
    stop(p, 0.6, palette::outline.alpha(strength * 0.7));
    stop(p, 1, palette::outline.alpha(0));
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    setPattern(cr, p, false);
    cairo_restore(cr);
}

void gloss(cairo_t* cr, double x, double y, double w, double h, double radius, double strength) {
    cairo_save(cr);
    const double inset = std::max(2.0, std::min(w, h) * 0.08);
    roundedRectPath(cr, x + inset, y + inset * 0.7, w - 2 * inset, h * 0.46, std::max(0.0, radius - inset));
    fillVertical(cr, palette::white.alpha(strength), palette::white.alpha(strength * 0.15), y, y + h * 0.5, false);
    cairo_restore(cr);
}

void glossyButton(cairo_t* cr, double x, double y, double w, double h, const Colour& base, double radius) {
    const double r = radius < 0 ? std::min(w, h) * 0.32 : radius;
    const double lw = outlineFor(std::min(w, h) * 1.3);
    const double lip = std::max(2.0, h * 0.09);
    cairo_save(cr);
    // Drop shadow, then the darker lip the face sits on, then the face.
    roundedRectPath(cr, x + lw * 0.2, y + lip + lw * 0.8, w - lw * 0.4, h - lip, r);
    fillFlat(cr, palette::outline.alpha(0.25), false);
    roundedRectPath(cr, x, y, w, h - lw * 0.5, r);
    fillFlat(cr, base.darker(0.35));
    stroke(cr, lw);
    // Starts half a line inside the edge, where the outline ends, and is shorter by the lip, so
    // the darker base stays visible below.
    roundedRectPath(cr, x + lw * 0.5, y + lw * 0.5, w - lw, h - lip - lw, std::max(0.0, r - lw * 0.5));
    fillVertical(cr, base.lighter(0.3), base, y, y + h - lip, false);
    gloss(cr, x + lw * 0.5, y + lw * 0.5, w - lw, h - lip - lw, std::max(0.0, r - lw * 0.5));
    cairo_restore(cr);
}

void roundButton(cairo_t* cr, double cx, double cy, double r, const Colour& base) {
    const double lw = outlineFor(r * 2.6);
    const double lip = std::max(2.0, r * 0.12);
    cairo_save(cr);
    ellipsePath(cr, cx, cy + lip + lw * 0.6, r, r);
    fillFlat(cr, palette::outline.alpha(0.25), false);
    ellipsePath(cr, cx, cy, r, r);
    fillFlat(cr, base.darker(0.35));
    stroke(cr, lw);
    // Moving up by half the lip and losing half the lip in vertical radius leaves the top edge in
    // place: the gap opens only at the bottom.
    ellipsePath(cr, cx, cy - lip * 0.5, r - lw * 0.5, r - lip * 0.5 - lw * 0.5);
    fillRadial(cr, base.lighter(0.35), base, cx - r * 0.3, cy - r * 0.45, cx, cy, r * 1.05, false);
    ellipsePath(cr, cx, cy - r * 0.42, r * 0.62, r * 0.36);
    fillVertical(cr, palette::white.alpha(0.5), palette::white.alpha(0.08), cy - r * 0.8, cy - r * 0.05, false);
    cairo_restore(cr);
}

void panel(cairo_t* cr, double x, double y, double w, double h, const Colour& fill, const Colour& rim, double radius) {
    const double r = radius < 0 ? std::min(28.0, std::min(w, h) * 0.18) : radius;
    const double lw = outlineFor(std::min(w, h));
    // A 560 x 280 panel hits both caps: 50.4 is cut to a radius of 28, and 16.8 to a border of 14.
    const double border = std::max(4.0, std::min(14.0, std::min(w, h) * 0.06));
    cairo_save(cr);
    roundedRectPath(cr, x + lw * 0.3, y + lw * 1.2, w - lw * 0.6, h - lw * 0.6, r);
    fillFlat(cr, palette::outline.alpha(0.22), false);
    roundedRectPath(cr, x, y, w, h - lw * 0.6, r);
    fillVertical(cr, rim.lighter(0.25), rim.darker(0.12), y, y + h);
    stroke(cr, lw);
    const double ix = x + border, iy = y + border, iw = w - 2 * border, ih = h - 2 * border - lw * 0.6;
    if (iw > 2 && ih > 2) {
        roundedRectPath(cr, ix, iy, iw, ih, std::max(2.0, r - border * 0.7));
        fillVertical(cr, fill.lighter(0.35), fill, iy, iy + ih);
        stroke(cr, lw * 0.45, rim.darker(0.35));
        // A soft darker band at the bottom of the board.
        roundedRectPath(cr, ix, iy, iw, ih, std::max(2.0, r - border * 0.7));
        cairo_clip(cr);
        cairo_rectangle(cr, ix, iy + ih * 0.8, iw, ih * 0.2);
        fillVertical(cr, fill.darker(0.0).alpha(0), fill.darker(0.12), iy + ih * 0.8, iy + ih, false);
    }
    cairo_restore(cr);
}

void ribbon(cairo_t* cr, double x, double y, double w, double h, const Colour& base) {
    const double lw = outlineFor(h * 1.6);
    const double tail = h * 0.55;
    cairo_save(cr);
    // side mirrors the two tails, and both are painted first so the band covers their inner parts.
    // For h = 64 each reaches 35.2 beyond x or x + w, so the ribbon is wider than w.
    for (int side = -1; side <= 1; side += 2) {
        const double ex = side < 0 ? x : x + w;
        cairo_move_to(cr, ex - side * tail * 0.2, y + h * 0.25);
        cairo_line_to(cr, ex + side * tail, y + h * 0.25);
        cairo_line_to(cr, ex + side * tail * 0.55, y + h * 0.72);
        cairo_line_to(cr, ex + side * tail, y + h * 1.2);
        cairo_line_to(cr, ex - side * tail * 0.2, y + h * 1.2);
        cairo_close_path(cr);
        fillFlat(cr, base.darker(0.3));
        stroke(cr, lw);
    }
    cairo_move_to(cr, x, y);
    cairo_curve_to(cr, x + w * 0.3, y - h * 0.12, x + w * 0.7, y - h * 0.12, x + w, y);
    cairo_line_to(cr, x + w, y + h);
    cairo_curve_to(cr, x + w * 0.7, y + h - h * 0.12, x + w * 0.3, y + h - h * 0.12, x, y + h);
    cairo_close_path(cr);
    fillVertical(cr, base.lighter(0.25), base.darker(0.08), y, y + h);
    stroke(cr, lw);
    cairo_move_to(cr, x + lw, y + h * 0.18);
    cairo_curve_to(cr, x + w * 0.3, y + h * 0.06, x + w * 0.7, y + h * 0.06, x + w - lw, y + h * 0.18);
    stroke(cr, lw * 0.6, palette::white.alpha(0.45));
    cairo_restore(cr);
}

void star(cairo_t* cr, double cx, double cy, double r, bool filled, double rotation) {
    const double lw = outlineFor(r * 2.2);
    cairo_save(cr);
    if (!filled) {
        starPath(cr, cx, cy, r, r * 0.52, 5, 0.4, rotation);
        fillVertical(cr, palette::night.alpha(0.55), palette::night.alpha(0.35), cy - r, cy + r);
        // A pale rim outside the dark outline: an empty socket still shows over a night sky or deep water.
        stroke(cr, lw * 2.2, palette::white.alpha(0.55));
        starPath(cr, cx, cy, r, r * 0.52, 5, 0.4, rotation);
        // Narrower than the pale line beneath, so 0.6 lw of that shows on either side: (2.2 - 1) /
        // 2.
        stroke(cr, lw, palette::outline.alpha(0.7));
        cairo_restore(cr);
        return;
    }
    starPath(cr, cx, cy + lw * 0.8, r, r * 0.52, 5, 0.4, rotation);
    fillFlat(cr, palette::outline.alpha(0.25), false);
    starPath(cr, cx, cy, r, r * 0.52, 5, 0.4, rotation);
    fillRadial(cr, palette::yellow.lighter(0.45), palette::gold, cx - r * 0.25, cy - r * 0.35, cx, cy, r * 1.1);
    stroke(cr, lw);
    // The shine: a small soft blob up and left of the centre.
    ellipsePath(cr, cx - r * 0.22, cy - r * 0.3, r * 0.2, r * 0.12);
    fillFlat(cr, palette::white.alpha(0.7), false);
    cairo_restore(cr);
}

void glow(cairo_t* cr, double cx, double cy, double r, const Colour& c, double strength) {
    cairo_save(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    stop(p, 0, c.lighter(0.5).alpha(strength));
    stop(p, 0.35, c.alpha(strength * 0.55));
    stop(p, 1, c.alpha(0));
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    setPattern(cr, p, false);
    cairo_restore(cr);
}

void sparkle(cairo_t* cr, double cx, double cy, double r, const Colour& c) {
    cairo_save(cr);
    glow(cr, cx, cy, r * 0.9, c, 0.5);
    sparklePath(cr, cx, cy, r, 0.16);
    fillRadial(cr, palette::white, c, cx, cy, cx, cy, r, false);
    cairo_restore(cr);
}

void rope(cairo_t* cr, double x0, double y0, double x1, double y1, double thickness) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (length <= 0) {
        return;
    }
    cairo_save(cr);
    // From here the rope lies along the x axis from 0 to length, whatever its real direction, so
    // the strands need no trigonometry.
    cairo_translate(cr, x0, y0);
    cairo_rotate(cr, std::atan2(y1 - y0, x1 - x0));
    const double h = thickness / 2;
    const double lw = std::max(1.2, thickness * 0.16);
    cairo_rectangle(cr, 0, -h, length, thickness);
    fillVertical(cr, palette::wood.lighter(0.35), palette::wood.darker(0.15), -h, h);
    cairo_clip(cr);
    // Slanted strands, each a lighter band with a dark seam.
    const double period = thickness * 0.9;
    // Starts before 0 and runs past length so that both ends are fully covered; the clip trims the
    // surplus. The step grows with thickness, which therefore must be above zero.
    for (double s = -thickness; s < length + thickness; s += period) {
        cairo_move_to(cr, s, h);
        cairo_curve_to(cr, s + period * 0.3, h * 0.3, s + period * 0.5, -h * 0.3, s + period * 0.8, -h);
        stroke(cr, lw, palette::woodDark.alpha(0.85));
        cairo_move_to(cr, s + period * 0.25, h * 0.6);
        cairo_curve_to(cr, s + period * 0.45, h * 0.1, s + period * 0.6, -h * 0.25, s + period * 0.72, -h * 0.55);
        stroke(cr, lw * 0.8, palette::white.alpha(0.35));
    }
    cairo_reset_clip(cr);
    cairo_move_to(cr, 0, -h);
    cairo_line_to(cr, length, -h);
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, length, h);
    stroke(cr, lw, palette::outline.alpha(0.9));
    cairo_restore(cr);
}

void candyStripes(cairo_t* cr, double x, double y, double w, double h, const Colour& stripe, const Colour& base,
                  double period, double angle) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    setColour(cr, base);
    cairo_paint(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_rotate(cr, angle);
    // The diagonal is enough at every angle: no point of the rectangle is further than half of it
    // from the centre.
    const double reach = std::hypot(w, h);
    for (double s = -reach; s < reach; s += period) {
        cairo_rectangle(cr, s, -reach, period * 0.45, 2 * reach);
    }
    fillVertical(cr, stripe.lighter(0.15), stripe.darker(0.1), -reach * 0.3, reach * 0.3, false);
    cairo_restore(cr);
}

void candy(cairo_t* cr, double cx, double cy, double r, double angle, bool wrapper) {
    const double lw = outlineFor(r * 2.4);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    if (wrapper) {
        // The twisted wrapper ends: pink cellophane fans with a pleat line.
        for (int side = -1; side <= 1; side += 2) {
            // The fans end at 1.68 r, so a wrapped sweet is about 3.36 r wide, plus its outline,
            // against 2 r without.
            const double s = side;
            cairo_move_to(cr, s * r * 0.78, -r * 0.2);
            cairo_curve_to(cr, s * r * 1.15, -r * 0.35, s * r * 1.35, -r * 0.8, s * r * 1.68, -r * 0.72);
            cairo_curve_to(cr, s * r * 1.5, -r * 0.25, s * r * 1.5, r * 0.25, s * r * 1.68, r * 0.72);
            cairo_curve_to(cr, s * r * 1.35, r * 0.8, s * r * 1.15, r * 0.35, s * r * 0.78, r * 0.2);
            cairo_close_path(cr);
            fillVertical(cr, palette::rose.lighter(0.3), palette::pink.lighter(0.1), -r * 0.8, r * 0.8);
            stroke(cr, lw);
            cairo_move_to(cr, s * r * 1.05, -r * 0.18);
            cairo_curve_to(cr, s * r * 1.25, -r * 0.3, s * r * 1.4, -r * 0.45, s * r * 1.52, -r * 0.5);
            cairo_move_to(cr, s * r * 1.05, r * 0.18);
            cairo_curve_to(cr, s * r * 1.25, r * 0.3, s * r * 1.4, r * 0.45, s * r * 1.52, r * 0.5);
            stroke(cr, lw * 0.5, palette::pink.darker(0.25));
        }
        for (int side = -1; side <= 1; side += 2) {
            roundedRectPath(cr, side * r * 0.93 - r * 0.13, -r * 0.26, r * 0.26, r * 0.52, r * 0.1);
            fillVertical(cr, palette::pink.lighter(0.2), palette::pink.darker(0.2), -r * 0.26, r * 0.26);
            stroke(cr, lw * 0.8);
        }
    }
    // The sweet: cream with pink swirl stripes, light from the upper left.
    ellipsePath(cr, 0, 0, r, r);
    cairo_save(cr);
    cairo_clip(cr);
    candyStripes(cr, -r, -r, 2 * r, 2 * r, palette::pink, palette::cream, r * 0.62, 0.75);
    cairo_restore(cr);
    // The clip used up the circle, and the stripes clear the path too, so it is laid again.
    ellipsePath(cr, 0, 0, r, r);
    fillRadial(cr, palette::white.alpha(0.35), palette::outline.alpha(0.0), -r * 0.35, -r * 0.4, 0, 0, r * 1.1);
    ellipsePath(cr, 0, 0, r, r);
    // The clear inner circle is shifted up and left by about 0.32 r, so the shaded ring is thin
    // there, 0.08 r, and broad at the lower right, 0.72 r.
    cairo_pattern_t* rim = cairo_pattern_create_radial(-r * 0.2, -r * 0.25, r * 0.6, 0, 0, r);
    stop(rim, 0, palette::outline.alpha(0));
    stop(rim, 1, palette::pink.darker(0.5).alpha(0.35));
    setPattern(cr, rim, true);
    stroke(cr, lw);
    ellipsePath(cr, -r * 0.38, -r * 0.42, r * 0.26, r * 0.15);
    fillFlat(cr, palette::white.alpha(0.8), false);
    ellipsePath(cr, -r * 0.08, -r * 0.6, r * 0.07, r * 0.05);
    fillFlat(cr, palette::white.alpha(0.8), false);
    cairo_restore(cr);
}

bool loadFont(const std::string& path) {
    // Frees the earlier font first: a second load replaces it, and a failed one leaves no font at
    // all.
    releaseFont();
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return false;
    }
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        face = nullptr;
        releaseFont();
        return false;
    }
    fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    return true;
}

void releaseFont() {
    // Goes from the dependent object down to the library and resets each pointer, so a repeated
    // call does nothing more.
    if (fontFace) {
        cairo_font_face_destroy(fontFace);
        fontFace = nullptr;
    }
    if (face) {
        FT_Done_Face(face);
        face = nullptr;
    }
    if (library) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
}

void text(cairo_t* cr, const std::string& utf8, double x, double y, double size, const Colour& fill, bool outlined) {
    if (!fontFace || utf8.empty()) {
        return;
    }
    cairo_save(cr);
    cairo_set_font_face(cr, fontFace);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would round shapes and advances to whole pixels, so the same text would be laid out
    // differently at another scale.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8.c_str(), &e);
    // Centres the ink, not the baseline, on (x, y). With bearings 2 and -30 and an ink box of 40 x
    // 30 at (100, 50), tx = 78 and ty = 65, so the ink spans 80 to 120 and 35 to 65.
    const double tx = x - e.x_bearing - e.width / 2, ty = y - e.y_bearing - e.height / 2;
    if (outlined) {
        cairo_move_to(cr, tx, ty + size * 0.07);
        cairo_text_path(cr, utf8.c_str());
        stroke(cr, size * 0.2, palette::outline.alpha(0.35));
        // cairo_text_path leaves the current point after the last letter, so each pass moves back
        // to the start. The fill comes last and hides the inner half of the outline, leaving 0.08
        // of size showing.
        cairo_move_to(cr, tx, ty);
        cairo_text_path(cr, utf8.c_str());
        stroke(cr, size * 0.16);
    }
    cairo_move_to(cr, tx, ty);
    cairo_text_path(cr, utf8.c_str());
    fillVertical(cr, fill.lighter(0.2), fill.darker(0.08), ty + e.y_bearing, ty + e.y_bearing + e.height, false);
    cairo_restore(cr);
}

double Random::next() {
    // Minimal-standard Lehmer generator: plain and the same everywhere.
    state_ = static_cast<uint32_t>((uint64_t(state_) * 48271u) % 2147483647u);
    // Gives 0 up to but not including 1: state 1 moves on to 48271, which returns about 0.0000225.
    // States from 1 to 2147483646 stay in that range, while 0 would stay 0 for good, so the seed
    // must not be 0.
    return (state_ - 1) / 2147483646.0;
}

} // namespace art::style
