// The painters of the UI: buttons, HUD, popups, loading, result, shop, settings (group 3). Add a function per image and
// a row to the table below; bundle-src/art/layouts/<stem>.txt gives each image's quads (bundle-src/README.md).

#include "tools/art/ArtCatalogue.h"
#include "tools/art/Gobbo.h"
#include "tools/art/Painters.h"
#include "tools/art/Style.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace art {

namespace {

using namespace style;

// ---- shared UI pieces

// A soft round sky for the menus' screens: night blue at the top warming to purple, a wash of light in the middle
// and a few stars; drawn over (0, 0, w, h).
void menuSky(cairo_t* cr, double w, double h, uint32_t seed) {
    cairo_rectangle(cr, -2, -2, w + 4, h + 4);
    fillVertical(cr, palette::night.darker(0.25), palette::purple.darker(0.3), 0, h, false);
    glow(cr, w / 2, h * 0.45, std::max(w, h) * 0.55, palette::purple.lighter(0.2), 0.45);
    Random rnd(seed);
    for (int i = 0; i < 60; ++i) {
        const double x = rnd.between(0, w), y = rnd.between(0, h * 0.8), r = rnd.between(1.2, 3.2);
        ellipsePath(cr, x, y, r, r);
        fillFlat(cr, palette::white.alpha(rnd.between(0.25, 0.7)), false);
    }
    for (int i = 0; i < 6; ++i) {
        const double size = rnd.between(7, 12);
        const double y = rnd.between(20, h * 0.7);
        sparkle(cr, rnd.between(20, w - 20), y, size, palette::lilac);
    }
}

// The bubbling potion flask of the loading screen (images loaderbar_empty and loaderbar_full, 178 x 200): a round
// bulb under a neck with a lip; `full` fills it with glowing liquid and bubbles.
void flaskPath(cairo_t* cr) {
    const double cx = 89, cy = 128, r = 64;
    const double neckL = 66, neckR = 112, neckTop = 26;
    const double a = std::asin((neckR - cx) / r); // where the neck meets the bulb
    cairo_move_to(cr, neckR, neckTop);
    cairo_line_to(cr, neckR, cy - r * std::cos(a) + 4);
    cairo_arc(cr, cx, cy, r, -std::numbers::pi / 2 + a, 3 * std::numbers::pi / 2 - a);
    cairo_line_to(cr, neckL, neckTop);
    cairo_close_path(cr);
}

// The flask's potion, up into the neck with a gently waving surface (clipped to the glass by the caller).
void potion(cairo_t* cr) {
    cairo_move_to(cr, 0, 58);
    cairo_curve_to(cr, 50, 50, 120, 66, 178, 56);
    cairo_line_to(cr, 178, 200);
    cairo_line_to(cr, 0, 200);
    cairo_close_path(cr);
    fillVertical(cr, palette::teal.lighter(0.35), palette::purple, 54, 192, false);
    glow(cr, 89, 130, 70, palette::teal.lighter(0.4), 0.55);
}

void flask(cairo_t* cr, bool full) {
    const double lw = kOutline;
    cairo_save(cr);
    groundShadow(cr, 89, 190, 58, 8, 0.3);
    flaskPath(cr);
    fillVertical(cr, palette::sky.lighter(0.75).alpha(0.55), palette::sky.lighter(0.4).alpha(0.7), 20, 192);
    if (full) {
        cairo_save(cr);
        cairo_clip_preserve(cr);
        cairo_new_path(cr);
        potion(cr);
        Random rnd(122);
        for (int i = 0; i < 11; ++i) {
            const double x = rnd.between(46, 132), y = rnd.between(70, 178), r = rnd.between(3, 9);
            ellipsePath(cr, x, y, r, r);
            fillFlat(cr, palette::white.alpha(0.35));
            stroke(cr, 1.5, palette::white.alpha(0.8));
        }
        cairo_restore(cr);
    }
    flaskPath(cr);
    stroke(cr, lw);
    // The glass's shine: a long curved streak down the left of the bulb and a short one on the neck.
    cairo_arc(cr, 89, 128, 50, std::numbers::pi * 0.95, std::numbers::pi * 1.3);
    stroke(cr, 7, palette::white.alpha(0.7));
    cairo_move_to(cr, 74, 36);
    cairo_line_to(cr, 74, 58);
    stroke(cr, 5, palette::white.alpha(0.6));
    // The lip.
    roundedRectPath(cr, 58, 12, 62, 16, 8);
    fillVertical(cr, palette::sky.lighter(0.8), palette::sky.lighter(0.35), 12, 28);
    stroke(cr, lw);
    cairo_restore(cr);
}

// ---- buttons (91): the shared faces. A face is a shape (wide glossy bar, round button, knob, toggle track), a
// colour and an icon or mark; the table gives each quad its face. Quads 0 and 2 are the catalogue's pinned wide
// faces (play, the long text button).
enum class Face { Wide, Round, Knob, Track, Text, Socket };
enum class Mark { None, Icon, Info, Star, Heart, Off };

struct ButtonFace {
    Face shape;
    Colour base;
    Mark mark;
    Icon icon;
};

void buttonFace(cairo_t* cr, double w, double h, const ButtonFace& f) {
    const double m = std::max(3.0, std::min(w, h) * 0.05);
    const double cx = w / 2;
    double cy = h / 2, iconSize = std::min(w, h) * 0.5;
    switch (f.shape) {
    case Face::Wide:
        glossyButton(cr, m, m, w - 2 * m, h - 2 * m, f.base);
        cy = h / 2 - h * 0.04;
        iconSize = h * 0.5;
        break;
    case Face::Round:
        roundButton(cr, cx, h / 2 - m * 0.6, std::min(w, h) / 2 - m * 1.4, f.base);
        cy = h / 2 - m;
        break;
    case Face::Knob: {
        // Drawn square and stretched about three times as wide into a pill under the switch's chosen caption:
        // small corners, so they stay round-ish once stretched.
        const double r = (h - 2 * m) * 0.2;
        roundedRectPath(cr, m, m + m * 0.6, w - 2 * m, h - 2 * m, r);
        fillFlat(cr, palette::outline.alpha(0.25), false);
        roundedRectPath(cr, m, m, w - 2 * m, h - 2 * m, r);
        fillVertical(cr, f.base.lighter(0.25), f.base.darker(0.1), m, h - m);
        stroke(cr, 1.8); // thin: the stretch thickens its sides
        roundedRectPath(cr, m + r * 0.5, m + 3, w - 2 * m - r, (h - 2 * m) * 0.32, r * 0.3);
        fillFlat(cr, palette::white.alpha(0.3), false);
        return;
    }
    case Face::Text:
        return; // a box or a place: only its size and place count
    case Face::Socket: {
        // A recess in a long face that a small picture (the language's flag) sits in.
        const double r = (h - 2 * m) * 0.22;
        roundedRectPath(cr, m, m, w - 2 * m, h - 2 * m, r);
        fillVertical(cr, f.base.darker(0.45).alpha(0.7), f.base.darker(0.2).alpha(0.55), m, h - m);
        stroke(cr, outlineFor(h), palette::white.alpha(0.85));
        return;
    }
    case Face::Track: {
        const double th = h - 2 * m;
        roundedRectPath(cr, m, m, w - 2 * m, th, th / 2);
        fillVertical(cr, f.base.darker(0.3), f.base.lighter(0.1), m, m + th);
        stroke(cr, outlineFor(th * 1.5));
        return;
    }
    }
    switch (f.mark) {
    case Mark::None:
        break;
    case Mark::Icon:
        icon(cr, f.icon, cx, cy, iconSize);
        break;
    case Mark::Off:
        icon(cr, f.icon, cx, cy, iconSize);
        cairo_move_to(cr, cx - iconSize * 0.5, cy - iconSize * 0.5);
        cairo_line_to(cr, cx + iconSize * 0.5, cy + iconSize * 0.5);
        stroke(cr, iconSize * 0.22);
        cairo_move_to(cr, cx - iconSize * 0.5, cy - iconSize * 0.5);
        cairo_line_to(cr, cx + iconSize * 0.5, cy + iconSize * 0.5);
        stroke(cr, iconSize * 0.12, palette::red);
        break;
    case Mark::Info:
        text(cr, "i", cx, cy, iconSize * 1.2);
        break;
    case Mark::Star:
        star(cr, cx, cy, iconSize * 0.55);
        break;
    case Mark::Heart:
        heartPath(cr, cx, cy, iconSize * 0.9);
        fillFlat(cr, palette::pink.lighter(0.3));
        stroke(cr, outlineFor(iconSize));
        break;
    }
}

const ButtonFace kButtonFaces[40] = {
    {Face::Wide, palette::orange, Mark::Icon, Icon::Play},             // 0 big play (pinned)
    {Face::Wide, palette::green, Mark::Icon, Icon::Check},             // 1 short confirm
    {Face::Wide, palette::night.lighter(0.2), Mark::None, Icon::Play}, // 2 dark long face (pinned)
    {Face::Wide, palette::sky, Mark::None, Icon::Play},                // 3 short blue
    {Face::Wide, palette::pink, Mark::None, Icon::Play},               // 4 short pink
    {Face::Socket, palette::green, Mark::None, Icon::Play},            // 5 the flag's socket in the language button
    {Face::Knob, palette::purple, Mark::None, Icon::Play},             // 6 the switch's knob
    {Face::Track, palette::green, Mark::None, Icon::Play},             // 7 toggle track on
    {Face::Track, palette::stone, Mark::None, Icon::Play},             // 8 toggle track off
    {Face::Round, palette::green, Mark::Icon, Icon::Play},             // 9
    {Face::Round, palette::sky, Mark::Icon, Icon::Pause},              // 10
    {Face::Round, palette::blue, Mark::Icon, Icon::Music},             // 11 music
    {Face::Round, palette::blue, Mark::Icon, Icon::Sound},             // 12 effects
    {Face::Round, palette::purple, Mark::Star, Icon::Play},            // 13 achievements
    {Face::Round, palette::sky, Mark::None, Icon::Play},               // 14 the round face icons are placed from
    {Face::Round, palette::sky, Mark::Icon, Icon::Home},               // 15
    {Face::Round, palette::orange, Mark::Icon, Icon::Back},            // 16 back, bottom left
    {Face::Round, palette::red, Mark::Icon, Icon::Close},              // 17 popup close
    {Face::Text, palette::white, Mark::None, Icon::Play},              // 18 caption box of long buttons
    {Face::Round, palette::leaf, Mark::Icon, Icon::Map},               // 19
    {Face::Text, palette::white, Mark::None, Icon::Play},              // 20 place of a long button's tag
    {Face::Text, palette::white, Mark::None, Icon::Play},              // 21 caption box of medium buttons
    {Face::Round, palette::sky, Mark::Icon, Icon::Restart},            // 22
    {Face::Wide, palette::green, Mark::None, Icon::Play},              // 23 long face captions are placed from
    {Face::Wide, palette::green, Mark::None, Icon::Play},              // 24 medium face
    {Face::Round, palette::green, Mark::Icon, Icon::Plus},             // 25
    {Face::Round, palette::green, Mark::Icon, Icon::Next},             // 26 next level
    {Face::Round, palette::orange, Mark::Icon, Icon::Restart},         // 27 replay
    {Face::Round, palette::blue, Mark::Info, Icon::Play},              // 28 about
    {Face::Round, palette::green, Mark::Icon, Icon::Check},            // 29
    {Face::Round, palette::blue, Mark::Off, Icon::Music},              // 30 music off
    {Face::Round, palette::blue, Mark::Off, Icon::Sound},              // 31 effects off
    {Face::Round, palette::sky, Mark::None, Icon::Play},               // 32 blank round
    {Face::Round, palette::sky, Mark::Icon, Icon::Map},                // 33 level select
    {Face::Round, palette::pink, Mark::Icon, Icon::Shop},              // 34 store (pause menu)
    {Face::Round, palette::yellow, Mark::Icon, Icon::Hint},            // 35 hint
    {Face::Round, palette::blue, Mark::Icon, Icon::Music},             // 36 music (pause menu)
    {Face::Round, palette::blue, Mark::Icon, Icon::Sound},             // 37 sound (pause menu)
    {Face::Round, palette::blue, Mark::Info, Icon::Play},              // 38 small info
    {Face::Round, palette::green, Mark::Icon, Icon::Play},             // 39 resume (pause menu)
};

void buttons(const QuadCanvas& c) {
    buttonFace(c.cr, c.width, c.height, kButtonFaces[std::clamp(c.quad, 0, 39)]);
}

// ---- hud (117): the level's HUD. Quads placed on the screen: 0-2 the bottom-left leaves, 5 and 14 the restart and
// pause places (top right), 35-36 the ability row (bottom left), 37-38 the star row (top left), 41 the hint button's
// place and 52 its badge (bottom right), 51 the paid-hint tick, 53-54 the darkness's holes. The HUD trees' pieces
// (buttons, glows, stars, the firefly, the abilities) are drawn on their own.
void socket(cairo_t* cr, double w, double h) {
    const double r = std::min(w, h) / 2 - 3;
    ellipsePath(cr, w / 2, h / 2, r, r);
    fillFlat(cr, palette::night.alpha(0.3));
    stroke(cr, outlineFor(r * 2), palette::white.alpha(0.35));
}

void leaf(cairo_t* cr, double x, double y, double len, double angle, const Colour& c) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, len * 0.3, -len * 0.35, len * 0.75, -len * 0.3, len, 0);
    cairo_curve_to(cr, len * 0.75, len * 0.3, len * 0.3, len * 0.35, 0, 0);
    fillVertical(cr, c.lighter(0.3), c.darker(0.15), -len * 0.3, len * 0.3);
    stroke(cr, outlineFor(len));
    cairo_move_to(cr, len * 0.1, 0);
    cairo_line_to(cr, len * 0.8, 0);
    stroke(cr, 1.5, c.darker(0.4));
    cairo_restore(cr);
}

void hudButton(cairo_t* cr, double w, double h, const Colour& base, Icon which, bool down) {
    const double r = std::min(w, h) / 2 - 5;
    roundButton(cr, w / 2, h / 2 + (down ? 2 : -1), down ? r * 0.94 : r, down ? base.darker(0.15) : base);
    icon(cr, which, w / 2, h / 2 + (down ? 1 : -3), r * 1.0);
}

// The hint firefly, whole or a part: 0 whole, 1 body, 2 eyes, 3 wing.
void firefly(cairo_t* cr, double cx, double cy, double s, int part) {
    if (part == 0 || part == 3) {
        for (int side = -1; side <= 1; side += 2) {
            if (part == 3 && side > 0) {
                break;
            }
            const double wx = part == 3 ? cx : cx + side * s * 0.28, wy = part == 3 ? cy : cy - s * 0.3;
            ellipsePath(cr, wx, wy, s * 0.22, s * 0.3);
            fillFlat(cr, palette::white.alpha(0.75));
            stroke(cr, outlineFor(s * 0.6), palette::outline.alpha(0.7));
        }
    }
    if (part == 0 || part == 1) {
        glow(cr, cx, cy + s * 0.22, s * 0.5, palette::yellow, 0.8);
        ellipsePath(cr, cx, cy + s * 0.2, s * 0.24, s * 0.22);
        fillRadial(cr, palette::yellow.lighter(0.6), palette::yellow, cx, cy + s * 0.25, cx, cy + s * 0.2, s * 0.24);
        stroke(cr, outlineFor(s));
        ellipsePath(cr, cx, cy - s * 0.08, s * 0.22, s * 0.2);
        fillVertical(cr, palette::night.lighter(0.3), palette::night, cy - s * 0.28, cy + s * 0.12);
        stroke(cr, outlineFor(s));
    }
    if (part == 0 || part == 2) {
        for (int side = -1; side <= 1; side += 2) {
            ellipsePath(cr, cx + side * s * 0.08, cy - s * 0.1, s * 0.07, s * 0.08);
            fillFlat(cr, palette::white);
            stroke(cr, 1.5);
            ellipsePath(cr, cx + side * s * 0.08, cy - s * 0.09, s * 0.035, s * 0.04);
            fillFlat(cr, palette::outline, false);
        }
    }
}

// The darkness's holes (53 round, around the hero or the hint button; 54 around an ability button): only their
// coverage counts, as the darkness subtracts them from its black. A clear middle and a soft rim, so that the light
// falls off like the glows of the rest of the art.
void spotlightHole(cairo_t* cr, double cx, double cy, double r) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.7, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.85, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void abilityFace(cairo_t* cr, double w, double h, GobboForm form) {
    roundButton(cr, w / 2, h / 2 - 1, std::min(w, h) / 2 - 5, palette::teal);
    Gobbo g;
    g.x = w / 2;
    g.y = h / 2 + 4;
    g.size = std::min(w, h) * 0.48;
    g.form = form;
    g.mouth = GobboMouth::Grin;
    g.parts = kGobboAll & ~kGobboShadow;
    drawGobbo(cr, g);
}

void hud(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    switch (c.quad) {
    case 0:
    case 1:
    case 2: {
        Random rnd(117 + c.quad);
        for (int i = 0; i < 3; ++i) {
            const double angle = -rnd.between(0.5, 1.3);
            const double length = h * rnd.between(0.7, 1.0);
            leaf(cr, rnd.between(0, w * 0.3), h + 4, length, angle, i % 2 ? palette::leaf : palette::green);
        }
        break;
    }
    case 5:
    case 14:
    case 35:
    case 36:
    case 37:
    case 38:
    case 41:
    case 52:
        socket(cr, w, h);
        break;
    case 6:
    case 7:
        hudButton(cr, w, h, palette::sky, Icon::Pause, c.quad == 7);
        break;
    case 8:
    case 9:
        hudButton(cr, w, h, palette::orange, Icon::Restart, c.quad == 9);
        break;
    case 10:
        glow(cr, cx, cy, w / 2, palette::white, 0.75);
        break;
    case 11:
        glow(cr, cx, cy, w / 2, palette::yellow, 0.7);
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            sparkle(cr, cx + std::cos(a) * w * 0.36, cy + std::sin(a) * h * 0.36, w * 0.07);
        }
        break;
    case 12:
        star(cr, cx, cy + 1, w * 0.44, false);
        break;
    case 13:
        star(cr, cx, cy, w * 0.44, true);
        break;
    case 15:
    case 16: {
        // The hint button's face; the firefly on it is tree 14's parts.
        const bool down = c.quad == 16;
        const double r = std::min(w, h) / 2 - 6;
        roundButton(cr, cx, cy + (down ? 2 : -1), down ? r * 0.94 : r,
                    down ? palette::night : palette::night.lighter(0.15));
        break;
    }
    case 17:
        ellipsePath(cr, cx, cy, w / 2 - 3, h / 2 - 3);
        fillVertical(cr, palette::white, palette::cream, 0, h);
        stroke(cr, outlineFor(w));
        break;
    case 18:
        firefly(cr, cx, cy, w, 1);
        break;
    case 19:
        firefly(cr, cx, cy, h * 1.5, 3);
        break;
    case 20:
        ellipsePath(cr, cx, cy, w / 2 - 2, h / 2 - 2);
        fillFlat(cr, palette::white.alpha(0.35), false);
        break;
    case 21:
        firefly(cr, cx, cy + h * 0.3, w * 1.6, 2);
        break;
    case 22:
    case 23: {
        const bool down = c.quad == 23;
        const double r = std::min(w, h) / 2 - 6;
        roundButton(cr, cx, cy + (down ? 2 : -1), down ? r * 0.94 : r,
                    down ? palette::teal.darker(0.15) : palette::teal);
        break;
    }
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29: {
        // The abilities in the HUD's order: mouse, ghost, flight, fish, dragon, baby.
        static const GobboForm kForms[] = {GobboForm::Mouse, GobboForm::Ghost,  GobboForm::Bird,
                                           GobboForm::Fish,  GobboForm::Dragon, GobboForm::Tiny};
        abilityFace(cr, w, h, kForms[c.quad - 24]);
        break;
    }
    case 30:
        ellipsePath(cr, cx, cy, w / 2 - 4, h / 2 - 4);
        fillFlat(cr, palette::outline.alpha(0.45), false);
        icon(cr, Icon::Lock, cx, cy, w * 0.45);
        break;
    case 51:
        icon(cr, Icon::Check, cx, cy, w * 0.8, palette::greenLight);
        break;
    case 53:
    case 54:
        spotlightHole(cr, cx, cy, std::min(w, h) / 2);
        break;
    default: {
        // The rest: small round badges of the HUD (counters' backs, dots).
        const double r = std::min(w, h) / 2 - 3;
        ellipsePath(cr, cx, cy, r, r);
        fillVertical(cr, palette::cream, palette::sand, cy - r, cy + r);
        stroke(cr, outlineFor(r * 2));
        break;
    }
    }
}

// hud_common (118): the resource counter: 0 its plate, 1 the text's box, 2 the icon's place, 3 the plus badge.
void hudCommon(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0:
        roundedRectPath(cr, 3, 4, w - 6, h - 9, (h - 9) / 2);
        fillVertical(cr, palette::night.lighter(0.2).alpha(0.85), palette::night.alpha(0.9), 0, h);
        stroke(cr, outlineFor(h));
        roundedRectPath(cr, 10, 8, w - 20, (h - 9) * 0.35, (h - 9) * 0.17);
        fillFlat(cr, palette::white.alpha(0.15), false);
        break;
    case 1:
        break;
    case 2:
        socket(cr, w, h);
        break;
    default:
        roundButton(cr, w / 2, h / 2 - 1, std::min(w, h) / 2 - 4, palette::green);
        icon(cr, Icon::Plus, w / 2, h / 2 - 2, w * 0.5);
        break;
    }
}

// ---- popup_pyx3 (95): the popups' frame, built by the code from slices of one 520-wide board: 4 the top cap, 2 a
// tile repeated down the middle, 1 the bottom cap, 3 the inner strip stretched between the caps; 5 marks the close
// button's place, 6 the content's box, 7 the spacing between rows, 0 a title ribbon.
constexpr double kFrameW = 520, kFrameRim = 18;

// The board's cross-section at one height: outline, sand rim, cream inside, rim, outline (x from 0 to kFrameW).
void frameSlice(cairo_t* cr, double y, double h) {
    cairo_rectangle(cr, 0, y, kFrameW, h);
    fillFlat(cr, palette::outline, false);
    cairo_rectangle(cr, kOutline, y, kFrameW - 2 * kOutline, h);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kFrameW, 0);
    const Colour rimL = palette::sand.lighter(0.2), rimR = palette::sand.darker(0.1);
    cairo_pattern_add_color_stop_rgb(p, 0, rimL.r, rimL.g, rimL.b);
    cairo_pattern_add_color_stop_rgb(p, 1, rimR.r, rimR.g, rimR.b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_rectangle(cr, kFrameRim, y, kFrameW - 2 * kFrameRim, h);
    fillFlat(cr, palette::cream, false);
    cairo_rectangle(cr, kFrameRim, y, 2, h);
    cairo_rectangle(cr, kFrameW - kFrameRim - 2, y, 2, h);
    fillFlat(cr, palette::sand.darker(0.35), false);
}

void frameCap(cairo_t* cr, double h, bool top) {
    const double r = 30;
    cairo_save(cr);
    // The cap is a rounded board cut flat where it meets the tile.
    if (top) {
        roundedRectPath(cr, 0, 0, kFrameW, h + r * 2, r);
    } else {
        roundedRectPath(cr, 0, -r * 2, kFrameW, h + r * 2 - 6, r);
    }
    cairo_clip(cr);
    frameSlice(cr, -r * 2, h + r * 4);
    cairo_restore(cr);
    cairo_save(cr);
    if (top) {
        roundedRectPath(cr, kOutline / 2, kOutline / 2, kFrameW - kOutline, h + r * 2, r);
        stroke(cr, kOutline);
        roundedRectPath(cr, kFrameRim, kFrameRim, kFrameW - 2 * kFrameRim, h + r * 2, r - kFrameRim * 0.6);
        fillFlat(cr, palette::cream, true);
        stroke(cr, 2, palette::sand.darker(0.35));
        gloss(cr, kOutline, kOutline, kFrameW - 2 * kOutline, h * 1.2, r, 0.35);
    } else {
        roundedRectPath(cr, kOutline / 2, -r * 2, kFrameW - kOutline, h + r * 2 - 6 - kOutline / 2, r);
        stroke(cr, kOutline);
        roundedRectPath(cr, kFrameRim, -r * 2, kFrameW - 2 * kFrameRim, h + r * 2 - 6 - kFrameRim, r - kFrameRim * 0.6);
        fillVertical(cr, palette::cream, palette::cream.darker(0.08), 0, h - kFrameRim);
        stroke(cr, 2, palette::sand.darker(0.35));
    }
    cairo_restore(cr);
}

void popupPyx3(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0:
        ribbon(cr, h * 0.6, h * 0.15, w - h * 1.2, h * 0.6, palette::pink);
        break;
    case 1:
        frameCap(cr, h, false);
        break;
    case 2:
        frameSlice(cr, -1, h + 2);
        break;
    case 3:
        cairo_rectangle(cr, 0, -1, w, h + 2);
        fillFlat(cr, palette::cream.darker(0.04), false);
        cairo_rectangle(cr, 0, -1, 3, h + 2);
        cairo_rectangle(cr, w - 3, -1, 3, h + 2);
        fillFlat(cr, palette::sand.darker(0.2), false);
        break;
    case 4:
        frameCap(cr, h, true);
        break;
    default:
        break; // places and sizes only
    }
}

// blackout (88): the dark wash at the top of a popup's backdrop (scaled to the screen's width).
void blackout(const QuadCanvas& c) {
    cairo_rectangle(c.cr, -1, -1, c.width + 2, c.height + 2);
    fillVertical(c.cr, palette::night.darker(0.4).alpha(0.7), palette::night.alpha(0), 0, c.height, false);
}

// icon (119): the rewards' icons: 0-2 small (hints, potions, stardust) for the counters, 3-5 large.
void rewardIcon(cairo_t* cr, double cx, double cy, double s, int kind) {
    switch (kind) {
    case 0: // a hint: the firefly's light bulb
        glow(cr, cx, cy, s * 0.55, palette::yellow, 0.6);
        icon(cr, Icon::Hint, cx, cy, s * 0.85, palette::yellow.lighter(0.3));
        break;
    case 1: { // a potion: a small round bottle
        const double r = s * 0.3;
        cairo_rectangle(cr, cx - r * 0.38, cy - s * 0.36, r * 0.76, s * 0.4);
        fillVertical(cr, palette::pink.lighter(0.3), palette::purple, cy - s * 0.36, cy + s * 0.42);
        stroke(cr, outlineFor(s));
        ellipsePath(cr, cx, cy + s * 0.12, r, r);
        fillVertical(cr, palette::pink.lighter(0.3), palette::purple, cy - s * 0.36, cy + s * 0.42);
        stroke(cr, outlineFor(s));
        roundedRectPath(cr, cx - r * 0.5, cy - s * 0.46, r, s * 0.14, s * 0.05);
        fillFlat(cr, palette::wood);
        stroke(cr, outlineFor(s));
        ellipsePath(cr, cx - r * 0.4, cy + s * 0.02, r * 0.2, r * 0.32);
        fillFlat(cr, palette::white.alpha(0.7), false);
        break;
    }
    default: { // stardust: a faceted purple crystal
        const double r = s * 0.42;
        cairo_move_to(cr, cx, cy - r);
        cairo_line_to(cr, cx + r * 0.75, cy - r * 0.2);
        cairo_line_to(cr, cx, cy + r);
        cairo_line_to(cr, cx - r * 0.75, cy - r * 0.2);
        cairo_close_path(cr);
        fillVertical(cr, palette::lilac, palette::purple.darker(0.1), cy - r, cy + r);
        stroke(cr, outlineFor(s));
        cairo_move_to(cr, cx - r * 0.75, cy - r * 0.2);
        cairo_line_to(cr, cx + r * 0.75, cy - r * 0.2);
        cairo_move_to(cr, cx, cy - r);
        cairo_line_to(cr, cx - r * 0.25, cy - r * 0.2);
        cairo_line_to(cr, cx, cy + r);
        stroke(cr, outlineFor(s) * 0.5, palette::outline.alpha(0.6));
        sparkle(cr, cx + r * 0.3, cy - r * 0.45, s * 0.12);
        break;
    }
    }
}

void iconImage(const QuadCanvas& c) {
    rewardIcon(c.cr, c.width / 2, c.height / 2, std::min(c.width, c.height), c.quad % 3);
}

// numbers (159): the big digits 0-9 and a plus, gold with the dark outline.
void numbers(const QuadCanvas& c) {
    static const char* kGlyphs[11] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "+"};
    text(c.cr, kGlyphs[std::clamp(c.quad, 0, 10)], c.width / 2, c.height / 2, c.height * 0.82, palette::yellow);
}

// counter (94): the moves counter at the top of the screen: 0 its plate, 1-10 the digits 0-9 in white.
void counter(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    if (c.quad == 0) {
        roundedRectPath(cr, 3, 3, c.width - 6, c.height - 8, (c.height - 8) / 2);
        fillVertical(cr, palette::night.lighter(0.2).alpha(0.85), palette::night.alpha(0.9), 0, c.height);
        stroke(cr, outlineFor(c.height));
        return;
    }
    const char digit[2] = {static_cast<char>('0' + (c.quad - 1) % 10), 0};
    text(cr, digit, c.width / 2, c.height / 2, c.height * 0.85, palette::white);
}

// mission_pause (158): the pause note pinned in the middle of the screen.
void missionPause(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_rotate(cr, -0.03);
    cairo_translate(cr, -w / 2, -h / 2);
    panel(cr, 14, 26, w - 28, h - 40, palette::cream, palette::sand);
    // The folded corner at the bottom right.
    cairo_move_to(cr, w - 80, h - 22);
    cairo_line_to(cr, w - 22, h - 80);
    cairo_line_to(cr, w - 78, h - 76);
    cairo_close_path(cr);
    fillVertical(cr, palette::sand.lighter(0.3), palette::sand.darker(0.15), h - 80, h - 22);
    stroke(cr, outlineFor(60));
    // Ruled lines and the pin.
    for (int i = 0; i < 4; ++i) {
        cairo_move_to(cr, 60, 130 + i * 56);
        cairo_line_to(cr, w - 60, 130 + i * 56);
        stroke(cr, 2, palette::sky.alpha(0.45));
    }
    ellipsePath(cr, w / 2, 30, 18, 18);
    fillRadial(cr, palette::red.lighter(0.4), palette::red, w / 2 - 5, 24, w / 2, 30, 18);
    stroke(cr, outlineFor(36));
    cairo_restore(cr);
}

// popup (162): the small board popup (tree 60): 0 the board, 1 its close button, 2 the title ribbon, 3-5 stars,
// 6-8 the reward icons, 9 a divider, 10-18 round badges.
void popup(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    switch (c.quad) {
    case 0:
        panel(cr, 4, 4, w - 8, h - 8);
        break;
    case 1:
        buttonFace(cr, w, h, kButtonFaces[17]);
        break;
    case 2:
        ribbon(cr, h * 0.6, h * 0.15, w - h * 1.2, h * 0.62, palette::pink);
        break;
    case 3:
    case 4:
    case 5:
        star(cr, cx, cy + 2, std::min(w, h) * 0.44, c.quad != 5);
        break;
    case 6:
    case 7:
    case 8:
        rewardIcon(cr, cx, cy, std::min(w, h), c.quad - 6);
        break;
    case 9:
        roundedRectPath(cr, 2, cy - 3, w - 4, 6, 3);
        fillFlat(cr, palette::sand.darker(0.2), false);
        break;
    default: {
        const double r = std::min(w, h) / 2 - 3;
        const Colour colours[] = {palette::pink, palette::sky, palette::green, palette::yellow, palette::purple};
        roundButton(cr, cx, cy - 1, r, colours[c.quad % 5]);
        break;
    }
    }
}

// Rays of light turning around (cx, cy): `count` soft wedges of colour c out to radius r.
void sunburst(cairo_t* cr, double cx, double cy, double r, int count, const Colour& c) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, c.a);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    for (int i = 0; i < count; ++i) {
        const double a0 = i * 2 * std::numbers::pi / count, a1 = a0 + std::numbers::pi / count;
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, r, a0, a1);
        cairo_close_path(cr);
    }
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A wrapped gift box with a ribbon and a bow, centred on (cx, cy), s across.
void giftBox(cairo_t* cr, double cx, double cy, double s) {
    const double lw = outlineFor(s);
    const double bw = s * 0.7, bh = s * 0.5, top = cy - s * 0.05;
    roundedRectPath(cr, cx - bw / 2, top, bw, bh, s * 0.05);
    fillVertical(cr, palette::pink.lighter(0.2), palette::pink.darker(0.15), top, top + bh);
    stroke(cr, lw);
    roundedRectPath(cr, cx - bw * 0.56, top - s * 0.14, bw * 1.12, s * 0.16, s * 0.04);
    fillVertical(cr, palette::pink.lighter(0.35), palette::pink, top - s * 0.14, top + s * 0.02);
    stroke(cr, lw);
    cairo_rectangle(cr, cx - s * 0.06, top - s * 0.14, s * 0.12, bh + s * 0.14);
    fillVertical(cr, palette::yellow.lighter(0.3), palette::gold, top, top + bh);
    stroke(cr, lw * 0.7);
    for (int side = -1; side <= 1; side += 2) {
        ellipsePath(cr, cx + side * s * 0.13, top - s * 0.22, s * 0.13, s * 0.08);
        fillVertical(cr, palette::yellow.lighter(0.3), palette::gold, top - s * 0.3, top - s * 0.14);
        stroke(cr, lw * 0.8);
    }
    ellipsePath(cr, cx, top - s * 0.19, s * 0.06, s * 0.06);
    fillFlat(cr, palette::yellow);
    stroke(cr, lw * 0.7);
}

// A coloured five-pointed star with an outline, for the little stars that fly about the result screen.
void colouredStar(cairo_t* cr, double cx, double cy, double r, const Colour& c) {
    starPath(cr, cx, cy, r, r * 0.5, 5, 0.4);
    fillRadial(cr, c.lighter(0.5), c, cx - r * 0.25, cy - r * 0.3, cx, cy, r * 1.1);
    stroke(cr, outlineFor(r * 2.4));
}

// Light in `count` wedges turning around (cx, cy) out to r, starting `turn` wedges round: the result screen's wheels
// of rays, one turned half a wedge from the other.
void rayWheel(cairo_t* cr, double cx, double cy, double r, int count, double turn) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r * 0.08, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    for (int i = 0; i < count; ++i) {
        const double a0 = (i + turn) * 2 * std::numbers::pi / count, a1 = a0 + std::numbers::pi / count;
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, r, a0, a1);
        cairo_close_path(cr);
    }
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// result_2 (169): the result screen and its three trees (67 the screen's animations, 64 its backgrounds, 66 the
// reward chest). 0 the background (scaled to the screen), 10 the buttons' plate at the bottom, 30 the ribbon the
// stars sit on, 31 the stars way's track under the hero, 11 the hint's board and 73 its text's box; the rest are
// pieces the trees move: 1-2 the star and its socket, 3 and 40 glows, 4 a shine, 5 and 51 the way's star and its
// socket, 6 and 52 the gift, 7 a flash of rays, 8 the prize's glow, 9 the amount's badge, 12 the hint's halo,
// 13-14 the prize note and its stardust, 15-29 the sky's stars, 32-36 constellations, 37-38 big star outlines,
// 39 and 53 the wheels of rays, 41-45 little coloured stars, 46-50 the chest (body, lid, open lid, lock, shadow),
// 54-72 confetti, 74-75 shines.
void result2(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, m = std::min(w, h);
    const Colour bright[] = {palette::pink,  palette::yellow, palette::sky,
                             palette::green, palette::purple, palette::orange};
    if (c.quad >= 15 && c.quad <= 29) {
        // The sky's stars: white and pale gold, some with a tinge.
        const Colour tints[] = {palette::white, palette::yellow.lighter(0.5), palette::lilac,
                                palette::sky.lighter(0.5)};
        sparkle(cr, cx, cy, m / 2 - 1, tints[c.quad % 4]);
        return;
    }
    switch (c.quad) {
    case 0: {
        // Evening over the level: deep blue at the top for the stars to twinkle on, warm light behind the hero,
        // a green hill at the bottom under the buttons.
        cairo_rectangle(cr, -2, -2, w + 4, h + 4);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        const Colour stops[] = {palette::night.darker(0.2), palette::night.mix(palette::purple, 0.45),
                                palette::purple.mix(palette::rose, 0.35)};
        const double at[] = {0, 0.5, 0.85};
        for (int i = 0; i < 3; ++i) {
            cairo_pattern_add_color_stop_rgba(p, at[i], stops[i].r, stops[i].g, stops[i].b, 1);
        }
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        glow(cr, w / 2, h * 0.52, w * 0.55, palette::rose.lighter(0.3), 0.35);
        cairo_move_to(cr, -2, h * 0.8);
        cairo_curve_to(cr, w * 0.3, h * 0.76, w * 0.62, h * 0.84, w + 2, h * 0.78);
        cairo_line_to(cr, w + 2, h + 2);
        cairo_line_to(cr, -2, h + 2);
        cairo_close_path(cr);
        fillVertical(cr, palette::greenLight, palette::leaf.darker(0.1), h * 0.76, h);
        stroke(cr, kOutline);
        cairo_move_to(cr, -2, h * 0.9);
        cairo_curve_to(cr, w * 0.35, h * 0.86, w * 0.7, h * 0.93, w + 2, h * 0.88);
        cairo_line_to(cr, w + 2, h + 2);
        cairo_line_to(cr, -2, h + 2);
        cairo_close_path(cr);
        fillVertical(cr, palette::leaf, palette::greenDark, h * 0.86, h);
        stroke(cr, kOutline);
        break;
    }
    case 1:
        star(cr, cx, cy + 2, m * 0.44, true);
        break;
    case 2:
        star(cr, cx, cy + 2, m * 0.44, false);
        break;
    case 3:
        glow(cr, cx, cy, m / 2, palette::yellow, 0.85);
        break;
    case 4:
    case 74:
    case 75:
        sparkle(cr, cx, cy, m / 2 - 1);
        break;
    case 5:
        star(cr, cx, cy + 1, m * 0.42, true);
        break;
    case 6:
    case 52:
        giftBox(cr, cx, cy + m * 0.08, m * 0.95);
        break;
    case 7:
        sunburst(cr, cx, cy, m / 2, 12, palette::white.alpha(0.8));
        glow(cr, cx, cy, m * 0.3, palette::white, 0.9);
        break;
    case 8:
        glow(cr, cx, cy, m / 2, palette::purple.lighter(0.3), 0.8);
        break;
    case 9:
        roundedRectPath(cr, 3, 3, w - 6, h - 8, (h - 8) / 2);
        fillVertical(cr, palette::red.lighter(0.2), palette::red.darker(0.1), 0, h);
        stroke(cr, outlineFor(h));
        break;
    case 10:
        panel(cr, 4, 4, w - 8, h - 8, palette::cream, palette::wood.lighter(0.3));
        break;
    case 11:
        panel(cr, 4, 4, w - 8, h - 8, palette::night.lighter(0.25), palette::night);
        break;
    case 12:
        glow(cr, cx, cy, w / 2, palette::sky, 0.5);
        break;
    case 13:
        panel(cr, 4, 4, w - 8, h - 8);
        break;
    case 14:
        rewardIcon(cr, cx, cy, m, 2);
        break;
    case 30:
        ribbon(cr, h * 0.6, h * 0.15, w - h * 1.2, h * 0.62, palette::pink);
        break;
    case 31: {
        // The way's track: a band along the ellipse of the way's points, fading out at both ends.
        c.pictureSpace();
        const double ecx = 320, ecy = 566, rx = 292, ry = 148;
        cairo_save(cr);
        cairo_translate(cr, ecx, ecy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, std::numbers::pi / 2 - 1.35, std::numbers::pi / 2 + 1.35);
        cairo_restore(cr);
        const double stops[][2] = {{0, 0}, {0.2, 1}, {0.8, 1}, {1, 0}};
        cairo_path_t* arc = cairo_copy_path(cr);
        for (int pass = 0; pass < 2; ++pass) {
            cairo_pattern_t* q = cairo_pattern_create_linear(ecx - rx, 0, ecx + rx, 0);
            const Colour col = pass ? palette::cream : palette::outline;
            for (const auto& s : stops) {
                cairo_pattern_add_color_stop_rgba(q, s[0], col.r, col.g, col.b, s[1] * (pass ? 0.35 : 0.45));
            }
            cairo_new_path(cr);
            cairo_append_path(cr, arc);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_width(cr, pass ? 30 : 38);
            cairo_set_source(cr, q);
            cairo_stroke(cr);
            cairo_pattern_destroy(q);
        }
        cairo_path_destroy(arc);
        break;
    }
    case 32:
    case 33:
    case 34:
    case 35:
    case 36: {
        // A constellation: a few stars joined by faint lines.
        Random rnd(c.quad * 7 + 1);
        const int n = 4 + c.quad % 3;
        double xs[6], ys[6];
        for (int i = 0; i < n; ++i) {
            xs[i] = 10 + (w - 20) * (i + rnd.between(0.1, 0.9)) / n;
            ys[i] = rnd.between(10, h - 10);
        }
        cairo_move_to(cr, xs[0], ys[0]);
        for (int i = 1; i < n; ++i) {
            cairo_line_to(cr, xs[i], ys[i]);
        }
        stroke(cr, 1.5, palette::lilac.alpha(0.6));
        for (int i = 0; i < n; ++i) {
            sparkle(cr, xs[i], ys[i], i % 2 ? 6 : 8, palette::lilac);
        }
        break;
    }
    case 37:
    case 38:
        // Big faint outlines of stars in the sky.
        starPath(cr, cx, cy + 2, m * 0.46, m * 0.24, 5, 0.4);
        fillFlat(cr, (c.quad == 37 ? palette::lilac : palette::sky).alpha(0.18));
        stroke(cr, outlineFor(m) * 0.8, (c.quad == 37 ? palette::lilac : palette::sky).alpha(0.55));
        break;
    case 39:
    case 53:
        rayWheel(cr, cx, cy, m / 2, 16, c.quad == 53 ? 0.5 : 0);
        break;
    case 40:
        glow(cr, cx, cy, m / 2, palette::gold, 0.9);
        break;
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
        colouredStar(cr, cx, cy + 1, m * 0.42, bright[c.quad - 41]);
        break;
    case 46: {
        // The chest's body: wood with golden bands and corners.
        const double lw = outlineFor(w);
        roundedRectPath(cr, 4, 4, w - 8, h - 8, 10);
        fillVertical(cr, palette::wood.lighter(0.1), palette::woodDark, 4, h - 4);
        stroke(cr, lw);
        for (double x : {w * 0.2, w * 0.8}) {
            cairo_rectangle(cr, x - 9, 5, 18, h - 10);
            fillVertical(cr, palette::yellow.lighter(0.3), palette::gold, 4, h - 4);
            stroke(cr, lw * 0.6);
        }
        cairo_rectangle(cr, 6, 8, w - 12, 6);
        fillFlat(cr, palette::outline.alpha(0.25), false);
        break;
    }
    case 47:
    case 48: {
        // The lid: shut, a rounded dome; open, standing up behind the body with its dark inside showing.
        const double lw = outlineFor(w);
        const bool open = c.quad == 48;
        cairo_move_to(cr, 4, h - 4);
        cairo_line_to(cr, 4, h * 0.55);
        cairo_curve_to(cr, 4, 4, w - 4, 4, w - 4, h * 0.55);
        cairo_line_to(cr, w - 4, h - 4);
        cairo_close_path(cr);
        fillVertical(cr, palette::wood.lighter(open ? 0 : 0.25), palette::wood.darker(open ? 0.3 : 0.05), 4, h);
        stroke(cr, lw);
        if (open) {
            roundedRectPath(cr, 16, h * 0.4, w - 32, h * 0.55, 10);
            fillVertical(cr, palette::woodDark.darker(0.4), palette::woodDark.darker(0.1), h * 0.4, h);
        }
        for (double x : {w * 0.2, w * 0.8}) {
            cairo_rectangle(cr, x - 9, h * 0.18, 18, h * 0.82 - 4);
            fillVertical(cr, palette::yellow.lighter(0.3), palette::gold, 0, h);
            stroke(cr, lw * 0.6);
        }
        break;
    }
    case 49: {
        // The padlock.
        const double lw = outlineFor(w * 2);
        cairo_arc(cr, cx, h * 0.38, w * 0.28, std::numbers::pi, 2 * std::numbers::pi);
        stroke(cr, 6, palette::stone.darker(0.2));
        roundedRectPath(cr, 4, h * 0.36, w - 8, h * 0.6, 6);
        fillVertical(cr, palette::yellow.lighter(0.3), palette::gold, h * 0.36, h);
        stroke(cr, lw);
        ellipsePath(cr, cx, h * 0.6, 4, 4);
        cairo_rectangle(cr, cx - 2, h * 0.6, 4, 9);
        fillFlat(cr, palette::outline, false);
        break;
    }
    case 50:
        groundShadow(cr, cx, cy, w / 2 - 2, h / 2 - 2, 0.35);
        break;
    case 51:
        // The way's empty slot: a pale star outline.
        starPath(cr, cx, cy + 1, m * 0.42, m * 0.22, 5, 0.4);
        fillFlat(cr, palette::white.alpha(0.22));
        stroke(cr, outlineFor(m * 2), palette::cream.alpha(0.75));
        break;
    case 73:
        break; // the hint text's box: only its size counts
    default: {
        // Confetti (54-72): bits of the palette.
        const Colour col = bright[c.quad % 6];
        if (c.quad % 2) {
            ellipsePath(cr, cx, cy, m / 2 - 2, m / 2 - 2);
        } else {
            roundedRectPath(cr, 2, h * 0.25, w - 4, h * 0.5, 2);
        }
        fillFlat(cr, col);
        stroke(cr, outlineFor(m * 2));
        break;
    }
    }
}

// A heap of stardust crystals (n of them) or of hint bulbs, for the store's packs, filling a w x h box.
void packPicture(cairo_t* cr, double w, double h, int n, bool hints) {
    Random rnd(hints ? 24 + n : 17 + n);
    const double s = std::min(w, h) * (n <= 2 ? 0.62 : n <= 4 ? 0.5 : 0.42);
    if (n >= 4) {
        glow(cr, w / 2, h * 0.6, std::min(w, h) * 0.5, hints ? palette::yellow : palette::purple.lighter(0.3), 0.6);
    }
    // Back row first, from the top of the heap down to its front.
    for (int i = n - 1; i >= 0; --i) {
        const double row = std::floor(std::sqrt(double(i)));
        const double x = w / 2 + (rnd.between(-1, 1)) * w * 0.08 * row + (i % 2 ? 1 : -1) * row * s * 0.35;
        const double y = h * 0.62 - row * s * 0.28 + (i == 0 ? s * 0.1 : 0);
        rewardIcon(cr, std::clamp(x, s / 2, w - s / 2), y, s, hints ? 0 : 2);
    }
}

// shop (192): the store window. The frame (2) holds the board (1), the list's well (9, 10, 11 and the mirrored 4),
// the bottom lip (8), the tabs (5 open on the left, 0 closed on the right) and their icon places (66, 67) and sale
// badges (77, 78), the close button's place (69), the banner's place (76) and the text boxes; a card (12) has its
// picture (34), quantity (74), price (64), labels (52-55) and glow (82). 17-28 are the packs' pictures (stardust
// from the largest heap down, then hints), 13-16 the cards' backs (plain, best, popular, sale), 29-30 the buy
// buttons, 31-33 the ribbons' bands, 35-51 and 56 the pieces the store tree (77) builds its cards and banners from,
// 80-81 the sale badge.
void shop(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, m = std::min(w, h);
    const int q = c.quad;
    if (q >= 17 && q <= 23) {
        packPicture(cr, w, h, 23 - q + 1, false);
        return;
    }
    if (q >= 24 && q <= 28) {
        packPicture(cr, w, h, 28 - q + 1, true);
        return;
    }
    switch (q) {
    case 0:
    case 5: {
        const bool open = q == 5;
        const Colour base = open ? palette::cream : palette::sand.darker(0.1);
        cairo_move_to(cr, 4, h);
        cairo_line_to(cr, 4, 24);
        cairo_arc(cr, 24, 24, 20, std::numbers::pi, 1.5 * std::numbers::pi);
        cairo_arc(cr, w - 24, 24, 20, 1.5 * std::numbers::pi, 2 * std::numbers::pi);
        cairo_line_to(cr, w - 4, h);
        fillVertical(cr, base.lighter(0.3), base, 0, h);
        stroke(cr, kOutline);
        break;
    }
    case 1:
        // The popups' board cross-section, widened to the window.
        cairo_save(cr);
        cairo_scale(cr, w / kFrameW, 1);
        frameSlice(cr, -1, h + 2);
        cairo_restore(cr);
        break;
    case 2:
        break; // the window's frame: only its place counts
    case 4: {
        roundedRectPath(cr, 2, 2, w - 4, h - 4, 18);
        fillVertical(cr, palette::sky.lighter(0.75), palette::sky.lighter(0.55), 0, h);
        stroke(cr, 3, palette::sand.darker(0.3));
        break;
    }
    case 8:
        roundedRectPath(cr, 2, -30, w - 4, h + 26, 30);
        cairo_clip_preserve(cr);
        fillVertical(cr, palette::sand.lighter(0.2), palette::sand.darker(0.15), 0, h);
        stroke(cr, kOutline * 2);
        break;
    case 9:
    case 10:
        cairo_rectangle(cr, 0, q == 9 ? 6 : -1, w, h + 2);
        fillFlat(cr, palette::cream.darker(0.05), false);
        cairo_rectangle(cr, 0, q == 9 ? 6 : -1, 3, h + 2);
        cairo_rectangle(cr, w - 3, q == 9 ? 6 : -1, 3, h + 2);
        if (q == 9) {
            cairo_rectangle(cr, 0, 6, w, 3);
        }
        fillFlat(cr, palette::sand.darker(0.25), false);
        break;
    case 11:
        cairo_rectangle(cr, 0, 0, 10, h);
        cairo_rectangle(cr, w - 10, 0, 10, h);
        fillFlat(cr, palette::outline.alpha(0.08), false);
        break;
    case 13:
    case 14:
    case 15:
    case 16: {
        const Colour backs[] = {palette::cream, palette::yellow.lighter(0.6), palette::sky.lighter(0.6),
                                palette::rose.lighter(0.4)};
        const Colour rims[] = {palette::sand, palette::gold, palette::blue.lighter(0.3), palette::red.lighter(0.2)};
        panel(cr, 4, 4, w - 8, h - 8, backs[q - 13], rims[q - 13]);
        break;
    }
    case 29:
    case 30:
        glossyButton(cr, 3, 3, w - 6, h - 6, q == 29 ? palette::green : palette::orange);
        break;
    case 31:
    case 32:
    case 33: {
        // The label's band; the tree lays the folded ends (35, 36) and tails (37) behind it.
        const Colour base = q == 31 ? palette::gold : q == 32 ? palette::blue : palette::red;
        const double lw = outlineFor(h * 1.6), y0 = h * 0.14, bh = h * 0.7;
        cairo_move_to(cr, 3, y0);
        cairo_curve_to(cr, w * 0.3, y0 - h * 0.1, w * 0.7, y0 - h * 0.1, w - 3, y0);
        cairo_line_to(cr, w - 3, y0 + bh);
        cairo_curve_to(cr, w * 0.7, y0 + bh - h * 0.1, w * 0.3, y0 + bh - h * 0.1, 3, y0 + bh);
        cairo_close_path(cr);
        fillVertical(cr, base.lighter(0.25), base.darker(0.08), y0, y0 + bh);
        stroke(cr, lw);
        cairo_move_to(cr, 3 + lw, y0 + bh * 0.2);
        cairo_curve_to(cr, w * 0.3, y0 + bh * 0.05, w * 0.7, y0 + bh * 0.05, w - 3 - lw, y0 + bh * 0.2);
        stroke(cr, lw * 0.6, palette::white.alpha(0.45));
        break;
    }
    case 35:
    case 36: {
        // A folded end, notched on its outer side; drawn light so that the tree can tint it to its ribbon.
        const int side = q == 35 ? -1 : 1;
        const double outer = side < 0 ? 3 : w - 3, inner = side < 0 ? w - 2 : 2;
        cairo_move_to(cr, inner, 4);
        cairo_line_to(cr, outer, 4);
        cairo_line_to(cr, outer - side * w * 0.4, h / 2);
        cairo_line_to(cr, outer, h - 4);
        cairo_line_to(cr, inner, h - 4);
        cairo_close_path(cr);
        fillVertical(cr, palette::white.darker(0.12), palette::white.darker(0.3), 4, h - 4);
        stroke(cr, outlineFor(h * 1.6));
        break;
    }
    case 37:
        // A hanging tail with a swallow-tail cut.
        cairo_move_to(cr, 3, 2);
        cairo_line_to(cr, w - 3, 2);
        cairo_line_to(cr, w - 3, h - 3);
        cairo_line_to(cr, w / 2, h - 12);
        cairo_line_to(cr, 3, h - 3);
        cairo_close_path(cr);
        fillVertical(cr, palette::white.darker(0.3), palette::white.darker(0.1), 2, h);
        stroke(cr, outlineFor(w * 2.4));
        break;
    case 38:
        // The fold where a ribbon wraps round the card's edge.
        cairo_move_to(cr, 3, 3);
        cairo_line_to(cr, w - 3, 3);
        cairo_line_to(cr, w - 3, h - 3);
        cairo_close_path(cr);
        fillFlat(cr, palette::white.darker(0.4));
        stroke(cr, outlineFor(m * 2.4));
        break;
    case 39: {
        // The best deal's crown.
        const double b = h - 6, t = 6;
        cairo_move_to(cr, 6, b);
        cairo_line_to(cr, 4, t + 8);
        cairo_line_to(cr, w * 0.3, h * 0.45);
        cairo_line_to(cr, w * 0.5, t);
        cairo_line_to(cr, w * 0.7, h * 0.45);
        cairo_line_to(cr, w - 4, t + 8);
        cairo_line_to(cr, w - 6, b);
        cairo_close_path(cr);
        fillVertical(cr, palette::yellow.lighter(0.3), palette::gold, t, b);
        stroke(cr, outlineFor(m * 2));
        for (int i = 0; i < 3; ++i) {
            const double gx = w * (0.3 + 0.2 * i), r = i == 1 ? 4.5 : 3.5;
            ellipsePath(cr, gx, b - 9, r, r);
            fillFlat(cr, i == 1 ? palette::red : palette::sky);
            stroke(cr, 1.5);
        }
        break;
    }
    case 40: {
        const double r = m / 2 - 3;
        ellipsePath(cr, cx, cy, r, r);
        fillVertical(cr, palette::white, palette::cream, cy - r, cy + r);
        stroke(cr, outlineFor(m * 2));
        cairo_move_to(cr, cx, cy - r * 0.6);
        cairo_line_to(cr, cx, cy);
        cairo_line_to(cr, cx + r * 0.45, cy + r * 0.25);
        stroke(cr, 2.5, palette::red);
        break;
    }
    case 41:
        roundedRectPath(cr, 2, 2, w - 4, h - 4, 6);
        fillVertical(cr, palette::cream.lighter(0.4), palette::cream.darker(0.06), 2, h - 2);
        stroke(cr, outlineFor(h * 2), palette::sand.darker(0.45));
        break;
    case 42:
        roundedRectPath(cr, 6, 0, w - 12, h - 2, 4);
        fillFlat(cr, palette::sand.darker(0.35), false);
        break;
    case 43:
        roundedRectPath(cr, 3, 3, w - 6, h - 6, 8);
        fillVertical(cr, palette::red.lighter(0.3), palette::red.darker(0.08), 3, h - 3);
        stroke(cr, outlineFor(h * 1.6));
        cairo_move_to(cr, 10, 9);
        cairo_line_to(cr, w - 10, 9);
        stroke(cr, 2.5, palette::white.alpha(0.4));
        break;
    case 44: {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, w / 2, h / 2);
        cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(p, 0, 0.1, 0.05, 0.1, 0.45);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.1, 0.05, 0.1, 0);
        cairo_set_source(cr, p);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_restore(cr);
        break;
    }
    case 45:
        // The quantity's tag, with its punched hole on the left: dark card, so that the quantity's pale text reads.
        cairo_move_to(cr, 16, 3);
        cairo_line_to(cr, w - 3, 3);
        cairo_line_to(cr, w - 3, h - 3);
        cairo_line_to(cr, 16, h - 3);
        cairo_line_to(cr, 3, h / 2);
        cairo_close_path(cr);
        fillVertical(cr, palette::wood.darker(0.05), palette::woodDark.darker(0.1), 3, h - 3);
        stroke(cr, outlineFor(h * 2.2));
        ellipsePath(cr, 15, h / 2, 4, 4);
        fillFlat(cr, palette::cream);
        stroke(cr, 1.5);
        break;
    case 46:
        // The tag's end curling up.
        cairo_move_to(cr, 2, 3);
        cairo_curve_to(cr, w * 0.9, 3, w - 2, h * 0.3, w - 4, h * 0.55);
        cairo_curve_to(cr, w * 0.5, h * 0.45, w * 0.4, h * 0.8, 2, h - 3);
        cairo_close_path(cr);
        fillVertical(cr, palette::sand.lighter(0.2), palette::sand.darker(0.1), 3, h - 3);
        stroke(cr, outlineFor(h * 2.2));
        break;
    case 47:
        roundedRectPath(cr, 3, 6, w - 6, h - 9, (h - 9) * 0.42);
        fillFlat(cr, palette::outline.alpha(0.35));
        break;
    case 48:
        sparkle(cr, cx, cy, m / 2 - 1, palette::white);
        break;
    case 49:
    case 50: {
        // A banner's paper, with a few stars printed in its corners.
        cairo_rectangle(cr, 0, 3, w, h - 6);
        fillVertical(cr, palette::cream.lighter(0.3), palette::sand.lighter(0.25), 3, h - 3);
        cairo_move_to(cr, 0, 3);
        cairo_line_to(cr, w, 3);
        cairo_move_to(cr, 0, h - 3);
        cairo_line_to(cr, w, h - 3);
        stroke(cr, outlineFor(h * 2));
        const double s = h * (q == 49 ? 0.13 : 0.2);
        for (int side = -1; side <= 1; side += 2) {
            star(cr, cx + side * (w / 2 - s * 2.2), cy, s);
        }
        break;
    }
    case 51: {
        // A paper roll standing upright: a cylinder with its rolled top showing.
        roundedRectPath(cr, 3, 8, w - 6, h - 16, (w - 6) / 2);
        cairo_pattern_t* p = cairo_pattern_create_linear(3, 0, w - 3, 0);
        const Colour edge = palette::sand.darker(0.2), mid = palette::cream.lighter(0.5);
        cairo_pattern_add_color_stop_rgb(p, 0, edge.r, edge.g, edge.b);
        cairo_pattern_add_color_stop_rgb(p, 0.45, mid.r, mid.g, mid.b);
        cairo_pattern_add_color_stop_rgb(p, 1, edge.r, edge.g, edge.b);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        stroke(cr, outlineFor(w * 2.4));
        for (int end = 0; end < 2; ++end) {
            const double ey = end ? h - 10 : 10;
            ellipsePath(cr, cx, ey, w / 2 - 4, 5);
            fillFlat(cr, palette::wood);
            stroke(cr, 2);
        }
        break;
    }
    case 56:
        // The banners' trim: a ribbon of little triangles.
        cairo_rectangle(cr, 0, 2, w, h - 4);
        fillFlat(cr, palette::red.lighter(0.1), false);
        for (double x = 0; x < w; x += 16) {
            cairo_move_to(cr, x, 2);
            cairo_line_to(cr, x + 8, h - 2);
            cairo_line_to(cr, x + 16, 2);
        }
        cairo_close_path(cr);
        fillFlat(cr, palette::yellow, false);
        cairo_move_to(cr, 0, 2);
        cairo_line_to(cr, w, 2);
        cairo_move_to(cr, 0, h - 2);
        cairo_line_to(cr, w, h - 2);
        stroke(cr, 2);
        break;
    case 80:
        glow(cr, cx, cy, m / 2, palette::yellow, 0.8);
        break;
    case 81:
        starPath(cr, cx, cy, m / 2 - 3, m * 0.36, 12, 0.2);
        fillRadial(cr, palette::red.lighter(0.3), palette::red, cx, cy - m * 0.1, cx, cy, m / 2);
        stroke(cr, outlineFor(m));
        text(cr, "%", cx, cy, m * 0.42);
        break;
    case 82:
        glow(cr, cx, cy, m / 2, palette::white, 0.7);
        break;
    case 34:
    case 52:
    case 53:
    case 54:
    case 55:
    case 60:
    case 61:
    case 62:
    case 64:
    case 66:
    case 67:
    case 69:
    case 74:
    case 76:
    case 77:
    case 78:
    case 83:
    case 12:
        break; // places and text boxes
    default: {
        // Small decorations of the store: coins of stardust light and sparkles.
        if (q % 2) {
            sparkle(cr, cx, cy, m / 2 - 1, palette::lilac);
        } else {
            rewardIcon(cr, cx, cy, m, 2);
        }
        break;
    }
    }
}

// coppa_screen_new (138): the age question. 11 the title's box at the top, 6-7 the information button (up, down)
// and 9 its text box, 0 the left half of the age roller (mirrored for the right), 1 the roller's visible window,
// 3 a row's height, 4 the glass over the chosen row, 5 the warning's plate and 8 its text box, 10 the continue
// button's place, 2 the hero wondering at the bottom left, 12 the screen.
void coppaScreen(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0: {
        // Half a drum: rounded on the left, open on the right where its mirror joins it.
        cairo_move_to(cr, w + 2, 3);
        cairo_line_to(cr, 30, 3);
        cairo_arc_negative(cr, 30, 33, 30 - 3, -std::numbers::pi / 2, -std::numbers::pi);
        cairo_line_to(cr, 3, h - 33);
        cairo_arc_negative(cr, 30, h - 33, 30 - 3, std::numbers::pi, std::numbers::pi / 2);
        cairo_line_to(cr, w + 2, h - 3);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        const Colour edge = palette::sand.darker(0.25), mid = palette::cream.lighter(0.5);
        cairo_pattern_add_color_stop_rgb(p, 0, edge.r, edge.g, edge.b);
        cairo_pattern_add_color_stop_rgb(p, 0.5, mid.r, mid.g, mid.b);
        cairo_pattern_add_color_stop_rgb(p, 1, edge.r, edge.g, edge.b);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        stroke(cr, kOutline);
        break;
    }
    case 4:
        cairo_rectangle(cr, 6, 4, w - 12, h - 8);
        fillVertical(cr, palette::white.alpha(0.55), palette::sky.lighter(0.5).alpha(0.35), 4, h - 4);
        stroke(cr, 3.5, palette::orange);
        for (int side = -1; side <= 1; side += 2) {
            const double x = side < 0 ? 2 : w - 2;
            cairo_move_to(cr, x, h / 2 - 12);
            cairo_line_to(cr, x - side * 16, h / 2);
            cairo_line_to(cr, x, h / 2 + 12);
            cairo_close_path(cr);
            fillFlat(cr, palette::orange);
            stroke(cr, 2.5);
        }
        break;
    case 5:
        panel(cr, 4, 4, w - 8, h - 8, palette::rose.lighter(0.5), palette::pink);
        break;
    case 6:
    case 7:
        glossyButton(cr, 4, c.quad == 7 ? 8 : 4, w - 8, h - 12,
                     c.quad == 7 ? palette::cream.darker(0.1) : palette::cream);
        break;
    case 2: {
        Gobbo g;
        g.x = w / 2;
        g.y = h / 2 + 10;
        g.size = w * 0.62;
        g.eyes = GobboEyes::Puzzled;
        g.mouth = GobboMouth::Puzzled;
        g.lookX = 0.6;
        g.lookY = -0.5;
        drawGobbo(cr, g);
        break;
    }
    default:
        break; // boxes and places
    }
}

// An energy bolt in teal, centred, s tall.
void bolt(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx + s * 0.12, cy - s * 0.5);
    cairo_line_to(cr, cx - s * 0.3, cy + s * 0.08);
    cairo_line_to(cr, cx - s * 0.02, cy + s * 0.08);
    cairo_line_to(cr, cx - s * 0.14, cy + s * 0.5);
    cairo_line_to(cr, cx + s * 0.3, cy - s * 0.1);
    cairo_line_to(cr, cx + s * 0.02, cy - s * 0.1);
    cairo_close_path(cr);
    fillVertical(cr, palette::teal.lighter(0.5), palette::teal.darker(0.1), cy - s * 0.5, cy + s * 0.5);
    stroke(cr, outlineFor(s * 1.2));
}

// energy (97): the hero's energy popup. 0 its content, 24 the title's box, 10 the header with 11 the hero's bowl,
// 7 the countdown's plate with 9 its clock and 8 its text box, 12 the bar's plate with the bar (13 back, 14 fill,
// 17 end, 19 the bolt at its start, 18 the full mark), 1 and 2 the refill and video buttons' places, 3 the tag at
// their faces' right end, 5 the refill icon's box, 6 the price's box, 4 the video icon; the hero sitting on the
// header's right beside his bowl, in parts for the energy tree: 15 body, 16 tuft, 20 left hand, 21 left eye, 22 left
// pupil, 23 mouth, 25 tongue.
constexpr double kEnergyHeroX = 440, kEnergyHeroY = 352, kEnergyHeroSize = 96;
void energy(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, m = std::min(w, h);
    switch (c.quad) {
    case 3:
        panel(cr, 4, 4, w - 8, h - 8, palette::white, palette::sky);
        break;
    case 4:
        roundedRectPath(cr, 6, 8, w - 12, h - 16, 10);
        fillVertical(cr, palette::purple.lighter(0.2), palette::purple.darker(0.1), 8, h - 8);
        stroke(cr, outlineFor(m));
        icon(cr, Icon::Play, cx, cy, m * 0.5);
        break;
    case 7:
        roundedRectPath(cr, 3, 3, w - 6, h - 8, (h - 8) / 2);
        fillVertical(cr, palette::night.lighter(0.2), palette::night, 0, h);
        stroke(cr, outlineFor(h));
        break;
    case 9: {
        const double r = m / 2 - 3;
        ellipsePath(cr, cx, cy, r, r);
        fillVertical(cr, palette::white, palette::cream, cy - r, cy + r);
        stroke(cr, outlineFor(m));
        cairo_move_to(cr, cx, cy - r * 0.6);
        cairo_line_to(cr, cx, cy);
        cairo_line_to(cr, cx + r * 0.45, cy + r * 0.2);
        stroke(cr, outlineFor(m) * 0.8);
        break;
    }
    case 10:
        ribbon(cr, h * 0.35, h * 0.2, w - h * 0.7, h * 0.55, palette::teal);
        break;
    case 11: {
        // The hero's bowl, empty and waiting.
        ellipsePath(cr, cx, h * 0.45, w * 0.42, h * 0.14);
        fillFlat(cr, palette::mouth.lighter(0.2));
        stroke(cr, outlineFor(m));
        cairo_move_to(cr, cx - w * 0.42, h * 0.45);
        cairo_curve_to(cr, cx - w * 0.4, h * 0.95, cx + w * 0.4, h * 0.95, cx + w * 0.42, h * 0.45);
        cairo_curve_to(cr, cx + w * 0.3, h * 0.6, cx - w * 0.3, h * 0.6, cx - w * 0.42, h * 0.45);
        fillVertical(cr, palette::orange.lighter(0.3), palette::orange.darker(0.1), h * 0.45, h * 0.9);
        stroke(cr, outlineFor(m));
        break;
    }
    case 12:
        roundedRectPath(cr, 3, 3, w - 6, h - 8, (h - 8) / 2);
        fillVertical(cr, palette::sand.lighter(0.2), palette::sand, 0, h);
        stroke(cr, outlineFor(h));
        break;
    case 13:
        roundedRectPath(cr, 2, 2, w - 4, h - 4, (h - 4) / 2);
        fillFlat(cr, palette::night.alpha(0.55));
        stroke(cr, 2.5);
        break;
    case 14:
        roundedRectPath(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
        fillVertical(cr, palette::teal.lighter(0.45), palette::teal.darker(0.1), 4, h - 4, false);
        roundedRectPath(cr, 10, 7, w - 20, (h - 8) * 0.3, (h - 8) * 0.15);
        fillFlat(cr, palette::white.alpha(0.45), false);
        break;
    case 17:
        ellipsePath(cr, cx, cy, w / 2 - 2, h / 2 - 6);
        fillFlat(cr, palette::teal.lighter(0.3));
        stroke(cr, 2.5);
        break;
    case 18:
        star(cr, cx, cy, m * 0.42);
        break;
    case 19:
        bolt(cr, cx, cy, m * 0.9);
        break;
    case 15:
    case 16:
    case 20:
    case 21:
    case 22:
    case 23:
    case 25: {
        // The hero's parts for the energy tree (8), each at its place in the picture so that they stack into him;
        // one hand, eye and pupil serve both sides (the tree mirrors them).
        c.pictureSpace();
        Gobbo g;
        g.x = kEnergyHeroX;
        g.y = kEnergyHeroY;
        g.size = kEnergyHeroSize;
        const unsigned parts[] = {kGobboBody | kGobboCheeks,
                                  kGobboTop,
                                  0,
                                  0,
                                  0,
                                  kGobboHands,
                                  kGobboEyes,
                                  kGobboPupils,
                                  kGobboMouth,
                                  0,
                                  kGobboTongue};
        g.parts = parts[c.quad - 15];
        if (c.quad == 25) {
            g.mouth = GobboMouth::Open;
        }
        if (c.quad >= 20 && c.quad <= 22) {
            cairo_rectangle(cr, 0, 0, kEnergyHeroX, 960);
            cairo_clip(cr);
        }
        drawGobbo(cr, g);
        break;
    }
    default:
        break; // places and boxes
    }
}

// ---- the menus' kit: the rest of the UI's images are made of the same few pieces. Each image lists one piece a
// quad (the last piece repeats for quads past the list).
enum class Kit {
    None,      // a place or a text box: nothing drawn
    Board,     // a cream panel
    DarkBoard, // a night panel
    Ribbon,    // a title ribbon of the colour
    Wide,      // a wide glossy button of the colour, its icon when given
    Square,    // a rounded square button of the colour with its icon
    Round,     // a round button of the colour with its icon
    Star,
    Glow,
    Sparkle,
    Badge,   // a small round badge of the colour
    Mark,    // the red "off" cross
    Hero,    // the hero, happy
    Candy,   // the candy
    Tile,    // the menus' seamless pattern
    Shade,   // a soft dark frame for the whole screen
    Corner,  // leaves growing from the top left corner
    Strip,   // a bar across the bottom of the screen
    Spinner, // a ring of dots
    Picture, // a framed picture: hills under a sky
    Gift,
    Flask,     // the potion flask, full
    Bubble,    // a bubble of the potion
    Burst,     // a bubble's pop: a ring of drops
    TileFrame, // the left half of a tile's wooden frame, open on the right where its mirror image joins
    Fade,      // a dark shade fading out upwards
    NewBadge,  // a red tag saying "NEW"
    Offline,   // a board with a grey cloud and a red cross: no connection
    TrackHalf, // the left half of a switch's track, open on the right like TileFrame
};

struct Piece {
    Kit kit;
    Colour colour = palette::orange;
    int icon = -1; // an Icon, or -1 for none
};

void kitPiece(cairo_t* cr, double w, double h, const Piece& p, int quad) {
    const double cx = w / 2, cy = h / 2, m = std::min(w, h);
    switch (p.kit) {
    case Kit::None:
        break;
    case Kit::Board:
        panel(cr, 4, 4, w - 8, h - 8);
        break;
    case Kit::DarkBoard:
        panel(cr, 4, 4, w - 8, h - 8, palette::night.lighter(0.25), palette::night);
        break;
    case Kit::Ribbon:
        ribbon(cr, h * 0.6, h * 0.15, w - h * 1.2, h * 0.62, p.colour);
        break;
    case Kit::Wide:
        glossyButton(cr, 4, 4, w - 8, h - 8, p.colour);
        if (p.icon >= 0) {
            icon(cr, static_cast<Icon>(p.icon), cx, cy - 3, (h - 8) * 0.5);
        }
        break;
    case Kit::Square:
        glossyButton(cr, 4, 4, w - 8, h - 8, p.colour, m * 0.22);
        if (p.icon >= 0) {
            icon(cr, static_cast<Icon>(p.icon), cx, cy - 3, m * 0.5);
        }
        break;
    case Kit::Round:
        roundButton(cr, cx, cy - 2, m / 2 - 6, p.colour);
        if (p.icon >= 0) {
            icon(cr, static_cast<Icon>(p.icon), cx, cy - 4, m * 0.46);
        }
        break;
    case Kit::Star:
        star(cr, cx, cy + 1, m * 0.44, true);
        break;
    case Kit::Glow:
        glow(cr, cx, cy, m / 2, p.colour, 0.8);
        break;
    case Kit::Sparkle:
        sparkle(cr, cx, cy, m / 2 - 1, p.colour);
        break;
    case Kit::Badge:
        ellipsePath(cr, cx, cy, m / 2 - 3, m / 2 - 3);
        fillVertical(cr, p.colour.lighter(0.3), p.colour.darker(0.1), cy - m / 2, cy + m / 2);
        stroke(cr, outlineFor(m));
        break;
    case Kit::Mark:
        ellipsePath(cr, cx, cy, m / 2 - 3, m / 2 - 3);
        fillFlat(cr, palette::red);
        stroke(cr, outlineFor(m));
        icon(cr, Icon::Close, cx, cy, m * 0.5);
        break;
    case Kit::Hero: {
        Gobbo g;
        g.x = cx;
        g.y = cy + m * 0.06;
        g.size = m * 0.66;
        g.eyes = GobboEyes::Happy;
        g.mouth = GobboMouth::Grin;
        g.handsUp = 1;
        drawGobbo(cr, g);
        break;
    }
    case Kit::Candy:
        candy(cr, cx, cy, m * 0.28, 0.3);
        break;
    case Kit::Tile: {
        // Soft dots on a warm ground, on a grid that wraps, so the tile repeats without a seam.
        cairo_rectangle(cr, -1, -1, w + 2, h + 2);
        fillFlat(cr, p.colour, false);
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                const double x = (col + (row % 2) * 0.5) * w / 4, y = (row + 0.5) * h / 4;
                for (double dx = -w; dx <= w; dx += w) {
                    ellipsePath(cr, x + dx, y, m * 0.05, m * 0.05);
                    fillFlat(cr, palette::white.alpha(0.22), false);
                }
            }
        }
        break;
    }
    case Kit::Shade: {
        cairo_pattern_t* pat = cairo_pattern_create_radial(cx, cy * 0.9, m * 0.3, cx, cy, std::hypot(w, h) * 0.6);
        cairo_pattern_add_color_stop_rgba(pat, 0, palette::outline.r, palette::outline.g, palette::outline.b, 0);
        cairo_pattern_add_color_stop_rgba(pat, 1, palette::outline.r, palette::outline.g, palette::outline.b, 0.45);
        cairo_rectangle(cr, -1, -1, w + 2, h + 2);
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
        break;
    }
    case Kit::Corner: {
        Random rnd(1000 + quad);
        for (int i = 0; i < 7; ++i) {
            const double a = 0.15 + i * 0.2;
            leaf(cr, -6, -6, m * rnd.between(0.45, 0.75), a, i % 2 ? palette::leaf : palette::green);
        }
        break;
    }
    case Kit::Strip:
        cairo_rectangle(cr, -1, 6, w + 2, h);
        fillVertical(cr, p.colour.lighter(0.2), p.colour.darker(0.15), 6, h);
        cairo_move_to(cr, -1, 6);
        cairo_line_to(cr, w + 1, 6);
        stroke(cr, kOutline);
        break;
    case Kit::Spinner:
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4, r = m * 0.34;
            ellipsePath(cr, cx + std::cos(a) * r, cy + std::sin(a) * r, m * 0.08, m * 0.08);
            fillFlat(cr, p.colour.alpha(0.3 + 0.7 * i / 7.0));
        }
        break;
    case Kit::Picture: {
        roundedRectPath(cr, 4, 4, w - 8, h - 8, 10);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        fillVertical(cr, palette::sky, palette::sky.lighter(0.6), 0, h, false);
        cairo_move_to(cr, 0, h * 0.7);
        cairo_curve_to(cr, w * 0.3, h * 0.5, w * 0.6, h * 0.8, w, h * 0.6);
        cairo_line_to(cr, w, h);
        cairo_line_to(cr, 0, h);
        fillVertical(cr, palette::greenLight, palette::leaf, h * 0.5, h, false);
        cairo_restore(cr);
        roundedRectPath(cr, 4, 4, w - 8, h - 8, 10);
        stroke(cr, kOutline * 1.4, palette::wood);
        roundedRectPath(cr, 4, 4, w - 8, h - 8, 10);
        stroke(cr, 2);
        break;
    }
    case Kit::Gift:
        giftBox(cr, cx, cy + m * 0.08, m * 0.95);
        break;
    case Kit::TileFrame: {
        // Drawn past the right edge so the mirrored half joins without a seam; the window stays clear.
        const double border = 14;
        cairo_save(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        roundedRectPath(cr, 4, 4, w + 40, h - 8, 22);
        roundedRectPath(cr, 4 + border, 4 + border, w + 40, h - 8 - 2 * border, 12);
        fillVertical(cr, palette::wood.lighter(0.35), palette::wood.darker(0.1), 4, h - 4);
        cairo_restore(cr);
        roundedRectPath(cr, 4, 4, w + 40, h - 8, 22);
        stroke(cr, kOutline);
        roundedRectPath(cr, 4 + border, 4 + border, w + 40, h - 8 - 2 * border, 12);
        stroke(cr, kOutline * 0.6, palette::wood.darker(0.45));
        break;
    }
    case Kit::TrackHalf:
        glossyButton(cr, 4, 4, w + 60, h - 8, p.colour, (h - 8) / 2);
        break;
    case Kit::Fade: {
        cairo_rectangle(cr, -1, 0, w + 2, h + 1);
        cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgba(pat, 0, palette::outline.r, palette::outline.g, palette::outline.b, 0);
        cairo_pattern_add_color_stop_rgba(pat, 1, palette::outline.r, palette::outline.g, palette::outline.b, 0.4);
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
        break;
    }
    case Kit::NewBadge:
        roundedRectPath(cr, 4, 4, w - 8, h - 8, (h - 8) * 0.45);
        fillVertical(cr, palette::red.lighter(0.3), palette::red.darker(0.1), 4, h - 4);
        stroke(cr, outlineFor(m));
        text(cr, "NEW", cx, cy + 1, (h - 8) * 0.62);
        break;
    case Kit::Offline: {
        panel(cr, 4, 4, w - 8, h - 8);
        const double r = m * 0.16;
        cairo_new_path(cr);
        ellipsePath(cr, cx - r * 1.1, cy + r * 0.2, r, r * 0.8);
        ellipsePath(cr, cx + r * 0.2, cy - r * 0.35, r * 1.25, r * 1.1);
        ellipsePath(cr, cx + r * 1.3, cy + r * 0.25, r * 0.9, r * 0.75);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        fillVertical(cr, palette::white, palette::stone.lighter(0.3), cy - r * 1.5, cy + r, false);
        ellipsePath(cr, cx + r * 1.6, cy + r * 0.9, r * 0.62, r * 0.62);
        fillFlat(cr, palette::red);
        stroke(cr, outlineFor(m));
        icon(cr, Icon::Close, cx + r * 1.6, cy + r * 0.9, r * 0.7);
        break;
    }
    case Kit::Flask:
        cairo_save(cr);
        cairo_scale(cr, w / 178, h / 200);
        flask(cr, true);
        cairo_restore(cr);
        break;
    case Kit::Bubble:
        ellipsePath(cr, cx, cy, m / 2 - 2, m / 2 - 2);
        fillRadial(cr, palette::white.alpha(0.2), p.colour.lighter(0.4).alpha(0.6), cx, cy, cx, cy, m / 2);
        stroke(cr, outlineFor(m), palette::white.alpha(0.9));
        ellipsePath(cr, cx - m * 0.17, cy - m * 0.17, m * 0.12, m * 0.09);
        fillFlat(cr, palette::white, false);
        break;
    case Kit::Burst:
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4 + 0.2, r = m * 0.36;
            ellipsePath(cr, cx + std::cos(a) * r, cy + std::sin(a) * r, m * 0.07, m * 0.07);
            fillFlat(cr, p.colour.lighter(0.4), false);
        }
        ellipsePath(cr, cx, cy, m * 0.22, m * 0.22);
        stroke(cr, m * 0.04, palette::white.alpha(0.8));
        break;
    }
}

struct KitImage {
    const char* stem;
    std::vector<Piece> pieces;
};

const Piece kRoundFaces[] = {
    {Kit::Round, palette::green, int(Icon::Play)},
    {Kit::Round, palette::sky, int(Icon::Pause)},
    {Kit::Round, palette::orange, int(Icon::Restart)},
    {Kit::Round, palette::blue, int(Icon::Music)},
    {Kit::Round, palette::blue, int(Icon::Sound)},
    {Kit::Round, palette::stone, int(Icon::Gear)},
    {Kit::Round, palette::sky, int(Icon::Home)},
    {Kit::Round, palette::orange, int(Icon::Back)},
    {Kit::Round, palette::green, int(Icon::Next)},
    {Kit::Round, palette::pink, int(Icon::Shop)},
    {Kit::Round, palette::leaf, int(Icon::Map)},
    {Kit::Round, palette::yellow, int(Icon::Hint)},
    {Kit::Round, palette::stone, int(Icon::Lock)},
    {Kit::Round, palette::green, int(Icon::Plus)},
    {Kit::Mark},
    {Kit::Round, palette::green, int(Icon::Check)},
    {Kit::Round, palette::red, int(Icon::Close)},
};

const std::vector<KitImage>& kitImages() {
    static const std::vector<KitImage> images = [] {
        const Colour faces[] = {palette::green,  palette::orange, palette::sky,  palette::pink,
                                palette::purple, palette::yellow, palette::teal, palette::blue};
        std::vector<KitImage> v;
        KitImage round{"button_round", {}};
        for (int i = 0; i < 29; ++i) {
            round.pieces.push_back(kRoundFaces[i % 17]);
        }
        round.pieces[14] = {Kit::Mark};
        v.push_back(round);
        KitImage longs{"button_long", {}}, shorts{"button_short", {}}, squares{"button_square", {}};
        for (int i = 0; i < 11; ++i) {
            longs.pieces.push_back({Kit::Wide, faces[i % 8]});
            shorts.pieces.push_back({Kit::Wide, faces[(i + 2) % 8]});
            squares.pieces.push_back({Kit::Square, faces[(i + 4) % 8], int(kRoundFaces[i].icon)});
        }
        v.push_back(longs);
        v.push_back(shorts);
        v.push_back(squares);
        v.push_back({"button_google",
                     {{Kit::Wide, palette::green, int(Icon::Check)},
                      {Kit::Wide, palette::green.darker(0.12), int(Icon::Check)},
                      {Kit::Square, palette::purple, -1},
                      {Kit::Star}}});
        v.push_back({"common_screen",
                     {{Kit::None},
                      {Kit::Tile, palette::purple.lighter(0.15)},
                      {Kit::Corner},
                      {Kit::None},
                      {Kit::Ribbon, palette::pink},
                      {Kit::Board},
                      {Kit::Sparkle, palette::lilac},
                      {Kit::Glow, palette::purple.lighter(0.3)}}});
        v.push_back({"common_screen_shading", {{Kit::Shade}}});
        v.push_back({"banner_bar",
                     {{Kit::Strip, palette::night},
                      {Kit::Round, palette::red, int(Icon::Close)},
                      {Kit::Badge, palette::yellow},
                      {Kit::Sparkle, palette::white}}});
        v.push_back({"about",
                     {{Kit::Board},
                      {Kit::Ribbon, palette::blue},
                      {Kit::Hero},
                      {Kit::Candy},
                      {Kit::Wide, palette::green},
                      {Kit::Wide, palette::sky},
                      {Kit::Round, palette::orange, int(Icon::Back)},
                      {Kit::Star},
                      {Kit::Sparkle, palette::yellow},
                      {Kit::None}}});
        // The thanks text is red and sits on the ribbon: a light ribbon keeps it readable; quad 4 is its box.
        v.push_back({"thanks",
                     {{Kit::Board},
                      {Kit::Ribbon, palette::yellow.lighter(0.35)},
                      {Kit::Hero},
                      {Kit::Candy},
                      {Kit::None},
                      {Kit::Glow, palette::yellow},
                      {Kit::Sparkle, palette::white}}});
        v.push_back({"reset",
                     {{Kit::Board},
                      {Kit::Ribbon, palette::red},
                      {Kit::Wide, palette::red},
                      {Kit::Wide, palette::green},
                      {Kit::None}}});
        v.push_back(
            {"progress", {{Kit::Board}, {Kit::Badge, palette::night}, {Kit::Wide, palette::teal}, {Kit::Star}}});
        v.push_back({"settings",
                     {{Kit::Board},
                      {Kit::None},
                      {Kit::Ribbon, palette::sky},
                      {Kit::Round, palette::blue, int(Icon::Music)},
                      {Kit::Round, palette::blue, int(Icon::Sound)},
                      {Kit::Round, palette::stone, int(Icon::Gear)},
                      {Kit::Wide, palette::sky},
                      {Kit::Wide, palette::orange},
                      {Kit::Mark},
                      {Kit::Sparkle, palette::white},
                      {Kit::None}}});
        v.push_back({"language", {{Kit::Board}, {Kit::Ribbon, palette::sky}}}); // its flags: languageAtlas
        // The cartoon screen: switch, boards, tile frames and badges; unnamed places draw nothing.
        // The switch's track is dark, so that the orange caption beside the knob reads on it.
        KitImage ftp{"ftp_player_new",
                     {{Kit::None},
                      {Kit::TrackHalf, palette::night},
                      {Kit::Round, palette::yellow},
                      {Kit::None},
                      {Kit::None},
                      {Kit::Ribbon, palette::orange},
                      {Kit::Star},
                      {Kit::Fade},
                      {Kit::Sparkle, palette::white},
                      {Kit::Star},
                      {Kit::None},
                      {Kit::None},
                      {Kit::Hero},
                      {Kit::TileFrame},
                      {Kit::TileFrame},
                      {Kit::None},
                      {Kit::Badge, palette::blue},
                      {Kit::None},
                      {Kit::NewBadge}}};
        for (int i = 19; i < 25; ++i) {
            ftp.pieces.push_back({Kit::Sparkle, faces[i % 8]});
        }
        ftp.pieces.push_back({Kit::Strip, palette::wood});
        ftp.pieces.push_back({Kit::None});
        ftp.pieces.push_back({Kit::None});
        v.push_back(ftp);
        v.push_back({"menu_popup_achiev",
                     {{Kit::Board},
                      {Kit::Ribbon, palette::gold},
                      {Kit::DarkBoard},
                      {Kit::Star},
                      {Kit::Glow, palette::yellow},
                      {Kit::Round, palette::green, int(Icon::Check)}}});
        v.push_back({"menu_popup_achiev_icons",
                     {{Kit::Star}, {Kit::Candy}, {Kit::Hero}, {Kit::Gift}, {Kit::Badge, palette::purple}}});
        v.push_back({"processing_assets",
                     {{Kit::DarkBoard},
                      {Kit::Spinner, palette::teal},
                      {Kit::Hero},
                      {Kit::Sparkle, palette::teal},
                      {Kit::None}}});
        v.push_back({"hint_appearance",
                     {{Kit::Glow, palette::yellow},
                      {Kit::Sparkle, palette::yellow},
                      {Kit::Board},
                      {Kit::Round, palette::yellow, int(Icon::Hint)}}});
        v.push_back({"disconnect_popup", {{Kit::Offline}}});
        v.push_back({"popup_facebook_picture", {{Kit::Picture}}});
        v.push_back({"off_advertising", {{Kit::Board}}});
        v.push_back({"promobanner", {{Kit::Picture}}});
        KitImage promo{"promo",
                       {{Kit::Board}, {Kit::Ribbon, palette::orange}, {Kit::Picture}, {Kit::Wide, palette::green}}};
        for (int i = 4; i < 24; ++i) {
            promo.pieces.push_back(i % 4 == 0   ? Piece{Kit::Star}
                                   : i % 4 == 1 ? Piece{Kit::Sparkle, palette::white}
                                   : i % 4 == 2 ? Piece{Kit::Badge, faces[i % 8]}
                                                : Piece{Kit::Candy});
        }
        promo.pieces[14] = {Kit::None};
        v.push_back(promo);
        v.push_back({"menu_native_ad",
                     {{Kit::Board},
                      {Kit::Picture},
                      {Kit::Wide, palette::green},
                      {Kit::Badge, palette::yellow},
                      {Kit::Round, palette::red, int(Icon::Close)},
                      {Kit::None}}});
        KitImage finale{"endgame_popup_finale",
                        {{Kit::Board},
                         {Kit::Ribbon, palette::gold},
                         {Kit::Hero},
                         {Kit::Candy},
                         {Kit::Glow, palette::yellow},
                         {Kit::Wide, palette::green}}};
        for (int i = 6; i < 32; ++i) {
            finale.pieces.push_back(i % 3 == 0   ? Piece{Kit::Star}
                                    : i % 3 == 1 ? Piece{Kit::Sparkle, faces[i % 8].lighter(0.3)}
                                                 : Piece{Kit::Badge, faces[i % 8]});
        }
        v.push_back(finale);
        KitImage sunline{"shop_bonus_sunline", {{Kit::Glow, palette::yellow}}};
        for (int i = 1; i < 9; ++i) {
            sunline.pieces.push_back(i % 2 ? Piece{Kit::Sparkle, palette::yellow} : Piece{Kit::Glow, palette::orange});
        }
        v.push_back(sunline);
        return v;
    }();
    return images;
}

// tiein_banner (168): the film tie-in's banner at the bottom of the result screen, a cinema marquee: 0 the board
// with its bulbs, 1 the prize button, 2 the film emblem over the board, 3 the caption's ribbon, 4 a bulb's
// twinkle, 5 the button's glow (its size is the banner's tap area). Tree 65 puts them together.
void tieinBanner(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, m = std::min(w, h);
    switch (c.quad) {
    case 0: {
        roundedRectPath(cr, 5, 5, w - 10, h - 10, 26);
        fillVertical(cr, palette::night.lighter(0.25), palette::night.darker(0.15), 5, h - 5);
        stroke(cr, kOutline * 2.2, palette::gold);
        roundedRectPath(cr, 5, 5, w - 10, h - 10, 26);
        stroke(cr, 2.5);
        roundedRectPath(cr, 22, 22, w - 44, h - 44, 16);
        fillFlat(cr, palette::night.lighter(0.1).alpha(0.7));
        stroke(cr, 2, palette::night.darker(0.3));
        // Bulbs along the top and bottom edges.
        for (int row = 0; row < 2; ++row) {
            const double y = row ? h - 13.5 : 13.5;
            for (double x = 36; x <= w - 36; x += 28) {
                ellipsePath(cr, x, y, 4.5, 4.5);
                fillRadial(cr, palette::white, palette::yellow, x - 1, y - 1, x, y, 4.5);
                stroke(cr, 1.2);
            }
        }
        break;
    }
    case 1:
        glossyButton(cr, 4, 4, w - 8, h - 8, palette::gold);
        icon(cr, Icon::Play, cx, cy, m * 0.55);
        break;
    case 2: {
        // A clapperboard in a gold ring.
        const double r = m / 2 - 4;
        ellipsePath(cr, cx, cy, r, r);
        fillRadial(cr, palette::red.lighter(0.3), palette::red.darker(0.1), cx, cy - r * 0.3, cx, cy, r);
        stroke(cr, kOutline * 1.6, palette::gold);
        ellipsePath(cr, cx, cy, r, r);
        stroke(cr, 2.5);
        const double bw = r * 1.1, bh = r * 0.7, bx = cx - bw / 2, by = cy - bh * 0.2;
        cairo_rectangle(cr, bx, by, bw, bh);
        fillFlat(cr, palette::outline);
        stroke(cr, 2);
        cairo_rectangle(cr, bx, by - bh * 0.38, bw, bh * 0.32);
        fillFlat(cr, palette::white);
        stroke(cr, 2);
        for (int i = 0; i < 4; ++i) {
            const double x = bx + bw * (0.08 + 0.25 * i);
            cairo_move_to(cr, x, by - bh * 0.38);
            cairo_line_to(cr, x + bw * 0.12, by - bh * 0.38);
            cairo_line_to(cr, x + bw * 0.05, by - bh * 0.06);
            cairo_line_to(cr, x - bw * 0.07, by - bh * 0.06);
            cairo_close_path(cr);
            fillFlat(cr, palette::outline, false);
        }
        star(cr, cx, by + bh * 0.5, bh * 0.3);
        break;
    }
    case 3:
        ribbon(cr, h * 0.45, h * 0.14, w - h * 0.9, h * 0.6, palette::red);
        break;
    case 4:
        sparkle(cr, cx, cy, m / 2 - 1, palette::yellow.lighter(0.5));
        break;
    case 5:
        roundedRectPath(cr, 2, 2, w - 4, h - 4, (h - 4) / 2);
        fillRadial(cr, palette::white.alpha(0.75), palette::white.alpha(0), cx, cy, cx, cy, w / 2);
        break;
    default:
        break;
    }
}

// popup_more_apps (130): one board drawn in the picture's own coordinates, each piece showing its part of it. The
// bands change only across their length (the top and bottom ones downwards, the sides sideways), so that the edges
// tile without seams; the inside stays clear for the banner's picture.
void gamesBoard(const QuadCanvas& c) {
    if (c.quad >= 6) {
        return;
    }
    c.pictureSpace();
    cairo_t* cr = c.cr;
    const double x = 40, y = 220, w = 560, h = 520, top = 96, side = 24, bottom = 40, radius = 28;
    const double innerTop = y + top, innerBottom = y + h - bottom;
    const Colour band = palette::purple;
    // The board less its inside.
    roundedRectPath(cr, x, y, w, h, radius);
    cairo_rectangle(cr, x + side, innerTop, w - 2 * side, innerBottom - innerTop);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_rectangle(cr, x - 2, y - 2, w + 4, top + 2);
    fillVertical(cr, band.lighter(0.35), band, y, innerTop, false);
    cairo_rectangle(cr, x - 2, innerTop, w + 4, innerBottom - innerTop);
    fillFlat(cr, band, false);
    cairo_rectangle(cr, x - 2, innerBottom, w + 4, bottom + 2);
    fillVertical(cr, band, band.darker(0.25), innerBottom, y + h, false);
    // A light line along each side band.
    for (double lineX : {x + side * 0.4, x + w - side * 0.4}) {
        cairo_move_to(cr, lineX, innerTop);
        cairo_line_to(cr, lineX, innerBottom);
    }
    stroke(cr, 3, band.lighter(0.3));
    cairo_restore(cr);
    // The rim around the picture and the outline, both inside the board's edge.
    cairo_rectangle(cr, x + side - 2, innerTop - 2, w - 2 * side + 4, innerBottom - innerTop + 4);
    stroke(cr, 4, palette::cream);
    roundedRectPath(cr, x + kOutline / 2, y + kOutline / 2, w - kOutline, h - kOutline, radius - kOutline / 2);
    stroke(cr, kOutline);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// promo (166): the kit's pieces, except the strip under a banner (1 its end, 3 its tile) and the result screen
// curtain's own (15-23): 15 the top bar's tile and 16 its right end (mirrored to the left), bands that change only
// downwards so that the tiles repeat without seams; 17 the eyelet the rope hangs from; 18 the hook the player pulls;
// 20 the soft shadow under the strip's corner; 19, 21, 22 and 23 are places (the hook's, the eyelet's, the close
// button's and the caption's) and draw nothing.
void curtainBand(cairo_t* cr, double w, double h, bool end) {
    const Colour band = palette::purple;
    const double rim = 6;
    if (end) {
        // Squared at its left, where the tile meets it; rounded at the bottom right.
        const double r = h * 0.4;
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w, h - rim - r);
        cairo_arc(cr, w - r, h - rim - r, r, 0, std::numbers::pi / 2);
        cairo_line_to(cr, 0, h - rim);
        cairo_close_path(cr);
    } else {
        cairo_rectangle(cr, 0, 0, w, h - rim);
    }
    fillVertical(cr, band.lighter(0.25), band.darker(0.15), 0, h - rim, false);
    // A darker lip along the bottom and a light seam near the top.
    cairo_rectangle(cr, 0, h - rim - 4, end ? w * 0.6 : w, 4);
    fillFlat(cr, band.darker(0.35), false);
    cairo_rectangle(cr, 0, 8, w, 3);
    fillFlat(cr, band.lighter(0.5).alpha(0.8), false);
}

void curtainPiece(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    switch (c.quad) {
    case 15:
    case 16:
        curtainBand(cr, w, h, c.quad == 16);
        break;
    case 17: {
        // A gold eyelet.
        const double r = std::min(w, h) / 2 - 3;
        ellipsePath(cr, cx, cy, r, r);
        ellipsePath(cr, cx, cy, r * 0.45, r * 0.45);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        fillRadial(cr, palette::yellow.lighter(0.4), palette::gold, cx - r * 0.3, cy - r * 0.3, cx, cy, r);
        stroke(cr, 3);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        break;
    }
    case 18: {
        // The pull: a round gold knob with a ring on top.
        const double r = std::min(w, h) * 0.32;
        ellipsePath(cr, cx, r * 0.75 + 2, r * 0.55, r * 0.55);
        stroke(cr, 5, palette::outline);
        ellipsePath(cr, cx, r * 0.75 + 2, r * 0.55, r * 0.55);
        stroke(cr, 2.5, palette::gold);
        ellipsePath(cr, cx, h - r - 3, r, r);
        fillRadial(cr, palette::yellow.lighter(0.5), palette::gold, cx - r * 0.35, h - r * 1.35, cx, h - r - 3, r);
        stroke(cr, 3);
        break;
    }
    case 20:
        cairo_rectangle(cr, 0, 0, w, h);
        fillVertical(cr, palette::outline.alpha(0.25), palette::outline.alpha(0), 0, h, false);
        break;
    default:
        break;
    }
}

void kitPainter(const QuadCanvas& c);

void promoPainter(const QuadCanvas& c) {
    if (c.quad == 1 || c.quad == 3) {
        // The strip under a banner, in the curtain bar's colours.
        curtainBand(c.cr, c.width, c.height, c.quad == 1);
    } else if (c.quad >= 15 && c.quad <= 23) {
        curtainPiece(c);
    } else {
        kitPainter(c);
    }
}

// endgame_popup_finale (148): the kit's pieces, except what the end-game popup draws: 23 a gold trophy on a glow
// (the header), 30 the stars around it and 31 a twinkle, 18 the counter's dark plate with 19 its star, 13 a share
// arrow and 12 a speech bubble (the social icons, white on the buttons' faces); 14, 20 and 24-29 are places or
// text boxes and draw nothing.
void finaleTrophy(cairo_t* cr, double w, double h) {
    const double cx = w / 2, top = h * 0.3, s = h * 0.68;
    glow(cr, cx, top + s * 0.35, s * 0.5, palette::yellow, 0.6);
    // The base: a dark wooden block under a gold stem.
    roundedRectPath(cr, cx - s * 0.34, h - s * 0.2 - 4, s * 0.68, s * 0.2, 5);
    fillVertical(cr, palette::woodDark.lighter(0.2), palette::woodDark, h - s * 0.2 - 4, h - 4);
    stroke(cr, 3);
    roundedRectPath(cr, cx - s * 0.1, top + s * 0.52, s * 0.2, s * 0.3, 3);
    fillVertical(cr, palette::yellow, palette::gold, top + s * 0.52, top + s * 0.82);
    stroke(cr, 3);
    // The handles, then the cup over them.
    for (double d : {-1.0, 1.0}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + d * s * 0.36, top + s * 0.18, s * 0.14, 0, 2 * std::numbers::pi);
        stroke(cr, 9, palette::outline);
        cairo_arc(cr, cx + d * s * 0.36, top + s * 0.18, s * 0.14, 0, 2 * std::numbers::pi);
        stroke(cr, 4.5, palette::gold);
    }
    cairo_move_to(cr, cx - s * 0.4, top);
    cairo_line_to(cr, cx + s * 0.4, top);
    cairo_curve_to(cr, cx + s * 0.4, top + s * 0.4, cx + s * 0.2, top + s * 0.56, cx, top + s * 0.56);
    cairo_curve_to(cr, cx - s * 0.2, top + s * 0.56, cx - s * 0.4, top + s * 0.4, cx - s * 0.4, top);
    cairo_close_path(cr);
    fillRadial(cr, palette::yellow.lighter(0.5), palette::gold, cx - s * 0.15, top + s * 0.1, cx, top + s * 0.2,
               s * 0.5);
    stroke(cr, 3.5);
    star(cr, cx, top + s * 0.24, s * 0.13);
}

void finaleCounterPlate(cairo_t* cr, double w, double h) {
    roundedRectPath(cr, 3, 3, w - 6, h - 6, (h - 6) / 2);
    fillVertical(cr, palette::night.lighter(0.2), palette::night.darker(0.1), 3, h - 3);
    stroke(cr, 6, palette::gold, true);
    stroke(cr, 2.5);
    gloss(cr, 8, 6, w - 16, h * 0.4, h * 0.2, 0.25);
}

// The share icon: an arrow leaving a tray, white with the outline.
void finaleShareIcon(cairo_t* cr, double w, double h) {
    const double cx = w / 2, m = std::min(w, h);
    const auto shape = [&] {
        cairo_move_to(cr, cx - m * 0.3, h * 0.5);
        cairo_line_to(cr, cx - m * 0.3, h * 0.84);
        cairo_line_to(cr, cx + m * 0.3, h * 0.84);
        cairo_line_to(cr, cx + m * 0.3, h * 0.5);
        cairo_move_to(cr, cx, h * 0.62);
        cairo_line_to(cr, cx, h * 0.16);
        cairo_move_to(cr, cx - m * 0.18, h * 0.32);
        cairo_line_to(cr, cx, h * 0.14);
        cairo_line_to(cr, cx + m * 0.18, h * 0.32);
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    shape();
    stroke(cr, m * 0.2, palette::outline);
    shape();
    stroke(cr, m * 0.11, palette::white);
}

// The speech bubble: a rounded box with a tail and three dots.
void finaleBubbleIcon(cairo_t* cr, double w, double h) {
    const double m = std::min(w, h), x = w * 0.12, y = h * 0.16, bw = w * 0.76, bh = h * 0.52;
    roundedRectPath(cr, x, y, bw, bh, m * 0.16);
    cairo_move_to(cr, x + bw * 0.22, y + bh - 2);
    cairo_line_to(cr, x + bw * 0.14, h * 0.88);
    cairo_line_to(cr, x + bw * 0.5, y + bh - 2);
    cairo_close_path(cr);
    fillFlat(cr, palette::white);
    stroke(cr, outlineFor(m));
    roundedRectPath(cr, x, y, bw, bh, m * 0.16);
    fillFlat(cr, palette::white, false);
    for (int i = -1; i <= 1; ++i) {
        ellipsePath(cr, w / 2 + i * bw * 0.24, y + bh / 2, m * 0.06, m * 0.06);
    }
    fillFlat(cr, palette::blue, false);
}

void finalePainter(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, m = std::min(w, h);
    switch (c.quad) {
    case 12:
        finaleBubbleIcon(cr, w, h);
        break;
    case 13:
        finaleShareIcon(cr, w, h);
        break;
    case 18:
        finaleCounterPlate(cr, w, h);
        break;
    case 19:
    case 30:
        star(cr, w / 2, h / 2, m / 2 - 2);
        break;
    case 23:
        finaleTrophy(cr, w, h);
        break;
    case 31:
        sparkle(cr, w / 2, h / 2, m / 2 - 2, palette::yellow.lighter(0.5));
        break;
    case 14:
    case 20:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
        break;
    default:
        kitPainter(c);
        break;
    }
}

// shop_bonus (193): the sponsor's free offer at the top of the store's list, a card the size of the store's
// cards (192:12) with its pieces where the card shows them. Cards: 0 the first sponsor's (and the plain one),
// 16, 17, 18 the others'; 3 the first sponsor's gift and 19 the free burst on the offer; what is taken: 1 a tick
// and 2 the glowing gift (first sponsor), 20 a stamp, 21 a small tick, 22 a "taken" ribbon; 6 and 7 the label's
// and the word's boxes; the rest sparkles.
void shopBonus(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2, m = std::min(w, h);
    const auto tick = [&](double r, const Colour& face) {
        ellipsePath(cr, cx, cy, r, r);
        fillRadial(cr, face.lighter(0.35), face, cx - r * 0.3, cy - r * 0.3, cx, cy, r);
        stroke(cr, outlineFor(m));
        cairo_move_to(cr, cx - r * 0.45, cy + r * 0.02);
        cairo_line_to(cr, cx - r * 0.1, cy + r * 0.38);
        cairo_line_to(cr, cx + r * 0.5, cy - r * 0.35);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        stroke(cr, r * 0.34, palette::outline);
        cairo_move_to(cr, cx - r * 0.45, cy + r * 0.02);
        cairo_line_to(cr, cx - r * 0.1, cy + r * 0.38);
        cairo_line_to(cr, cx + r * 0.5, cy - r * 0.35);
        stroke(cr, r * 0.2, palette::white);
    };
    switch (c.quad) {
    case 0:
    case 16:
    case 17:
    case 18: {
        // Each sponsor's card in its own colours, striped like a present.
        const Colour faces[] = {palette::lilac, palette::teal.lighter(0.55), palette::orange.lighter(0.55),
                                palette::sky.lighter(0.45)};
        const Colour rims[] = {palette::purple, palette::teal.darker(0.1), palette::orange, palette::blue};
        const int k = c.quad == 0 ? 0 : c.quad - 15;
        roundedRectPath(cr, 4, 4, w - 8, h - 8, 22);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        fillVertical(cr, faces[k].lighter(0.35), faces[k], 4, h - 4, false);
        for (double x = -h; x < w; x += 44) {
            cairo_move_to(cr, x, h);
            cairo_line_to(cr, x + h, 0);
            cairo_line_to(cr, x + h + 16, 0);
            cairo_line_to(cr, x + 16, h);
            cairo_close_path(cr);
        }
        fillFlat(cr, palette::white.alpha(0.22), false);
        cairo_restore(cr);
        stroke(cr, kOutline * 1.3, rims[k]);
        roundedRectPath(cr, 4, 4, w - 8, h - 8, 22);
        stroke(cr, 2);
        break;
    }
    case 1:
        tick(m / 2 - 4, palette::green);
        break;
    case 2: {
        // The first sponsor's gift, glowing once it is given.
        glow(cr, cx, cy - m * 0.1, m * 0.45, palette::yellow, 0.7);
        giftBox(cr, cx, cy + m * 0.12, m * 0.8);
        break;
    }
    case 3:
        giftBox(cr, cx, cy + m * 0.05, m * 0.92);
        break;
    case 19:
        starPath(cr, cx, cy, m / 2 - 3, m * 0.36, 14, 0.15);
        fillRadial(cr, palette::yellow.lighter(0.4), palette::gold, cx, cy - m * 0.1, cx, cy, m / 2);
        stroke(cr, outlineFor(m));
        break;
    case 20: {
        // A round stamp.
        const double r = m / 2 - 4;
        ellipsePath(cr, cx, cy, r, r);
        fillFlat(cr, palette::red.alpha(0.15));
        stroke(cr, outlineFor(m) * 1.2, palette::red);
        ellipsePath(cr, cx, cy, r * 0.78, r * 0.78);
        stroke(cr, outlineFor(m) * 0.6, palette::red);
        star(cr, cx, cy, r * 0.42);
        break;
    }
    case 21:
        tick(m / 2 - 3, palette::teal);
        break;
    case 22:
        ribbon(cr, h * 0.45, h * 0.14, w - h * 0.9, h * 0.62, palette::green);
        break;
    case 6:
    case 7:
        break; // text boxes
    default:
        sparkle(cr, cx, cy, m / 2 - 1, c.quad % 2 ? palette::lilac : palette::white);
        break;
    }
}

const KitImage* findKit(const std::string& stem) {
    for (const KitImage& k : kitImages()) {
        if (stem == k.stem) {
            return &k;
        }
    }
    return nullptr;
}

void kitPainter(const QuadCanvas& c) {
    const KitImage* kit = c.image ? findKit(c.image->stem) : nullptr;
    if (!kit || kit->pieces.empty()) {
        return;
    }
    const size_t i = std::min(static_cast<size_t>(std::max(c.quad, 0)), kit->pieces.size() - 1);
    kitPiece(c.cr, c.width, c.height, kit->pieces[i], c.quad);
}

// language (149): 0 the board and 1 its ribbon (the kit's), 2-16 the languages' flags, simple enough to read at a
// glance on a button (2 ar, 3 tr, 4 he, 5 ru, 6 en, 7 ja, 8 ko, 9 de, 10 tzh, 11 zh, 12 it, 13 fr, 14 nl, 15 es,
// 16 br), 17-19 places, 20 the ring that marks the current language.
void flagBands(cairo_t* cr, double w, double h, std::initializer_list<Colour> bands, bool across) {
    const double n = static_cast<double>(bands.size());
    int i = 0;
    for (const Colour& c : bands) {
        if (across) {
            cairo_rectangle(cr, 0, h * i / n, w, h / n + 0.5);
        } else {
            cairo_rectangle(cr, w * i / n, 0, w / n + 0.5, h);
        }
        fillFlat(cr, c, false);
        ++i;
    }
}

void flagField(cairo_t* cr, double w, double h, int quad) {
    using namespace palette;
    const double cx = w / 2, cy = h / 2;
    switch (quad) {
    case 2: // ar
        flagBands(cr, w, h, {greenDark}, true);
        cairo_move_to(cr, w * 0.25, cy + h * 0.12);
        cairo_curve_to(cr, w * 0.4, cy - h * 0.1, w * 0.6, cy + h * 0.2, w * 0.75, cy - h * 0.02);
        stroke(cr, h * 0.07, white);
        break;
    case 3: // tr
        flagBands(cr, w, h, {red}, true);
        ellipsePath(cr, w * 0.4, cy, h * 0.24, h * 0.24);
        fillFlat(cr, white, false);
        ellipsePath(cr, w * 0.45, cy, h * 0.19, h * 0.19);
        fillFlat(cr, red, false);
        starPath(cr, w * 0.62, cy, h * 0.1, h * 0.04, 5, 0, 0.3);
        fillFlat(cr, white, false);
        break;
    case 4: // he
        flagBands(cr, w, h, {white}, true);
        cairo_rectangle(cr, 0, h * 0.12, w, h * 0.12);
        cairo_rectangle(cr, 0, h * 0.76, w, h * 0.12);
        fillFlat(cr, blue, false);
        for (double turn : {0.0, std::numbers::pi}) {
            for (int k = 0; k < 3; ++k) {
                const double a = turn + k * 2 * std::numbers::pi / 3 - std::numbers::pi / 2;
                const double x = cx + std::cos(a) * h * 0.17, y = cy + std::sin(a) * h * 0.17;
                k == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
            }
            cairo_close_path(cr);
            stroke(cr, h * 0.035, blue);
        }
        break;
    case 5: // ru
        flagBands(cr, w, h, {white, blue, red}, true);
        break;
    case 6: // en: a blue field under a white cross with a red one inside
        flagBands(cr, w, h, {night.lighter(0.1)}, true);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, h);
        cairo_move_to(cr, w, 0);
        cairo_line_to(cr, 0, h);
        stroke(cr, h * 0.14, white);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, h);
        cairo_move_to(cr, w, 0);
        cairo_line_to(cr, 0, h);
        stroke(cr, h * 0.05, red);
        cairo_rectangle(cr, cx - h * 0.15, 0, h * 0.3, h);
        cairo_rectangle(cr, 0, cy - h * 0.15, w, h * 0.3);
        fillFlat(cr, white, false);
        cairo_rectangle(cr, cx - h * 0.08, 0, h * 0.16, h);
        cairo_rectangle(cr, 0, cy - h * 0.08, w, h * 0.16);
        fillFlat(cr, red, false);
        break;
    case 7: // ja
        flagBands(cr, w, h, {white}, true);
        ellipsePath(cr, cx, cy, h * 0.27, h * 0.27);
        fillFlat(cr, red, false);
        break;
    case 8: // ko
        flagBands(cr, w, h, {white}, true);
        cairo_arc(cr, cx, cy, h * 0.25, std::numbers::pi, 2 * std::numbers::pi);
        fillFlat(cr, red, false);
        cairo_arc(cr, cx, cy, h * 0.25, 0, std::numbers::pi);
        fillFlat(cr, blue, false);
        for (double sx : {0.16, 0.84}) {
            for (double sy : {0.24, 0.76}) {
                cairo_rectangle(cr, w * sx - w * 0.05, h * sy - h * 0.07, w * 0.1, h * 0.14);
            }
        }
        fillFlat(cr, outline, false);
        break;
    case 9: // de
        flagBands(cr, w, h, {outline, red, yellow}, true);
        break;
    case 10: // tzh
        flagBands(cr, w, h, {red}, true);
        cairo_rectangle(cr, 0, 0, w / 2, h / 2);
        fillFlat(cr, blue.darker(0.2), false);
        starPath(cr, w / 4, h / 4, h * 0.16, h * 0.1, 12, 0, 0);
        fillFlat(cr, white, false);
        break;
    case 11: // zh
        flagBands(cr, w, h, {red}, true);
        starPath(cr, w * 0.2, h * 0.3, h * 0.15, h * 0.06, 5, 0, 0);
        fillFlat(cr, yellow, false);
        for (int k = 0; k < 4; ++k) {
            starPath(cr, w * (0.36 + (k == 1 || k == 2 ? 0.05 : 0)), h * (0.12 + k * 0.12), h * 0.05, h * 0.02, 5, 0,
                     0);
        }
        fillFlat(cr, yellow, false);
        break;
    case 12: // it
        flagBands(cr, w, h, {palette::leaf, white, red}, false);
        break;
    case 13: // fr
        flagBands(cr, w, h, {blue, white, red}, false);
        break;
    case 14: // nl
        flagBands(cr, w, h, {red, white, blue}, true);
        break;
    case 15: // es
        flagBands(cr, w, h, {red, yellow, yellow, red}, true);
        break;
    case 16: // br
        flagBands(cr, w, h, {palette::leaf}, true);
        cairo_move_to(cr, cx, h * 0.1);
        cairo_line_to(cr, w * 0.9, cy);
        cairo_line_to(cr, cx, h * 0.9);
        cairo_line_to(cr, w * 0.1, cy);
        cairo_close_path(cr);
        fillFlat(cr, yellow, false);
        ellipsePath(cr, cx, cy, h * 0.2, h * 0.2);
        fillFlat(cr, blue.darker(0.2), false);
        break;
    default:
        break;
    }
}

void languageAtlas(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, m = std::min(w, h);
    if (c.quad <= 1) {
        kitPainter(c);
    } else if (c.quad <= 16) {
        roundedRectPath(cr, 4, 4, w - 8, h - 8, m * 0.12);
        cairo_save(cr);
        cairo_clip(cr);
        cairo_translate(cr, 4, 4);
        flagField(cr, w - 8, h - 8, c.quad);
        cairo_restore(cr);
        roundedRectPath(cr, 4, 4, w - 8, h - 8, m * 0.12);
        stroke(cr, outlineFor(m));
    } else if (c.quad == 20) {
        // A golden ring around the flag with a tick in its corner.
        roundedRectPath(cr, 3, 3, w - 6, h - 6, m * 0.14);
        stroke(cr, 6, palette::yellow);
        roundedRectPath(cr, 3, 3, w - 6, h - 6, m * 0.14);
        stroke(cr, 2, palette::outline);
        const double r = m * 0.2;
        ellipsePath(cr, w - r - 2, h - r - 2, r, r);
        fillFlat(cr, palette::green);
        stroke(cr, outlineFor(m * 0.6));
        icon(cr, Icon::Check, w - r - 2, h - r - 2, r * 1.2);
    }
}

// tavlo_logo (189): the splash's logo, a bubbling potion flask over the game's name: 0 the flask's glass, 1 the
// name on its plate, 2 the potion inside the glass, 3 a puff of steam, 4 a bubble, 5 and 6 a bubble's pop (a ring
// of drops, a sparkle). Tree 76 puts them together.
void splashLogo(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0:
        cairo_save(cr);
        cairo_scale(cr, w / 178, h / 200);
        flask(cr, false);
        cairo_restore(cr);
        break;
    case 1:
        roundedRectPath(cr, 6, 10, w - 12, h - 20, (h - 20) / 2);
        fillVertical(cr, palette::orange.lighter(0.3), palette::orange.darker(0.1), 10, h - 10);
        stroke(cr, kOutline);
        gloss(cr, 6, 10, w - 12, h - 20, (h - 20) / 2);
        text(cr, "Brix", w / 2, h / 2, h * 0.62, palette::yellow.lighter(0.4));
        break;
    case 2:
        // The potion alone: the full flask's liquid, clipped to the glass.
        cairo_save(cr);
        cairo_scale(cr, w / 178, h / 200);
        flaskPath(cr);
        cairo_clip(cr);
        potion(cr);
        cairo_restore(cr);
        break;
    case 3:
        kitPiece(cr, w, h, {Kit::None}, 3);
        for (int i = 0; i < 3; ++i) {
            const double r = w * (0.22 + 0.04 * i);
            ellipsePath(cr, w / 2 + (i - 1) * w * 0.16, h - r - 4 - i * h * 0.18, r, r);
            fillFlat(cr, palette::white.alpha(0.8), false);
        }
        break;
    case 4:
        kitPiece(cr, w, h, {Kit::Bubble, palette::teal}, 4);
        break;
    case 5:
        kitPiece(cr, w, h, {Kit::Burst, palette::teal}, 5);
        break;
    default:
        sparkle(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, palette::teal.lighter(0.5));
        break;
    }
}

void loaderbarEmpty(const QuadCanvas& c) {
    flask(c.cr, false);
}
void loaderbarFull(const QuadCanvas& c) {
    flask(c.cr, true);
}

// loading_bgr: 0 the loading screen's back (scaled to the screen), 1 a soft dark frame laid over everything.
void loadingBgr(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    if (c.quad == 0) {
        menuSky(cr, w, h, 123);
        // Rolling hills at the bottom for the hero to sit on.
        cairo_move_to(cr, -2, h * 0.78);
        cairo_curve_to(cr, w * 0.25, h * 0.72, w * 0.55, h * 0.8, w + 2, h * 0.74);
        cairo_line_to(cr, w + 2, h + 2);
        cairo_line_to(cr, -2, h + 2);
        cairo_close_path(cr);
        fillVertical(cr, palette::purple.darker(0.15), palette::night.darker(0.2), h * 0.72, h);
        stroke(cr, kOutline, palette::outline.alpha(0.6));
        return;
    }
    cairo_pattern_t* p =
        cairo_pattern_create_radial(w / 2, h / 2, std::min(w, h) * 0.45, w / 2, h / 2, std::hypot(w, h) * 0.55);
    cairo_pattern_add_color_stop_rgba(p, 0, palette::outline.r, palette::outline.g, palette::outline.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, palette::outline.r, palette::outline.g, palette::outline.b, 0.55);
    cairo_rectangle(cr, -2, -2, w + 4, h + 4);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// loading (122): 0 the screen (the view's pivot, never drawn), 1 the caption's plate, 2 the glow behind the flask,
// 3-4 bubbles, 5 the hero watching the flask, 6-7 twinkles, 8 the progress mask (white block over the flask),
// 9 the end flash, 10 a ring, 11 a puff of steam. The pieces the tree moves sit in the middle of the picture.
void loading(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height, cx = w / 2, cy = h / 2;
    switch (c.quad) {
    case 0:
        break;
    case 1:
        roundedRectPath(cr, 3, 3, w - 6, h - 8, (h - 8) / 2);
        fillVertical(cr, palette::night.lighter(0.1).alpha(0.85), palette::night.darker(0.3).alpha(0.85), 0, h);
        stroke(cr, 3.5, palette::teal.lighter(0.3).alpha(0.8));
        break;
    case 2:
        glow(cr, cx, cy, w / 2, palette::teal, 0.7);
        break;
    case 3:
    case 4: {
        const double r = w / 2 - 2;
        ellipsePath(cr, cx, cy, r, r);
        fillRadial(cr, palette::white.alpha(0.2), palette::teal.lighter(0.4).alpha(0.55), cx, cy, cx, cy, r);
        stroke(cr, outlineFor(r * 2), palette::white.alpha(0.9));
        ellipsePath(cr, cx - r * 0.35, cy - r * 0.35, r * 0.25, r * 0.18);
        fillFlat(cr, palette::white, false);
        break;
    }
    case 5: {
        Gobbo g;
        g.x = cx;
        g.y = cy + 18;
        g.size = 130;
        g.eyes = GobboEyes::Wide;
        g.mouth = GobboMouth::Oh;
        g.lookY = -1;
        g.handsUp = 0.6;
        drawGobbo(cr, g);
        break;
    }
    case 6:
    case 7:
        sparkle(cr, cx, cy, w / 2 - 1, palette::teal.lighter(0.4));
        break;
    case 8:
        cairo_rectangle(cr, 0, 0, w, h);
        fillFlat(cr, palette::white, false);
        break;
    case 9:
        glow(cr, cx, cy, w / 2, palette::white, 0.9);
        sparklePath(cr, cx, cy, w * 0.45, 0.12);
        fillFlat(cr, palette::white, false);
        break;
    case 10:
        ellipsePath(cr, cx, cy, w / 2 - 4, h / 2 - 4);
        stroke(cr, 4, palette::teal.lighter(0.5).alpha(0.85));
        break;
    default:
        for (int i = 0; i < 3; ++i) {
            const double r = w * (0.22 + 0.04 * i);
            ellipsePath(cr, cx + (i - 1) * w * 0.16, h - r - 4 - i * h * 0.18, r, r);
            fillFlat(cr, palette::lilac.lighter(0.5).alpha(0.75), false);
        }
        break;
    }
}

} // namespace

std::span<const PainterEntry> uiPainters() {
    static const std::vector<PainterEntry> table = {
        {"blackout", blackout},
        {"buttons", buttons},
        {"coppa_screen_new", coppaScreen},
        {"counter", counter},
        {"energy", energy},
        {"hud", hud},
        {"hud_common", hudCommon},
        {"icon", iconImage},
        {"loading", loading},
        {"loading_bgr", loadingBgr},
        {"loaderbar_empty", loaderbarEmpty},
        {"loaderbar_full", loaderbarFull},
        {"mission_pause", missionPause},
        {"numbers", numbers},
        {"popup", popup},
        {"popup_pyx3", popupPyx3},
        {"result_2", result2},
        {"shop", shop},
        {"tavlo_logo", splashLogo},
        {"about", kitPainter},
        {"banner_bar", kitPainter},
        {"button_google", kitPainter},
        {"button_long", kitPainter},
        {"button_round", kitPainter},
        {"button_short", kitPainter},
        {"button_square", kitPainter},
        {"common_screen", kitPainter},
        {"common_screen_shading", kitPainter},
        {"disconnect_popup", kitPainter},
        {"endgame_popup_finale", finalePainter},
        {"ftp_player_new", kitPainter},
        {"hint_appearance", kitPainter},
        {"language", languageAtlas},
        {"menu_native_ad", kitPainter},
        {"menu_popup_achiev", kitPainter},
        {"menu_popup_achiev_icons", kitPainter},
        {"off_advertising", kitPainter},
        {"popup_facebook_picture", kitPainter},
        {"popup_more_apps", gamesBoard},
        {"processing_assets", kitPainter},
        {"progress", kitPainter},
        {"promo", promoPainter},
        {"promobanner", kitPainter},
        {"reset", kitPainter},
        {"settings", kitPainter},
        {"shop_bonus", shopBonus},
        {"shop_bonus_sunline", kitPainter},
        {"thanks", kitPainter},
        {"tiein_banner", tieinBanner},
    };
    return table;
}

} // namespace art
