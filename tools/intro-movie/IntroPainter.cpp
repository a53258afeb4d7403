/*
 * Paints any moment of the movie straight from its time t; nothing is kept from one frame to the
 * next, so frames can be drawn in any order. The storyboard supplies the colours and the time
 * spans by name, and small easing curves turn progress through a span into positions and sizes.
 * paint() first works out where the candy is, because the hero's eyes follow it and paintCandy()
 * draws it. The layers then go on from back to front: background, hero and candy, sparkles, title
 * and the black of the fade. The shape helpers only add to the current path, and their caller
 * fills or strokes it.
 */
#include "tools/intro-movie/IntroPainter.h"

#include <algorithm>
#include <cmath>

namespace intromovie {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGroundY = 812;    // where the hero's feet rest
constexpr double kRadius = 120;     // the hero's body
constexpr double kOutlineWidth = 7; // every outline of the style

// u is not limited to 0..1: candyAt() passes values above 1 to overshoot the target, as lerp(790,
// 320, 1.1) = 273.
double lerp(double a, double b, double u) {
    return a + (b - a) * u;
}
// Eases in and out with no speed at either end: 0.25 gives about 0.16, 0.5 gives 0.5. Expects u
// within 0..1.
double smooth(double u) {
    return u * u * (3 - 2 * u);
}
// Runs from 0 to 1 but shoots past the end on the way, to about 1.10 near u = 0.58, and then comes
// back.
double easeOutBack(double u) {
    const double s = 1.70158;
    const double v = u - 1;
    return 1 + v * v * ((s + 1) * v + s);
}
// A spring that starts at 0, first passes 1 at u = 0.075, is at about 1.35 at u = 0.15 and then
// swings ever closer to 1. The formula ends slightly above 1, so the ends are pinned, which also
// covers u outside 0..1.
double elasticOut(double u) {
    if (u <= 0 || u >= 1) {
        return u <= 0 ? 0 : 1;
    }
    return 1 + std::pow(2, -10 * u) * std::sin((u * 10 - 0.75) * 2 * kPi / 3);
}

// The hero's fall and bounces: height above the ground and how squashed it is (0 none, 1 the first landing).
struct Bounce {
    double height;
    double squash;
    // How much taller the hero gets while falling: up to 0.14 just before the first landing, 0
    // from then on.
    double stretch;
};

// Maps progress u through the hero's drop to a pose. impacts holds the moments of touching the
// ground, strength the squash each one adds, and heights the peaks of the three bounces between
// them.
Bounce bounceAt(double u) {
    static const double impacts[4] = {0.42, 0.72, 0.88, 0.96};
    static const double strength[4] = {1.0, 0.5, 0.25, 0.1};
    static const double heights[3] = {160, 45, 10};
    Bounce b{0, 0, 0};
    if (u < impacts[0]) {
        const double v = u / impacts[0];
        // A fall that gains speed evenly: half way to the landing (v = 0.5) the hero is still 675
        // of the 900 up.
        b.height = 900 * (1 - v * v);
        b.stretch = 0.14 * v * v;
    } else {
        for (int i = 0; i < 3; ++i) {
            if (u >= impacts[i] && u < impacts[i + 1]) {
                const double v = (u - impacts[i]) / (impacts[i + 1] - impacts[i]);
                // 4v(1 - v) is a parabola that is 0 at both impacts and 1 between them, so u =
                // 0.57 gives the full 160. After the last impact no interval matches and the
                // height stays 0.
                b.height = heights[i] * 4 * v * (1 - v);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (u >= impacts[i]) {
            // Each past impact leaves a squash that dies away quickly: 0.05 of progress after the
            // first one about a quarter is left. They are summed, so a new landing adds to the
            // rest of the one before.
            b.squash += strength[i] * std::exp(-(u - impacts[i]) * 28);
        }
    }
    return b;
}

// Adds an ellipse to the path by drawing a unit circle in a scaled space. The scale is undone
// before the caller strokes, so the outline keeps an even width. The new sub-path prevents a
// joining line from the previous point. Neither radius may be 0, since cairo cannot invert such a
// scale.
void ellipse(cairo_t* cr, double x, double y, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
}

// Adds a four-pointed star reaching s from its centre; the control points close to the centre pull
// its sides inward.
void sparkle(cairo_t* cr, double x, double y, double s) {
    cairo_move_to(cr, x, y - s);
    cairo_curve_to(cr, x + 0.15 * s, y - 0.15 * s, x + 0.15 * s, y - 0.15 * s, x + s, y);
    cairo_curve_to(cr, x + 0.15 * s, y + 0.15 * s, x + 0.15 * s, y + 0.15 * s, x, y + s);
    cairo_curve_to(cr, x - 0.15 * s, y + 0.15 * s, x - 0.15 * s, y + 0.15 * s, x - s, y);
    cairo_curve_to(cr, x - 0.15 * s, y - 0.15 * s, x - 0.15 * s, y - 0.15 * s, x, y - s);
    cairo_close_path(cr);
}

} // namespace

// Both arguments are kept by reference or pointer, not copied, so they have to outlive the
// painter.
IntroPainter::IntroPainter(const Storyboard& storyboard, cairo_font_face_t* titleFont)
    : board_(storyboard), titleFont_(titleFont) {}

void IntroPainter::setColour(cairo_t* cr, const char* name, double alpha) const {
    const Colour c = board_.colour(name);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void IntroPainter::paint(cairo_t* cr, double t) const {
    const Candy candy = candyAt(t);
    paintBackground(cr, t);
    // Until it drops, the candy passes behind the hero; from then on it is drawn over him, so that
    // it is seen falling across the face into the mouth.
    const bool candyInFront = t >= board_.span("candy_drop").first;
    if (!candyInFront) {
        paintCandy(cr, candy, t);
    }
    paintHero(cr, t, candy);
    if (candyInFront) {
        paintCandy(cr, candy, t);
    }
    paintSparkles(cr, t);
    paintTitle(cr, t);
    // The black goes on last so that it covers the title too. Its opacity is what is left of the
    // fade: progress 0.25 gives 0.75.
    const double fade = 1 - board_.progress("fade_in", t);
    if (fade > 0) {
        cairo_set_source_rgba(cr, 0, 0, 0, fade);
        cairo_paint(cr);
    }
}

// Gives the candy's place for time t in three phases: swinging in, hovering, dropping into the
// mouth. Before the first and from the end of the last, the default with visible = false is
// returned.
IntroPainter::Candy IntroPainter::candyAt(double t) const {
    Candy c;
    const auto in = board_.span("candy_in");
    const auto drop = board_.span("candy_drop");
    if (t < in.first || t >= drop.second) {
        return c;
    }
    c.visible = true;
    const double hoverX = 320;
    const double hoverY = 392;
    if (t < in.second) {
        // e runs past 1, so the candy swings about 47 units beyond its hover point and returns.
        // The sine lifts the path into an arc: at e = 0.5 it is at x = 555, y = 156. The clamp
        // keeps the overshoot from turning that lift into a push downwards.
        const double e = easeOutBack(board_.progress("candy_in", t));
        c.x = lerp(790, hoverX, e);
        c.y = lerp(140, hoverY, e) - 110 * std::sin(kPi * std::clamp(e, 0.0, 1.0));
        c.angle = (1 - e) * 2.6;
        return c;
    }
    // Counted from the end of the swing, so the bobbing starts at height hoverY, where the swing
    // stopped.
    const double bob = t - in.second;
    c.x = hoverX;
    c.y = hoverY + 9 * std::sin(2 * kPi * 0.9 * bob);
    c.angle = 0.13 * std::sin(2 * kPi * 0.9 * bob + 1.0);
    if (t >= drop.first) {
        const double d = board_.progress("candy_drop", t);
        // 724 with the present constants, a little below the upper lip that paintHero() draws at
        // 710 for a hero at rest.
        const double mouthY = kGroundY - 8 - kRadius + 40;
        // Squaring d makes the fall gain speed, and starting from the bobbing height avoids a
        // jump: from 392, half way through the span gives 475. Meanwhile the candy shrinks and
        // straightens.
        c.y = lerp(c.y, mouthY, d * d);
        c.scale = lerp(1.0, 0.7, d);
        c.angle *= 1 - d;
    }
    return c;
}

void IntroPainter::paintBackground(cairo_t* cr, double t) const {
    const Colour top = board_.colour("sky_top");
    const Colour bottom = board_.colour("sky_bottom");
    // The gradient ends at 720; below that cairo carries on with the last colour, where the hills
    // cover most of it.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 720);
    cairo_pattern_add_color_stop_rgb(sky, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(sky, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    // The context holds its own reference to a pattern set as source, so ours can be dropped.
    cairo_pattern_destroy(sky);

    // Soft rays turning slowly behind everything.
    cairo_save(cr);
    cairo_translate(cr, 320, 330);
    cairo_rotate(cr, 0.12 * t);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.13);
    // Each of the 14 wedges fills half of its slice, leaving gaps as wide as the rays. The radius
    // of 1000 reaches past the farthest corner, about 707 away, so the ends stay out of sight at
    // any rotation.
    for (int i = 0; i < 14; ++i) {
        const double a = i * 2 * kPi / 14;
        cairo_move_to(cr, 0, 0);
        cairo_arc(cr, 0, 0, 1000, a, a + kPi / 14);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_restore(cr);

    // Clouds drifting to the left, each a union of ellipses filled at once (so the overlaps are not darker).
    const double clouds[3][3] = {{140, 120, 1.0}, {520, 70, 0.8}, {470, 470, 0.65}};
    for (int i = 0; i < 3; ++i) {
        // The clouds move at 10, 14 and 18 units a second and do not wrap round: the first,
        // starting at 140, is at 40 after ten seconds.
        const double x = clouds[i][0] - (10 + 4 * i) * t;
        const double y = clouds[i][1];
        const double s = clouds[i][2];
        ellipse(cr, x - 55 * s, y + 8 * s, 45 * s, 32 * s);
        ellipse(cr, x, y - 12 * s, 58 * s, 48 * s);
        ellipse(cr, x + 58 * s, y + 6 * s, 46 * s, 34 * s);
        ellipse(cr, x, y + 22 * s, 100 * s, 22 * s);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_fill(cr);
    }

    // Far and near hills.
    setColour(cr, "hills_far");
    cairo_move_to(cr, 0, 700);
    cairo_curve_to(cr, 120, 620, 260, 640, 330, 690);
    cairo_curve_to(cr, 420, 640, 560, 610, 640, 680);
    cairo_line_to(cr, 640, 960);
    cairo_line_to(cr, 0, 960);
    cairo_close_path(cr);
    cairo_fill(cr);
    setColour(cr, "hills");
    cairo_move_to(cr, 0, 790);
    cairo_curve_to(cr, 150, 740, 300, 760, 360, 790);
    cairo_curve_to(cr, 450, 750, 560, 740, 640, 775);
    cairo_line_to(cr, 640, 960);
    cairo_line_to(cr, 0, 960);
    cairo_close_path(cr);
    // The path is kept so that the faint outline follows the same edge.
    cairo_fill_preserve(cr);
    setColour(cr, "outline", 0.25);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

// Draws the shadow in design space, then the hero in a frame of its own whose origin is on the
// ground line between the feet. Up is negative there, and squashing works towards the feet, so
// they stay planted.
void IntroPainter::paintHero(cairo_t* cr, double t, const Candy& candy) const {
    const auto drop = board_.span("hero_drop");
    if (t < drop.first) {
        return;
    }
    const Bounce b = bounceAt(board_.progress("hero_drop", t));
    double squash = b.squash;
    const double chomp = board_.progress("chomp", t);
    if (chomp > 0 && chomp < 1) {
        // A half sine that is 0 at both ends of the chomp, so the extra squash comes and goes
        // without a jump.
        squash += 0.55 * std::sin(kPi * chomp);
    }
    // Starts at sine 0 when the drop ends, so the breathing sets in smoothly.
    const double breathe = t > drop.second ? 0.015 * std::sin(2 * kPi * 1.3 * (t - drop.second)) : 0;
    // The width answers the height to keep the body looking equally full: a squash of 1 gives sy =
    // 0.74 and sx = 1.208, a stretch of 0.14 gives 1.14 and 0.888.
    const double sy = (1 - 0.26 * squash + b.stretch) * (1 + breathe);
    const double sx = 1 + (1 - sy) * 0.8;

    // The shadow stays on the ground and shrinks while the hero is high up.
    const double near = 1 / (1 + b.height / 300);
    setColour(cr, "outline", 0.22 * near);
    ellipse(cr, 320, kGroundY + 2, 115 * sx * near, 15 * near);
    cairo_fill(cr);

    cairo_save(cr);
    cairo_translate(cr, 320, kGroundY - b.height);
    cairo_scale(cr, sx, sy);
    const Colour body = board_.colour("hero_body");
    // With the present constants -128, so the body spans -248 to -8 and the feet show beneath it.
    const double cy = -kRadius - 8; // body centre

    cairo_set_line_width(cr, kOutlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    // Feet.
    for (int side = -1; side <= 1; side += 2) {
        ellipse(cr, side * 52, -12, 36, 18);
        cairo_set_source_rgb(cr, body.r * 0.8, body.g * 0.8, body.b * 0.8);
        cairo_fill_preserve(cr);
        setColour(cr, "outline");
        cairo_stroke(cr);
    }
    // Two little feelers, their roots hidden by the body.
    for (int side = -1; side <= 1; side += 2) {
        // Adding side shifts the phase, so the two feelers don't sway in step.
        const double wave = 6 * std::sin(2 * kPi * 1.1 * t + side);
        cairo_move_to(cr, side * 28, cy - kRadius + 20);
        cairo_curve_to(cr, side * 34, cy - kRadius - 25, side * 52 + wave, cy - kRadius - 30, side * 60 + wave,
                       cy - kRadius - 48);
        setColour(cr, "outline");
        cairo_stroke(cr);
        ellipse(cr, side * 60 + wave, cy - kRadius - 52, 13, 13);
        setColour(cr, "hero_light");
        cairo_fill_preserve(cr);
        setColour(cr, "outline");
        cairo_stroke(cr);
    }
    // Body with a soft light from the upper left.
    const Colour light = board_.colour("hero_light");
    // The outer circle is a quarter larger than the body, so the rim stops short of the full body
    // colour and the shading stays soft.
    cairo_pattern_t* shade = cairo_pattern_create_radial(-45, cy - 55, 10, 0, cy, kRadius * 1.25);
    cairo_pattern_add_color_stop_rgb(shade, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, body.r, body.g, body.b);
    ellipse(cr, 0, cy, kRadius, kRadius);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    setColour(cr, "outline");
    cairo_stroke(cr);
    ellipse(cr, 0, cy + 62, 70, 42);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
    cairo_fill(cr);

    // Eyes: they follow the candy, blink once and squeeze shut with joy after the chomp.
    const auto blink = board_.span("blink");
    const bool blinking = t >= blink.first && t < blink.second;
    const auto chompSpan = board_.span("chomp");
    // Sets in 0.06 s after the chomp starts and holds to the end of the movie. It wins over a
    // blink at the same time.
    const bool happy = t >= chompSpan.first + 0.06;
    for (int side = -1; side <= 1; side += 2) {
        const double ex = side * 46;
        const double ey = cy - 30;
        if (happy || blinking) {
            cairo_new_path(cr);
            if (happy) {
                // With y pointing down this arc runs over the top, which gives the arched eye of a
                // smile.
                cairo_arc(cr, ex, ey + 10, 24, kPi * 1.1, kPi * 1.9);
            } else {
                cairo_move_to(cr, ex - 30, ey + 4);
                cairo_curve_to(cr, ex - 10, ey + 14, ex + 10, ey + 14, ex + 30, ey + 4);
            }
            setColour(cr, "outline");
            cairo_set_line_width(cr, 8);
            cairo_stroke(cr);
            // The mouth is stroked later without setting a width, so each change here is put back.
            cairo_set_line_width(cr, kOutlineWidth);
            continue;
        }
        ellipse(cr, ex, ey, 36, 44);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        setColour(cr, "outline");
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        cairo_set_line_width(cr, kOutlineWidth);
        double lx = 0;
        double ly = 4;
        if (candy.visible) {
            // The candy's place in the hero's own (scaled) frame.
            const double dx = (candy.x - 320) / sx - ex;
            const double dy = (candy.y - (kGroundY - b.height)) / sy - ey;
            // The lower limit of 1 avoids a division by zero when the candy is right at the eye.
            // The pupil moves at most 12 sideways and 14 up or down: for a resting hero and a
            // candy at (320, 392), the left eye gets about (2, -14).
            const double d = std::max(1.0, std::hypot(dx, dy));
            lx = 12 * dx / d;
            ly = 14 * dy / d;
        }
        ellipse(cr, ex + lx, ey + ly, 19, 21);
        setColour(cr, "outline");
        cairo_fill(cr);
        ellipse(cr, ex + lx - 6, ey + ly - 8, 6.5, 6.5);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    }
    // Rosy cheeks.
    for (int side = -1; side <= 1; side += 2) {
        ellipse(cr, side * 84, cy + 22, 19, 11);
        setColour(cr, "cheek", happy ? 0.9 : 0.75);
        cairo_fill(cr);
    }

    // The wide mouth: a little open in wonder at the candy, wide before it drops in, shut by the chomp.
    double open = 0.28 * smooth(board_.progress("candy_in", t));
    const double wide = smooth(board_.progress("mouth_open", t));
    // The larger value wins, so the mouth goes on from its 0.28 of wonder and does not close
    // before it opens wide.
    open = std::max(open, wide);
    if (t >= chompSpan.first) {
        // Once the chomp starts this replaces the opening from above: the mouth shuts within the
        // first 18% of the span and is half open at 9%.
        open = 1 - smooth(std::min(1.0, board_.progress("chomp", t) / 0.18));
    }
    const double y0 = cy + 26;
    // Almost closed: a single curved line serves as the mouth, deeper when happy and then with a
    // bit of tongue.
    if (open < 0.02) {
        cairo_move_to(cr, -60, y0 - 4);
        cairo_curve_to(cr, -30, y0 + (happy ? 40 : 28), 30, y0 + (happy ? 40 : 28), 60, y0 - 4);
        setColour(cr, "outline");
        cairo_stroke(cr);
        if (happy) {
            cairo_move_to(cr, -18, y0 + 22);
            cairo_curve_to(cr, -10, y0 + 40, 10, y0 + 40, 18, y0 + 22);
            setColour(cr, "tongue");
            cairo_fill(cr);
        }
    } else {
        const double depth = 18 + 92 * open;
        const double halfWidth = 58 + 12 * open;
        // Filling, clipping and stroking each use up the path, so it is built anew for each of
        // them.
        auto mouthPath = [&]() {
            cairo_move_to(cr, -halfWidth, y0);
            cairo_curve_to(cr, -halfWidth * 0.4, y0 - 8 * open, halfWidth * 0.4, y0 - 8 * open, halfWidth, y0);
            cairo_curve_to(cr, halfWidth * 0.85, y0 + depth, -halfWidth * 0.85, y0 + depth, -halfWidth, y0);
            cairo_close_path(cr);
        };
        mouthPath();
        setColour(cr, "mouth");
        cairo_fill(cr);
        // The clip keeps tongue and teeth inside the mouth. It has to be lifted before the
        // outline, which would otherwise lose its outer half; drawn last, the outline also covers
        // their cut edges.
        cairo_save(cr);
        mouthPath();
        cairo_clip(cr);
        ellipse(cr, 0, y0 + depth * 0.78, 42, 10 + 22 * open);
        setColour(cr, "tongue");
        cairo_fill(cr);
        for (int side = -1; side <= 1; side += 2) {
            cairo_rectangle(cr, side * 20 - 11, y0 - 10, 22, 12 + 10 * open);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        mouthPath();
        setColour(cr, "outline");
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// Draws the candy around its own centre, the wrapper ends first so that the sweet covers their
// inner edges.
void IntroPainter::paintCandy(cairo_t* cr, const Candy& c, double t) const {
    if (!c.visible) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_rotate(cr, c.angle);
    cairo_scale(cr, c.scale, c.scale);
    cairo_set_line_width(cr, 5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    // The twisted wrapper ends.
    const Colour stripe = board_.colour("candy_stripe");
    for (int side = -1; side <= 1; side += 2) {
        cairo_move_to(cr, side * 34, -6);
        cairo_curve_to(cr, side * 55, -14, side * 66, -34, side * 80, -30);
        cairo_curve_to(cr, side * 72, -10, side * 72, 10, side * 80, 30);
        cairo_curve_to(cr, side * 66, 34, side * 55, 14, side * 34, 6);
        cairo_close_path(cr);
        // Half way from the stripe colour to white.
        cairo_set_source_rgb(cr, 0.5 + stripe.r * 0.5, 0.5 + stripe.g * 0.5, 0.5 + stripe.b * 0.5);
        cairo_fill_preserve(cr);
        setColour(cr, "outline");
        cairo_stroke(cr);
    }
    // The sweet: a round body with diagonal stripes and a shine.
    ellipse(cr, 0, 0, 44, 34);
    setColour(cr, "candy_base");
    cairo_fill_preserve(cr);
    // The clip uses up the body's path, which is why the ellipse is added again for the outline.
    // The save and restore undo both the clip and the tilt of the stripes.
    cairo_save(cr);
    cairo_clip(cr);
    cairo_rotate(cr, 0.6);
    setColour(cr, "candy_stripe");
    for (int i = -4; i <= 4; ++i) {
        // Stripes 14 wide with gaps of 12. They run from -111 to 111, well past the body, so that
        // it stays covered once they are tilted.
        cairo_rectangle(cr, i * 26 - 7, -80, 14, 160);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    ellipse(cr, 0, 0, 44, 34);
    setColour(cr, "outline");
    cairo_stroke(cr);
    ellipse(cr, -14, -15, 14, 7);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    cairo_fill(cr);
    cairo_restore(cr);

    // A few twinkles around it while it hovers.
    if (t > board_.span("candy_in").second && t < board_.span("candy_drop").first) {
        const double spots[5][2] = {{-95, -40}, {90, -55}, {105, 35}, {-80, 50}, {0, -75}};
        for (int i = 0; i < 5; ++i) {
            // Swings between 0 and 1, out of step from spot to spot; the size follows it from 6 to
            // 14.
            const double a = 0.5 + 0.5 * std::sin(2 * kPi * 1.7 * t + i * 1.9);
            sparkle(cr, c.x + spots[i][0], c.y + spots[i][1], 6 + 8 * a);
            cairo_set_source_rgba(cr, 1, 1, 0.85, 0.35 + 0.6 * a);
            cairo_fill(cr);
        }
    }
}

void IntroPainter::paintSparkles(cairo_t* cr, double t) const {
    // A burst of stars from the happy chomp.
    const double start = board_.span("chomp").first;
    const double age = t - start;
    // The burst runs for 0.9 s from the start of the chomp, however long that span is.
    if (age <= 0 || age > 0.9) {
        return;
    }
    const double u = age / 0.9;
    const Colour gold = board_.colour("title_fill");
    for (int i = 0; i < 10; ++i) {
        // Fans the ten stars evenly about straight up, about 85 degrees to either side.
        const double a = -kPi / 2 + (i - 4.5) * 0.33;
        // Fast at first, then slowing: from 90 to 350, with 285 reached at half time. The stars
        // are fully faded just as the burst ends.
        const double r = 90 + 260 * (1 - (1 - u) * (1 - u));
        const double x = 320 + r * std::cos(a);
        const double y = kGroundY - kRadius - 20 + r * std::sin(a) * 0.8;
        sparkle(cr, x, y, 16 * (1 - u * 0.5));
        cairo_set_source_rgba(cr, gold.r, gold.g, gold.b, 1 - u);
        cairo_fill(cr);
    }
}

void IntroPainter::paintTitle(cairo_t* cr, double t) const {
    const double p = board_.progress("title_pop", t);
    // Besides hiding the title, this keeps a scale of 0 away from cairo, which would put the
    // context into an error state.
    if (p <= 0) {
        return;
    }
    double scale = elasticOut(p);
    const double settled = t - board_.span("title_pop").second;
    if (settled > 0) {
        // The gentle pulse of 2% starts from sine 0, so it joins the end of the pop without a
        // step.
        scale *= 1 + 0.02 * std::sin(2 * kPi * 0.7 * settled);
    }
    cairo_save(cr);
    cairo_translate(cr, 320, 215);
    cairo_rotate(cr, -0.06);
    cairo_scale(cr, scale, scale);
    cairo_set_font_face(cr, titleFont_);
    cairo_set_font_size(cr, 200);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, board_.title.c_str(), &extents);
    // Centres the ink and not the advance width: with a bearing of 10 and a width of 300, x is
    // -160 and the letters cover -150 to 150.
    const double x = -extents.x_bearing - extents.width / 2;
    const double y = -extents.y_bearing - extents.height / 2;

    // Shadow, thick outline, then the fill with a warm gradient and a shine along the top.
    cairo_move_to(cr, x, y + 12);
    cairo_text_path(cr, board_.title.c_str());
    cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
    cairo_fill(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, board_.title.c_str());
    // Half of the 18 falls outside the letters; the fill painted afterwards covers the inner half.
    // The same path is preserved through stroke and fill and ends as the clip for the shine.
    cairo_set_line_width(cr, 18);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, "outline");
    cairo_stroke_preserve(cr);
    const Colour fill = board_.colour("title_fill");
    const Colour shade = board_.colour("title_shade");
    // The text is centred on the origin, so these ends are the top and bottom of its ink.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, -extents.height / 2, 0, extents.height / 2);
    cairo_pattern_add_color_stop_rgb(gradient, 0, fill.r, fill.g, fill.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, shade.r, shade.g, shade.b);
    cairo_set_source(cr, gradient);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gradient);
    cairo_clip(cr);
    ellipse(cr, 0, -extents.height * 0.42, extents.width * 0.6, extents.height * 0.22);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace intromovie
