// The painters of the hero, the level's elements and the effects (group 1). Add a function per image and a row
// to the table at the end; bundle-src/art/layouts/<stem>.txt gives each image's quads (bundle-src/README.md).

#include "tools/art/Gobbo.h"
#include "tools/art/Painters.h"
#include "tools/art/Style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

namespace art {

namespace {

using namespace style;

// ---- fx: the particle atlas (resource 99). The effects of bundle-src/fx name these quads by number, so a quad
// keeps its meaning once an effect uses it. White pieces are tinted by the effects' colour formulas.

void softDisc(cairo_t* cr, double cx, double cy, double r, const Colour& c, double core = 1) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, core);
    cairo_pattern_add_color_stop_rgba(p, 0.3, c.r, c.g, c.b, core * 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void dropPath(cairo_t* cr, double cx, double cy, double r, double stretch) {
    cairo_move_to(cr, cx, cy - r * stretch);
    cairo_curve_to(cr, cx + r * 0.6, cy - r * 0.4, cx + r, cy + r * 0.1, cx + r, cy + r * 0.35);
    cairo_arc(cr, cx, cy + r * 0.35, r, 0, std::numbers::pi);
    cairo_curve_to(cr, cx - r, cy + r * 0.1, cx - r * 0.6, cy - r * 0.4, cx, cy - r * stretch);
    cairo_close_path(cr);
}

void crumb(cairo_t* cr, double cx, double cy, double r, const Colour& c, uint32_t seed, bool striped) {
    Random random(seed);
    cairo_new_sub_path(cr);
    const int corners = 6;
    for (int i = 0; i < corners; ++i) {
        const double a = i * 2 * std::numbers::pi / corners + random.between(-0.3, 0.3);
        const double d = r * random.between(0.7, 1.0);
        i == 0 ? cairo_move_to(cr, cx + d * std::cos(a), cy + d * std::sin(a))
               : cairo_line_to(cr, cx + d * std::cos(a), cy + d * std::sin(a));
    }
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.3), c.darker(0.1), cy - r, cy + r);
    if (striped) {
        cairo_save(cr);
        cairo_clip_preserve(cr);
        candyStripes(cr, cx - r, cy - r, 2 * r, 2 * r, palette::pink, palette::cream, r * 0.8);
        cairo_restore(cr);
    }
    stroke(cr, outlineFor(r * 2.5));
}

void fxQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    const Colour glows[] = {palette::yellow, palette::pink, palette::sky, palette::green, palette::purple};
    switch (c.quad) {
    case 0: // the flows' sparkle
        softDisc(cr, cx, cy, r, palette::white.mix(palette::yellow, 0.25));
        sparklePath(cr, cx, cy, r * 0.95, 0.1);
        fillFlat(cr, palette::white.alpha(0.9), false);
        break;
    case 1:
        sparklePath(cr, cx, cy, r * 0.95, 0.14);
        fillRadial(cr, palette::white, palette::white.alpha(0.6), cx, cy, cx, cy, r, false);
        break;
    case 2:
        softDisc(cr, cx, cy, r, palette::white);
        break;
    case 3:
    case 4:
        star(cr, cx, cy - r * 0.04, r * 0.86);
        break;
    case 5:
    case 41:
    case 42: {
        const Colour tint = c.quad == 41 ? palette::pink : c.quad == 42 ? palette::sky : palette::white;
        starPath(cr, cx, cy, r * 0.95, r * 0.48, 5, 0.45);
        fillRadial(cr, palette::white, tint.alpha(0.85), cx, cy, cx, cy, r, false);
        break;
    }
    case 6:
    case 7:
    case 8:
    case 9:
        crumb(cr, cx, cy, r * 0.8, c.quad == 7 ? palette::cream : palette::pink.lighter(0.15), 11 + uint32_t(c.quad),
              c.quad == 8);
        break;
    case 10:
    case 11:
    case 12:
        dropPath(cr, cx, cy + r * 0.12, r * 0.62, 1.35);
        fillRadial(cr, palette::sky.lighter(0.7), palette::blue, cx - r * 0.2, cy, cx, cy + r * 0.3, r * 0.9);
        stroke(cr, outlineFor(r * 2.2), palette::blue.darker(0.45));
        ellipsePath(cr, cx - r * 0.2, cy + r * 0.15, r * 0.13, r * 0.2);
        fillFlat(cr, palette::white.alpha(0.85), false);
        break;
    case 13:
        ellipsePath(cr, cx, cy, r * 0.88, r * 0.88);
        fillRadial(cr, palette::white.alpha(0.05), palette::sky.lighter(0.5).alpha(0.55), cx, cy, cx, cy, r * 0.9);
        stroke(cr, std::max(1.5, r * 0.08), palette::white.alpha(0.9));
        ellipsePath(cr, cx - r * 0.35, cy - r * 0.35, r * 0.2, r * 0.12);
        fillFlat(cr, palette::white.alpha(0.9), false);
        break;
    case 14:
        ellipsePath(cr, cx, cy, w * 0.45, h * 0.18);
        fillRadial(cr, palette::white, palette::sky.alpha(0.0), cx, cy, cx, cy, w * 0.45, false);
        break;
    case 15:
    case 43:
        heartPath(cr, cx, cy + r * 0.05, r * 1.7);
        fillVertical(cr, palette::rose.lighter(0.2), palette::pink.darker(0.15), cy - r, cy + r);
        stroke(cr, outlineFor(r * 2.2));
        ellipsePath(cr, cx - r * 0.35, cy - r * 0.3, r * 0.16, r * 0.1);
        fillFlat(cr, palette::white.alpha(0.8), false);
        break;
    case 16:
    case 17: {
        const Colour tint = c.quad == 16 ? palette::purple : palette::lilac;
        cairo_move_to(cr, cx, cy - r * 0.95);
        cairo_line_to(cr, cx + r * 0.6, cy - r * 0.2);
        cairo_line_to(cr, cx, cy + r * 0.95);
        cairo_line_to(cr, cx - r * 0.6, cy - r * 0.2);
        cairo_close_path(cr);
        fillVertical(cr, tint.lighter(0.5), tint.darker(0.15), cy - r, cy + r);
        stroke(cr, outlineFor(r * 2.2), tint.darker(0.6));
        cairo_move_to(cr, cx - r * 0.6, cy - r * 0.2);
        cairo_line_to(cr, cx + r * 0.6, cy - r * 0.2);
        cairo_move_to(cr, cx, cy - r * 0.95);
        cairo_line_to(cr, cx, cy + r * 0.95);
        stroke(cr, outlineFor(r * 1.2), palette::white.alpha(0.5));
        break;
    }
    case 18:
    case 44:
        for (int i = 0; i < 5; ++i) {
            const double a = i * 2 * std::numbers::pi / 5;
            ellipsePath(cr, cx + r * 0.38 * std::cos(a), cy + r * 0.32 * std::sin(a), r * 0.5, r * 0.46);
        }
        fillRadial(cr, palette::white, palette::white.alpha(0.55), cx - r * 0.2, cy - r * 0.3, cx, cy, r, false);
        break;
    case 19:
    case 45:
        ellipsePath(cr, cx, cy, r * 0.85, r * 0.85);
        stroke(cr, r * (c.quad == 19 ? 0.14 : 0.06), palette::white);
        break;
    case 20:
    case 21:
        cairo_move_to(cr, cx - r * 0.2, cy - r * 0.95);
        cairo_line_to(cr, cx + r * 0.55, cy - r * 0.25);
        cairo_line_to(cr, cx + r * 0.25, cy + r * 0.9);
        cairo_line_to(cr, cx - r * 0.55, cy + r * 0.3);
        cairo_close_path(cr);
        fillVertical(cr, palette::white.alpha(0.95), palette::sky.lighter(0.35).alpha(0.85), cy - r, cy + r);
        stroke(cr, outlineFor(r * 2), palette::blue.darker(0.2));
        break;
    case 22:
    case 47:
        cairo_move_to(cr, cx - r * 0.9, cy + r * 0.5);
        cairo_curve_to(cr, cx - r * 0.5, cy - r * 0.8, cx + r * 0.6, cy - r * 0.7, cx + r * 0.9, cy - r * 0.5);
        cairo_curve_to(cr, cx + r * 0.6, cy + r * 0.4, cx - r * 0.3, cy + r * 0.8, cx - r * 0.9, cy + r * 0.5);
        cairo_close_path(cr);
        fillVertical(cr, palette::greenLight, palette::leaf, cy - r, cy + r);
        stroke(cr, outlineFor(r * 2.2));
        break;
    case 23:
        crumb(cr, cx, cy, r * 0.8, palette::yellow, 91, false);
        ellipsePath(cr, cx + r * 0.15, cy - r * 0.1, r * 0.16, r * 0.14);
        fillFlat(cr, palette::gold.alpha(0.8), false);
        break;
    case 24:
        ellipsePath(cr, cx, cy, w * 0.48, h * 0.3);
        fillRadial(cr, palette::white, palette::white.alpha(0), cx, cy, cx, cy, w * 0.48, false);
        break;
    case 25:
        roundedRectPath(cr, cx - w * 0.3, cy - h * 0.18, w * 0.6, h * 0.36, r * 0.08);
        fillFlat(cr, palette::white, false);
        break;
    case 26:
    case 31:
        ellipsePath(cr, cx, cy, r * 0.7, r * 0.7);
        fillFlat(cr, palette::white, false);
        break;
    case 27:
        cairo_move_to(cr, cx, 0);
        cairo_line_to(cr, cx + w * 0.22, cy);
        cairo_line_to(cr, cx, h);
        cairo_line_to(cr, cx - w * 0.22, cy);
        cairo_close_path(cr);
        fillVertical(cr, palette::white.alpha(0), palette::white, 0, h * 0.7, false);
        break;
    case 28:
        cairo_move_to(cr, cx + r * 0.2, cy - r * 0.95);
        cairo_line_to(cr, cx - r * 0.5, cy + r * 0.1);
        cairo_line_to(cr, cx, cy + r * 0.1);
        cairo_line_to(cr, cx - r * 0.2, cy + r * 0.95);
        cairo_line_to(cr, cx + r * 0.55, cy - r * 0.15);
        cairo_line_to(cr, cx + r * 0.05, cy - r * 0.15);
        cairo_close_path(cr);
        fillVertical(cr, palette::teal.lighter(0.5), palette::teal, cy - r, cy + r);
        stroke(cr, outlineFor(r * 2.2));
        break;
    case 29:
        ellipsePath(cr, cx, cy, r * 0.85, r * 0.85);
        fillRadial(cr, palette::yellow.lighter(0.4), palette::gold, cx - r * 0.3, cy - r * 0.3, cx, cy, r);
        stroke(cr, outlineFor(r * 2.2));
        ellipsePath(cr, cx, cy, r * 0.55, r * 0.55);
        stroke(cr, outlineFor(r * 1.5), palette::gold.darker(0.3));
        break;
    case 30:
        cairo_move_to(cr, w * 0.1, cy);
        cairo_curve_to(cr, w * 0.3, cy - h * 0.35, w * 0.45, cy + h * 0.35, w * 0.6, cy);
        cairo_curve_to(cr, w * 0.72, cy - h * 0.28, w * 0.82, cy + h * 0.2, w * 0.9, cy - h * 0.05);
        stroke(cr, std::max(2.0, h * 0.16), palette::yellow.mix(palette::greenLight, 0.4));
        break;
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
        softDisc(cr, cx, cy, r, glows[c.quad - 32]);
        break;
    case 37:
    case 38:
    case 39:
    case 40:
        softDisc(cr, cx, cy, r * 0.8, glows[c.quad - 36], 0.7);
        sparklePath(cr, cx, cy, r * 0.95, 0.12);
        fillRadial(cr, palette::white, glows[c.quad - 36], cx, cy, cx, cy, r, false);
        break;
    case 46:
        roundedRectPath(cr, cx - w * 0.35, cy - h * 0.15, w * 0.7, h * 0.3, r * 0.1);
        fillVertical(cr, palette::wood.lighter(0.2), palette::woodDark, cy - h * 0.15, cy + h * 0.15);
        stroke(cr, outlineFor(r * 2));
        break;
    case 48:
        cairo_move_to(cr, cx, cy);
        for (double t = 0; t < 3 * std::numbers::pi; t += 0.1) {
            cairo_line_to(cr, cx + r * 0.09 * t * std::cos(t), cy + r * 0.09 * t * std::sin(t));
        }
        stroke(cr, std::max(1.5, r * 0.12), palette::white);
        break;
    default: // 49: a big soft burst
        softDisc(cr, cx, cy, r, palette::white, 0.9);
        for (int i = 0; i < 8; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, i * std::numbers::pi / 4);
            cairo_move_to(cr, 0, -r);
            cairo_line_to(cr, r * 0.08, 0);
            cairo_line_to(cr, -r * 0.08, 0);
            cairo_close_path(cr);
            fillFlat(cr, palette::white.alpha(0.55), false);
            cairo_restore(cr);
        }
        break;
    }
}

// ---- candy (92): every quad is centred on the sweet, so the candy element's layers stack up. Quad meanings: 0 a warm
// glow (drawn additively), 1 the wrapper's twisted ends, 2 the dark rim under the body, 3 the walking candy's
// glow, 4 the stencil disc, 5-12 crumbs, 13-14 the two halves of a broken sweet, 15 a small whole candy, 16 the
// classic body, 17 the walking candy's body, 18 the gloss, 19-20 the walking candy's back and front feet, 21 its
// shadow, 22-23 the cheese and its shine, 24 a sparkle, 25 the walking candy's arrow.
constexpr double kSweet = 28;

void sweetBody(cairo_t* cr, double cx, double cy, double r, const Colour& stripe, const Colour& base) {
    ellipsePath(cr, cx, cy, r, r);
    cairo_save(cr);
    cairo_clip(cr);
    candyStripes(cr, cx - r, cy - r, 2 * r, 2 * r, stripe, base, r * 0.62, 0.75);
    cairo_restore(cr);
    ellipsePath(cr, cx, cy, r, r);
    fillRadial(cr, palette::white.alpha(0.25), stripe.darker(0.5).alpha(0.3), cx - r * 0.35, cy - r * 0.4, cx, cy,
               r * 1.1, false);
}

void candyFoot(cairo_t* cr, double cx, double cy, double w, double h, bool back) {
    const Colour shoe = back ? palette::pink.darker(0.2) : palette::pink;
    cairo_move_to(cr, cx - w * 0.12, cy - h * 0.5);
    cairo_line_to(cr, cx - w * 0.12, cy);
    stroke(cr, outlineFor(w * 1.4) * 1.6, palette::outline);
    ellipsePath(cr, cx, cy + h * 0.12, w * 0.42, h * 0.3);
    fillVertical(cr, shoe.lighter(0.3), shoe.darker(0.1), cy - h * 0.2, cy + h * 0.45);
    stroke(cr, outlineFor(w * 1.4));
}

void candyQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, r = kSweet;
    switch (c.quad) {
    case 0:
        glow(cr, cx, cy, w / 2, palette::pink.lighter(0.3), 0.7);
        break;
    case 1:
        candy(cr, cx, cy, r, 0, true);
        // Only the wrapper: the body is its own quad, so cut the sweet out again.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        ellipsePath(cr, cx, cy, r - 1, r - 1);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        break;
    case 2:
        ellipsePath(cr, cx, cy + 2, r + 3, r + 3);
        fillFlat(cr, palette::outline.alpha(0.3), false);
        ellipsePath(cr, cx, cy, r + 2, r + 2);
        fillFlat(cr, palette::outline, false);
        break;
    case 3:
        glow(cr, cx, cy, w / 2, palette::greenLight, 0.7);
        break;
    case 4:
        ellipsePath(cr, cx, cy, r, r);
        fillFlat(cr, palette::white, false);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        crumb(cr, cx, cy, w * 0.38, c.quad % 3 == 0 ? palette::cream : palette::pink.lighter(0.15),
              101 + uint32_t(c.quad), c.quad % 2 == 0);
        break;
    case 13:
    case 14: {
        // A half: the sweet clipped by a zigzag crack, its cut edge outlined.
        const double side = c.quad == 13 ? 1 : -1, ox = cx + side * w * 0.3;
        cairo_save(cr);
        cairo_move_to(cr, ox, cy - r - 4);
        for (int i = 0; i <= 6; ++i) {
            cairo_line_to(cr, ox + (i % 2 ? -side * 5 : 0), cy - r + i * r / 3);
        }
        cairo_line_to(cr, ox - side * (r + 10), cy + r + 4);
        cairo_line_to(cr, ox - side * (r + 10), cy - r - 4);
        cairo_close_path(cr);
        cairo_clip(cr);
        sweetBody(cr, ox, cy, r, palette::pink, palette::cream);
        ellipsePath(cr, ox, cy, r, r);
        stroke(cr, outlineFor(r * 2.4));
        cairo_restore(cr);
        cairo_move_to(cr, ox, cy - r * 0.97);
        for (int i = 1; i <= 6; ++i) {
            cairo_line_to(cr, ox + (i % 2 ? -side * 5 : 0), cy - r + i * r / 3);
        }
        stroke(cr, outlineFor(r * 2.4));
        break;
    }
    case 15:
        candy(cr, cx, cy, w * 0.26, -0.3, true);
        break;
    case 16:
    case 17:
        sweetBody(cr, cx, cy, r, c.quad == 16 ? palette::pink : palette::leaf, palette::cream);
        ellipsePath(cr, cx, cy, r, r);
        stroke(cr, outlineFor(r * 2.4));
        break;
    case 18:
        ellipsePath(cr, cx - r * 0.38, cy - r * 0.42, r * 0.28, r * 0.16);
        fillFlat(cr, palette::white.alpha(0.85), false);
        ellipsePath(cr, cx - r * 0.06, cy - r * 0.62, r * 0.08, r * 0.06);
        fillFlat(cr, palette::white.alpha(0.85), false);
        cairo_arc(cr, cx, cy, r * 0.8, 0.2, 1.3);
        stroke(cr, r * 0.08, palette::white.alpha(0.4));
        break;
    case 19:
    case 20:
        candyFoot(cr, cx, cy, w, h, c.quad == 19);
        break;
    case 21:
        groundShadow(cr, cx, cy, w * 0.46, h * 0.38, 0.3);
        break;
    case 22:
        // The cheese: a round wedge with holes, seen from the side.
        cairo_move_to(cr, cx - r, cy + r * 0.6);
        cairo_line_to(cr, cx + r, cy + r * 0.6);
        cairo_line_to(cr, cx + r, cy - r * 0.1);
        cairo_curve_to(cr, cx + r * 0.4, cy - r * 0.9, cx - r * 0.5, cy - r * 0.8, cx - r, cy - r * 0.3);
        cairo_close_path(cr);
        fillVertical(cr, palette::yellow.lighter(0.3), palette::gold, cy - r, cy + r);
        stroke(cr, outlineFor(r * 2.4));
        for (const auto& hole : {std::array<double, 3>{-0.45, 0.15, 0.16}, std::array<double, 3>{0.3, 0.3, 0.2},
                                 std::array<double, 3>{0.05, -0.25, 0.11}, std::array<double, 3>{0.7, -0.1, 0.09}}) {
            ellipsePath(cr, cx + hole[0] * r, cy + hole[1] * r, hole[2] * r, hole[2] * r * 0.85);
            fillFlat(cr, palette::gold.darker(0.2), false);
        }
        break;
    case 23:
        cairo_move_to(cr, cx - r * 0.75, cy - r * 0.25);
        cairo_curve_to(cr, cx - r * 0.4, cy - r * 0.6, cx + r * 0.1, cy - r * 0.65, cx + r * 0.4, cy - r * 0.5);
        stroke(cr, r * 0.12, palette::white.alpha(0.75));
        break;
    case 24:
        sparkle(cr, cx, cy, w * 0.45);
        break;
    default: // 25: the arrow showing where the walking candy goes
        cairo_move_to(cr, cx - w * 0.35, cy - h * 0.12);
        cairo_line_to(cr, cx + w * 0.05, cy - h * 0.12);
        cairo_line_to(cr, cx + w * 0.05, cy - h * 0.32);
        cairo_line_to(cr, cx + w * 0.4, cy);
        cairo_line_to(cr, cx + w * 0.05, cy + h * 0.32);
        cairo_line_to(cr, cx + w * 0.05, cy + h * 0.12);
        cairo_line_to(cr, cx - w * 0.35, cy + h * 0.12);
        cairo_close_path(cr);
        fillVertical(cr, palette::yellow.lighter(0.3), palette::orange, cy - h * 0.3, cy + h * 0.3);
        stroke(cr, outlineFor(w));
        break;
    }
}

// ---- obj_hook (116): five grab variants, each a lower plate (3v), the rope's knot (3v + 1) and an upper cap
// (3v + 2), all centred on the grab's point so they stack.
void hookQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double cx = c.width / 2, cy = c.height / 2;
    const int variant = c.quad / 3;
    const Colour metals[] = {palette::stone, palette::wood, palette::yellow.mix(palette::gold, 0.4), palette::sky,
                             palette::pink};
    const Colour m = metals[variant];
    switch (c.quad % 3) {
    case 0: {
        const double r = c.width * 0.42;
        ellipsePath(cr, cx, cy + 2, r, r);
        fillFlat(cr, palette::outline.alpha(0.25), false);
        if (variant == 1) {
            starPath(cr, cx, cy, r, r * 0.8, 8, 0.5);
        } else {
            ellipsePath(cr, cx, cy, r, r);
        }
        fillRadial(cr, m.lighter(0.55), m.darker(0.15), cx - r * 0.3, cy - r * 0.35, cx, cy, r * 1.1);
        stroke(cr, outlineFor(r * 2));
        for (int i = 0; i < 4; ++i) {
            const double a = i * std::numbers::pi / 2 + std::numbers::pi / 4;
            ellipsePath(cr, cx + r * 0.68 * std::cos(a), cy + r * 0.68 * std::sin(a), r * 0.1, r * 0.1);
            fillFlat(cr, m.darker(0.45), false);
        }
        ellipsePath(cr, cx - r * 0.35, cy - r * 0.45, r * 0.22, r * 0.12);
        fillFlat(cr, palette::white.alpha(0.6), false);
        break;
    }
    case 1: {
        const double r = c.width * 0.4;
        for (int i = 0; i < 3; ++i) {
            const double a = i * 2 * std::numbers::pi / 3 - std::numbers::pi / 2;
            ellipsePath(cr, cx + r * 0.35 * std::cos(a), cy + r * 0.35 * std::sin(a), r * 0.55, r * 0.45);
            fillVertical(cr, palette::wood.lighter(0.35), palette::wood.darker(0.15), cy - r, cy + r);
            stroke(cr, outlineFor(r * 2.5), palette::outline);
        }
        break;
    }
    default: {
        const double r = c.width * 0.4;
        ellipsePath(cr, cx, cy, r, r);
        fillRadial(cr, m.lighter(0.6), m.darker(0.05), cx - r * 0.3, cy - r * 0.35, cx, cy, r * 1.1);
        stroke(cr, outlineFor(r * 2.4));
        ellipsePath(cr, cx, cy, r * 0.42, r * 0.42);
        fillFlat(cr, m.darker(0.45), false);
        ellipsePath(cr, cx - r * 0.35, cy - r * 0.4, r * 0.2, r * 0.12);
        fillFlat(cr, palette::white.alpha(0.7), false);
        break;
    }
    }
}

// ---- obj_rope (170): one tile of rope across the quad, its strands repeating every fifth of the width so the
// tile repeats seamlessly along a rope.
void ropeTile(const QuadCanvas& c) {
    const double thickness = c.width / 4.5;
    rope(c.cr, -c.width, c.height / 2, 2 * c.width, c.height / 2, thickness);
}

// ---- star (187): the level's star in every frame the collect plays, centred: 0 the star, 1-17 its turn (the
// star seen narrower each frame), 18 glow, 19 glow_2 ring, 20 glow_3 rays, 21 the sparkle shape, 22-29 small
// sparkles, 30-37 little stars of the burst, 38 the empty socket, 39 the timer's ring, 40 a thin ring, 41 a flare.
constexpr double kStar = 30;

void starQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    if (c.quad == 0) {
        star(cr, cx, cy, kStar);
    } else if (c.quad <= 17) {
        const double turn = std::cos(c.quad * std::numbers::pi / 18);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, std::max(0.08, std::abs(turn)), 1);
        star(cr, 0, 0, kStar);
        if (turn < 0) { // the back of the star is a little darker
            starPath(cr, 0, 0, kStar, kStar * 0.52, 5, 0.4);
            fillFlat(cr, palette::gold.darker(0.3).alpha(0.35), false);
        }
        cairo_restore(cr);
    } else if (c.quad == 18) {
        glow(cr, cx, cy, w / 2, palette::yellow, 0.85);
    } else if (c.quad == 19 || c.quad == 40) {
        ellipsePath(cr, cx, cy, w * 0.42, w * 0.42);
        stroke(cr, c.quad == 19 ? w * 0.07 : w * 0.025, palette::yellow.lighter(0.5).alpha(0.9));
    } else if (c.quad == 20) {
        for (int i = 0; i < 12; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, i * std::numbers::pi / 6);
            cairo_move_to(cr, -w * 0.03, -w * 0.1);
            cairo_line_to(cr, 0, -w * 0.49);
            cairo_line_to(cr, w * 0.03, -w * 0.1);
            cairo_close_path(cr);
            cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, -w * 0.5);
            cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.95, 0.7, 0.8);
            cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.9, 0.4, 0);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
            cairo_restore(cr);
        }
    } else if (c.quad == 21) {
        sparkle(cr, cx, cy, w * 0.46, palette::yellow);
    } else if (c.quad <= 29) {
        sparkle(cr, cx, cy, w * 0.45, c.quad % 2 ? palette::white : palette::yellow);
    } else if (c.quad <= 37) {
        star(cr, cx, cy, w * 0.4, true, (c.quad - 30) * 0.25);
    } else if (c.quad == 38) {
        star(cr, cx, cy, kStar, false);
    } else if (c.quad == 39) {
        ellipsePath(cr, cx, cy, w * 0.44, w * 0.44);
        stroke(cr, w * 0.08, palette::outline.alpha(0.85));
        ellipsePath(cr, cx, cy, w * 0.44, w * 0.44);
        stroke(cr, w * 0.05, palette::sky.lighter(0.4));
    } else {
        ellipsePath(cr, cx, cy, w * 0.5, h * 0.25);
        fillRadial(cr, palette::white, palette::yellow.alpha(0), cx, cy, cx, cy, w * 0.5, false);
    }
}

// ---- obj_star (191): the star as the level shows it: 0 the star, 1 its glow, 2-3 the timer ring's back and
// front, 4 a shine.
void objStarQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, cx = w / 2, cy = c.height / 2;
    switch (c.quad) {
    case 0:
        star(cr, cx, cy, kStar);
        break;
    case 1:
        glow(cr, cx, cy, w / 2, palette::yellow, 0.8);
        break;
    case 2:
        ellipsePath(cr, cx, cy, w * 0.42, w * 0.42);
        stroke(cr, w * 0.1, palette::outline.alpha(0.6));
        break;
    case 3:
        ellipsePath(cr, cx, cy, w * 0.42, w * 0.42);
        stroke(cr, w * 0.06, palette::yellow.lighter(0.3));
        break;
    default:
        sparkle(cr, cx, cy, w * 0.45);
        break;
    }
}

// ---- gobbo (160): the hero one part a quad, each drawn where it lies in the whole creature (bundle-src/art/
// layouts/gobbo.txt), so a tree stacks a pose from the parts it shows. A part of one side (a leg, a hand, a pupil)
// is the same layer as its twin, kept apart by the quad's own clip.
struct GobboQuad {
    GobboForm form;
    GobboEyes eyes;
    GobboMouth mouth;
    unsigned parts; // 0: an empty slot (the form has no such part)
    int side;       // -1 the hero's left half of the picture, 1 the right, 0 whole
    double handsUp, mouthOpen;
};

// The parts of one form, in quad order; a form takes its twenty quads in turn (forms in kGobboForms order).
struct GobboPart {
    GobboEyes eyes;
    GobboMouth mouth;
    unsigned parts;
    int side;
    double handsUp, mouthOpen;
};
constexpr unsigned kLegs = 0x002, kExtras = 0x800;
constexpr GobboPart kGobboParts[] = {
    {GobboEyes::Open, GobboMouth::Smile, 0x001, 0, 0, 1},   // shadow
    {GobboEyes::Open, GobboMouth::Smile, 0x002, -1, 0, 1},  // leg_left
    {GobboEyes::Open, GobboMouth::Smile, 0x002, 1, 0, 1},   // leg_right
    {GobboEyes::Open, GobboMouth::Smile, 0x004, 0, 0, 1},   // body
    {GobboEyes::Open, GobboMouth::Smile, 0x008, -1, 0, 1},  // hand_left
    {GobboEyes::Open, GobboMouth::Smile, 0x008, 1, 0, 1},   // hand_right
    {GobboEyes::Open, GobboMouth::Smile, 0x010, 0, 0, 1},   // top
    {GobboEyes::Open, GobboMouth::Smile, 0x020, 0, 0, 1},   // cheeks
    {GobboEyes::Open, GobboMouth::Smile, 0x040, 0, 0, 1},   // eyes
    {GobboEyes::Closed, GobboMouth::Smile, 0x040, 0, 0, 1}, // eyes_closed
    {GobboEyes::Open, GobboMouth::Smile, 0x080, -1, 0, 1},  // pupil_left
    {GobboEyes::Open, GobboMouth::Smile, 0x080, 1, 0, 1},   // pupil_right
    {GobboEyes::Open, GobboMouth::Smile, 0x100, -1, 0, 1},  // pupil_light_left
    {GobboEyes::Open, GobboMouth::Smile, 0x100, 1, 0, 1},   // pupil_light_right
    {GobboEyes::Open, GobboMouth::Smile, 0x200, 0, 0, 1},   // mouth smile
    {GobboEyes::Open, GobboMouth::Open, 0x200, 0, 0, 1},    // mouth open (jaw)
    {GobboEyes::Open, GobboMouth::Chew, 0x200, 0, 0, 1},    // mouth chewing
    {GobboEyes::Open, GobboMouth::Grin, 0x200, 0, 0, 1},    // mouth grin
    {GobboEyes::Open, GobboMouth::Open, 0x400, 0, 0, 1},    // tongue
    {GobboEyes::Open, GobboMouth::Smile, 0x800, 0, 0, 1},   // extras
};

// Which of the optional parts each form has.
struct GobboFormParts {
    GobboForm form;
    bool legs, extras;
};
constexpr GobboFormParts kGobboForms[] = {
    {GobboForm::Plain, true, false}, {GobboForm::Tiny, true, false}, {GobboForm::Mouse, true, true},
    {GobboForm::Bird, true, false},  {GobboForm::Fish, true, true},  {GobboForm::Ghost, false, true},
    {GobboForm::Dragon, true, true},
};
constexpr int kFormQuads = int(std::size(kGobboForms) * std::size(kGobboParts));

// Quads past the forms' parts: the plain hero's other faces.
constexpr GobboQuad kGobboFaces[] = {
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Smile, 0x008, -1, 1, 1},   // 140 hand_left raised
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Smile, 0x008, 1, 1, 1},    // 141 hand_right raised
    {GobboForm::Plain, GobboEyes::Happy, GobboMouth::Smile, 0x040, 0, 0, 1},   // 142 eyes happy
    {GobboForm::Plain, GobboEyes::Sad, GobboMouth::Smile, 0x040, 0, 0, 1},     // 143 eyes sad
    {GobboForm::Plain, GobboEyes::Wide, GobboMouth::Smile, 0x040, 0, 0, 1},    // 144 eyes wide
    {GobboForm::Plain, GobboEyes::Wide, GobboMouth::Smile, 0x080, -1, 0, 1},   // 145 pupil_left wide
    {GobboForm::Plain, GobboEyes::Wide, GobboMouth::Smile, 0x080, 1, 0, 1},    // 146 pupil_right wide
    {GobboForm::Plain, GobboEyes::Stars, GobboMouth::Smile, 0x080, -1, 0, 1},  // 147 pupil_star left
    {GobboForm::Plain, GobboEyes::Stars, GobboMouth::Smile, 0x080, 1, 0, 1},   // 148 pupil_star right
    {GobboForm::Plain, GobboEyes::Puzzled, GobboMouth::Smile, 0x040, 0, 0, 1}, // 149 eyes puzzled
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Sad, 0x200, 0, 0, 1},      // 150 mouth sad
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Puzzled, 0x200, 0, 0, 1},  // 151 mouth puzzled
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Oh, 0x200, 0, 0, 1},       // 152 mouth oh
    {GobboForm::Plain, GobboEyes::Sad, GobboMouth::Sad, 0x800, 0, 0, 1},       // 153 tears
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Open, 0x200, 0, 0, 0.5},   // 154 mouth half open
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Open, 0x200, 0, 0, 0.2},   // 155 mouth a little open
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Grin, 0x400, 0, 0, 1},     // 156 tongue of the grin
    {GobboForm::Plain, GobboEyes::Open, GobboMouth::Open, 0x400, 0, 0, 0.5},   // 157 tongue half out
    {GobboForm::Plain, GobboEyes::Wide, GobboMouth::Smile, 0x100, -1, 0, 1},   // 158 pupil_light_left wide
    {GobboForm::Plain, GobboEyes::Wide, GobboMouth::Smile, 0x100, 1, 0, 1},    // 159 pupil_light_right wide
};

GobboQuad gobboQuadAt(int quad) {
    if (quad >= kFormQuads) {
        return kGobboFaces[quad - kFormQuads];
    }
    const GobboFormParts& form = kGobboForms[quad / int(std::size(kGobboParts))];
    const GobboPart& part = kGobboParts[quad % int(std::size(kGobboParts))];
    // A part the form does not have leaves its slot empty.
    const bool missing = (part.parts == kLegs && !form.legs) || (part.parts == kExtras && !form.extras);
    const unsigned parts = missing ? 0 : part.parts;
    return {form.form, part.eyes, part.mouth, parts, part.side, part.handsUp, part.mouthOpen};
}

void gobboQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    c.pictureSpace();
    constexpr double kX = 212.5, kSoles = 292, kSize = 160;
    const int count = kFormQuads + int(std::size(kGobboFaces));
    if (c.quad < count) {
        const GobboQuad q = gobboQuadAt(c.quad);
        if (q.parts == 0) {
            return;
        }
        Gobbo g;
        g.size = kSize;
        g.x = kX;
        g.y = kSoles - g.size / 2;
        g.form = q.form;
        g.eyes = q.eyes;
        g.mouth = q.mouth;
        g.parts = q.parts;
        g.handsUp = q.handsUp;
        g.mouthOpen = q.mouthOpen;
        g.tears = q.eyes == GobboEyes::Sad;
        if (q.side != 0) {
            cairo_rectangle(cr, q.side < 0 ? 0 : kX, 0, kX, 310);
            cairo_clip(cr);
        }
        drawGobbo(cr, g);
        return;
    }
    switch (c.quad - count) {
    case 0:
        glow(cr, kX, 156, 150, palette::greenLight, 0.75);
        break;
    case 1:
        ellipsePath(cr, kX, 212, 108, 108);
        stroke(cr, 9, palette::yellow.lighter(0.5).alpha(0.85));
        break;
    case 2:
        dropPath(cr, 158, 212, 6.5, 1.4);
        fillVertical(cr, palette::sky.lighter(0.6), palette::sky, 202, 221);
        stroke(cr, 1.6, palette::blue.darker(0.3));
        break;
    default:
        glow(cr, kX, 192, 90, palette::white, 0.95);
        sparklePath(cr, kX, 192, 88, 0.08);
        fillFlat(cr, palette::white.alpha(0.8), false);
        break;
    }
}

// ---- wood_plank (202): the wooden pieces the level scales onto its bodies. Round: 4, 2, 5 (small to large);
// square: 1, 0, 3; long planks: 7, 8, 9, 6. Each quad is the piece alone, centred.
void woodGrain(cairo_t* cr, double x, double y, double w, double h, uint32_t seed) {
    Random random(seed);
    const int lines = std::max(2, int(h / 9));
    for (int i = 0; i < lines; ++i) {
        const double ly = y + h * (i + 0.5) / lines + random.between(-2, 2);
        cairo_move_to(cr, x, ly);
        const double bend = random.between(-3, 3);
        cairo_curve_to(cr, x + w * 0.3, ly + bend, x + w * 0.6, ly - bend, x + w, ly + random.between(-2, 2));
    }
    stroke(cr, std::max(1.0, h * 0.025), palette::woodDark.alpha(0.35));
}

void plankQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, lw = outlineFor(std::min(w, h));
    const bool round = c.quad == 2 || c.quad == 4 || c.quad == 5;
    const bool square = c.quad == 0 || c.quad == 1 || c.quad == 3;
    const double inset = lw;
    if (round) {
        const double r = w / 2 - inset;
        ellipsePath(cr, w / 2, h / 2, r, r);
        fillRadial(cr, palette::wood.lighter(0.35), palette::wood.darker(0.1), w * 0.4, h * 0.35, w / 2, h / 2, r);
        stroke(cr, lw, palette::outline, true);
        cairo_save(cr);
        cairo_clip(cr);
        for (double k = 0.25; k < 1; k += 0.25) {
            ellipsePath(cr, w / 2, h / 2, r * k, r * k * 0.95);
        }
        stroke(cr, std::max(1.0, r * 0.04), palette::woodDark.alpha(0.4));
        cairo_restore(cr);
        ellipsePath(cr, w * 0.35, h * 0.3, r * 0.22, r * 0.12);
        fillFlat(cr, palette::white.alpha(0.35), false);
        return;
    }
    const double radius = std::min(w, h) * (square ? 0.12 : 0.3);
    roundedRectPath(cr, inset, inset, w - 2 * inset, h - 2 * inset, radius);
    fillVertical(cr, palette::wood.lighter(0.3), palette::wood.darker(0.1), 0, h);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    woodGrain(cr, 0, inset, w, h - 2 * inset, 300 + uint32_t(c.quad));
    if (square) { // a crate: a frame and a cross brace
        const double b = w * 0.13;
        roundedRectPath(cr, inset + b * 0.2, inset + b * 0.2, w - 2 * inset - b * 0.4, h - 2 * inset - b * 0.4, radius);
        stroke(cr, b, palette::woodDark.alpha(0.55));
        cairo_move_to(cr, b, h - b);
        cairo_line_to(cr, w - b, b);
        stroke(cr, b * 0.8, palette::woodDark.alpha(0.55));
    }
    cairo_restore(cr);
    stroke(cr, lw);
    // Nails at the ends.
    const double nail = std::min(w, h) * (square ? 0.05 : 0.1);
    for (const double nx : {inset + nail * 2.5, w - inset - nail * 2.5}) {
        for (const double ny :
             square ? std::vector<double>{inset + nail * 2.5, h - inset - nail * 2.5} : std::vector<double>{h / 2}) {
            ellipsePath(cr, nx, ny, nail, nail);
            fillFlat(cr, palette::stone.darker(0.3), false);
        }
    }
}

// ---- water (201): 0 a drop, 1-3 bubbles, 4-5 light rays, 6 the body (a tile, deep at its foot), 7 the surface
// band, 8 the back wave, 9 the front wave (both repeat across their width), 10 foam, 11 a splash, 12 a glint.
void wavePath(cairo_t* cr, double w, double h, double crest, int periods, double phase) {
    cairo_move_to(cr, 0, h);
    for (int i = 0; i <= 64; ++i) {
        const double x = w * i / 64;
        cairo_line_to(cr, x, crest + (h * 0.25) * std::sin(phase + 2 * std::numbers::pi * periods * i / 64));
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
}

// The water body meets the waves at this opacity.
constexpr double kWaterTop = 0.3;

void waterQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    switch (c.quad) {
    case 0:
        dropPath(cr, cx, cy + r * 0.12, r * 0.62, 1.35);
        fillRadial(cr, palette::sky.lighter(0.7), palette::blue, cx - r * 0.2, cy, cx, cy + r * 0.3, r * 0.9);
        stroke(cr, outlineFor(r * 2.2), palette::blue.darker(0.45));
        break;
    case 1:
    case 2:
    case 3:
        ellipsePath(cr, cx, cy, r * 0.85, r * 0.85);
        fillRadial(cr, palette::white.alpha(0.1), palette::sky.lighter(0.6).alpha(0.6), cx, cy, cx, cy, r * 0.9);
        stroke(cr, std::max(1.2, r * 0.12), palette::white.alpha(0.85));
        ellipsePath(cr, cx - r * 0.32, cy - r * 0.35, r * 0.22, r * 0.14);
        fillFlat(cr, palette::white.alpha(0.9), false);
        break;
    case 4:
    case 5: {
        cairo_move_to(cr, w * 0.3, 0);
        cairo_line_to(cr, w * 0.7, 0);
        cairo_line_to(cr, w, h);
        cairo_line_to(cr, 0, h);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, c.quad == 4 ? 0.45 : 0.3);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        break;
    }
    case 6:
        cairo_rectangle(cr, -1, -1, w + 2, h + 2);
        // Light enough that what lies under the water still reads at a glance: a little deeper in colour at its
        // foot, never thicker nor dark, or the pink candy washes to the sand's and the weed's grey there.
        fillVertical(cr, palette::sky.mix(palette::blue, 0.35).alpha(kWaterTop),
                     palette::sky.mix(palette::blue, 0.7).alpha(kWaterTop), 0, h, false);
        break;
    case 7:
        cairo_rectangle(cr, -1, 0, w + 2, h);
        fillVertical(cr, palette::white.alpha(0.8), palette::sky.alpha(0.0), 0, h, false);
        break;
    case 8:
        wavePath(cr, w, h + 1, h * 0.5, 3, 1.0);
        fillVertical(cr, palette::sky.mix(palette::blue, 0.2).alpha(kWaterTop),
                     palette::sky.mix(palette::blue, 0.35).alpha(kWaterTop), 0, h, false);
        break;
    case 9:
        wavePath(cr, w, h + 1, h * 0.55, 4, 0.0);
        fillVertical(cr, palette::sky.lighter(0.45).alpha(0.8), palette::sky.mix(palette::blue, 0.35).alpha(kWaterTop),
                     0, h, true);
        cairo_new_path(cr);
        for (int i = 0; i <= 64; ++i) {
            const double x = w * i / 64;
            cairo_line_to(cr, x, h * 0.55 + h * 0.25 * std::sin(2 * std::numbers::pi * 4 * i / 64));
        }
        stroke(cr, std::max(1.5, h * 0.1), palette::white.alpha(0.85));
        break;
    case 10:
        for (int i = 0; i < 6; ++i) {
            ellipsePath(cr, w * (0.12 + i * 0.15), cy + (i % 2 ? -h * 0.08 : h * 0.08), h * 0.32, h * 0.3);
        }
        fillFlat(cr, palette::white.alpha(0.9), false);
        break;
    case 11:
        for (int i = 0; i < 5; ++i) {
            const double a = -std::numbers::pi / 2 + (i - 2) * 0.45;
            dropPath(cr, cx + r * 0.55 * std::cos(a), cy + r * 0.35 + r * 0.55 * std::sin(a), r * 0.18, 1.4);
        }
        fillFlat(cr, palette::sky.lighter(0.5), true);
        stroke(cr, outlineFor(r), palette::blue.darker(0.3));
        break;
    default:
        sparkle(cr, cx, cy, r * 0.9, palette::sky.lighter(0.5));
        break;
    }
}

// ---- teleport (195): 0 the swirl's light (added to what lies under it, so light on black), 1 the ring round its
// dark depth (its width is the teleport's size), 2 the inner glow, 3 the swirl's bright arms, 4 a spark. All
// centred.
void swirlPath(cairo_t* cr, double cx, double cy, double r, int arms, double phase) {
    for (int a = 0; a < arms; ++a) {
        const double start = phase + a * 2 * std::numbers::pi / arms;
        cairo_move_to(cr, cx, cy);
        for (double t = 0; t <= 1.0001; t += 0.05) {
            const double ang = start + t * 2.4, rad = r * t;
            cairo_line_to(cr, cx + rad * std::cos(ang), cy + rad * std::sin(ang));
        }
    }
}

void teleportQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, cx = w / 2, cy = c.height / 2, r = w / 2;
    switch (c.quad) {
    case 0:
        // Drawn adding light: a dark fill here would whiten whatever it covers.
        swirlPath(cr, cx, cy, r * 0.85, 4, 0);
        stroke(cr, r * 0.2, palette::purple.darker(0.35).alpha(0.6));
        swirlPath(cr, cx, cy, r * 0.85, 4, 0);
        stroke(cr, r * 0.1, palette::lilac.darker(0.1));
        glow(cr, cx, cy, r * 0.45, palette::lilac, 0.6);
        break;
    case 1:
        // A well that darkens towards its middle, with darker arms turning into it; the swirl's light goes over it.
        ellipsePath(cr, cx, cy, r * 0.88, r * 0.88);
        fillRadial(cr, palette::night.darker(0.3), palette::purple.darker(0.15), cx, cy, cx, cy, r * 0.88);
        swirlPath(cr, cx, cy, r * 0.8, 4, 0.8);
        stroke(cr, r * 0.14, palette::night.alpha(0.55));
        ellipsePath(cr, cx, cy, r * 0.88, r * 0.88);
        stroke(cr, r * 0.16, palette::outline);
        ellipsePath(cr, cx, cy, r * 0.88, r * 0.88);
        stroke(cr, r * 0.1, palette::purple.lighter(0.25));
        ellipsePath(cr, cx, cy, r * 0.88, r * 0.88);
        cairo_set_dash(cr, std::array<double, 2>{r * 0.2, r * 0.35}.data(), 2, 0);
        stroke(cr, r * 0.04, palette::lilac.lighter(0.5));
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
    case 2:
        glow(cr, cx, cy, r, palette::lilac, 0.8);
        break;
    case 3:
        swirlPath(cr, cx, cy, r * 0.8, 3, 0.5);
        stroke(cr, r * 0.08, palette::white.alpha(0.75));
        break;
    default:
        sparkle(cr, cx, cy, r * 0.9, palette::lilac);
        break;
    }
}

// ---- trajectory_point (197): 0 the dot of the path, 1 its spacing (the width) with a faint halo.
void trajectoryQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double cx = c.width / 2, cy = c.height / 2, r = std::min(c.width, c.height) / 2;
    if (c.quad == 0) {
        ellipsePath(cr, cx, cy, r * 0.7, r * 0.7);
        fillRadial(cr, palette::white, palette::cream.darker(0.05), cx - r * 0.2, cy - r * 0.2, cx, cy, r * 0.7);
        stroke(cr, std::max(1.2, r * 0.22), palette::outline.alpha(0.6));
    } else {
        glow(cr, cx, cy, r, palette::white, 0.5);
    }
}

// ---- blob (90): the bubble that lifts things: 0 the bubble, 1 its shine.
void blobQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double cx = c.width / 2, cy = c.height / 2, r = c.width / 2 - 3;
    if (c.quad == 0) {
        ellipsePath(cr, cx, cy, r, r);
        fillRadial(cr, palette::white.alpha(0.05), palette::sky.lighter(0.45).alpha(0.55), cx, cy, cx, cy, r);
        stroke(cr, outlineFor(r * 2) * 0.8, palette::blue.alpha(0.55), true);
        stroke(cr, outlineFor(r * 2) * 0.35, palette::white.alpha(0.9));
        cairo_arc(cr, cx, cy, r * 0.82, 0.3, 1.2);
        stroke(cr, r * 0.05, palette::white.alpha(0.5));
    } else {
        ellipsePath(cr, cx - c.width * 0.12, cy - c.height * 0.12, c.width * 0.28, c.height * 0.16);
        fillFlat(cr, palette::white.alpha(0.85), false);
        ellipsePath(cr, cx + c.width * 0.22, cy + c.height * 0.05, c.width * 0.07, c.height * 0.07);
        fillFlat(cr, palette::white.alpha(0.75), false);
    }
}

// ---- gobbo_particles (93): the eating ray, a beam of light that fades towards its tip.
void eatingRay(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    cairo_move_to(cr, w * 0.2, h);
    cairo_line_to(cr, w * 0.45, 0);
    cairo_line_to(cr, w * 0.55, 0);
    cairo_line_to(cr, w * 0.8, h);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, h, 0, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// ---- triger (198): the trigger button and the pins' bindings, all centred. 0 the bottom base, 1 the top rim, then
// per trigger colour (the trigger's ordinal modulo 3: pink, sky, lemon) the backlight (4, 3, 2), glow_1 (7, 6, 5),
// the button (10, 9, 8) and glow_2 (13, 12, 11); pins: 14-16 locked, 17-19 solid, 20-22 movable, 23-25 the
// trigger-linked caps, 26-27 the motorized binding (gear, cap), 28-29 the rotating one (cap, ring), 30 a shadow.
Colour triggerColour(int ordinal) {
    const Colour colours[] = {palette::pink, palette::sky, palette::yellow};
    return colours[ordinal % 3];
}

void pinHead(cairo_t* cr, double cx, double cy, double r, const Colour& c, int kind) {
    ellipsePath(cr, cx, cy, r, r);
    fillRadial(cr, c.lighter(0.6), c.darker(0.1), cx - r * 0.3, cy - r * 0.35, cx, cy, r * 1.1);
    stroke(cr, outlineFor(r * 2.4));
    switch (kind) {
    case 0: // locked: a cross slot
        cairo_move_to(cr, cx - r * 0.45, cy);
        cairo_line_to(cr, cx + r * 0.45, cy);
        cairo_move_to(cr, cx, cy - r * 0.45);
        cairo_line_to(cr, cx, cy + r * 0.45);
        stroke(cr, r * 0.18, c.darker(0.5));
        break;
    case 1: // solid: a straight slot
        cairo_move_to(cr, cx - r * 0.5, cy + r * 0.2);
        cairo_line_to(cr, cx + r * 0.5, cy - r * 0.2);
        stroke(cr, r * 0.2, c.darker(0.5));
        break;
    case 2: // movable: a ring
        ellipsePath(cr, cx, cy, r * 0.45, r * 0.45);
        stroke(cr, r * 0.16, c.darker(0.45));
        break;
    default:
        ellipsePath(cr, cx, cy, r * 0.3, r * 0.3);
        fillFlat(cr, c.darker(0.45), false);
        break;
    }
    ellipsePath(cr, cx - r * 0.35, cy - r * 0.42, r * 0.2, r * 0.11);
    fillFlat(cr, palette::white.alpha(0.7), false);
}

void trigerQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    const int q = c.quad;
    if (q == 0) {
        roundedRectPath(cr, 3, h * 0.3, w - 6, h * 0.7 - 3, h * 0.3);
        fillVertical(cr, palette::stone.lighter(0.2), palette::stone.darker(0.3), h * 0.3, h);
        stroke(cr, outlineFor(w));
    } else if (q == 1) {
        roundedRectPath(cr, 3, 3, w - 6, h - 6, (h - 6) / 2);
        fillVertical(cr, palette::stone.lighter(0.5), palette::stone, 0, h);
        stroke(cr, outlineFor(w));
    } else if (q <= 4) {
        glow(cr, cx, cy, r, triggerColour(4 - q), 0.8);
    } else if (q <= 7) {
        glow(cr, cx, cy, r, triggerColour(7 - q).lighter(0.4), 0.6);
    } else if (q <= 10) {
        const Colour b = triggerColour(10 - q);
        ellipsePath(cr, cx, cy + h * 0.08, w * 0.44, h * 0.38);
        fillFlat(cr, b.darker(0.35), true);
        stroke(cr, outlineFor(w));
        ellipsePath(cr, cx, cy - h * 0.06, w * 0.44, h * 0.36);
        fillRadial(cr, b.lighter(0.55), b, cx - w * 0.15, cy - h * 0.25, cx, cy, w * 0.5);
        stroke(cr, outlineFor(w));
        ellipsePath(cr, cx - w * 0.16, cy - h * 0.2, w * 0.12, h * 0.07);
        fillFlat(cr, palette::white.alpha(0.75), false);
    } else if (q <= 13) {
        ellipsePath(cr, cx, cy, w * 0.48, h * 0.48);
        stroke(cr, r * 0.12, triggerColour(13 - q).lighter(0.5).alpha(0.8));
    } else if (q <= 25) {
        const int kind = (q - 14) / 3, ordinal = (q - 14) % 3;
        pinHead(cr, cx, cy, r * 0.8,
                kind == 3 ? triggerColour(ordinal) : palette::stone.mix(triggerColour(ordinal), 0.2), kind);
    } else if (q == 26 || q == 29) {
        // The binding's back: a gear for the motor, a ring for the free turn.
        if (q == 26) {
            starPath(cr, cx, cy, r * 0.92, r * 0.74, 10, 0.25);
        } else {
            ellipsePath(cr, cx, cy, r * 0.85, r * 0.85);
        }
        fillRadial(cr, palette::stone.lighter(0.4), palette::stone.darker(0.2), cx - r * 0.3, cy - r * 0.3, cx, cy, r);
        stroke(cr, outlineFor(r * 2));
        ellipsePath(cr, cx, cy, r * 0.5, r * 0.5);
        stroke(cr, outlineFor(r), palette::stone.darker(0.5));
    } else if (q == 27 || q == 28) {
        pinHead(cr, cx, cy, r * 0.8, q == 27 ? palette::orange : palette::teal, 3);
    } else {
        groundShadow(cr, cx, cy, r * 0.9, r * 0.9, 0.3);
    }
}

// ---- tutor (199): the tutorial's hand. 0 the hand, 1 its pointing finger, 2 the tap point, 3 the tap's ring wave,
// 4 the swipe's trace.
void tutorQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    const Colour skinTone = palette::cream.mix(palette::orange, 0.18);
    switch (c.quad) {
    case 0:
        // A mitten-like fist, the sleeve's cuff at the bottom.
        roundedRectPath(cr, w * 0.18, h * 0.2, w * 0.64, h * 0.5, w * 0.22);
        fillVertical(cr, skinTone.lighter(0.3), skinTone.darker(0.08), h * 0.2, h * 0.7);
        stroke(cr, outlineFor(w));
        for (int i = 1; i <= 2; ++i) {
            cairo_move_to(cr, w * 0.22, h * (0.32 + i * 0.1));
            cairo_line_to(cr, w * 0.4, h * (0.32 + i * 0.1));
        }
        stroke(cr, outlineFor(w) * 0.6, palette::outline.alpha(0.6));
        roundedRectPath(cr, w * 0.22, h * 0.66, w * 0.56, h * 0.3, w * 0.08);
        fillVertical(cr, palette::sky.lighter(0.2), palette::blue, h * 0.66, h * 0.96);
        stroke(cr, outlineFor(w));
        break;
    case 1:
        roundedRectPath(cr, w * 0.3, h * 0.05, w * 0.4, h * 0.9, w * 0.2);
        fillVertical(cr, skinTone.lighter(0.3), skinTone.darker(0.05), 0, h);
        stroke(cr, outlineFor(w * 2.5));
        ellipsePath(cr, cx, h * 0.2, w * 0.12, h * 0.08);
        fillFlat(cr, palette::white.alpha(0.7), false);
        break;
    case 2:
        ellipsePath(cr, cx, cy, w * 0.3, h * 0.3);
        fillRadial(cr, palette::white, palette::yellow.alpha(0.6), cx, cy, cx, cy, w * 0.3);
        stroke(cr, outlineFor(w), palette::white.alpha(0.9));
        break;
    case 3:
        ellipsePath(cr, cx, cy, w * 0.44, h * 0.44);
        stroke(cr, w * 0.05, palette::white.alpha(0.85));
        break;
    default: {
        cairo_move_to(cr, 0, cy);
        cairo_line_to(cr, w, cy - h * 0.3);
        cairo_line_to(cr, w, cy + h * 0.3);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.85);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        break;
    }
    }
}

// ---- binding_button_pump (86): the pump, one part a quad in the order of its tree's names: 0 glow, 1 the nose,
// 2 the nose blowing wide, 3 the base, 4 the bellows' fold texture (repeats across).
void pumpQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    switch (c.quad) {
    case 0:
        glow(cr, cx, cy, std::min(w, h) / 2, palette::sky, 0.7);
        break;
    case 1:
    case 2: {
        const double flare = c.quad == 2 ? 0.46 : 0.3;
        cairo_move_to(cr, cx - w * 0.18, h * 0.95);
        cairo_line_to(cr, cx - w * flare, h * 0.08);
        cairo_curve_to(cr, cx - w * flare * 0.5, h * 0.02, cx + w * flare * 0.5, h * 0.02, cx + w * flare, h * 0.08);
        cairo_line_to(cr, cx + w * 0.18, h * 0.95);
        cairo_close_path(cr);
        fillVertical(cr, palette::orange.lighter(0.35), palette::orange.darker(0.15), 0, h);
        stroke(cr, outlineFor(w));
        ellipsePath(cr, cx, h * 0.08, w * flare, h * 0.06);
        fillFlat(cr, palette::outline.alpha(0.8), false);
        break;
    }
    case 3:
        roundedRectPath(cr, 3, h * 0.25, w - 6, h * 0.75 - 3, h * 0.25);
        fillVertical(cr, palette::red.lighter(0.3), palette::red.darker(0.2), h * 0.25, h);
        stroke(cr, outlineFor(w));
        gloss(cr, 3, h * 0.25, w - 6, h * 0.75 - 3, h * 0.25, 0.35);
        break;
    default:
        cairo_rectangle(cr, -1, 0, w + 2, h);
        fillVertical(cr, palette::cream, palette::sand, 0, h, false);
        for (int i = 0; i < 4; ++i) {
            const double x = w * (i + 0.5) / 4;
            cairo_move_to(cr, x, 0);
            cairo_line_to(cr, x, h);
        }
        stroke(cr, std::max(1.5, w * 0.04), palette::woodDark.alpha(0.45));
        break;
    }
}

// ---- hint_firefly (98): the hint's firefly. 0 its glow, 1-3 the sparks its trail drops, 4 body, 5 eyes, 6 smile,
// 7-8 wings, 9-10 blurred wings, 11 the spiral, 12 the curtain's soft-edged bar.
void fireflyQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
    switch (c.quad) {
    case 0:
        glow(cr, cx, cy, r, palette::yellow, 0.85);
        break;
    case 1:
    case 2:
    case 3:
        sparkle(cr, cx, cy, r * (1.0 - (c.quad - 1) * 0.15), c.quad == 2 ? palette::greenLight : palette::yellow);
        break;
    case 4:
        ellipsePath(cr, cx, cy, r * 0.8, r * 0.9);
        fillRadial(cr, palette::yellow.lighter(0.7), palette::yellow.mix(palette::greenLight, 0.4), cx - r * 0.2,
                   cy - r * 0.3, cx, cy, r);
        stroke(cr, outlineFor(r * 2));
        break;
    case 5:
        for (int side = -1; side <= 1; side += 2) {
            ellipsePath(cr, cx + side * w * 0.22, cy, w * 0.14, h * 0.34);
            fillFlat(cr, palette::outline, false);
            ellipsePath(cr, cx + side * w * 0.22 - w * 0.04, cy - h * 0.12, w * 0.05, h * 0.1);
            fillFlat(cr, palette::white, false);
        }
        break;
    case 6:
        cairo_move_to(cr, w * 0.15, h * 0.3);
        cairo_curve_to(cr, w * 0.35, h * 0.85, w * 0.65, h * 0.85, w * 0.85, h * 0.3);
        stroke(cr, outlineFor(w * 2));
        break;
    case 7:
    case 8:
    case 9:
    case 10: {
        // Odd quads the left wing, even the right: each leans away from the body.
        const double side = c.quad % 2 ? -1 : 1;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, side * 0.35);
        ellipsePath(cr, 0, 0, w * 0.32, h * 0.44);
        cairo_restore(cr);
        fillFlat(cr, palette::white.alpha(c.quad >= 9 ? 0.35 : 0.8), c.quad < 9);
        if (c.quad < 9) {
            stroke(cr, outlineFor(w * 1.5), palette::sky.darker(0.3));
        }
        break;
    }
    case 11:
        cairo_move_to(cr, cx, cy);
        for (double t = 0; t < 4 * std::numbers::pi; t += 0.1) {
            cairo_line_to(cr, cx + r * 0.075 * t * std::cos(t), cy + r * 0.075 * t * std::sin(t));
        }
        stroke(cr, std::max(1.5, r * 0.08), palette::yellow.lighter(0.5));
        break;
    default: {
        cairo_rectangle(cr, 0, 0, w, h);
        // Clear above a soft row a little below the middle, dark under it. Each half of the curtains scales this
        // about the screen's middle: far beyond its own edge at the largest scale, a bar along that edge at the
        // smallest.
        const double row = cy + r * 0.25;
        cairo_pattern_t* p = cairo_pattern_create_linear(0, row - r * 0.03, 0, row + r * 0.03);
        cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.75);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        break;
    }
    }
}

// ---- gobbo_ui (161): the hero on the screens around the levels, whole. 0-6 his forms as icons (plain, tiny,
// mouse, bird, fish, ghost, dragon), 7-13 his faces (happy, sad, surprised, puzzled, hungry, munching, asleep), 14
// the big cheering hero, 15 the big sad one, 16 a speech bubble, 17 a heart.
void gobboUiQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    Gobbo g;
    g.size = std::min(w, h) * 0.6;
    g.x = w / 2;
    g.y = h - g.size * 0.55 - 4;
    if (c.quad <= 6) {
        g.form = GobboForm(c.quad);
        if (g.form == GobboForm::Dragon || g.form == GobboForm::Mouse || g.form == GobboForm::Fish) {
            g.size *= 0.8; // room for wings, tail and fin
            g.y = h - g.size * 0.55 - 4;
        }
        drawGobbo(cr, g);
        return;
    }
    struct Face {
        GobboEyes eyes;
        GobboMouth mouth;
        double handsUp;
    };
    const Face faces[] = {{GobboEyes::Happy, GobboMouth::Grin, 0.6}, {GobboEyes::Sad, GobboMouth::Sad, 0},
                          {GobboEyes::Wide, GobboMouth::Oh, 0.3},    {GobboEyes::Puzzled, GobboMouth::Puzzled, 0},
                          {GobboEyes::Wide, GobboMouth::Open, 0.2},  {GobboEyes::Happy, GobboMouth::Chew, 0},
                          {GobboEyes::Closed, GobboMouth::Smile, 0}, {GobboEyes::Stars, GobboMouth::Grin, 1},
                          {GobboEyes::Sad, GobboMouth::Sad, 0}};
    if (c.quad <= 15) {
        const Face& f = faces[c.quad - 7];
        g.eyes = f.eyes;
        g.mouth = f.mouth;
        g.handsUp = f.handsUp;
        g.tears = c.quad == 15;
        drawGobbo(cr, g);
        return;
    }
    if (c.quad == 16) {
        roundedRectPath(cr, 4, 4, w - 8, h * 0.7, h * 0.25);
        cairo_move_to(cr, w * 0.3, h * 0.7);
        cairo_line_to(cr, w * 0.22, h - 4);
        cairo_line_to(cr, w * 0.45, h * 0.7);
        fillFlat(cr, palette::white, true);
        stroke(cr, outlineFor(w));
        return;
    }
    heartPath(cr, w / 2, h / 2, std::min(w, h) * 0.85);
    fillVertical(cr, palette::rose.lighter(0.2), palette::pink.darker(0.15), 0, h);
    stroke(cr, outlineFor(w));
}

// ---- boss (89): the magnet boss, a plump purple wizard who holds a horseshoe magnet over his head, one part a quad
// at its place in the 282 x 252 picture (bundle-src/art/layouts/boss.txt): 0 a cloud of his vanishing, 1 the hat's
// tip, 2 the hat, 3-4 the magnet's red arms (left, right), 5-6 their steel poles, 7 the robe, 8 the head, 9 the
// mouth, 10 the eyes, 11-12 the pupils, 13 the stone on his chest, 14 the closed eyes, 15 the brows, 16 his glow,
// 17 its ring, 18 a spark, 19 a burst, 20 his shadow.
constexpr double kBossX = 141, kBossHeadY = 122, kBossHeadRadius = 46;

void bossQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const Colour robe = palette::purple, skin = palette::lilac.mix(palette::purple, 0.25);
    const double lw = kOutline * 0.8, X = kBossX, Y = kBossHeadY, R = kBossHeadRadius;
    if (c.quad == 0 || c.quad >= 16) {
        // Loose pieces, centred in their quads.
        const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, r = std::min(w, h) / 2;
        switch (c.quad) {
        case 0:
            for (int i = 0; i < 5; ++i) {
                const double a = i * 2 * std::numbers::pi / 5;
                ellipsePath(cr, cx + r * 0.35 * std::cos(a), cy + r * 0.3 * std::sin(a), r * 0.5, r * 0.45);
            }
            fillRadial(cr, palette::white, palette::lilac, cx - r * 0.3, cy - r * 0.3, cx, cy, r, true);
            stroke(cr, outlineFor(w), palette::purple.darker(0.3));
            break;
        case 16: {
            // His glow is a halo round his head: its heart is clear, so that the additive light never washes out
            // his face.
            const Colour c = palette::purple.lighter(0.3);
            cairo_pattern_t* halo = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
            cairo_pattern_add_color_stop_rgba(halo, 0.42, c.r, c.g, c.b, 0);
            cairo_pattern_add_color_stop_rgba(halo, 0.62, c.r, c.g, c.b, 0.6);
            cairo_pattern_add_color_stop_rgba(halo, 1, c.r, c.g, c.b, 0);
            cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
            cairo_set_source(cr, halo);
            cairo_fill(cr);
            cairo_pattern_destroy(halo);
            break;
        }
        case 17:
            // The magnet's field: arcs beside his head on either side, the middle (his face) left clear.
            for (int side = 0; side < 2; ++side) {
                for (const double k : {0.68, 0.8, 0.92}) {
                    const double mid = side * std::numbers::pi, half = 0.55 - (k - 0.68);
                    cairo_new_sub_path(cr);
                    cairo_arc(cr, cx, cy, r * k, mid - half, mid + half);
                }
            }
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            stroke(cr, r * 0.06, palette::lilac.lighter(0.4).alpha(0.85));
            break;
        case 18:
            sparkle(cr, cx, cy, r * 0.9, palette::lilac);
            break;
        case 19:
            glow(cr, cx, cy, r, palette::lilac, 0.6);
            starPath(cr, cx, cy, r * 0.9, r * 0.35, 8, 0.2);
            fillFlat(cr, palette::white.alpha(0.7), false);
            break;
        default:
            groundShadow(cr, cx, cy, w * 0.46, h * 0.4, 0.3);
            break;
        }
        return;
    }
    c.pictureSpace();
    switch (c.quad) {
    case 1:
        cairo_move_to(cr, X + 8, 38);
        cairo_curve_to(cr, X + 20, 20, X + 40, 14, X + 52, 22);
        cairo_curve_to(cr, X + 40, 24, X + 30, 32, X + 26, 46);
        cairo_close_path(cr);
        fillVertical(cr, robe.lighter(0.2), robe, 14, 46);
        stroke(cr, lw);
        star(cr, X + 52, 22, 9);
        break;
    case 2:
        cairo_move_to(cr, X - 40, 86);
        cairo_curve_to(cr, X - 30, 60, X - 10, 34, X + 8, 34);
        cairo_curve_to(cr, X + 22, 40, X + 34, 64, X + 40, 86);
        cairo_close_path(cr);
        fillVertical(cr, robe.lighter(0.3), robe.darker(0.1), 34, 86);
        stroke(cr, lw);
        ellipsePath(cr, X, 88, 56, 10);
        fillVertical(cr, robe.lighter(0.15), robe.darker(0.25), 78, 98);
        stroke(cr, lw);
        for (const auto& p : {std::array<double, 2>{-14, 62}, std::array<double, 2>{12, 52}}) {
            starPath(cr, X + p[0], p[1], 6, 2.6, 5, 0.3);
        }
        fillFlat(cr, palette::yellow, false);
        break;
    case 3:
    case 4: {
        // The magnet's arm: a red bar bending up from his hand.
        const double s = c.quad == 3 ? -1 : 1;
        cairo_move_to(cr, X + s * 60, 200);
        cairo_curve_to(cr, X + s * 100, 180, X + s * 112, 130, X + s * 108, 84);
        stroke(cr, 24, palette::outline);
        cairo_move_to(cr, X + s * 60, 200);
        cairo_curve_to(cr, X + s * 100, 180, X + s * 112, 130, X + s * 108, 84);
        stroke(cr, 24 - 2 * lw, palette::red);
        cairo_move_to(cr, X + s * 66, 192);
        cairo_curve_to(cr, X + s * 96, 176, X + s * 106, 134, X + s * 103, 92);
        stroke(cr, 4, palette::white.alpha(0.35));
        break;
    }
    case 5:
    case 6: {
        const double s = c.quad == 5 ? -1 : 1;
        roundedRectPath(cr, X + s * 108 - 13, 56, 26, 30, 5);
        fillVertical(cr, palette::stone.lighter(0.6), palette::stone.darker(0.1), 56, 86);
        stroke(cr, lw);
        break;
    }
    case 7:
        cairo_move_to(cr, X - 38, 150);
        cairo_curve_to(cr, X - 62, 190, X - 70, 226, X - 64, 238);
        cairo_line_to(cr, X + 64, 238);
        cairo_curve_to(cr, X + 70, 226, X + 62, 190, X + 38, 150);
        cairo_close_path(cr);
        fillVertical(cr, robe.lighter(0.15), robe.darker(0.25), 150, 238);
        stroke(cr, lw);
        for (int side = -1; side <= 1; side += 2) { // hands, holding the magnet
            ellipsePath(cr, X + side * 60, 200, 13, 12);
            fillRadial(cr, skin.lighter(0.4), skin, X + side * 60 - 4, 196, X + side * 60, 200, 14);
            stroke(cr, lw);
        }
        break;
    case 8:
        ellipsePath(cr, X, Y, R, R * 0.9);
        fillRadial(cr, skin.lighter(0.45), skin, X - R * 0.35, Y - R * 0.4, X, Y, R * 1.1);
        stroke(cr, lw);
        // His beard: a white cloud under the face.
        for (int i = -2; i <= 2; ++i) {
            ellipsePath(cr, X + i * 13, Y + R * 0.62 + std::abs(i) * -3, 13, 12);
        }
        fillVertical(cr, palette::white, palette::lilac.lighter(0.4), Y + R * 0.4, Y + R, true);
        stroke(cr, lw * 0.8);
        break;
    case 9:
        cairo_move_to(cr, X - 14, Y + 18);
        cairo_curve_to(cr, X - 6, Y + 26, X + 6, Y + 26, X + 14, Y + 18);
        cairo_curve_to(cr, X + 6, Y + 22, X - 6, Y + 22, X - 14, Y + 18);
        fillFlat(cr, palette::mouth, true);
        stroke(cr, lw * 0.8);
        break;
    case 10:
    case 14:
        for (int side = -1; side <= 1; side += 2) {
            if (c.quad == 10) {
                ellipsePath(cr, X + side * 17, Y - 6, 13, 15);
                fillFlat(cr, palette::white, true);
                stroke(cr, lw * 0.8);
            } else {
                cairo_move_to(cr, X + side * 17 - 12, Y - 6);
                cairo_curve_to(cr, X + side * 17 - 6, Y + 2, X + side * 17 + 6, Y + 2, X + side * 17 + 12, Y - 6);
                stroke(cr, lw);
            }
        }
        break;
    case 11:
    case 12: {
        const double px = X + (c.quad == 11 ? -14 : 20);
        ellipsePath(cr, px, Y - 4, 6, 7.5);
        fillFlat(cr, palette::outline, false);
        ellipsePath(cr, px - 2, Y - 7, 2.2, 2.2);
        fillFlat(cr, palette::white, false);
        break;
    }
    case 13:
        starPath(cr, X, 176, 13, 9, 6, 0.1);
        fillRadial(cr, palette::teal.lighter(0.6), palette::teal.darker(0.1), X - 4, 172, X, 176, 13);
        stroke(cr, lw * 0.8);
        break;
    default: // 15: the brows, frowning inwards
        for (int side = -1; side <= 1; side += 2) {
            cairo_move_to(cr, X + side * 30, Y - 28);
            cairo_line_to(cr, X + side * 6, Y - 22);
        }
        stroke(cr, 5, palette::outline);
        break;
    }
}

// ---- binding_button_pump_old (87): the older pump drawn frame by frame, all centred: 0 the base, 1-9 the bellows
// from full to squeezed, 10 the nose, 11 the nose blowing wide, 12-19 the puff of air growing, 20 the glow, 21-23
// the dust it blows up.
void oldPumpQuad(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    const int q = c.quad;
    if (q == 0) {
        roundedRectPath(cr, 3, h * 0.3, w - 6, h * 0.7 - 3, h * 0.2);
        fillVertical(cr, palette::wood.lighter(0.25), palette::woodDark, h * 0.3, h);
        stroke(cr, outlineFor(w));
        woodGrain(cr, 6, h * 0.36, w - 12, h * 0.55, 870);
    } else if (q <= 9) {
        // The bellows: a leather bag whose folds close up as it is squeezed.
        const double squeeze = (q - 1) / 8.0, bh = h * (0.9 - 0.5 * squeeze), top = h - 3 - bh;
        cairo_move_to(cr, w * 0.15, h - 3);
        cairo_curve_to(cr, w * 0.02, top + bh * 0.6, w * 0.1, top + bh * 0.1, w * 0.3, top);
        cairo_line_to(cr, w * 0.7, top);
        cairo_curve_to(cr, w * 0.9, top + bh * 0.1, w * 0.98, top + bh * 0.6, w * 0.85, h - 3);
        cairo_close_path(cr);
        fillVertical(cr, palette::red.lighter(0.25), palette::red.darker(0.3), top, h);
        stroke(cr, outlineFor(w), palette::outline, true);
        cairo_save(cr);
        cairo_clip(cr);
        for (int i = 1; i <= 3; ++i) {
            const double y = top + bh * i / 4;
            cairo_move_to(cr, 0, y);
            cairo_curve_to(cr, w * 0.3, y + 4, w * 0.7, y + 4, w, y);
        }
        stroke(cr, std::max(1.5, w * 0.03), palette::red.darker(0.5).alpha(0.6));
        cairo_restore(cr);
    } else if (q <= 11) {
        const double flare = q == 11 ? 0.46 : 0.3;
        cairo_move_to(cr, cx - w * 0.18, h * 0.95);
        cairo_line_to(cr, cx - w * flare, h * 0.08);
        cairo_line_to(cr, cx + w * flare, h * 0.08);
        cairo_line_to(cr, cx + w * 0.18, h * 0.95);
        cairo_close_path(cr);
        fillVertical(cr, palette::stone.lighter(0.45), palette::stone.darker(0.2), 0, h);
        stroke(cr, outlineFor(w));
    } else if (q <= 19) {
        const double grow = 0.35 + 0.65 * (q - 12) / 7.0, r = std::min(w, h) / 2 * grow;
        for (int i = 0; i < 4; ++i) {
            const double a = i * std::numbers::pi / 2 + 0.4;
            ellipsePath(cr, cx + r * 0.35 * std::cos(a), cy + r * 0.35 * std::sin(a), r * 0.55, r * 0.5);
        }
        fillFlat(cr, palette::white.alpha(0.85 - 0.5 * (q - 12) / 7.0), false);
    } else if (q == 20) {
        glow(cr, cx, cy, std::min(w, h) / 2, palette::orange, 0.7);
    } else {
        const double r = std::min(w, h) / 2;
        for (int i = 0; i < 3; ++i) {
            ellipsePath(cr, cx + (i - 1) * r * 0.4, cy + (i == 1 ? -r * 0.2 : r * 0.1), r * 0.45, r * 0.4);
        }
        fillFlat(cr, palette::sand.mix(palette::stone, 0.3 * (q - 21)).alpha(0.85), false);
    }
}

} // namespace

std::span<const PainterEntry> heroPainters() {
    static const std::vector<PainterEntry> table = {
        {"binding_button_pump", pumpQuad},
        {"binding_button_pump_old", oldPumpQuad},
        {"blob", blobQuad},
        {"boss", bossQuad},
        {"candy", candyQuad},
        {"fx", fxQuad},
        {"gobbo", gobboQuad},
        {"gobbo_particles", eatingRay},
        {"gobbo_ui", gobboUiQuad},
        {"hint_firefly", fireflyQuad},
        {"obj_hook", hookQuad},
        {"obj_rope", ropeTile},
        {"obj_star", objStarQuad},
        {"star", starQuad},
        {"teleport", teleportQuad},
        {"trajectory_point", trajectoryQuad},
        {"triger", trigerQuad},
        {"tutor", tutorQuad},
        {"water", waterQuad},
        {"wood_plank", plankQuad},
    };
    return table;
}

} // namespace art
