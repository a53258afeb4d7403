/*
 * Draws one round cartoon figure with Cairo as a stack of layers, each switched on by a bit in the
 * parts mask. drawGobbo turns position, size and squash into a Frame and the form into a Skin,
 * then calls the Painter's methods from back to front; that order decides what covers what. The
 * methods build paths in body units through the Frame, then fill and stroke them with the style
 * helpers. They share Cairo's current path and clip, so each shape must be filled, stroked or
 * clipped before the next one starts. Eye measures live in a few small methods, which keeps
 * whites, pupils, lids, brows and tears aligned.
 */
#include "tools/art/Gobbo.h"

#include "tools/art/Style.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

namespace {

using namespace style;

// The four colours a form is shaded with: base and light make the gradients, dark serves rims,
// feet and lids, and belly the front patch. They may carry alpha, which body() multiplies into the
// rim and the belly so that a see-through form stays see-through there.
struct Skin {
    Colour base, light, dark, belly;
};

Skin skinOf(GobboForm form) {
    switch (form) {
    case GobboForm::Tiny:
        return {palette::green.mix(palette::greenLight, 0.25), palette::greenLight.lighter(0.3),
                palette::greenDark.lighter(0.1), palette::greenLight.lighter(0.4)};
    case GobboForm::Mouse:
        return {palette::green.mix(hex(0xB8AE9C), 0.3), hex(0xD7E6B0), palette::greenDark.mix(hex(0x7A705F), 0.35),
                hex(0xEAF2CF)};
    case GobboForm::Fish:
        return {palette::green.mix(palette::teal, 0.6), palette::teal.lighter(0.55), palette::teal.darker(0.4),
                palette::teal.lighter(0.6)};
    case GobboForm::Ghost:
        return {hex(0xDDE8FF, 0.88), hex(0xFFFFFF, 0.92), hex(0x9C8FD9, 0.9), hex(0xFFFFFF, 0.5)};
    case GobboForm::Dragon:
        return {palette::green.mix(palette::leaf, 0.4), palette::greenLight, palette::greenDark.darker(0.1),
                palette::yellow.mix(palette::orange, 0.35)};
    // Plain and Bird land here; the Bird gets its own colours where its feet, feathers and wings
    // are drawn.
    default:
        return {palette::green, palette::greenLight, palette::greenDark, palette::greenLight.lighter(0.35)};
    }
}

// Body units (the body's radius is 1, y down, the feet's soles at 1) to design units, with the squash keeping the
// soles on the ground.
struct Frame {
    double cx, bottom, R, sx, sy;
    // X and Y give positions. For a figure of size 100 centred at y 50, R is 50 and bottom 100;
    // with squash 0.5, sx is 1.11 and sy 0.85, so Y(1) stays 100 while the crown at -0.9 moves
    // from 5 down to 19.25, and the side at u 1 goes from 50 to 55.5 from the centre.
    double X(double u) const { return cx + u * R * sx; }
    double Y(double v) const { return bottom + (v - 1) * R * sy; }
    // W and H scale lengths only, without the origin, so they suit radii and sizes but not points.
    double W(double u) const { return u * R * sx; }
    double H(double v) const { return v * R * sy; }
    void move(cairo_t* cr, double u, double v) const { cairo_move_to(cr, X(u), Y(v)); }
    void line(cairo_t* cr, double u, double v) const { cairo_line_to(cr, X(u), Y(v)); }
    void curve(cairo_t* cr, double u1, double v1, double u2, double v2, double u3, double v3) const {
        cairo_curve_to(cr, X(u1), Y(v1), X(u2), Y(v2), X(u3), Y(v3));
    }
    void ellipse(cairo_t* cr, double u, double v, double ru, double rv) const {
        ellipsePath(cr, X(u), Y(v), W(ru), H(rv));
    }
};

// A pointed leaf from (u, v) of length len and width wid, leaning by angle (radians, 0 = straight up).
void leafPath(cairo_t* cr, const Frame& f, double u, double v, double len, double wid, double angle) {
    // (dx, dy) points along the leaf and (nx, ny) across it. Angle 0 gives (0, -1), which is up
    // because y runs down, and a positive angle leans right: length 0.42 at angle 0.35 puts the
    // tip 0.144 to the right and 0.394 above the root.
    const double dx = std::sin(angle), dy = -std::cos(angle);
    const double nx = -dy, ny = dx;
    const double tu = u + dx * len, tv = v + dy * len;
    f.move(cr, u, v);
    // Up one side and back down the other, mirrored about the axis. The handles stand a full width
    // out near the root and half a width out near the tip, which makes the leaf fullest low down.
    // They are handles, not points on the curve, so the leaf is narrower than wid on either side.
    f.curve(cr, u + nx * wid + dx * len * 0.3, v + ny * wid + dy * len * 0.3, tu + nx * wid * 0.5 - dx * len * 0.1,
            tv + ny * wid * 0.5 - dy * len * 0.1, tu, tv);
    f.curve(cr, tu - nx * wid * 0.5 - dx * len * 0.1, tv - ny * wid * 0.5 - dy * len * 0.1,
            u - nx * wid + dx * len * 0.3, v - ny * wid + dy * len * 0.3, u, v);
    cairo_close_path(cr);
}

// Holds the figure by reference, so it must not outlive the Gobbo passed to drawGobbo. It is
// filled by position there, so the order of these fields matters.
struct Painter {
    cairo_t* cr;
    const Gobbo& g;
    Frame f;
    Skin skin;
    double lw;

    bool has(unsigned part) const { return (g.parts & part) != 0; }
    bool tiny() const { return g.form == GobboForm::Tiny; }
    // The vertical radius and the centre together set the crown that top() builds on: v -0.9 for
    // most forms, -0.98 for Tiny, which is taller, and for the Ghost, which is raised by 0.08.
    double bodyRy() const { return tiny() ? 0.98 : 0.9; }
    double bodyCy() const { return g.form == GobboForm::Ghost ? -0.08 : 0.0; }

    // Strokes the path that the fill before it has left in place. The fills that pass false are
    // the ones with no stroke after them.
    void outline(double scale = 1) { stroke(cr, lw * scale); }

    void shadow() {
        // The floating ghost gets a lower, smaller and fainter shadow: its width factor drops from
        // 0.78 to 0.64 and the last argument from 0.2 to 0.164. The height uses R directly, so
        // squash widens the shadow without flattening it.
        const double lift = g.form == GobboForm::Ghost ? 0.18 : 0;
        groundShadow(cr, f.X(0), f.Y(1.02) + f.R * lift, f.W(0.78) * (1 - lift), f.R * 0.13, 0.2 * (1 - lift));
    }

    // Parts that the body must overlap. They start inside the body's outline where they join it,
    // so drawing them later would show their roots.
    void behind() {
        switch (g.form) {
        case GobboForm::Mouse: {
            // A thin tail curling out behind the right side, its tip pink.
            f.move(cr, 0.55, 0.72);
            f.curve(cr, 1.2, 0.95, 1.55, 0.55, 1.35, 0.15);
            f.curve(cr, 1.25, -0.05, 1.05, 0.05, 1.12, 0.2);
            // The same curve is stroked twice, first 3.2 line widths wide and then 1.4 wide in
            // rose, which leaves a border of 0.9 line widths on either side. Both copies of the
            // path must stay identical or the border becomes uneven.
            stroke(cr, lw * 3.2);
            f.move(cr, 0.55, 0.72);
            f.curve(cr, 1.2, 0.95, 1.55, 0.55, 1.35, 0.15);
            f.curve(cr, 1.25, -0.05, 1.05, 0.05, 1.12, 0.2);
            stroke(cr, lw * 1.4, palette::rose);
            break;
        }
        case GobboForm::Dragon:
            for (int side = -1; side <= 1; side += 2) {
                // Wings are written once for the right and mirrored by s, which is -1 or 1. The
                // root, between (0.7, -0.2) and (0.85, 0.18), lies inside the body ellipse and is
                // covered later.
                const double s = side;
                f.move(cr, s * 0.7, -0.2);
                f.curve(cr, s * 1.1, -0.75, s * 1.55, -0.8, s * 1.75, -0.55);
                f.curve(cr, s * 1.55, -0.45, s * 1.6, -0.25, s * 1.62, -0.12);
                f.curve(cr, s * 1.42, -0.2, s * 1.35, -0.05, s * 1.32, 0.08);
                f.curve(cr, s * 1.15, -0.02, s * 1.0, 0.1, s * 0.85, 0.18);
                cairo_close_path(cr);
                fillVertical(cr, skin.dark.lighter(0.25), skin.dark, f.Y(-0.8), f.Y(0.2));
                outline();
                f.move(cr, s * 0.85, -0.15);
                f.line(cr, s * 1.55, -0.5);
                f.move(cr, s * 0.92, 0.0);
                f.line(cr, s * 1.45, -0.1);
                stroke(cr, lw * 0.6, palette::outline.alpha(0.6));
            }
            break;
        case GobboForm::Fish:
            // The tail fin behind the lower right.
            f.move(cr, 0.6, 0.55);
            f.curve(cr, 1.0, 0.5, 1.3, 0.25, 1.52, 0.12);
            f.curve(cr, 1.42, 0.45, 1.42, 0.7, 1.58, 1.0);
            f.curve(cr, 1.3, 0.9, 1.0, 0.82, 0.6, 0.8);
            cairo_close_path(cr);
            fillVertical(cr, skin.light, skin.base.darker(0.1), f.Y(0.1), f.Y(1.0));
            outline();
            f.move(cr, 0.85, 0.66);
            f.line(cr, 1.35, 0.4);
            f.move(cr, 0.85, 0.72);
            f.line(cr, 1.38, 0.82);
            stroke(cr, lw * 0.6, palette::outline.alpha(0.45));
            break;
        case GobboForm::Ghost:
            // Uses R without the squash, so the halo keeps its size while the ghost is squashed.
            glow(cr, f.X(0), f.Y(bodyCy()), f.R * 1.55, palette::lilac, 0.55);
            break;
        default:
            break;
        }
    }

    void legs() {
        if (g.form == GobboForm::Ghost) {
            return; // the ghost floats on its wavy hem, part of the body
        }
        const Colour foot = g.form == GobboForm::Bird ? palette::orange : skin.dark.lighter(0.15);
        // A usual foot reaches from u 0.14 to 0.74 and from v 0.73 to 1.03. The body is drawn
        // afterwards and hides its top, as the belly comes down to about v 0.81 at u 0.44.
        const double spread = tiny() ? 0.36 : 0.44, ru = tiny() ? 0.26 : 0.3;
        for (int side = -1; side <= 1; side += 2) {
            f.ellipse(cr, side * spread, 0.88, ru, 0.15);
            fillVertical(cr, foot.lighter(0.2), foot.darker(0.15), f.Y(0.75), f.Y(1.03));
            outline();
            if (g.form == GobboForm::Dragon || g.form == GobboForm::Bird) {
                // Three short toe lines per foot, gathered into one path and stroked together.
                for (int k = -1; k <= 1; ++k) {
                    f.move(cr, side * spread + k * 0.1, 0.96);
                    f.line(cr, side * spread + k * 0.11, 1.02);
                }
                stroke(cr, lw * 0.6);
            }
        }
    }

    // Leaves the silhouette as the current path without painting it. body() needs it twice, once
    // to fill and clip and once for the outline.
    void bodyPath() {
        const double cy = bodyCy(), ry = bodyRy();
        if (g.form != GobboForm::Ghost) {
            f.ellipse(cr, 0, cy, 1.0, ry);
            return;
        }
        // The ghost: a dome whose hem waves in three scallops.
        f.move(cr, -1.0, cy);
        // Handles 0.56 of a radius long bring each cubic close to a quarter ellipse, so the two
        // curves form a dome from v -0.08 up to -0.98 and down again. The hem then runs from right
        // to left, touching down at u 0.9, 0.36, -0.18 and -0.7.
        f.curve(cr, -1.0, cy - ry * 0.56, -0.56, cy - ry, 0, cy - ry);
        f.curve(cr, 0.56, cy - ry, 1.0, cy - ry * 0.56, 1.0, cy);
        f.curve(cr, 1.0, 0.55, 0.98, 0.85, 0.9, 1.0);
        f.curve(cr, 0.75, 0.78, 0.55, 0.78, 0.36, 0.98);
        f.curve(cr, 0.2, 0.78, -0.05, 0.78, -0.18, 1.0);
        f.curve(cr, -0.32, 0.78, -0.58, 0.78, -0.7, 1.0);
        f.curve(cr, -0.85, 0.8, -1.0, 0.6, -1.0, cy);
        cairo_close_path(cr);
    }

    void body() {
        const double cy = bodyCy(), ry = bodyRy();
        bodyPath();
        // The light centre sits up and to the left of the body's own centre, so the shading reads
        // as light from the upper left. The rim and the gloss below follow the same direction.
        fillRadial(cr, skin.light, skin.base, f.X(-0.35), f.Y(cy - 0.45), f.X(0), f.Y(cy), f.R * 1.05);
        // A darker rim at the bottom right gives the ball its weight.
        cairo_save(cr);
        // Keeps the rim and the belly inside the silhouette, and preserves the path because the
        // rim is painted by filling it again.
        cairo_clip_preserve(cr);
        // Transparent at the inner circle and strongest at the outer one. Both centres lie up and
        // to the left, so the lower right is farthest away and gets darkest. The pattern can be
        // destroyed after the fill, as the context holds its own reference while it is the source.
        cairo_pattern_t* rim =
            cairo_pattern_create_radial(f.X(-0.25), f.Y(cy - 0.3), f.R * 0.75, f.X(-0.1), f.Y(cy - 0.15), f.R * 1.25);
        cairo_pattern_add_color_stop_rgba(rim, 0, skin.dark.r, skin.dark.g, skin.dark.b, 0);
        cairo_pattern_add_color_stop_rgba(rim, 1, skin.dark.r, skin.dark.g, skin.dark.b, 0.55 * skin.dark.a);
        cairo_set_source(cr, rim);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(rim);
        // The belly: a soft light patch low in front.
        f.ellipse(cr, 0, cy + ry * 0.52, 0.62, ry * 0.38);
        fillFlat(cr, skin.belly.alpha(0.45 * skin.belly.a), false);
        cairo_restore(cr);
        // Built again because the path was used up, and stroked after the restore because the clip
        // would cut away the outer half of the line.
        bodyPath();
        outline();
        // A little gloss at the upper left.
        f.ellipse(cr, -0.45, cy - ry * 0.62, 0.2, 0.11);
        fillFlat(cr, palette::white.alpha(0.45), false);
        if (g.form == GobboForm::Dragon) {
            // The belly plates of the baby dragon.
            f.ellipse(cr, 0, 0.55, 0.46, 0.3);
            fillVertical(cr, skin.belly.lighter(0.25), skin.belly, f.Y(0.25), f.Y(0.85));
            outline(0.7);
            for (double v : {0.45, 0.6, 0.73}) {
                // Half the width of the plate's ellipse at height v, taken from the ellipse
                // equation. At v 0.45 it is 0.943 x 0.44 = 0.415, at 0.73 it is 0.8 x 0.44 =
                // 0.352. Using 0.44 instead of the ellipse's 0.46 stops the lines just short of
                // its edge, and the max keeps the root defined for a v outside it.
                const double half = std::sqrt(std::max(0.0, 1 - std::pow((v - 0.55) / 0.3, 2))) * 0.44;
                f.move(cr, -half, v);
                f.curve(cr, -half * 0.4, v + 0.04, half * 0.4, v + 0.04, half, v);
            }
            stroke(cr, lw * 0.5, palette::outline.alpha(0.5));
        }
        if (g.form == GobboForm::Fish) {
            for (int row = 0; row < 2; ++row) {
                for (int k = -2; k <= 2; ++k) {
                    // The second row is shifted by half a step, so its arcs sit between those
                    // above. The first row keeps all five, from -0.4 to 0.4; the second allows
                    // only 0.4 to either side and drops the one at 0.5.
                    const double u = k * 0.2 + (row ? 0.1 : 0), v = 0.42 + row * 0.16;
                    if (std::abs(u) > 0.5 - row * 0.1) {
                        continue;
                    }
                    f.move(cr, u - 0.09, v);
                    f.curve(cr, u - 0.05, v + 0.08, u + 0.05, v + 0.08, u + 0.09, v);
                }
            }
            stroke(cr, lw * 0.5, skin.dark.alpha(0.5));
        }
    }

    void top() {
        // The body's highest point. The shapes below begin a little under it, so that they cover
        // the body's outline where they are attached; this layer therefore has to follow body().
        const double topV = bodyCy() - bodyRy();
        switch (g.form) {
        case GobboForm::Plain:
        case GobboForm::Ghost: {
            // A curly tuft of two leaves.
            leafPath(cr, f, 0.04, topV + 0.08, 0.42, 0.13, 0.35);
            fillVertical(cr, skin.light, skin.base, f.Y(topV - 0.4), f.Y(topV + 0.1));
            outline();
            leafPath(cr, f, -0.04, topV + 0.08, 0.3, 0.1, -0.55);
            fillVertical(cr, skin.light, skin.base, f.Y(topV - 0.3), f.Y(topV + 0.1));
            outline();
            break;
        }
        case GobboForm::Tiny:
            f.move(cr, 0, topV + 0.05);
            f.curve(cr, 0.02, topV - 0.1, 0.06, topV - 0.18, 0.1, topV - 0.22);
            stroke(cr, lw * 1.2);
            // The leaf starts at the end of the stalk, (0.1, topV - 0.22), a touch lower so that
            // the two join, and leans over by one radian.
            leafPath(cr, f, 0.1, topV - 0.2, 0.3, 0.12, 1.0);
            fillVertical(cr, skin.light, skin.base, f.Y(topV - 0.4), f.Y(topV - 0.1));
            outline();
            break;
        case GobboForm::Mouse:
            for (int side = -1; side <= 1; side += 2) {
                f.ellipse(cr, side * 0.64, topV + 0.18, 0.36, 0.34);
                fillVertical(cr, skin.light, skin.base, f.Y(topV - 0.2), f.Y(topV + 0.5));
                outline();
                // The inner ear sits 0.02 lower than the outer one and has no outline, so its fill
                // does not keep the path.
                f.ellipse(cr, side * 0.64, topV + 0.2, 0.22, 0.2);
                fillVertical(cr, palette::rose.lighter(0.3), palette::pink, f.Y(topV), f.Y(topV + 0.4), false);
            }
            break;
        case GobboForm::Bird: {
            const Colour feathers[3] = {palette::orange, palette::yellow, palette::pink};
            const double angles[3] = {-0.45, 0.1, 0.6};
            for (int i = 0; i < 3; ++i) {
                // The middle feather is 0.48 long and its neighbours 0.40, with roots 0.06 apart.
                // They are painted from left to right, each overlapping the one before.
                leafPath(cr, f, (i - 1) * 0.06, topV + 0.1, 0.48 - std::abs(i - 1) * 0.08, 0.12, angles[i]);
                fillVertical(cr, feathers[i].lighter(0.3), feathers[i], f.Y(topV - 0.45), f.Y(topV + 0.1));
                outline();
            }
            break;
        }
        case GobboForm::Fish:
            f.move(cr, -0.38, topV + 0.12);
            f.curve(cr, -0.3, topV - 0.25, 0.05, topV - 0.5, 0.36, topV - 0.42);
            f.curve(cr, 0.28, topV - 0.25, 0.35, topV - 0.05, 0.4, topV + 0.14);
            cairo_close_path(cr);
            fillVertical(cr, skin.light, skin.base, f.Y(topV - 0.5), f.Y(topV + 0.1));
            outline();
            f.move(cr, -0.15, topV + 0.02);
            f.line(cr, 0.05, topV - 0.32);
            f.move(cr, 0.1, topV + 0.02);
            f.line(cr, 0.22, topV - 0.3);
            stroke(cr, lw * 0.55, palette::outline.alpha(0.45));
            break;
        case GobboForm::Dragon:
            for (int side = -1; side <= 1; side += 2) {
                const double s = side;
                f.move(cr, s * 0.28, topV + 0.12);
                f.curve(cr, s * 0.32, topV - 0.12, s * 0.48, topV - 0.3, s * 0.62, topV - 0.32);
                f.curve(cr, s * 0.56, topV - 0.15, s * 0.55, topV + 0.05, s * 0.52, topV + 0.2);
                cairo_close_path(cr);
                fillVertical(cr, palette::cream, palette::sand, f.Y(topV - 0.3), f.Y(topV + 0.2));
                outline();
            }
            starPath(cr, f.X(0), f.Y(topV - 0.02), f.W(0.16), f.W(0.08), 3, 0.2, 0);
            fillFlat(cr, palette::orange);
            outline(0.8);
            break;
        }
    }

    void hands() {
        for (int side = -1; side <= 1; side += 2) {
            const double s = side;
            const double up = g.handsUp;
            // Where a plain round hand goes: (0.97, 0.3) when handsUp is 0 and (1.05, -0.45) when
            // it is 1, so it swings outwards a little as it rises. Wings and fins have paths of
            // their own and do not use this point.
            const double u = s * (0.97 + 0.08 * up), v = 0.3 - 0.75 * up;
            switch (g.form) {
            case GobboForm::Bird: {
                // A feathered wing, tips out and up when raised.
                const double lift = -0.55 * up;
                // The root takes 0.3 of the lift and the wing's upper tip all of it, with smaller
                // shares back along the lower edge. The wing thus turns at the body instead of
                // sliding up as a whole.
                f.move(cr, s * 0.82, 0.05 + lift * 0.3);
                f.curve(cr, s * 1.25, -0.1 + lift, s * 1.45, 0.2 + lift, s * 1.42, 0.42 + lift);
                f.curve(cr, s * 1.3, 0.38 + lift * 0.8, s * 1.3, 0.5 + lift * 0.7, s * 1.2, 0.52 + lift * 0.6);
                f.curve(cr, s * 1.1, 0.5 + lift * 0.5, s * 1.08, 0.58 + lift * 0.4, s * 0.95, 0.56 + lift * 0.2);
                f.curve(cr, s * 0.85, 0.45, s * 0.8, 0.25, s * 0.82, 0.05 + lift * 0.3);
                cairo_close_path(cr);
                fillVertical(cr, palette::yellow.lighter(0.2), palette::orange, f.Y(-0.1 + lift), f.Y(0.6));
                outline();
                break;
            }
            case GobboForm::Fish:
                // The tip rises by up to 0.5 while the lower root at (0.9, 0.45) does not move, so
                // the fin swings from there.
                f.move(cr, s * 0.88, 0.15 - 0.4 * up);
                f.curve(cr, s * 1.3, 0.0 - 0.5 * up, s * 1.45, 0.3 - 0.5 * up, s * 1.3, 0.5 - 0.3 * up);
                f.curve(cr, s * 1.15, 0.45 - 0.2 * up, s * 1.0, 0.5 - 0.1 * up, s * 0.9, 0.45);
                cairo_close_path(cr);
                fillVertical(cr, skin.light, skin.base, f.Y(0.0 - 0.5 * up), f.Y(0.5));
                outline();
                break;
            default: {
                const double ru = tiny() ? 0.16 : 0.19, rv = tiny() ? 0.14 : 0.16;
                f.ellipse(cr, u, v, ru, rv);
                fillRadial(cr, skin.light, skin.base.darker(0.08), f.X(u - 0.05), f.Y(v - 0.06), f.X(u), f.Y(v),
                           f.R * 0.22);
                outline();
                break;
            }
            }
        }
    }

    void cheeks() {
        // Chewing enlarges the blush from 0.16 x 0.09 to 0.216 x 0.1215, and the arcs further down
        // mark the bulge of full cheeks.
        const double puff = g.mouth == GobboMouth::Chew ? 1.35 : 1.0;
        for (int side = -1; side <= 1; side += 2) {
            f.ellipse(cr, side * 0.64, 0.2, 0.16 * puff, 0.09 * puff);
            fillFlat(cr, palette::pink.alpha(g.form == GobboForm::Ghost ? 0.35 : 0.55), false);
        }
        if (g.mouth == GobboMouth::Chew) {
            for (int side = -1; side <= 1; side += 2) {
                f.move(cr, side * 0.5, 0.16);
                f.curve(cr, side * 0.68, 0.1, side * 0.78, 0.3, side * 0.6, 0.45);
            }
            stroke(cr, lw * 0.7, palette::outline.alpha(0.6));
        }
    }

    // The eye's half width, half height and centre. Whites, lids, brows, pupils and tears are all
    // placed from these three, so a change here moves them together.
    double eyeRu() const { return tiny() ? 0.33 : 0.3; }
    double eyeRv() const { return tiny() ? 0.4 : 0.36; }
    double eyeV() const { return tiny() ? -0.2 : -0.28; }

    // The part of an eye hidden by its lid for the sad and puzzled faces (0 none).
    double lidCover(int side) const {
        // The result is a fraction of the eye's height, measured from the top. Sad lowers both
        // lids, Puzzled only the one on the picture's right (side 1).
        if (g.eyes == GobboEyes::Sad) {
            return 0.42;
        }
        if (g.eyes == GobboEyes::Puzzled && side > 0) {
            return 0.45;
        }
        return 0;
    }

    // Eyes drawn as a line have no white, so eyes() skips the brows for them and pupils() draws
    // nothing.
    bool eyesShut() const { return g.eyes == GobboEyes::Closed || g.eyes == GobboEyes::Happy; }

    void eyes() {
        const double ev = eyeV(), ru = eyeRu(), rv = eyeRv();
        for (int side = -1; side <= 1; side += 2) {
            // With a half width of 0.3 the whites stop 0.03 short of the middle; the Tiny form's
            // 0.33 makes them touch.
            const double eu = side * 0.33;
            if (eyesShut()) {
                // With y running down, handles below the ends make the closed eye sag, and those
                // of the happy eye, above its ends, make it arch.
                if (g.eyes == GobboEyes::Closed) {
                    f.move(cr, eu - ru * 0.85, ev + 0.02);
                    f.curve(cr, eu - ru * 0.4, ev + 0.2, eu + ru * 0.4, ev + 0.2, eu + ru * 0.85, ev + 0.02);
                    // A lash at the outer corner.
                    f.move(cr, eu + side * ru * 0.85, ev + 0.02);
                    f.line(cr, eu + side * ru * 1.05, ev - 0.06);
                } else {
                    f.move(cr, eu - ru * 0.8, ev + 0.1);
                    f.curve(cr, eu - ru * 0.45, ev - 0.16, eu + ru * 0.45, ev - 0.16, eu + ru * 0.8, ev + 0.1);
                }
                stroke(cr, lw * 1.25);
                continue;
            }
            f.ellipse(cr, eu, ev, ru, rv);
            fillVertical(cr, palette::white, hex(0xE8EEF6), f.Y(ev - rv), f.Y(ev + rv));
            outline(0.85);
        }
        if (!eyesShut()) {
            brows();
        }
    }

    // Runs after both pupil passes so that a lid covers the pupil and its lights as well as the
    // white.
    void lids() {
        const double ev = eyeV(), ru = eyeRu(), rv = eyeRv();
        for (int side = -1; side <= 1; side += 2) {
            const double cover = lidCover(side);
            if (cover <= 0) {
                continue;
            }
            const double eu = side * 0.33;
            // Sad lids slope down to the outer corner; the puzzled squint is level.
            const double tilt = g.eyes == GobboEyes::Sad ? 0.12 : 0;
            cairo_save(cr);
            f.ellipse(cr, eu, ev, ru, rv);
            cairo_clip(cr);
            // Cover turned into a height: a usual sad eye has its top at -0.64 and is 0.72 tall,
            // so the edge lies at -0.64 + 0.72 x 0.42 = -0.338. Multiplying the tilt by side
            // mirrors the slope, putting the outer end at -0.218 and the inner one at -0.458.
            const double edge = ev - rv + 2 * rv * cover;
            f.move(cr, eu - ru * 1.2, ev - rv * 1.2);
            f.line(cr, eu + ru * 1.2, ev - rv * 1.2);
            f.line(cr, eu + ru * 1.2, edge + side * tilt);
            f.line(cr, eu - ru * 1.2, edge - side * tilt);
            cairo_close_path(cr);
            fillVertical(cr, skin.base, skin.dark, f.Y(ev - rv), f.Y(edge));
            // The lid reaches 1.2 radii out, beyond the clip, so of its border only this lower
            // edge is visible when stroked.
            f.move(cr, eu - ru * 1.2, edge - side * tilt);
            f.line(cr, eu + ru * 1.2, edge + side * tilt);
            outline(0.85);
            cairo_restore(cr);
            // The lid has painted over the inner half of the eye's outline, so the ring is drawn
            // again without the clip.
            f.ellipse(cr, eu, ev, ru, rv);
            outline(0.85);
        }
    }

    // Sad brows fall towards the outside, from 0.12 above the eye to 0.02 below its top. Puzzled
    // raises an arch on the left and keeps a flat line on the right, above the squinting eye. The
    // other moods have none.
    void brows() {
        if (g.eyes == GobboEyes::Sad) {
            for (int side = -1; side <= 1; side += 2) {
                f.move(cr, side * 0.12, eyeV() - eyeRv() - 0.12);
                f.curve(cr, side * 0.25, eyeV() - eyeRv() - 0.1, side * 0.4, eyeV() - eyeRv() - 0.04, side * 0.52,
                        eyeV() - eyeRv() + 0.02);
            }
            stroke(cr, lw);
        } else if (g.eyes == GobboEyes::Puzzled) {
            f.move(cr, -0.55, eyeV() - eyeRv() - 0.04);
            f.curve(cr, -0.45, eyeV() - eyeRv() - 0.2, -0.22, eyeV() - eyeRv() - 0.2, -0.12, eyeV() - eyeRv() - 0.1);
            f.move(cr, 0.14, eyeV() - eyeRv() + 0.04);
            f.line(cr, 0.55, eyeV() - eyeRv() + 0.0);
            stroke(cr, lw);
        }
    }

    // Called twice, with false for the dark discs or stars and then with true for the highlights,
    // so that the two can be drawn as separate layers. Both calls compute the same positions from
    // the same look.
    void pupils(bool lights) {
        if (eyesShut()) {
            return;
        }
        const double ev = eyeV(), ru = eyeRu(), rv = eyeRv();
        double lx = std::clamp(g.lookX, -1.0, 1.0), ly = std::clamp(g.lookY, -1.0, 1.0);
        if (g.eyes == GobboEyes::Sad) {
            // Keeps a sad gaze at least half way down, out from under the lowered lid.
            ly = std::max(ly, 0.5);
        }
        const bool wide = g.eyes == GobboEyes::Wide;
        const double pu = wide ? 0.1 : (tiny() ? 0.18 : 0.16), pv = wide ? 0.12 : (tiny() ? 0.21 : 0.2);
        for (int side = -1; side <= 1; side += 2) {
            const double eu = side * 0.33;
            // Travel is a share of the room between pupil and white. Looking fully sideways moves
            // a usual pupil (0.30 - 0.16) x 0.6 = 0.084, so its edge reaches 0.244 of the 0.3
            // available. The constant 0.03 lets it rest slightly below the middle.
            const double u = eu + lx * (ru - pu) * 0.6, v = ev + ly * (rv - pv) * 0.55 + 0.03;
            cairo_save(cr);
            f.ellipse(cr, eu, ev, ru, rv);
            cairo_clip(cr);
            if (!lights) {
                if (g.eyes == GobboEyes::Stars) {
                    starPath(cr, f.X(u), f.Y(v), f.W(0.2), f.W(0.1), 5, 0.3, 0);
                    fillRadial(cr, palette::yellow.lighter(0.4), palette::gold, f.X(u - 0.05), f.Y(v - 0.05), f.X(u),
                               f.Y(v), f.R * 0.2);
                    outline(0.6);
                } else {
                    f.ellipse(cr, u, v, pu, pv);
                    fillRadial(cr, hex(0x5B3D4A), palette::outline, f.X(u - 0.04), f.Y(v - 0.06), f.X(u), f.Y(v),
                               f.R * pv);
                }
            } else if (g.eyes != GobboEyes::Stars) {
                // A large light at the upper left and a small one at the lower right, placed and
                // sized by the pupil so that they shrink with it. Star pupils get none.
                f.ellipse(cr, u - pu * 0.38, v - pv * 0.42, pu * 0.36, pu * 0.36);
                fillFlat(cr, palette::white, false);
                f.ellipse(cr, u + pu * 0.35, v + pv * 0.38, pu * 0.16, pu * 0.16);
                fillFlat(cr, palette::white.alpha(0.85), false);
            }
            cairo_restore(cr);
        }
    }

    // The opening of the mouth for the open faces; false when the mouth is a line.
    bool openShape(double& halfWidth, double& top, double& depth, double& arch) const {
        // The four outputs are set only when this returns true. mouthOpen is limited to 0..1 and
        // widens and deepens the mouth while lifting its top: 0.5 gives half width 0.51, top 0.12,
        // depth 0.47 and arch -0.02.
        switch (g.mouth) {
        case GobboMouth::Open: {
            const double o = std::clamp(g.mouthOpen, 0.0, 1.0);
            halfWidth = 0.44 + 0.14 * o;
            top = 0.14 - 0.04 * o;
            depth = 0.18 + 0.58 * o;
            arch = -0.04 * o;
            return true;
        }
        case GobboMouth::Grin:
            halfWidth = 0.52;
            top = 0.12;
            depth = 0.46;
            arch = 0.1;
            return true;
        default:
            return false;
        }
    }

    void openPath(double hw, double top, double depth, double arch) {
        // A positive arch bows the upper lip down and a negative one up. The lowest point lies at
        // 1.2 depths, not one: the grin, with top 0.12 and depth 0.46, ends at v 0.672.
        f.move(cr, -hw, top);
        f.curve(cr, -hw * 0.45, top + arch, hw * 0.45, top + arch, hw, top);
        f.curve(cr, hw * 0.95, top + depth * 0.9, hw * 0.45, top + depth * 1.2, 0, top + depth * 1.2);
        f.curve(cr, -hw * 0.45, top + depth * 1.2, -hw * 0.95, top + depth * 0.9, -hw, top);
        cairo_close_path(cr);
    }

    // Mouth and tongue can be asked for apart or together. Together, the order is cavity, tongue,
    // teeth and then the outline, which covers the cut edges. A mouth that is only a line has no
    // tongue, so asking for the tongue alone then draws nothing.
    void mouthAndTongue(bool mouthPart, bool tonguePart) {
        double hw, top, depth, arch;
        if (openShape(hw, top, depth, arch)) {
            if (mouthPart) {
                openPath(hw, top, depth, arch);
                fillVertical(cr, palette::mouth.darker(0.35), palette::mouth, f.Y(top), f.Y(top + depth));
            }
            cairo_save(cr);
            // The clip is set for the tongue alone too, so it is cut to the same opening when it
            // is a layer of its own. In the grin the tongue's ellipse runs down to about 0.84, and
            // only the part above 0.672 remains.
            openPath(hw, top, depth, arch);
            cairo_clip(cr);
            if (tonguePart) {
                f.ellipse(cr, 0.05, top + depth * 1.05, hw * 0.62, depth * 0.42 + 0.04);
                fillVertical(cr, palette::rose, palette::pink.darker(0.1), f.Y(top + depth * 0.65),
                             f.Y(top + depth * 1.2));
                stroke(cr, lw * 0.7, palette::mouth.darker(0.2));
                f.move(cr, 0.05, top + depth * 0.75);
                f.line(cr, 0.05, top + depth * 0.98);
                stroke(cr, lw * 0.5, palette::pink.darker(0.35));
            }
            if (mouthPart) {
                // Two small front teeth.
                for (int side = -1; side <= 1; side += 2) {
                    // The teeth span 0.07 to 0.25 on either side of the middle. They start 0.06
                    // above the mouth's corners so that the clip trims them along the upper lip.
                    roundedRectPath(cr, f.X(side * 0.16 - 0.09), f.Y(top - 0.06), f.W(0.18), f.H(0.15), f.W(0.05));
                    fillFlat(cr, palette::white);
                    stroke(cr, lw * 0.6);
                }
            }
            cairo_restore(cr);
            if (mouthPart) {
                // The clip used up the path, so it is built once more, and the line is drawn at
                // full width now that the clip is gone.
                openPath(hw, top, depth, arch);
                outline();
            }
            return;
        }
        if (!mouthPart) {
            return;
        }
        switch (g.mouth) {
        case GobboMouth::Smile:
            f.move(cr, -0.44, 0.2);
            // Handles below the corners pull the middle down to about 0.395, which reads as a
            // smile; the sad mouth has them above its corners instead.
            f.curve(cr, -0.22, 0.46, 0.22, 0.46, 0.44, 0.2);
            outline(1.1);
            for (int side = -1; side <= 1; side += 2) {
                f.move(cr, side * 0.38, 0.13);
                f.curve(cr, side * 0.44, 0.19, side * 0.47, 0.23, side * 0.5, 0.25);
            }
            outline(0.8);
            break;
        case GobboMouth::Chew:
            f.move(cr, -0.3, 0.3);
            f.curve(cr, -0.2, 0.38, -0.1, 0.24, 0, 0.32);
            f.curve(cr, 0.1, 0.4, 0.2, 0.26, 0.3, 0.32);
            outline(1.1);
            break;
        case GobboMouth::Sad:
            f.move(cr, -0.3, 0.46);
            f.curve(cr, -0.15, 0.28, 0.15, 0.28, 0.3, 0.46);
            outline(1.1);
            break;
        case GobboMouth::Puzzled:
            f.move(cr, -0.32, 0.38);
            f.curve(cr, -0.18, 0.28, -0.05, 0.46, 0.08, 0.38);
            f.curve(cr, 0.18, 0.32, 0.26, 0.3, 0.34, 0.32);
            outline(1.1);
            break;
        case GobboMouth::Oh:
            // A small round mouth drawn here rather than through openShape, so it has neither
            // tongue nor teeth.
            f.ellipse(cr, 0, 0.38, 0.12, 0.14);
            fillVertical(cr, palette::mouth.darker(0.3), palette::mouth, f.Y(0.24), f.Y(0.52));
            outline();
            break;
        default:
            break;
        }
    }

    // The last layer, over the whole face. It shares its bit with behind(), so the extras in front
    // and at the back are switched together.
    void front() {
        if (g.form == GobboForm::Mouse) {
            // Nose and whiskers.
            for (int side = -1; side <= 1; side += 2) {
                for (int k = -1; k <= 1; ++k) {
                    f.move(cr, side * 0.6, 0.1 + k * 0.08);
                    // The offsets grow with k along the whisker, so the three fan out: they start
                    // at v 0.02, 0.10 and 0.18 and end at -0.14, 0.06 and 0.26.
                    f.curve(cr, side * 0.8, 0.06 + k * 0.12, side * 0.95, 0.05 + k * 0.16, side * 1.12, 0.06 + k * 0.2);
                }
            }
            stroke(cr, lw * 0.55, palette::outline.alpha(0.75));
            f.ellipse(cr, 0, 0.06, 0.09, 0.065);
            fillRadial(cr, palette::rose.lighter(0.3), palette::pink.darker(0.1), f.X(-0.03), f.Y(0.03), f.X(0),
                       f.Y(0.06), f.R * 0.1);
            outline(0.7);
        }
        if (g.tears) {
            for (int side = -1; side <= 1; side += 2) {
                // Places the tear's point exactly on the eye's lower edge: for a usual eye v is
                // 0.18, so the drop runs from 0.08 to 0.30.
                const double u = side * 0.42, v = eyeV() + eyeRv() + 0.1;
                f.move(cr, u, v - 0.1);
                f.curve(cr, u + 0.07, v, u + 0.08, v + 0.12, u, v + 0.12);
                f.curve(cr, u - 0.08, v + 0.12, u - 0.07, v, u, v - 0.1);
                cairo_close_path(cr);
                fillVertical(cr, palette::sky.lighter(0.5), palette::sky, f.Y(v - 0.1), f.Y(v + 0.12));
                outline(0.6);
            }
        }
    }
};

} // namespace

// Draws the figure centred on (x, y) with size as its height and width before squash. Parts that
// are not asked for are left out without moving the others, so layers drawn by separate calls with
// the same figure line up.
void drawGobbo(cairo_t* cr, const Gobbo& g) {
    const double R = g.size / 2;
    // The limit keeps the figure recognisable: at 0.6 it is 0.82 as tall and 1.132 as wide, at
    // -0.6 it is 1.18 as tall and 0.868 as wide.
    const double squash = std::clamp(g.squash, -0.6, 0.6);
    const double sy = 1 - 0.3 * squash, sx = 1 + 0.22 * squash;
    // The bottom is passed as y + R, which is what pins the soles while squashing. The line width
    // is 4.2 at size 100, with a floor of 1.2 for sizes under about 29 and a ceiling of 6.5 above
    // about 155.
    Painter p{cr, g, Frame{g.x, g.y + R, R, sx, sy}, skinOf(g.form), std::max(1.2, std::min(6.5, g.size * 0.042))};
    cairo_save(cr);
    // Cairo's save does not cover the current path, so whatever the caller left there has to be
    // dropped, or it would join the first shape.
    cairo_new_path(cr);
    if (p.has(kGobboShadow)) {
        p.shadow();
    }
    if (p.has(kGobboExtras)) {
        p.behind();
    }
    if (p.has(kGobboLegs)) {
        p.legs();
    }
    if (p.has(kGobboBody)) {
        p.body();
    }
    if (p.has(kGobboTop)) {
        p.top();
    }
    if (p.has(kGobboHands)) {
        p.hands();
    }
    if (p.has(kGobboCheeks)) {
        p.cheeks();
    }
    if (p.has(kGobboEyes)) {
        p.eyes();
    }
    if (p.has(kGobboPupils)) {
        p.pupils(false);
    }
    if (p.has(kGobboLights)) {
        p.pupils(true);
    }
    // The eye bit is tested a second time because its layer comes in two halves, whites under the
    // pupils and lids over them.
    if (p.has(kGobboEyes)) {
        p.lids();
    }
    // Called without a test, as it checks both flags itself and paints nothing when neither is
    // set.
    p.mouthAndTongue(p.has(kGobboMouth), p.has(kGobboTongue));
    if (p.has(kGobboExtras)) {
        p.front();
    }
    cairo_restore(cr);
}

} // namespace art
