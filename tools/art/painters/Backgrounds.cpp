// The painters of level backgrounds (group 2): the five decors' back pictures and moving pieces, their
// decoration atlases (grab bases, terrain borders, knots), surface atlases and fill textures, and the sky
// gradients. One theme per decor keeps a family's pictures in the same light. Add a function per image and a row
// to the table below; bundle-src/art/layouts/<stem>.txt gives each image's quads (bundle-src/README.md).

#include "tools/art/Painters.h"
#include "tools/art/Style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace art {

namespace {

using namespace style;

// The colours of one decor: sky from top to bottom, the far and near ground, the terrain fill and its dots, the
// plants and a light colour for glows.
struct Theme {
    Colour skyTop, skyBottom;
    Colour far, near;
    Colour soil, soilDots;
    Colour plant, light;
    uint32_t seed;
};

// Decor 1 sky, 2 snails' garden, 3 walk (jungle), 4 dive (under water), 5 ghost (night).
// The sky's ground is a lilac stone: a pale sky-blue one read as wisps of cloud against the sky.
const Theme kSky{palette::sky.lighter(0.1),
                 palette::sky.lighter(0.75),
                 palette::lilac.lighter(0.3),
                 palette::white,
                 palette::lilac.darker(0.3),
                 palette::white.alpha(0.8),
                 palette::sky.lighter(0.3),
                 palette::yellow,
                 11};
const Theme kGarden{palette::sky.lighter(0.35),
                    palette::greenLight.lighter(0.5),
                    palette::leaf.lighter(0.35),
                    palette::leaf,
                    palette::woodDark.lighter(0.2),
                    palette::wood,
                    palette::greenDark,
                    palette::yellow,
                    23};
const Theme kWalk{palette::greenLight.lighter(0.45),
                  palette::yellow.lighter(0.55),
                  palette::leaf.lighter(0.2),
                  palette::greenDark,
                  palette::wood.darker(0.05),
                  palette::woodDark,
                  palette::leaf,
                  palette::yellow.lighter(0.3),
                  37};
const Theme kDive{palette::sky.lighter(0.2),
                  palette::blue.darker(0.25),
                  palette::blue.lighter(0.15),
                  palette::teal.darker(0.2),
                  palette::sand,
                  palette::sand.darker(0.2),
                  palette::teal,
                  palette::sky.lighter(0.6),
                  41};
const Theme kGhost{palette::night.darker(0.25),
                   palette::purple.darker(0.2),
                   palette::night.lighter(0.15),
                   palette::night.darker(0.1),
                   palette::purple.darker(0.45),
                   palette::lilac.darker(0.3),
                   palette::purple,
                   palette::lilac,
                   53};

void rect(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
}

// A rolling line of hills across the width, filled down to `bottom`.
void hills(cairo_t* cr, double width, double baseY, double amplitude, double bottom, const Colour& c, Random& r,
           bool outlined = false) {
    const int bumps = 4 + int(r.next() * 3);
    const double step = width / bumps;
    cairo_move_to(cr, -20, bottom);
    double y = baseY + r.between(-amplitude, amplitude);
    cairo_line_to(cr, -20, y);
    for (int i = 0; i <= bumps; ++i) {
        const double x0 = -20 + i * step, next = baseY + r.between(-amplitude, amplitude);
        cairo_curve_to(cr, x0 + step * 0.35, y - amplitude, x0 + step * 0.65, next - amplitude, x0 + step + 20, next);
        y = next;
    }
    cairo_line_to(cr, width + 40, bottom);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.12), c.darker(0.08), baseY - amplitude, bottom, outlined);
    if (outlined) {
        stroke(cr, 3, palette::outline.alpha(0.35));
    }
}

// A puffy cloud of a few circles.
void cloud(cairo_t* cr, double cx, double cy, double w, const Colour& c) {
    cairo_new_sub_path(cr);
    const double r = w / 4;
    cairo_arc(cr, cx - r * 1.1, cy + r * 0.25, r * 0.8, 0, 2 * std::numbers::pi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy - r * 0.2, r * 1.05, 0, 2 * std::numbers::pi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + r * 1.1, cy + r * 0.2, r * 0.85, 0, 2 * std::numbers::pi);
    cairo_new_sub_path(cr);
    roundedRectPath(cr, cx - r * 1.8, cy, r * 3.6, r * 1.05, r * 0.5);
    fillVertical(cr, c, c.mix(palette::sky, 0.25), cy - r * 1.3, cy + r * 1.1, false);
}

// A soft slanted shaft of light from the top.
void lightShaft(cairo_t* cr, double x, double width, double height, double slant, const Colour& c, double strength) {
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x + width, 0);
    cairo_line_to(cr, x + width * 1.8 + slant, height);
    cairo_line_to(cr, x + slant - width * 0.4, height);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, strength);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A hanging liana from (x, 0) down `length`, swaying, with leaves.
void liana(cairo_t* cr, double x, double length, double sway, const Theme& t, uint32_t seed) {
    Random r(seed);
    cairo_move_to(cr, x, -10);
    cairo_curve_to(cr, x + sway, length * 0.33, x - sway, length * 0.66, x + sway * 0.3, length);
    stroke(cr, 9, palette::outline, true);
    stroke(cr, 5, t.plant.darker(0.15));
    // Leaves on the vine itself: points of the same curve, alternating sides.
    const double px[4] = {x, x + sway, x - sway, x + sway * 0.3}, py[4] = {-10, length / 3, length * 2 / 3, length};
    int side = 1;
    for (double t = 0.12; t < 0.95; t += r.between(0.09, 0.13), side = -side) {
        const double u = 1 - t, b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const double lx = b0 * px[0] + b1 * px[1] + b2 * px[2] + b3 * px[3];
        const double ly = b0 * py[0] + b1 * py[1] + b2 * py[2] + b3 * py[3];
        cairo_save(cr);
        cairo_translate(cr, lx, ly);
        cairo_rotate(cr, side * 0.6);
        ellipsePath(cr, side * 12, 0, 13, 6.5);
        fillVertical(cr, t < 0.5 ? palette::greenLight : palette::green, palette::greenDark, -7, 7);
        stroke(cr, 2.5);
        cairo_restore(cr);
    }
}

// A tuft of grass blades standing on y = base.
void grass(cairo_t* cr, double x, double base, double width, double height, const Colour& c, uint32_t seed) {
    Random r(seed);
    const int blades = std::max(3, int(width / 16));
    for (int i = 0; i < blades; ++i) {
        const double bx = x + width * (i + 0.5) / blades, h = height * r.between(0.55, 1.0);
        const double lean = r.between(-0.35, 0.35) * h;
        cairo_move_to(cr, bx - 5, base);
        cairo_curve_to(cr, bx - 3, base - h * 0.5, bx + lean * 0.5, base - h * 0.8, bx + lean, base - h);
        cairo_curve_to(cr, bx + lean * 0.4, base - h * 0.7, bx + 4, base - h * 0.45, bx + 5, base);
        cairo_close_path(cr);
        fillVertical(cr, c.lighter(0.5), c.lighter(0.15), base - h, base);
        stroke(cr, 2, c.darker(0.45));
    }
}

void leafShape(cairo_t* cr, double cx, double cy, double length, double angle, const Colour& c) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -length / 2, 0);
    cairo_curve_to(cr, -length / 4, -length * 0.32, length / 4, -length * 0.32, length / 2, 0);
    cairo_curve_to(cr, length / 4, length * 0.32, -length / 4, length * 0.32, -length / 2, 0);
    fillVertical(cr, c.lighter(0.2), c.darker(0.12), -length * 0.3, length * 0.3);
    stroke(cr, outlineFor(length));
    cairo_move_to(cr, -length * 0.4, 0);
    cairo_line_to(cr, length * 0.35, 0);
    stroke(cr, 1.8, c.darker(0.35));
    cairo_restore(cr);
}

// Seaweed rising from y = base.
void seaweed(cairo_t* cr, double x, double base, double height, const Colour& c, uint32_t seed) {
    Random r(seed);
    const double w = r.between(26, 38), s = r.between(-30, 30);
    cairo_move_to(cr, x - w / 2, base);
    cairo_curve_to(cr, x - w + s, base - height * 0.35, x + w + s, base - height * 0.65, x + s * 0.4, base - height);
    cairo_curve_to(cr, x + w * 1.4 + s, base - height * 0.6, x + s, base - height * 0.3, x + w / 2, base);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.2), c.darker(0.2), base - height, base);
    stroke(cr, 3);
}

// Twinkling dots over a dark sky.
void starField(cairo_t* cr, double w, double h, int count, uint32_t seed) {
    Random r(seed);
    for (int i = 0; i < count; ++i) {
        const double x = r.next() * w, y = r.next() * h, s = r.between(1.2, 3.2);
        if (s > 2.8) {
            sparkle(cr, x, y, s * 2.2, palette::white.alpha(0.9));
        } else {
            cairo_arc(cr, x, y, s, 0, 2 * std::numbers::pi);
            fillFlat(cr, palette::white.alpha(r.between(0.4, 0.9)), false);
        }
    }
}

// ---- back pictures (one quad, the whole full picture)

void skyBack(cairo_t* cr, double w, double h, const Theme& t) {
    rect(cr, -2, -2, w + 4, h + 4);
    fillVertical(cr, t.skyTop, t.skyBottom, 0, h, false);
}

void walkBack(const QuadCanvas& c) {
    c.pictureSpace();
    cairo_t* cr = c.cr;
    const Theme& t = kWalk;
    const double w = 768, h = 1136;
    Random r(t.seed);
    skyBack(cr, w, h, t);
    glow(cr, w * 0.7, h * 0.16, 260, t.light, 0.5);
    for (int i = 0; i < 5; ++i) {
        lightShaft(cr, 60 + i * 150 + r.between(-30, 30), 50, h * 0.8, 120, palette::white, 0.22);
    }
    hills(cr, w, h * 0.55, 40, h + 10, t.far.lighter(0.35), r);
    // Far trees: round crowns on thin trunks.
    for (int i = 0; i < 7; ++i) {
        const double x = 40 + i * 115 + r.between(-25, 25), top = h * r.between(0.45, 0.58), rr = r.between(55, 80);
        rect(cr, x - 8, top, 16, h * 0.3);
        fillFlat(cr, t.far.darker(0.2).mix(palette::woodDark, 0.4), false);
        ellipsePath(cr, x, top, rr, rr * 0.85);
        fillVertical(cr, t.far.lighter(0.15), t.far.darker(0.05), top - rr, top + rr, false);
    }
    hills(cr, w, h * 0.7, 30, h + 10, t.far, r);
    hills(cr, w, h * 0.85, 26, h + 10, t.near.lighter(0.15), r, true);
    for (int i = 0; i < 9; ++i) {
        const double y = h * 0.9 + r.between(0, 30);
        grass(cr, 10 + i * 85 + r.between(-10, 10), y, 60, 50, t.plant, t.seed + i);
    }
    // Big leaves framing the top corners.
    for (int i = 0; i < 6; ++i) {
        const double angle = (i % 2 ? 2.6 : 0.5) + r.between(-0.3, 0.3);
        const double length = r.between(110, 150);
        leafShape(cr, (i % 2 ? w - 30 : 30) + r.between(-20, 20), 20 + i * 28, length, angle, t.plant.darker(0.05 * i));
    }
}

void diveBack(const QuadCanvas& c) {
    c.pictureSpace();
    cairo_t* cr = c.cr;
    const Theme& t = kDive;
    const double w = 768, h = 1136;
    Random r(t.seed);
    skyBack(cr, w, h, t);
    for (int i = 0; i < 6; ++i) {
        lightShaft(cr, 40 + i * 130 + r.between(-20, 20), 40, h * 0.75, 160, palette::white, 0.18);
    }
    // Rising bubbles.
    for (int i = 0; i < 40; ++i) {
        const double x = r.next() * w, y = r.next() * h * 0.9, rr = r.between(3, 11);
        cairo_arc(cr, x, y, rr, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::white.alpha(0.15), true);
        stroke(cr, 1.5, palette::white.alpha(0.55));
        cairo_arc(cr, x - rr * 0.35, y - rr * 0.35, rr * 0.3, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::white.alpha(0.7), false);
    }
    hills(cr, w, h * 0.78, 34, h + 10, t.far.darker(0.15), r);
    for (int i = 0; i < 11; ++i) {
        const double height = r.between(120, 260);
        seaweed(cr, 20 + i * 72 + r.between(-15, 15), h * 0.92, height,
                i % 3 ? t.plant.darker(0.3) : palette::greenDark.darker(0.1), t.seed + i);
    }
    hills(cr, w, h * 0.9, 16, h + 10, t.soil, r, true);
    // Pebbles on the sand, in the sand's own greys and browns: round pink ones read as candies lying there.
    const Colour pebble = palette::sand.mix(palette::woodDark, 0.45);
    for (int i = 0; i < 14; ++i) {
        const double x = r.next() * w, y = h * r.between(0.93, 0.99), rr = r.between(6, 13);
        ellipsePath(cr, x, y, rr, rr * 0.7);
        fillVertical(cr, pebble.lighter(0.25), pebble.darker(0.1), y - rr, y + rr, true);
        stroke(cr, 2);
    }
}

void ghostBack(const QuadCanvas& c) {
    c.pictureSpace();
    cairo_t* cr = c.cr;
    const Theme& t = kGhost;
    const double w = 768, h = 1136;
    Random r(t.seed);
    skyBack(cr, w, h, t);
    starField(cr, w, h * 0.6, 90, t.seed);
    // The moon.
    glow(cr, w * 0.74, h * 0.17, 190, t.light, 0.45);
    cairo_arc(cr, w * 0.74, h * 0.17, 70, 0, 2 * std::numbers::pi);
    fillRadial(cr, palette::cream, palette::sand.lighter(0.2), w * 0.71, h * 0.15, w * 0.74, h * 0.17, 70, true);
    stroke(cr, 4);
    for (int i = 0; i < 3; ++i) {
        const double radius = r.between(7, 14);
        const double y = h * 0.17 + r.between(-35, 35);
        cairo_arc(cr, w * 0.74 + r.between(-40, 40), y, radius, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::sand.darker(0.05), false);
    }
    // A crooked castle on the far hill.
    const double cx = w * 0.28, base = h * 0.62;
    cairo_move_to(cr, cx - 90, base + 90);
    cairo_line_to(cr, cx - 90, base - 90);
    cairo_line_to(cr, cx - 60, base - 150);
    cairo_line_to(cr, cx - 30, base - 90);
    cairo_line_to(cr, cx - 30, base - 40);
    cairo_line_to(cr, cx + 10, base - 40);
    cairo_line_to(cr, cx + 10, base - 130);
    cairo_line_to(cr, cx + 45, base - 200);
    cairo_line_to(cr, cx + 80, base - 130);
    cairo_line_to(cr, cx + 80, base + 90);
    cairo_close_path(cr);
    fillFlat(cr, t.far.darker(0.3), false);
    for (int i = 0; i < 4; ++i) {
        roundedRectPath(cr, cx - 72 + (i % 2) * 20 + (i / 2) * 110, base - 70 + (i % 2) * 30, 12, 18, 5);
        fillFlat(cr, palette::yellow.alpha(0.85), false);
    }
    hills(cr, w, h * 0.62, 30, h + 10, t.far, r);
    hills(cr, w, h * 0.8, 28, h + 10, t.near, r, true);
    // Bare branches and wandering lights.
    for (int i = 0; i < 12; ++i) {
        const double radius = r.between(14, 28);
        const double y = h * r.between(0.45, 0.95);
        glow(cr, r.next() * w, y, radius, t.light, 0.5);
    }
}

void gardenBack(const QuadCanvas& c) {
    c.pictureSpace();
    cairo_t* cr = c.cr;
    const Theme& t = kGarden;
    const double w = 768, h = 1136;
    Random r(t.seed);
    skyBack(cr, w, h, t);
    glow(cr, w * 0.2, h * 0.12, 200, palette::yellow, 0.45);
    for (int i = 0; i < 4; ++i) {
        const double size = r.between(140, 220);
        const double y = h * r.between(0.08, 0.35);
        cloud(cr, r.between(60, w - 60), y, size, palette::white);
    }
    hills(cr, w, h * 0.6, 36, h + 10, t.far, r);
    // Giant flowers on tall stems.
    const Colour petals[] = {palette::pink, palette::yellow, palette::lilac, palette::orange};
    for (int i = 0; i < 6; ++i) {
        const double x = 60 + i * 130 + r.between(-20, 20), top = h * r.between(0.5, 0.7);
        cairo_move_to(cr, x, h);
        cairo_curve_to(cr, x - 20, h * 0.85, x + 20, top + 80, x, top);
        stroke(cr, 12, palette::outline, true);
        stroke(cr, 7, t.plant);
        const Colour p = petals[i % 4];
        for (int k = 0; k < 6; ++k) {
            const double a = k * std::numbers::pi / 3 + i;
            ellipsePath(cr, x + std::cos(a) * 26, top + std::sin(a) * 26, 22, 22);
            fillVertical(cr, p.lighter(0.3), p, top - 50, top + 50, true);
            stroke(cr, 3);
        }
        cairo_arc(cr, x, top, 18, 0, 2 * std::numbers::pi);
        fillRadial(cr, palette::yellow.lighter(0.4), palette::gold, x - 5, top - 5, x, top, 18, true);
        stroke(cr, 3);
    }
    hills(cr, w, h * 0.86, 22, h + 10, t.near, r, true);
    for (int i = 0; i < 10; ++i) {
        const double y = h * 0.92 + r.between(0, 25);
        grass(cr, i * 80 + r.between(-10, 10), y, 56, 44, t.plant, t.seed + i);
    }
}

// bckgr_1_sky_back: a small sky tile the scene stretches behind the clouds.
void skyTile(const QuadCanvas& c) {
    c.pictureSpace();
    skyBack(c.cr, 384, 364, kSky);
    glow(c.cr, 192, 120, 150, palette::white, 0.35);
}

// bckgr_1_sky_01: the sky level's cloudscape, clouds only.
void skyClouds(const QuadCanvas& c) {
    c.pictureSpace();
    cairo_t* cr = c.cr;
    const double w = 768, h = 1136;
    Random r(kSky.seed);
    // No sky of its own: tree 69 shows the stretched sky tile and the twinkles behind these clouds.
    glow(cr, w * 0.78, h * 0.1, 220, palette::yellow, 0.55);
    for (int i = 0; i < 9; ++i) {
        const Colour colour = palette::white.alpha(r.between(0.7, 1));
        const double size = r.between(120, 240);
        const double y = h * (0.05 + i * 0.1) + r.between(-20, 20);
        cloud(cr, r.between(40, w - 40), y, size, colour);
    }
    // A bank of clouds along the bottom.
    for (int i = 0; i < 7; ++i) {
        cloud(cr, i * 120 + r.between(-15, 15), h * 0.95, 260, palette::white);
    }
}

// ---- moving pieces: the quads the background trees animate, each drawn as the piece it is and filling its quad
// (bundle-src/art/layouts/bckgr_*_0*.txt says which quad is which)

// A soft blob: a radial wash stretched to an ellipse, fading to nothing at its rim.
void softBlob(cairo_t* cr, double cx, double cy, double rx, double ry, const Colour& c, double strength) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, strength);
    cairo_pattern_add_color_stop_rgba(p, 0.5, c.r, c.g, c.b, strength * 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// A light filling its quad: a wide glow with a brighter heart.
void lightSpot(const QuadCanvas& c, const Colour& colour, double strength) {
    const double m = std::min(c.width, c.height) / 2;
    glow(c.cr, c.width / 2, c.height / 2, m, colour, strength);
    softBlob(c.cr, c.width / 2, c.height / 2, m * 0.3, m * 0.3, palette::white, strength * 0.6);
}

// A bubble as large as its quad: a clear ball with a white rim and a highlight.
void bubble(cairo_t* cr, double w, double h) {
    const double r = std::min(w, h) / 2 - 1.5;
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * std::numbers::pi);
    fillRadial(cr, palette::white.alpha(0.15), palette::sky.lighter(0.5).alpha(0.45), w / 2, h / 2, w / 2, h / 2, r);
    stroke(cr, std::max(1.5, r * 0.12), palette::white.alpha(0.85));
    ellipsePath(cr, w / 2 - r * 0.38, h / 2 - r * 0.38, r * 0.28, r * 0.2);
    fillFlat(cr, palette::white.alpha(0.9), false);
}

// A ribbon of weed rising from (x, base) to a tip `height` above: it waves `amp` to each side and tapers from
// `width` at its foot to a point.
void kelp(cairo_t* cr, double x, double base, double width, double height, double amp, double phase, const Colour& c) {
    constexpr int kSteps = 24;
    auto centre = [&](double u) { return x + std::sin(phase + u * 2.6 * std::numbers::pi) * amp * u; };
    auto half = [&](double u) { return width / 2 * (1 - u) * (0.75 + 0.25 * std::cos(u * 5 * std::numbers::pi)); };
    cairo_move_to(cr, centre(0) - half(0), base);
    for (int i = 1; i <= kSteps; ++i) {
        const double u = double(i) / kSteps;
        cairo_line_to(cr, centre(u) - half(u), base - height * u);
    }
    for (int i = kSteps; i >= 0; --i) {
        const double u = double(i) / kSteps;
        cairo_line_to(cr, centre(u) + half(u), base - height * u);
    }
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.3), c.darker(0.15), base - height, base);
    stroke(cr, 2.5);
}

// bckgr_walk_01: 0 sunlight between the leaves, 1-3 lianas hanging from the top edge, 4-5 grass tufts standing on
// the bottom edge, 6 a leaf.
void walkPieces(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    const Theme& t = kWalk;
    switch (c.quad) {
    case 0:
        lightSpot(c, t.light, 0.75);
        break;
    case 1:
    case 2:
    case 3:
        liana(cr, w / 2, h - 16, (c.quad == 2 ? -1 : 1) * w * 0.16, t, t.seed + uint32_t(c.quad));
        leafShape(cr, w / 2 + (c.quad == 2 ? -1 : 1) * w * 0.05, h - 16, 30, 1.4, palette::greenLight);
        break;
    case 4:
    case 5:
        grass(cr, 8, h + 2, w - 16, h * 0.95, t.plant, t.seed + uint32_t(c.quad));
        break;
    default:
        leafShape(cr, w / 2, h / 2, w * 0.88, -0.3, palette::leaf.lighter(0.1));
        break;
    }
}

// A band of foam: overlapping soft puffs, thinning towards both ends, with a few bubbles.
void foam(cairo_t* cr, double w, double h, uint32_t seed) {
    Random r(seed);
    const int puffs = int(w / 30);
    for (int i = 0; i < puffs; ++i) {
        // Each puff stays inside the quad, or its soft rim would end in a hard edge.
        const double u = 0.08 + 0.84 * i / (puffs - 1), taper = std::sin(u * std::numbers::pi);
        const double rx = std::min({h * r.between(0.45, 0.7) * (0.5 + 0.5 * taper), w * u, w * (1 - u)});
        const double ry = h * 0.42 * (0.45 + 0.55 * taper);
        softBlob(cr, w * u, h * 0.5 + r.between(-0.05, 0.05) * h, rx, ry, palette::white, 0.55);
    }
    for (int i = 0; i < 9; ++i) {
        const double x = r.between(0.1, 0.9) * w, y = r.between(0.25, 0.75) * h, rr = r.between(2, 4.5);
        cairo_arc(cr, x, y, rr, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::white.alpha(0.35), true);
        stroke(cr, 1.2, palette::white.alpha(0.8));
    }
}

// bckgr_dive_01: 0-1 foam under the surface, 2 a shaft of light from the surface, 3 a warm vent's glow, 4-6
// bubbles, 7-9 weed standing on the bottom edge.
void divePieces(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    const Theme& t = kDive;
    switch (c.quad) {
    case 0:
    case 1:
        foam(cr, w, h, t.seed + uint32_t(c.quad));
        break;
    case 2:
        // Narrow at the surface, widening and fading downwards; three layers soften its edges.
        for (int i = 0; i < 3; ++i) {
            lightShaft(cr, w * (0.3 + 0.05 * i), w * (0.4 - 0.1 * i), h, -w * 0.08, palette::white, 0.16);
        }
        break;
    case 3:
        lightSpot(c, palette::orange.lighter(0.2), 0.85);
        break;
    case 4:
    case 5:
    case 6:
        bubble(cr, w, h);
        break;
    default: {
        Random r(t.seed + uint32_t(c.quad) * 5);
        // Deep greens: the candy's pink is as light as a bright leaf green and was lost against the weed.
        const Colour greens[] = {t.plant.darker(0.35), palette::greenDark, palette::leaf.darker(0.4)};
        for (int i = 0; i < 3; ++i) {
            const double x = w * (0.3 + 0.2 * i), height = h * (i == 1 ? 0.97 : r.between(0.6, 0.8));
            kelp(cr, x, h + 2, w * 0.24, height, w * 0.12, r.between(0, 2 * std::numbers::pi),
                 greens[(c.quad + i) % 3]);
        }
        break;
    }
    }
}

// A wisp of mist: soft puffs in a row, fading out at both ends.
void mist(cairo_t* cr, double w, double h, const Colour& colour, uint32_t seed) {
    Random r(seed);
    constexpr int kPuffs = 8;
    for (int i = 0; i < kPuffs; ++i) {
        const double u = 0.12 + 0.76 * i / (kPuffs - 1), taper = std::sin(u * std::numbers::pi);
        softBlob(cr, w * u, h * (0.5 + r.between(-0.06, 0.06)), w * 0.13 * (0.75 + 0.25 * taper),
                 h * 0.42 * (0.45 + 0.55 * taper), colour, 0.28);
    }
}

// bckgr_ghost_01: 0 a pale light, 1 a cold light, 2-3 wisps of mist, 4 the moon's halo, 5 a mote.
void ghostPieces(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, m = std::min(w, h) / 2;
    const Theme& t = kGhost;
    switch (c.quad) {
    case 0:
        lightSpot(c, t.light, 0.7);
        break;
    case 1:
        lightSpot(c, palette::teal.lighter(0.45), 0.6);
        break;
    case 2:
    case 3:
        mist(cr, w, h, t.light.lighter(0.4), t.seed + uint32_t(c.quad));
        break;
    case 4:
        glow(cr, w / 2, h / 2, m, t.light.lighter(0.3), 0.45);
        for (int i = 0; i < 12; ++i) {
            const double a = i * std::numbers::pi / 6 + 0.13;
            cairo_move_to(cr, w / 2 + std::cos(a - 0.05) * m * 0.25, h / 2 + std::sin(a - 0.05) * m * 0.25);
            cairo_line_to(cr, w / 2 + std::cos(a) * m * (i % 2 ? 0.7 : 0.95),
                          h / 2 + std::sin(a) * m * (i % 2 ? 0.7 : 0.95));
            cairo_line_to(cr, w / 2 + std::cos(a + 0.05) * m * 0.25, h / 2 + std::sin(a + 0.05) * m * 0.25);
            cairo_close_path(cr);
        }
        fillRadial(cr, palette::white.alpha(0.22), palette::white.alpha(0), w / 2, h / 2, w / 2, h / 2, m, false);
        break;
    default:
        glow(cr, w / 2, h / 2, m, palette::yellow.lighter(0.4), 0.9);
        cairo_arc(cr, w / 2, h / 2, m * 0.3, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::white, false);
        break;
    }
}

// bckgr_1_sky_02: 0 a soft swirl of cloud, 1 a four-pointed twinkle, 2 a little star, 3 a round twinkle, 4 a pennant
// planted in its own puff of cloud.
void skyPieces(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, m = std::min(w, h) / 2;
    switch (c.quad) {
    case 0: {
        softBlob(cr, w / 2, h / 2, w * 0.48, h * 0.46, palette::white, 0.45);
        // A spiral of brighter cloud winding out from the middle, squashed to the quad's shape.
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        cairo_scale(cr, w / h, 1);
        const double rMax = h * 0.38;
        for (double a = 0; a <= 3 * std::numbers::pi; a += 0.12) {
            const double rr = rMax * (0.12 + 0.88 * a / (3 * std::numbers::pi));
            if (a == 0) {
                cairo_move_to(cr, rr, 0);
            } else {
                cairo_line_to(cr, std::cos(a) * rr, std::sin(a) * rr);
            }
        }
        cairo_restore(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        stroke(cr, h * 0.09, palette::white.alpha(0.55));
        break;
    }
    case 1:
        sparkle(cr, w / 2, h / 2, m - 1, palette::white);
        break;
    case 2:
        glow(cr, w / 2, h / 2, m, palette::yellow.lighter(0.6), 0.6);
        starPath(cr, w / 2, h / 2 + m * 0.05, m * 0.7, m * 0.32);
        fillRadial(cr, palette::white, palette::yellow.lighter(0.55), w / 2, h / 2, w / 2, h / 2, m * 0.7, false);
        break;
    case 3:
        glow(cr, w / 2, h / 2, m, palette::white, 0.8);
        cairo_arc(cr, w / 2, h / 2, m * 0.28, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::white, false);
        break;
    default: {
        const double poleX = w * 0.32, top = 10, foot = h - 26;
        cairo_move_to(cr, poleX, top + 4);
        cairo_line_to(cr, poleX, foot);
        stroke(cr, 7, palette::outline, true);
        stroke(cr, 3.5, palette::woodDark);
        // The pennant, its loose end curling in the wind.
        cairo_move_to(cr, poleX + 2, top + 8);
        cairo_curve_to(cr, poleX + 25, top + 2, poleX + 45, top + 22, w - 8, top + 26);
        cairo_curve_to(cr, poleX + 45, top + 36, poleX + 25, top + 46, poleX + 2, top + 50);
        cairo_close_path(cr);
        fillVertical(cr, palette::pink.lighter(0.2), palette::red, top, top + 50);
        stroke(cr, 3);
        cairo_arc(cr, poleX, top + 3, 5, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::yellow);
        stroke(cr, 2.5);
        cloud(cr, w / 2, h - 27, w * 0.92, palette::white);
        break;
    }
    }
}

// A snail as large as its quad: a coiled shell on a soft body with two feelers, facing left or right.
void snail(cairo_t* cr, double w, double h, const Colour& shell, bool facingRight) {
    cairo_save(cr);
    if (facingRight) {
        cairo_translate(cr, w, 0);
        cairo_scale(cr, -1, 1);
    }
    const double base = h - 4, body = h * 0.2;
    // The body: a long soft foot with the head raised at the left.
    cairo_move_to(cr, w - 4, base);
    cairo_curve_to(cr, w * 0.7, base - body * 0.6, w * 0.35, base - body, w * 0.2, base - body * 1.8);
    cairo_curve_to(cr, w * 0.12, base - body * 2.3, w * 0.04, base - body * 1.4, w * 0.06, base - body * 0.5);
    cairo_curve_to(cr, w * 0.08, base, w * 0.3, base, w - 4, base);
    cairo_close_path(cr);
    fillVertical(cr, palette::greenLight.mix(palette::sand, 0.5), palette::sand.darker(0.1), base - body * 2, base);
    stroke(cr, 2.5);
    // Two feelers with round tips.
    for (int i = 0; i < 2; ++i) {
        const double fx = w * (0.1 + i * 0.08), fy = base - body * 1.9, tx = w * (0.08 + i * 0.12),
                     ty = h * 0.12 + i * 3;
        cairo_move_to(cr, fx, fy);
        cairo_curve_to(cr, fx - 2, fy - h * 0.15, tx + 2, ty + h * 0.1, tx, ty);
        stroke(cr, 2.5);
        cairo_arc(cr, tx, ty, 3.2, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::outline, false);
    }
    cairo_arc(cr, w * 0.13, base - body * 1.45, 1.8, 0, 2 * std::numbers::pi);
    fillFlat(cr, palette::outline, false);
    // The shell and its coil.
    const double sr = h * 0.36, sx = w * 0.58, sy = base - body * 0.5 - sr;
    cairo_arc(cr, sx, sy, sr, 0, 2 * std::numbers::pi);
    fillRadial(cr, shell.lighter(0.35), shell.darker(0.1), sx - sr * 0.3, sy - sr * 0.3, sx, sy, sr);
    stroke(cr, 2.5);
    for (double a = 0; a <= 2.6 * std::numbers::pi; a += 0.15) {
        const double rr = sr * (0.78 - 0.7 * a / (2.6 * std::numbers::pi));
        const double px = sx + std::cos(a + std::numbers::pi) * rr, py = sy + std::sin(a + std::numbers::pi) * rr;
        if (a == 0) {
            cairo_move_to(cr, px, py);
        } else {
            cairo_line_to(cr, px, py);
        }
    }
    stroke(cr, 2, shell.darker(0.45));
    cairo_restore(cr);
}

// A flower on a stem with two leaves, its foot at the bottom edge and its head at the top.
void flower(cairo_t* cr, double w, double h, const Colour& petal, uint32_t seed) {
    Random r(seed);
    const double headR = w * 0.36, hx = w / 2 + r.between(-0.06, 0.06) * w, hy = headR + 4;
    cairo_move_to(cr, w / 2, h + 2);
    cairo_curve_to(cr, w / 2 - w * 0.12, h * 0.7, hx + w * 0.12, h * 0.4, hx, hy);
    stroke(cr, 9, palette::outline, true);
    stroke(cr, 5, palette::greenDark.lighter(0.15));
    leafShape(cr, w * 0.3, h * 0.72, w * 0.45, -2.6, palette::leaf);
    leafShape(cr, w * 0.7, h * 0.58, w * 0.42, -0.5, palette::leaf);
    for (int k = 0; k < 6; ++k) {
        const double a = k * std::numbers::pi / 3 + r.between(0, 0.5);
        ellipsePath(cr, hx + std::cos(a) * headR * 0.55, hy + std::sin(a) * headR * 0.55, headR * 0.45, headR * 0.45);
        fillVertical(cr, petal.lighter(0.3), petal, hy - headR, hy + headR, true);
        stroke(cr, 2.5);
    }
    cairo_arc(cr, hx, hy, headR * 0.36, 0, 2 * std::numbers::pi);
    fillRadial(cr, palette::yellow.lighter(0.4), palette::gold, hx - 3, hy - 3, hx, hy, headR * 0.36, true);
    stroke(cr, 2.5);
}

// bckgr_2_snails_01: 0 a spotted mushroom, 1-4 flowers, 5-7 snails, 8 a petal; the swaying pieces stand on their
// quad's bottom edge.
void gardenPieces(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0: {
        grass(cr, 4, h + 2, w - 8, h * 0.3, kGarden.plant, kGarden.seed);
        roundedRectPath(cr, w * 0.36, h * 0.42, w * 0.28, h * 0.56, w * 0.1);
        fillVertical(cr, palette::cream, palette::sand, h * 0.42, h);
        stroke(cr, 3);
        cairo_move_to(cr, 6, h * 0.5);
        cairo_curve_to(cr, 6, h * 0.05, w - 6, h * 0.05, w - 6, h * 0.5);
        cairo_curve_to(cr, w * 0.7, h * 0.44, w * 0.3, h * 0.44, 6, h * 0.5);
        cairo_close_path(cr);
        fillVertical(cr, palette::red.lighter(0.2), palette::red.darker(0.15), h * 0.05, h * 0.5);
        stroke(cr, 3);
        const double spots[][3] = {{0.3, 0.28, 0.07}, {0.55, 0.18, 0.06}, {0.74, 0.33, 0.05}, {0.46, 0.38, 0.04}};
        for (const auto& s : spots) {
            ellipsePath(cr, w * s[0], h * s[1], w * s[2], w * s[2] * 0.8);
            fillFlat(cr, palette::cream, false);
        }
        break;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        const Colour petals[] = {palette::pink, palette::yellow, palette::lilac.darker(0.1), palette::orange};
        flower(cr, w, h, petals[c.quad - 1], kGarden.seed + uint32_t(c.quad));
        break;
    }
    // The shells in earthy browns: pink, lilac or orange round shells read as the candy at a glance.
    case 5:
        snail(cr, w, h, palette::wood.darker(0.1), false);
        break;
    case 6:
        snail(cr, w, h, palette::woodDark.lighter(0.2), true);
        break;
    case 7:
        snail(cr, w, h, palette::sand.mix(palette::woodDark, 0.35), false);
        break;
    default:
        leafShape(cr, w / 2, h / 2, w * 0.88, 0.35, palette::pink.lighter(0.25));
        break;
    }
}

// ---- fill textures: drawn repeated, so everything that crosses an edge is drawn again on the other side

void tiled(cairo_t* cr, double size, const std::function<void(double, double)>& draw, double x, double y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            draw(x + dx * size, y + dy * size);
        }
    }
}

void fillTexture(const QuadCanvas& c, const Theme& t, int style) {
    cairo_t* cr = c.cr;
    const double s = c.width;
    rect(cr, -2, -2, s + 4, s + 4);
    fillFlat(cr, t.soil, false);
    Random r(t.seed * 3 + uint32_t(style));
    for (int i = 0; i < 26; ++i) {
        const double x = r.next() * s, y = r.next() * s, rx = r.between(6, 18), ry = rx * r.between(0.5, 0.8);
        const double a = r.between(0, std::numbers::pi);
        const Colour dot = t.soilDots.alpha(r.between(0.35, 0.7));
        tiled(
            cr, s,
            [&](double px, double py) {
                cairo_save(cr);
                cairo_translate(cr, px, py);
                cairo_rotate(cr, a);
                if (style == 1) { // crystals
                    cairo_move_to(cr, 0, -rx);
                    cairo_line_to(cr, ry, 0);
                    cairo_line_to(cr, 0, rx);
                    cairo_line_to(cr, -ry, 0);
                    cairo_close_path(cr);
                } else {
                    ellipsePath(cr, 0, 0, rx, ry);
                }
                fillFlat(cr, dot, false);
                cairo_restore(cr);
            },
            x, y);
    }
}

// One painter per decor from the family's function and its theme.
template <const Theme& theme, int style>
void textureOf(const QuadCanvas& c) {
    fillTexture(c, theme, style);
}

// texture_ice: the ground the finger digs away. Earth, so that it reads as something to dig and not as ice or water:
// warm brown soil in soft clods, dark crumbs and light sand grains, a few pebbles with a lit side and thin roots.
void iceTexture(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double s = c.width;
    const Colour soil = palette::woodDark.mix(palette::wood, 0.35);
    rect(cr, -2, -2, s + 4, s + 4);
    fillFlat(cr, soil, false);
    Random r(61);
    const auto repeated = [&](double x, double y, const std::function<void(double, double)>& draw) {
        tiled(cr, s, draw, x, y);
    };
    // Clods: lighter and darker patches, so the fill never reads as one flat colour.
    for (int i = 0; i < 18; ++i) {
        const double x = r.next() * s, y = r.next() * s, rx = r.between(14, 34), ry = rx * r.between(0.5, 0.8);
        const Colour clod = i % 2 ? soil.lighter(0.18).alpha(0.55) : soil.darker(0.22).alpha(0.5);
        repeated(x, y, [&](double px, double py) {
            ellipsePath(cr, px, py, rx, ry);
            fillFlat(cr, clod, false);
        });
    }
    // Roots: thin dark curls.
    for (int i = 0; i < 4; ++i) {
        const double x = r.next() * s, y = r.next() * s, len = r.between(30, 60), bend = r.between(-14, 14);
        repeated(x, y, [&](double px, double py) {
            cairo_move_to(cr, px, py);
            cairo_curve_to(cr, px + len * 0.3, py + bend, px + len * 0.6, py - bend, px + len, py + bend * 0.5);
            stroke(cr, 2.2, palette::woodDark.darker(0.35).alpha(0.7));
        });
    }
    // Crumbs and grains.
    for (int i = 0; i < 70; ++i) {
        const double x = r.next() * s, y = r.next() * s, rr = r.between(1.2, 3.2);
        const Colour grain = i % 3 ? palette::woodDark.darker(0.3).alpha(0.6) : palette::sand.alpha(0.75);
        repeated(x, y, [&](double px, double py) {
            ellipsePath(cr, px, py, rr, rr * 0.8);
            fillFlat(cr, grain, false);
        });
    }
    // Pebbles: grey-brown stones, lit from the upper left, with a dark rim.
    for (int i = 0; i < 9; ++i) {
        const double x = r.next() * s, y = r.next() * s, rx = r.between(5, 10), ry = rx * r.between(0.6, 0.85);
        const Colour stone = palette::stone.mix(palette::wood, r.between(0.2, 0.6));
        repeated(x, y, [&](double px, double py) {
            ellipsePath(cr, px, py, rx, ry);
            fillRadial(cr, stone.lighter(0.35), stone.darker(0.15), px - rx * 0.35, py - ry * 0.4, px, py, rx, true);
            stroke(cr, 1.6, palette::woodDark.darker(0.4).alpha(0.8));
        });
    }
}

// ---- decoration atlases: 0-1 grab bases, 2-5 flat border pieces, 6-8 steep ones, 9 the reference, 10 a spare
// ornament; decor 5 adds five knots (11-15).

void grabBase(cairo_t* cr, double w, double h, const Theme& t, int variant) {
    const double m = std::min(w, h);
    groundShadow(cr, w / 2, h * 0.8, m * 0.42, m * 0.1);
    ellipsePath(cr, w / 2, h * 0.55, m * 0.4, m * 0.3);
    const Colour base = variant ? t.soil.lighter(0.15) : t.soil;
    fillVertical(cr, base.lighter(0.25), base.darker(0.15), h * 0.3, h * 0.8, true);
    stroke(cr, outlineFor(m));
    ellipsePath(cr, w / 2 - m * 0.1, h * 0.45, m * 0.14, m * 0.07);
    fillFlat(cr, palette::white.alpha(0.35), false);
}

// Border pieces are laid along a terrain's outline: each is placed from the reference quad's offset, so a piece's
// base line (three quarters down its quad) sits on the outline, and the terrain's fill, drawn after them, hides what
// lies below it. Flat pieces stand on ledges; steep ones hang under overhangs, so they are drawn standing too.
enum class Edge { Tuft, Flowers, Fern, Pebbles, Roots, Moss, Kelp, Shells, Mushrooms, Twigs, Puff };

constexpr double kEdgeBase = 0.75;

void edgePebbles(cairo_t* cr, double w, double base, const Colour& c, Random& r) {
    for (int i = 0; i < 3; ++i) {
        const double x = w * (0.25 + 0.25 * i) + r.between(-4, 4), rx = w * r.between(0.12, 0.17);
        ellipsePath(cr, x, base, rx, rx * 0.75);
        fillVertical(cr, c.lighter(0.35), c.darker(0.1), base - rx, base + rx);
        stroke(cr, 2.5);
    }
}

void edgeRoots(cairo_t* cr, double w, double h, double base, const Colour& c, Random& r) {
    for (int i = 0; i < 3; ++i) {
        const double x = w * (0.28 + 0.22 * i), top = base - (base - 4) * r.between(0.55, 1.0),
                     bend = r.between(-12, 12);
        cairo_move_to(cr, x, h);
        cairo_curve_to(cr, x, base, x + bend, (base + top) / 2, x + bend * 0.4, top);
        stroke(cr, 8 - i, palette::outline, true);
        stroke(cr, 4.5 - i, c);
    }
}

void edgePiece(cairo_t* cr, double w, double h, const Theme& t, Edge kind, uint32_t seed) {
    Random r(seed);
    const double base = h * kEdgeBase;
    switch (kind) {
    case Edge::Tuft:
        // Two rows of blades, the back one shorter, make a full tuft.
        grass(cr, w * 0.2, base + 6, w * 0.6, base * 0.7, t.plant.darker(0.1), seed + 1);
        grass(cr, w * 0.06, base + 6, w * 0.88, base * 0.95, t.plant, seed);
        break;
    case Edge::Flowers: {
        grass(cr, w * 0.15, base + 6, w * 0.7, base * 0.55, t.plant, seed);
        const Colour petals[] = {palette::pink, palette::yellow, palette::white};
        for (int i = 0; i < 3; ++i) {
            const double x = w * (0.28 + 0.22 * i), top = base * r.between(0.2, 0.45);
            cairo_move_to(cr, x, base + 4);
            cairo_line_to(cr, x + r.between(-4, 4), top);
            stroke(cr, 4.5, palette::outline, true);
            stroke(cr, 2.2, palette::greenDark);
            for (int k = 0; k < 5; ++k) {
                const double a = k * 2 * std::numbers::pi / 5;
                ellipsePath(cr, x + std::cos(a) * 5, top + std::sin(a) * 5, 4.2, 4.2);
            }
            fillFlat(cr, petals[(seed + uint32_t(i)) % 3]);
            stroke(cr, 1.8);
            cairo_arc(cr, x, top, 2.6, 0, 2 * std::numbers::pi);
            fillFlat(cr, palette::gold, false);
        }
        break;
    }
    case Edge::Fern:
        for (int i = 0; i < 3; ++i) {
            const double a = -std::numbers::pi / 2 + (i - 1) * 0.6;
            const double len = base * (i == 1 ? 0.95 : 0.75);
            leafShape(cr, w / 2 + std::cos(a) * len / 2, base + std::sin(a) * len / 2, len, a,
                      t.plant.lighter(0.1 * i));
        }
        break;
    case Edge::Pebbles:
        grass(cr, w * 0.05, base + 6, w * 0.9, base * 0.45, t.plant, seed);
        edgePebbles(cr, w, base, t.soil.lighter(0.3), r);
        break;
    case Edge::Roots:
        edgeRoots(cr, w, h, base, t.soil.darker(0.1), r);
        break;
    case Edge::Moss:
        // Soft drops of moss, hanging on screen.
        for (int i = 0; i < 4; ++i) {
            const double x = w * (0.2 + 0.2 * i), len = base * r.between(0.45, 0.9), rr = w * 0.09;
            cairo_move_to(cr, x - rr, base + 6);
            cairo_line_to(cr, x - rr, base - len + rr);
            cairo_arc(cr, x, base - len + rr, rr, std::numbers::pi, 2 * std::numbers::pi);
            cairo_line_to(cr, x + rr, base + 6);
            cairo_close_path(cr);
            fillVertical(cr, t.plant.lighter(0.3), t.plant.darker(0.1), base - len, base);
            stroke(cr, 2.5);
        }
        break;
    case Edge::Kelp:
        for (int i = 0; i < 3; ++i) {
            const double phase = r.between(0, 2 * std::numbers::pi);
            kelp(cr, w * (0.3 + 0.2 * i), base + 6, w * 0.2, base * (i == 1 ? 0.95 : r.between(0.55, 0.75)), w * 0.08,
                 phase, i == 1 ? t.plant : palette::leaf.darker(0.1));
        }
        break;
    case Edge::Shells:
        edgePebbles(cr, w, base, t.soil, r);
        for (int i = 0; i < 2; ++i) {
            const double x = w * (0.35 + 0.3 * i), y = base - 6, s = w * 0.13;
            cairo_move_to(cr, x - s, y);
            cairo_curve_to(cr, x - s, y - s * 1.5, x + s, y - s * 1.5, x + s, y);
            cairo_close_path(cr);
            fillVertical(cr, palette::rose.lighter(0.3), palette::pink, y - s * 1.2, y);
            stroke(cr, 2.2);
            for (int k = -1; k <= 1; ++k) {
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, x + k * s * 0.5, y - s * 0.95);
            }
            stroke(cr, 1.5, palette::pink.darker(0.3));
        }
        break;
    case Edge::Mushrooms:
        for (int i = 0; i < 3; ++i) {
            const double x = w * (0.25 + 0.25 * i), cap = w * (i == 1 ? 0.16 : 0.11),
                         top = base - base * (i == 1 ? 0.65 : 0.4);
            glow(cr, x, top, cap * 2.2, t.light, 0.45);
            rect(cr, x - cap * 0.3, top, cap * 0.6, base - top + 6);
            fillFlat(cr, palette::lilac.lighter(0.4));
            stroke(cr, 2);
            cairo_move_to(cr, x - cap, top + cap * 0.3);
            cairo_curve_to(cr, x - cap, top - cap, x + cap, top - cap, x + cap, top + cap * 0.3);
            cairo_close_path(cr);
            fillVertical(cr, t.light.lighter(0.4), t.plant, top - cap, top + cap * 0.3);
            stroke(cr, 2);
        }
        break;
    case Edge::Twigs:
        grass(cr, w * 0.1, base + 6, w * 0.8, base * 0.5, t.plant.darker(0.1), seed);
        for (int i = 0; i < 2; ++i) {
            const double x = w * (0.35 + 0.3 * i), lean = (i ? 1 : -1) * w * 0.12, top = base * 0.1;
            cairo_move_to(cr, x, base + 6);
            cairo_curve_to(cr, x, base * 0.6, x + lean, base * 0.4, x + lean * 1.4, top);
            cairo_move_to(cr, x + lean * 0.5, base * 0.5);
            cairo_line_to(cr, x + lean * 0.5 - lean, base * 0.3);
            stroke(cr, 6, palette::outline, true);
            stroke(cr, 3, t.soil.lighter(0.2));
        }
        break;
    case Edge::Puff:
        for (int i = 0; i < 4; ++i) {
            const double x = w * (0.2 + 0.2 * i), rr = w * r.between(0.13, 0.2);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, base - rr * 0.4, rr, 0, 2 * std::numbers::pi);
        }
        cairo_new_sub_path(cr);
        rect(cr, w * 0.1, base - 4, w * 0.8, h - base + 4);
        fillVertical(cr, palette::white, t.soil, base - w * 0.25, h);
        break;
    }
}

// Which border pieces each decor lays: four flat ones (quads 2-5), three steep ones (6-8).
std::array<Edge, 7> edgesOf(const Theme& t) {
    if (&t == &kDive) {
        return {Edge::Kelp, Edge::Shells, Edge::Kelp, Edge::Pebbles, Edge::Kelp, Edge::Moss, Edge::Roots};
    }
    if (&t == &kGhost) {
        return {Edge::Twigs, Edge::Mushrooms, Edge::Tuft, Edge::Pebbles, Edge::Roots, Edge::Moss, Edge::Roots};
    }
    if (&t == &kSky) {
        return {Edge::Puff, Edge::Puff, Edge::Puff, Edge::Puff, Edge::Puff, Edge::Puff, Edge::Puff};
    }
    if (&t == &kGarden) {
        return {Edge::Flowers, Edge::Tuft, Edge::Fern, Edge::Pebbles, Edge::Roots, Edge::Moss, Edge::Roots};
    }
    return {Edge::Tuft, Edge::Fern, Edge::Flowers, Edge::Pebbles, Edge::Roots, Edge::Moss, Edge::Roots};
}

void decor(const QuadCanvas& c, const Theme& t) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    if (c.quad <= 1) {
        grabBase(cr, w, h, t, c.quad);
    } else if (c.quad <= 8) {
        edgePiece(cr, w, h, t, edgesOf(t)[size_t(c.quad - 2)], t.seed + uint32_t(c.quad) * 13);
    } else if (c.quad == 9) {
        // The reference: only its place counts; a speck of the decor's soil.
        ellipsePath(cr, w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5);
        fillFlat(cr, t.soil, false);
    } else if (c.quad == 10) {
        leafShape(cr, w / 2, h / 2, std::min(w, h) * 0.8, -0.6, t.plant);
    } else {
        // Knots of the ghost decor: a glowing bead.
        const double m = std::min(w, h);
        glow(cr, w / 2, h / 2, m * 0.5, t.light, 0.6);
        cairo_arc(cr, w / 2, h / 2, m * 0.3, 0, 2 * std::numbers::pi);
        fillRadial(cr, t.light.lighter(0.5), t.plant, w * 0.45, h * 0.45, w / 2, h / 2, m * 0.3, true);
        stroke(cr, outlineFor(m));
    }
}

template <const Theme& theme>
void decorOf(const QuadCanvas& c) {
    decor(c, theme);
}

// decor_ice: the glint the diggable ground adds (blending additively) where its rim faces the light: a soft warm
// sheen of damp earth, not the cold sparkle of ice.
void iceDecor(const QuadCanvas& c) {
    const double m = std::min(c.width, c.height) / 2;
    glow(c.cr, c.width / 2, c.height / 2, m, palette::sand.darker(0.1), 0.45);
    glow(c.cr, c.width / 2, c.height / 2, m * 0.45, palette::sand.lighter(0.4), 0.35);
}

// ---- areas atlases: the surface objects' pictures, blocks of the decor's ground the size of their shapes. The
// "step" of a decor (quad 2 of the first decor's atlas, quad 1 of the others) is solid ground banded in layers; the
// other areas show a burrow in their face.

void areaBlock(const QuadCanvas& c, const Theme& t) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, m = std::min(w, h);
    const bool step = &t == &kSky ? c.quad == 2 : c.quad == 1;
    Random r(t.seed * 7 + uint32_t(c.quad));
    // The top tenth holds the plants standing on the cap.
    const double cap = h * 0.1, capBottom = cap * 2.2;
    roundedRectPath(cr, 2, cap * 1.6, w - 4, h - cap * 1.6 - 2, m * 0.12);
    fillVertical(cr, t.soil.lighter(0.2), t.soil.darker(0.25), capBottom, h);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    for (int i = 0; i < 9; ++i) {
        const double rx = r.between(4, 10);
        const double ry = rx * r.between(0.5, 0.8);
        const double y = r.between(capBottom, h - 8);
        ellipsePath(cr, r.between(8, w - 8), y, rx, ry);
        fillFlat(cr, t.soilDots.alpha(r.between(0.35, 0.65)), false);
    }
    if (step) {
        for (int i = 1; i <= 3; ++i) {
            const double y = capBottom + (h - capBottom) * i / 4.0;
            cairo_move_to(cr, 0, y);
            const double second = y + r.between(-5, 5);
            cairo_curve_to(cr, w * 0.3, y + r.between(-5, 5), w * 0.7, second, w, y);
        }
        stroke(cr, 3, t.soil.darker(0.35).alpha(0.6));
    } else {
        const double cx = w / 2, cy = h * 0.62, rx = w * 0.28, ry = h * 0.2;
        cairo_move_to(cr, cx - rx, cy + ry);
        cairo_line_to(cr, cx - rx, cy);
        cairo_arc(cr, cx, cy, rx, std::numbers::pi, 2 * std::numbers::pi);
        cairo_line_to(cr, cx + rx, cy + ry);
        cairo_close_path(cr);
        fillVertical(cr, t.soil.darker(0.7), t.soil.darker(0.45), cy - rx, cy + ry);
        stroke(cr, 3, t.soil.darker(0.5));
    }
    cairo_restore(cr);
    stroke(cr, outlineFor(m));
    // The top where the hero stands: plants on a cap of the decor's green.
    grass(cr, w * 0.06, cap * 1.3, w * 0.88, cap * 1.2, t.plant, t.seed + uint32_t(c.quad));
    roundedRectPath(cr, 2, cap, w - 4, capBottom - cap, (capBottom - cap) * 0.5);
    fillVertical(cr, t.plant.lighter(0.35), t.plant.darker(0.1), cap, capBottom);
    stroke(cr, outlineFor(m) * 0.8);
}

template <const Theme& theme>
void areasOf(const QuadCanvas& c) {
    areaBlock(c, theme);
}

// gradients: five soft vertical washes laid over scenes (day, dusk, water, night, magic).
void gradients(const QuadCanvas& c) {
    static const Colour tops[] = {palette::sky, palette::orange, palette::teal, palette::night, palette::purple};
    static const Colour bottoms[] = {palette::white, palette::pink, palette::blue, palette::purple, palette::lilac};
    const int q = std::min(c.quad, 4);
    rect(c.cr, -2, -2, c.width + 4, c.height + 4);
    fillVertical(c.cr, tops[q].lighter(0.2), bottoms[q].lighter(0.3), 0, c.height, false);
}

} // namespace

std::span<const PainterEntry> backgroundPainters() {
    static const std::vector<PainterEntry> table = {
        {"bckgr_walk_back", walkBack},
        {"bckgr_walk_01", walkPieces},
        {"decor_walk", decorOf<kWalk>},
        {"texture_walk", textureOf<kWalk, 0>},
        {"areas_walk", areasOf<kWalk>},
        {"bckgr_dive_back", diveBack},
        {"bckgr_dive_01", divePieces},
        {"decor_dive", decorOf<kDive>},
        {"texture_dive", textureOf<kDive, 0>},
        {"areas_dive", areasOf<kDive>},
        {"bckgr_ghost_back", ghostBack},
        {"bckgr_ghost_01", ghostPieces},
        {"decor_ghost", decorOf<kGhost>},
        {"texture_ghost", textureOf<kGhost, 1>},
        {"areas_ghost", areasOf<kGhost>},
        {"bckgr_1_sky_back", skyTile},
        {"bckgr_1_sky_01", skyClouds},
        {"bckgr_1_sky_02", skyPieces},
        {"decor_back_01", decorOf<kSky>},
        {"texture_01", textureOf<kSky, 0>},
        {"areas_01", areasOf<kSky>},
        {"bckgr_2_snails_back", gardenBack},
        {"bckgr_2_snails_01", gardenPieces},
        {"decor_back_02", decorOf<kGarden>},
        {"texture_02", textureOf<kGarden, 0>},
        {"areas_02", areasOf<kGarden>},
        {"decor_ice", iceDecor},
        {"texture_ice", iceTexture},
        {"gradients", gradients},
    };
    return table;
}

} // namespace art
