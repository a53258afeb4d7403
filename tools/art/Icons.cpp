// The icons of button faces: simple white shapes with the common outline, drawn in an icon box of `size`.

#include "tools/art/Style.h"

#include <cmath>
#include <numbers>

namespace art::style {

namespace {

// The current path as a white band of width w with a dark rim (for line icons).
void band(cairo_t* cr, double w, double lw, const Colour& fill) {
    // The path is stroked twice, first dark at w + 2 * lw and then in the fill colour at w, so lw
    // of dark shows along both sides and around the round ends. The first stroke keeps the path
    // for the second, which uses it up, so the next piece starts from an empty path.
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, w + 2 * lw);
    setColour(cr, palette::outline);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, w);
    setColour(cr, fill);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The current path filled with a dark rim outside it (for solid icons).
void solid(cairo_t* cr, double lw, const Colour& fill) {
    // The dark stroke is 2 * lw wide and centred on the path, so half of it falls inside the
    // shape. Filling afterwards covers that inner half and leaves a rim of lw outside; in the
    // other order the rim would eat lw into the shape.
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2 * lw);
    setColour(cr, palette::outline);
    cairo_stroke_preserve(cr);
    setColour(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace

// Draws one icon centred on (cx, cy). Points are fractions of s, half the box, so 1 is the box's
// edge, and negative y is up. Each case builds a path and hands it to a helper that paints it;
// later pieces cover earlier ones, so the order of pieces within a case matters.
void icon(cairo_t* cr, Icon which, double cx, double cy, double size, const Colour& fill) {
    const double s = size / 2;
    const double lw = outlineFor(size * 1.1);
    const double w = size * 0.16; // line icons' band
    cairo_save(cr);
    // The path is not part of what cairo_save keeps, so one left by the caller would otherwise be
    // painted along with the icon's first piece.
    cairo_new_path(cr);
    switch (which) {
    case Icon::Play:
        cairo_move_to(cr, cx - s * 0.55, cy - s * 0.75);
        cairo_line_to(cr, cx + s * 0.8, cy);
        cairo_line_to(cr, cx - s * 0.55, cy + s * 0.75);
        cairo_close_path(cr);
        solid(cr, lw, fill);
        break;
    case Icon::Pause:
        roundedRectPath(cr, cx - s * 0.6, cy - s * 0.72, s * 0.42, s * 1.44, s * 0.12);
        roundedRectPath(cr, cx + s * 0.18, cy - s * 0.72, s * 0.42, s * 1.44, s * 0.12);
        solid(cr, lw, fill);
        break;
    case Icon::Restart: {
        // Angles grow clockwise on screen because y points down. The arc covers 1.8 pi, or 324
        // degrees, and leaves a gap of 36 degrees at the top, just right of the middle.
        cairo_arc(cr, cx, cy, s * 0.62, -std::numbers::pi * 0.35, std::numbers::pi * 1.45);
        band(cr, w, lw, fill);
        // The arrowhead sits where the arc starts. With size 100, s is 50 and the radius 31, so
        // (ax, ay) is about 14 right of the centre and 28 above it. It is painted after the band
        // to cover the band's round end.
        const double a = -std::numbers::pi * 0.35, ax = cx + s * 0.62 * std::cos(a), ay = cy + s * 0.62 * std::sin(a);
        cairo_move_to(cr, ax + s * 0.38, ay - s * 0.02);
        cairo_line_to(cr, ax - s * 0.12, ay - s * 0.38);
        cairo_line_to(cr, ax - s * 0.14, ay + s * 0.26);
        cairo_close_path(cr);
        solid(cr, lw, fill);
        break;
    }
    case Icon::Close:
        // Both strokes share one path, so all the dark is laid down before any of the fill and no
        // rim cuts across the crossing.
        cairo_move_to(cr, cx - s * 0.55, cy - s * 0.55);
        cairo_line_to(cr, cx + s * 0.55, cy + s * 0.55);
        cairo_move_to(cr, cx + s * 0.55, cy - s * 0.55);
        cairo_line_to(cr, cx - s * 0.55, cy + s * 0.55);
        band(cr, w * 1.3, lw, fill);
        break;
    case Icon::Back:
    case Icon::Next: {
        // The sign d mirrors every x offset, so one set of points serves both directions.
        const double d = which == Icon::Next ? 1 : -1;
        cairo_move_to(cr, cx - d * s * 0.7, cy);
        // The shaft stops at 0.55, short of the head's tip at 0.65, so its round end stays inside
        // the head.
        cairo_line_to(cr, cx + d * s * 0.55, cy);
        cairo_move_to(cr, cx + d * s * 0.05, cy - s * 0.55);
        cairo_line_to(cr, cx + d * s * 0.65, cy);
        cairo_line_to(cr, cx + d * s * 0.05, cy + s * 0.55);
        band(cr, w * 1.2, lw, fill);
        break;
    }
    case Icon::Home:
        cairo_move_to(cr, cx, cy - s * 0.8);
        cairo_line_to(cr, cx + s * 0.8, cy - s * 0.05);
        cairo_line_to(cr, cx + s * 0.55, cy - s * 0.05);
        cairo_line_to(cr, cx + s * 0.55, cy + s * 0.72);
        // From here the outline steps up and back down to cut a doorway 0.3 of s wide out of the
        // bottom edge; being part of the outline, it gets the same rim.
        cairo_line_to(cr, cx + s * 0.15, cy + s * 0.72);
        cairo_line_to(cr, cx + s * 0.15, cy + s * 0.3);
        cairo_line_to(cr, cx - s * 0.15, cy + s * 0.3);
        cairo_line_to(cr, cx - s * 0.15, cy + s * 0.72);
        cairo_line_to(cr, cx - s * 0.55, cy + s * 0.72);
        cairo_line_to(cr, cx - s * 0.55, cy - s * 0.05);
        cairo_line_to(cr, cx - s * 0.8, cy - s * 0.05);
        cairo_close_path(cr);
        solid(cr, lw, fill);
        break;
    case Icon::Map:
        cairo_move_to(cr, cx - s * 0.8, cy - s * 0.55);
        cairo_line_to(cr, cx - s * 0.28, cy - s * 0.75);
        cairo_line_to(cr, cx + s * 0.28, cy - s * 0.55);
        cairo_line_to(cr, cx + s * 0.8, cy - s * 0.75);
        cairo_line_to(cr, cx + s * 0.8, cy + s * 0.55);
        cairo_line_to(cr, cx + s * 0.28, cy + s * 0.75);
        cairo_line_to(cr, cx - s * 0.28, cy + s * 0.55);
        cairo_line_to(cr, cx - s * 0.8, cy + s * 0.75);
        cairo_close_path(cr);
        solid(cr, lw, fill);
        // The folds come after the sheet because its fill would hide them. They join the outline's
        // inner corners, stopping 0.03 of s short of the outward ones, and are thinner and fainter
        // than the rim.
        cairo_move_to(cr, cx - s * 0.28, cy - s * 0.72);
        cairo_line_to(cr, cx - s * 0.28, cy + s * 0.55);
        cairo_move_to(cr, cx + s * 0.28, cy - s * 0.55);
        cairo_line_to(cr, cx + s * 0.28, cy + s * 0.72);
        stroke(cr, lw * 0.7, palette::outline.alpha(0.6));
        break;
    case Icon::Lock:
        // Going from pi to 2 pi passes over the top, so this is the upper half of the shackle, and
        // the line after it adds the right leg. The left leg is a subpath of its own.
        cairo_arc(cr, cx, cy - s * 0.2, s * 0.42, std::numbers::pi, 2 * std::numbers::pi);
        cairo_line_to(cr, cx + s * 0.42, cy + s * 0.05);
        cairo_move_to(cr, cx - s * 0.42, cy + s * 0.05);
        cairo_line_to(cr, cx - s * 0.42, cy - s * 0.2);
        band(cr, w, lw, fill);
        // The body starts at -0.08 while the legs reach down to 0.05, so painting it second hides
        // their round ends.
        roundedRectPath(cr, cx - s * 0.68, cy - s * 0.08, s * 1.36, s * 0.95, s * 0.18);
        solid(cr, lw, fill);
        ellipsePath(cr, cx, cy + s * 0.32, s * 0.13, s * 0.13);
        fillFlat(cr, palette::outline, false);
        break;
    case Icon::Music:
        cairo_move_to(cr, cx - s * 0.3, cy + s * 0.5);
        cairo_line_to(cr, cx - s * 0.3, cy - s * 0.62);
        cairo_line_to(cr, cx + s * 0.55, cy - s * 0.8);
        cairo_line_to(cr, cx + s * 0.55, cy + s * 0.35);
        band(cr, w * 0.8, lw, fill);
        // The note heads are painted over the feet of the stems. The left head reaches from -0.74
        // to -0.22, which takes in the stem at -0.3.
        ellipsePath(cr, cx - s * 0.48, cy + s * 0.52, s * 0.26, s * 0.2);
        ellipsePath(cr, cx + s * 0.37, cy + s * 0.37, s * 0.26, s * 0.2);
        solid(cr, lw, fill);
        break;
    case Icon::Sound:
        cairo_move_to(cr, cx - s * 0.8, cy - s * 0.28);
        cairo_line_to(cr, cx - s * 0.42, cy - s * 0.28);
        cairo_line_to(cr, cx + s * 0.05, cy - s * 0.7);
        cairo_line_to(cr, cx + s * 0.05, cy + s * 0.7);
        cairo_line_to(cr, cx - s * 0.42, cy + s * 0.28);
        cairo_line_to(cr, cx - s * 0.8, cy + s * 0.28);
        cairo_close_path(cr);
        solid(cr, lw, fill);
        cairo_arc(cr, cx + s * 0.1, cy, s * 0.38, -std::numbers::pi * 0.3, std::numbers::pi * 0.3);
        // cairo_arc draws a line from the current point to its own start, so without a new subpath
        // the two waves would be joined by a stray stroke.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + s * 0.1, cy, s * 0.7, -std::numbers::pi * 0.3, std::numbers::pi * 0.3);
        band(cr, w * 0.6, lw, fill);
        break;
    case Icon::Hint:
        cairo_arc(cr, cx, cy - s * 0.22, s * 0.52, std::numbers::pi * 0.8, std::numbers::pi * 2.2);
        cairo_line_to(cr, cx + s * 0.24, cy + s * 0.42);
        cairo_line_to(cr, cx - s * 0.24, cy + s * 0.42);
        cairo_close_path(cr);
        // Only the bulb's glass depends on the caller's fill; the base and the gleam keep their
        // own colours.
        solid(cr, lw, fill.mix(palette::yellow, 0.6));
        roundedRectPath(cr, cx - s * 0.26, cy + s * 0.48, s * 0.52, s * 0.32, s * 0.08);
        solid(cr, lw, palette::stone.lighter(0.3));
        ellipsePath(cr, cx - s * 0.18, cy - s * 0.38, s * 0.12, s * 0.18);
        fillFlat(cr, palette::white.alpha(0.8), false);
        break;
    case Icon::Gear: {
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            // Sixteen steps of 22.5 degrees alternate between the tooth radius (even i) and the
            // gap radius (odd i). Each arc starts at the angle where the last one ended but at the
            // other radius, and the line cairo_arc adds between them forms the side of a tooth.
            const double a0 = i * std::numbers::pi / teeth, a1 = (i + 1) * std::numbers::pi / teeth;
            const double r = (i % 2) ? s * 0.62 : s * 0.85;
            if (i == 0) {
                cairo_move_to(cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
            }
            cairo_arc(cr, cx, cy, r, a0, a1);
        }
        cairo_close_path(cr);
        cairo_new_sub_path(cr);
        // The hole runs against the direction of the teeth, so under cairo's default winding rule
        // the two cancel out and the middle stays unfilled. The new subpath before it prevents a
        // line from the rim to the hole.
        cairo_arc_negative(cr, cx, cy, s * 0.25, 2 * std::numbers::pi, 0);
        cairo_close_path(cr);
        solid(cr, lw, fill);
        break;
    }
    case Icon::Shop:
        cairo_move_to(cr, cx - s * 0.8, cy - s * 0.1);
        cairo_line_to(cr, cx + s * 0.8, cy - s * 0.1);
        cairo_line_to(cr, cx + s * 0.55, cy + s * 0.75);
        cairo_line_to(cr, cx - s * 0.55, cy + s * 0.75);
        cairo_close_path(cr);
        solid(cr, lw, fill);
        // The handle is painted after the basket, so its two ends lie over the basket's top rim.
        cairo_arc(cr, cx, cy - s * 0.1, s * 0.45, std::numbers::pi, 2 * std::numbers::pi);
        band(cr, w * 0.7, lw, fill);
        break;
    case Icon::Plus:
    case Icon::Check:
        if (which == Icon::Plus) {
            cairo_move_to(cr, cx - s * 0.6, cy);
            cairo_line_to(cr, cx + s * 0.6, cy);
            cairo_move_to(cr, cx, cy - s * 0.6);
            cairo_line_to(cr, cx, cy + s * 0.6);
        } else {
            cairo_move_to(cr, cx - s * 0.62, cy + s * 0.02);
            cairo_line_to(cr, cx - s * 0.15, cy + s * 0.5);
            cairo_line_to(cr, cx + s * 0.65, cy - s * 0.5);
        }
        // Both signs are line shapes of the same weight, so they share this call, with the widest
        // band of all the icons.
        band(cr, w * 1.4, lw, fill);
        break;
    }
    cairo_restore(cr);
}

} // namespace art::style
