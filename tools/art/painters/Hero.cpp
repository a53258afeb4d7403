// The painters of the hero, the level's elements and the effects (group 1). Add a function per image and a row
// to the table at the end; bundle-src/art/layouts/<stem>.txt gives each image's quads (bundle-src/README.md).

#include "tools/art/Gobbo.h"
#include "tools/art/Painters.h"
#include "tools/art/Style.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

using namespace style;
constexpr double kPi = 3.14159265358979323846;

// ---- fx: the particle atlas (resource 99). The effects of bundle-src/fx name these quads by number, so a quad
// keeps its meaning once an effect uses it. White pieces are tinted by the effects' colour formulas.

void softDisc(cairo_t* cr, double cx, double cy, double r, const Colour& c, double core = 1) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, core);
    cairo_pattern_add_color_stop_rgba(p, 0.3, c.r, c.g, c.b, core * 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void dropPath(cairo_t* cr, double cx, double cy, double r, double stretch) {
    cairo_move_to(cr, cx, cy - r * stretch);
    cairo_curve_to(cr, cx + r * 0.6, cy - r * 0.4, cx + r, cy + r * 0.1, cx + r, cy + r * 0.35);
    cairo_arc(cr, cx, cy + r * 0.35, r, 0, kPi);
    cairo_curve_to(cr, cx - r, cy + r * 0.1, cx - r * 0.6, cy - r * 0.4, cx, cy - r * stretch);
    cairo_close_path(cr);
}

void crumb(cairo_t* cr, double cx, double cy, double r, const Colour& c, uint32_t seed, bool striped) {
    Random random(seed);
    cairo_new_sub_path(cr);
    const int corners = 6;
    for (int i = 0; i < corners; ++i) {
        const double a = i * 2 * kPi / corners + random.between(-0.3, 0.3);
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
            const double a = i * 2 * kPi / 5;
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
        for (double t = 0; t < 3 * kPi; t += 0.1) {
            cairo_line_to(cr, cx + r * 0.09 * t * std::cos(t), cy + r * 0.09 * t * std::sin(t));
        }
        stroke(cr, std::max(1.5, r * 0.12), palette::white);
        break;
    default: // 49: a big soft burst
        softDisc(cr, cx, cy, r, palette::white, 0.9);
        for (int i = 0; i < 8; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, i * kPi / 4);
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

} // namespace

std::span<const PainterEntry> heroPainters() {
    static const std::vector<PainterEntry> table = {
        {"fx", fxQuad},
    };
    return table;
}

} // namespace art
