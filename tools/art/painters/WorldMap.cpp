// The painters of the world map (group 4): the open book of the map with its HUD, bookmarks, level nodes, corners,
// stands and unlock panel (map), the decor of the five worlds (map_decor_01 to 05), the side page with the bowl
// and the shelf of games (map_side and the sponsors' variants) and the sponsors' chests. The layouts are in
// bundle-src/art/layouts/<stem>.txt.

#include "tools/art/Gobbo.h"
#include "tools/art/Painters.h"
#include "tools/art/Style.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace art {

namespace {

using namespace style;

// The five worlds, in pack order: their main colour and the colour their pages are washed in.
struct World {
    // Taken by bookmark() for the ribbon, its seams and its number.
    Colour main;
    // Taken by decor() for the wash quad, where wash() halves its strength before painting.
    Colour wash;
};
// Indexed by pack, 0 to 4, with no range check, so the order is a contract with the callers:
// bookmark() also prints the index plus one. Quad 8 of the map atlas, for example, becomes pack 2
// and gets the leaf colour and the number 3.
const World kWorlds[5] = {
    {palette::orange, palette::yellow},          // levitation: above the clouds
    {palette::teal, palette::teal.lighter(0.5)}, // scale: the giant garden
    {palette::leaf, palette::greenLight},        // walk: the meadow
    {palette::blue, palette::sky},               // dive: under the sea
    {palette::purple, palette::lilac},           // ghost: the haunted wood
};

// ---- the book

constexpr double kBookX = 12, kBookY = 80, kBookH = 1040, kGutter = 902;
// Shared by leftPage() and clasp(), so the clasp keeps matching the cover when this colour
// changes.
const Colour kCover = palette::red.darker(0.35);
const Colour kPaper = palette::cream;

// The left page in the picture's coordinates; the page mirrors it into the right one. The paper between the edge
// and the gutter must not change from left to right: the page stretches it.
void leftPage(cairo_t* cr) {
    // With the constants above, the book runs from y 80 to y 1120. The insets below are measured
    // from these two edges and from kBookX, so moving the book only needs the constants.
    const double top = kBookY, bottom = kBookY + kBookH;
    // the cover behind the pages
    cairo_rectangle(cr, kBookX, top, kGutter - kBookX + 2, kBookH);
    // The cover goes on first and the paper is laid over it. It ends at x 904, two units past the
    // gutter, as the outlines further down do.
    fillVertical(cr, kCover.lighter(0.1), kCover.darker(0.15), top, bottom, false);
    // the stack of pages under the top one, showing at the bottom and the outer edge
    cairo_rectangle(cr, kBookX + 10, top + 8, kGutter, kBookH - 14);
    // The stack spans x 22 and y 88 to 1114. The top page will start at x 34 and end at y 1100,
    // which leaves a strip of 12 units at the outer edge and 14 at the bottom for the sheets to
    // show in.
    fillFlat(cr, palette::sand, false);
    // Thin lines three units apart stand for single sheets. The upright ones fall at x 24, 27 and
    // 30, inside the strip left of the top page. The whole set is gathered in one path and stroked
    // once after the loop.
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, kBookX + 12 + i * 3, top + 14);
        cairo_line_to(cr, kBookX + 12 + i * 3, bottom - 10 + i * 0.0);
        cairo_move_to(cr, kBookX + 12, bottom - 9 + i * 3);
        cairo_line_to(cr, kGutter + 2, bottom - 9 + i * 3);
    }
    stroke(cr, 1.2, palette::woodDark.alpha(0.35));
    // the top page
    cairo_rectangle(cr, kBookX + 22, top + 10, kGutter, kBookH - 30);
    // This gradient runs from top to bottom only, which keeps the paper even across its width so
    // that it can be stretched.
    fillVertical(cr, kPaper.lighter(0.3), kPaper.mix(palette::sand, 0.35), top, bottom, false);
    // its outer edge, softly shaded
    cairo_rectangle(cr, kBookX + 22, top + 10, 26, kBookH - 30);
    // The shade fades from x 34 to x 60, and the gutter's shade starts at x 752. Between those two
    // lies the part that may be stretched, so no shading, texture or ornament that varies sideways
    // belongs there.
    cairo_pattern_t* edge = cairo_pattern_create_linear(kBookX + 22, 0, kBookX + 48, 0);
    cairo_pattern_add_color_stop_rgba(edge, 0, 0.55, 0.35, 0.2, 0.22);
    cairo_pattern_add_color_stop_rgba(edge, 1, 0.55, 0.35, 0.2, 0);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    cairo_pattern_destroy(edge);
    // Three sides of the top page are outlined. The gutter side stays open, since a line there
    // would draw a seam down the middle of the open book.
    cairo_move_to(cr, kBookX + 22, top + 10);
    cairo_line_to(cr, kBookX + 22, bottom - 20);
    cairo_move_to(cr, kBookX + 22, top + 10);
    cairo_line_to(cr, kGutter + 2, top + 10);
    cairo_move_to(cr, kBookX + 22, bottom - 20);
    cairo_line_to(cr, kGutter + 2, bottom - 20);
    stroke(cr, 2.5, palette::woodDark.alpha(0.6));
    // the cover's outline
    cairo_move_to(cr, kGutter + 2, top);
    cairo_line_to(cr, kBookX, top);
    cairo_line_to(cr, kBookX, bottom);
    cairo_line_to(cr, kGutter + 2, bottom);
    // As with the page, the cover's outline has no stroke along the gutter, where the mirrored
    // half continues.
    stroke(cr, kOutline);
    // the gutter: the paper bends into the spine
    cairo_rectangle(cr, kGutter - 150, top + 10, 152, kBookH - 30);
    // The darkness grows slowly and then fast: nothing at x 752, 0.1 at x 857 and 0.38 at x 902.
    // The rectangle reaches x 904, and cairo carries the last colour on past the end of a
    // gradient, so the final two units stay as dark as the spine.
    cairo_pattern_t* gutter = cairo_pattern_create_linear(kGutter - 150, 0, kGutter, 0);
    cairo_pattern_add_color_stop_rgba(gutter, 0, 0.45, 0.28, 0.15, 0);
    cairo_pattern_add_color_stop_rgba(gutter, 0.7, 0.45, 0.28, 0.15, 0.1);
    cairo_pattern_add_color_stop_rgba(gutter, 1, 0.45, 0.28, 0.15, 0.38);
    cairo_set_source(cr, gutter);
    cairo_fill(cr);
    cairo_pattern_destroy(gutter);
}

// Draws the strap first and the gold buckle over its middle. The buckle is 36 wide and centred by
// starting at w / 2 - 18; it is also slightly taller than the strap, so it covers the strap's
// edges where they cross.
void clasp(cairo_t* cr, double w, double h) {
    roundedRectPath(cr, 8, 2, w - 16, h - 4, 6);
    // The stroke that follows outlines this same shape without building it again, so the fill has
    // to leave the path in place. Fills with no outline after them mostly pass false as their last
    // argument.
    fillVertical(cr, kCover.lighter(0.15), kCover.darker(0.1), 0, h);
    stroke(cr, outlineFor(40));
    roundedRectPath(cr, w / 2 - 18, 1, 36, h - 2, 5);
    fillVertical(cr, palette::yellow, palette::gold, 0, h);
    stroke(cr, outlineFor(40));
}

// The frame over the whole screen: darker, warmer edges around a clear middle (stretched to the screen).
void screenFrame(cairo_t* cr, double w, double h) {
    // Scaling by half the width and height turns the quad into a square of 2 by 2 units, so a
    // plain round gradient comes out as an ellipse that fits the quad's proportions. The restore
    // at the end keeps this scale away from later drawing.
    cairo_save(cr);
    cairo_scale(cr, w / 2, h / 2);
    // In the scaled square the centre is (1, 1). Up to a distance of 0.7 the frame is clear. The
    // middle of a side lies at distance 1, which is 0.4 of the way to 1.45 and gives an alpha of
    // 0.22; a corner lies at about 1.41 and gets about 0.52.
    cairo_pattern_t* p = cairo_pattern_create_radial(1, 1, 0.7, 1, 1, 1.45);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.23, 0.15, 0.19, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.23, 0.15, 0.19, 0.55);
    cairo_rectangle(cr, 0, 0, 2, 2);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// A bookmark ribbon hanging from the book's top: pack colour, the world's number in a round badge.
void bookmarkPath(cairo_t* cr, double w, double h) {
    // The outline is shared by the ribbon and its shadows, so a change of shape here reaches both.
    // The tails end at h - 6 and the notch between them rises to h - 30, which makes it 24 deep.
    // It only builds the path; the callers paint it.
    cairo_move_to(cr, 10, 8);
    cairo_line_to(cr, w - 10, 8);
    cairo_line_to(cr, w - 10, h - 6);
    cairo_line_to(cr, w / 2, h - 30);
    cairo_line_to(cr, 10, h - 6);
    cairo_close_path(cr);
}

// pack must be 0 to 4, as it indexes kWorlds unchecked; mapAtlas gets it as the quad number less
// 6. The ribbon is painted first, then the light seams 8 units inside its edges, then the badge
// with the number.
void bookmark(cairo_t* cr, double w, double h, int pack) {
    const Colour c = kWorlds[pack].main;
    bookmarkPath(cr, w, h);
    fillVertical(cr, c.lighter(0.25), c.darker(0.1), 0, h);
    stroke(cr, outlineFor(60));
    cairo_move_to(cr, 18, 10);
    cairo_line_to(cr, 18, h - 16);
    cairo_move_to(cr, w - 18, 10);
    cairo_line_to(cr, w - 18, h - 16);
    stroke(cr, 2, c.lighter(0.55).alpha(0.8));
    ellipsePath(cr, w / 2, 40, 22, 22);
    // The bright point of the gradient sits up and to the left of the badge's centre, as on the
    // other round pieces here, so the light seems to come from one side throughout the map.
    fillRadial(cr, palette::white, palette::cream, w / 2 - 6, 32, w / 2, 40, 24);
    stroke(cr, outlineFor(44));
    text(cr, std::to_string(pack + 1), w / 2, 41, 28, c.darker(0.1), false);
}

// Moves the ribbon's own outline down by offset and right by half of it. The atlas asks for 6 and
// 2, which gives shifts of (3, 6) and (1, 2): a far shadow and a near one.
void bookmarkShadow(cairo_t* cr, double w, double h, double offset) {
    cairo_save(cr);
    cairo_translate(cr, offset * 0.5, offset);
    bookmarkPath(cr, w, h);
    fillFlat(cr, palette::outline.alpha(0.3), false);
    cairo_restore(cr);
}

// The mark's size follows r, and its outline lies across the edge of the disc. The caller
// therefore passes w / 2 - 3, which leaves a margin of three units for the outer half of the line.
void notice(cairo_t* cr, double cx, double cy, double r) {
    ellipsePath(cr, cx, cy, r, r);
    fillRadial(cr, palette::red.lighter(0.35), palette::red, cx - r * 0.3, cy - r * 0.4, cx, cy, r);
    stroke(cr, outlineFor(r * 2));
    text(cr, "!", cx, cy + 1, r * 1.35);
}

// ---- level nodes

void nodePlate(cairo_t* cr, double cx, double cy, double r, const Colour& base, bool lit) {
    // A darker disc set lower gives the plate its thickness. With r = 40 it reaches 43.2 below the
    // centre while the top disc reaches 36, so a rim of 7.2 shows at the bottom; at the top it
    // stays hidden behind the disc painted after it.
    ellipsePath(cr, cx, cy + r * 0.16, r, r * 0.92);
    fillFlat(cr, base.darker(0.35));
    stroke(cr, outlineFor(r * 2));
    ellipsePath(cr, cx, cy, r, r * 0.9);
    fillRadial(cr, base.lighter(lit ? 0.55 : 0.3), base, cx - r * 0.3, cy - r * 0.45, cx, cy, r * 1.1);
    stroke(cr, outlineFor(r * 2));
    ellipsePath(cr, cx, cy, r * 0.68, r * 0.6);
    stroke(cr, 2.5, base.lighter(0.5).alpha(0.7));
    // The gloss goes on last, over the inner ring. The unlit plate, used for the stone node, goes
    // without it and also has a duller highlight in its gradient.
    if (lit) {
        gloss(cr, cx - r * 0.62, cy - r * 0.78, r * 1.24, r * 0.7, r * 0.35, 0.4);
    }
}

// Draws the shackle first and the body over its feet. The feet end at cy + 0.05 s and the body
// starts at cy - 0.02 s, so the open ends of the shackle are hidden. The body is 0.84 s wide,
// which makes s roughly the overall width.
void padlock(cairo_t* cr, double cx, double cy, double s) {
    const double lw = outlineFor(s);
    // Angles grow clockwise on the screen because y points down, so pi to 2 pi is the upper half
    // circle, drawn from left to right. The right leg follows on from its end, and the left leg
    // needs a move of its own.
    cairo_arc(cr, cx, cy - s * 0.12, s * 0.28, std::numbers::pi, 2 * std::numbers::pi);
    cairo_line_to(cr, cx + s * 0.28, cy + 0.05 * s);
    cairo_move_to(cr, cx - s * 0.28, cy + 0.05 * s);
    cairo_line_to(cr, cx - s * 0.28, cy - s * 0.12);
    // The same path is stroked twice: wide in the outline colour, then narrower in stone. The
    // difference of 2 lw leaves an outline of lw on either side. The first stroke must be the
    // preserving one, or the second would have no path.
    cairo_set_line_width(cr, s * 0.12 + lw * 2);
    setColour(cr, palette::outline);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, s * 0.12);
    setColour(cr, palette::stone.lighter(0.3));
    cairo_stroke(cr);
    roundedRectPath(cr, cx - s * 0.42, cy - s * 0.02, s * 0.84, s * 0.5, s * 0.1);
    fillVertical(cr, palette::yellow, palette::gold, cy, cy + s * 0.5);
    stroke(cr, lw);
    ellipsePath(cr, cx, cy + s * 0.2, s * 0.07, s * 0.08);
    fillFlat(cr, palette::outline, false);
}

// A dark pill holding three stars drawn with the last argument false, where the earned-looking
// stars of the atlas use other arguments. The corner radius is half the height, which makes the
// ends round.
void starSockets(cairo_t* cr, double w, double h) {
    roundedRectPath(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
    fillFlat(cr, palette::outline.alpha(0.55));
    stroke(cr, 2, palette::outline.alpha(0.8));
    // The factor i - 1 centres the row: the stars stand at w / 2 - 30, w / 2 and w / 2 + 30. With
    // a radius of 11 that leaves 8 units between neighbours.
    for (int i = 0; i < 3; ++i) {
        star(cr, w / 2 + (i - 1) * 30, h / 2, 11, false);
    }
}

// ---- the boss of the map: a plump wizard in a pointed hat, one drawing cut into parts.

enum BossPart : unsigned {
    // The values are single bits, so a mask can ask for several parts at once. A new part needs
    // the next free bit, a block in drawBoss() and an entry in the atlas table that maps quads to
    // parts.
    kBossShadow = 1,
    kBossRobe = 2,
    kBossHead = 4,
    kBossEyes = 8,
    kBossPupils = 16,
    kBossHat = 32,
    kBossHatTop = 64,
    kBossJewel = 128,
    kBossBrows = 256,
    kBossClosed = 512,
};

// Coordinates are measured from the centre of the head, (cx, cy), so parts painted into separate
// quads fit together again. The blocks run from back to front; when a mask holds several parts,
// their order here decides what covers what, not the order of the bits.
void drawBoss(cairo_t* cr, double cx, double cy, unsigned parts) {
    const Colour robe = palette::night.lighter(0.15), skin = palette::lilac, hat = palette::purple.darker(0.2);
    if (parts & kBossShadow) {
        groundShadow(cr, cx, cy + 84, 38, 9, 0.35);
    }
    if (parts & kBossRobe) {
        cairo_move_to(cr, cx - 26, cy + 22);
        cairo_curve_to(cr, cx - 36, cy + 50, cx - 44, cy + 70, cx - 40, cy + 84);
        cairo_curve_to(cr, cx - 10, cy + 92, cx + 10, cy + 92, cx + 40, cy + 84);
        cairo_curve_to(cr, cx + 44, cy + 70, cx + 36, cy + 50, cx + 26, cy + 22);
        cairo_close_path(cr);
        fillVertical(cr, robe.lighter(0.2), robe.darker(0.2), cy + 20, cy + 92);
        stroke(cr, outlineFor(80));
        // The seed is fixed, so the stars of the robe fall on the same places at each run and the
        // picture can be painted again without changes.
        Random rnd(7);
        for (int i = 0; i < 5; ++i) {
            // Size and height are drawn into locals before the call on purpose. C++ leaves the
            // order in which arguments are evaluated open, so several draws inside one argument
            // list could give different pictures from different compilers; one draw is left in the
            // call, and that one is harmless.
            const double size = rnd.between(4, 6);
            const double y = cy + rnd.between(44, 80);
            sparkle(cr, cx + rnd.between(-28, 28), y, size, palette::yellow);
        }
    }
    if (parts & kBossHead) {
        ellipsePath(cr, cx, cy, 39, 32);
        fillRadial(cr, skin.lighter(0.45), skin, cx - 12, cy - 12, cx, cy, 42);
        stroke(cr, outlineFor(80));
        // a curly beard and a sly grin
        cairo_move_to(cr, cx - 14, cy + 16);
        cairo_curve_to(cr, cx - 6, cy + 22, cx + 6, cy + 22, cx + 16, cy + 14);
        stroke(cr, 3);
        ellipsePath(cr, cx - 22, cy + 8, 6, 4);
        ellipsePath(cr, cx + 22, cy + 8, 6, 4);
        // Both cheeks were added to one path, so a single fill paints the pair.
        fillFlat(cr, palette::pink.alpha(0.45), false);
    }
    if (parts & kBossEyes) {
        // side takes the values -1 and 1, which mirrors the eyes about the middle of the face at
        // cx - 12 and cx + 12.
        for (int side = -1; side <= 1; side += 2) {
            ellipsePath(cr, cx + side * 12, cy - 8, 11, 10);
            fillFlat(cr, palette::white);
            stroke(cr, 2.5);
        }
    }
    if (parts & kBossClosed) {
        for (int side = -1; side <= 1; side += 2) {
            // Each lid is a curve that sags by a few units, drawn across the place where the eye
            // would be. The two are stroked together after the loop, so a separate move starts
            // each.
            cairo_move_to(cr, cx + side * 12 - 10, cy - 8);
            cairo_curve_to(cr, cx + side * 12 - 4, cy - 3, cx + side * 12 + 4, cy - 3, cx + side * 12 + 10, cy - 8);
        }
        stroke(cr, 3);
    }
    if (parts & kBossPupils) {
        for (int side = -1; side <= 1; side += 2) {
            // The shift of 3 is not multiplied by side, so both pupils move the same way and the
            // boss looks to the right: they sit at cx - 9 and cx + 15 in eyes centred on cx - 12
            // and cx + 12.
            ellipsePath(cr, cx + side * 12 + 3, cy - 7, 4.5, 5);
            fillFlat(cr, palette::outline, false);
        }
    }
    if (parts & kBossBrows) {
        for (int side = -1; side <= 1; side += 2) {
            // The outer end lies at cy - 24 and the inner end lower, at cy - 18, so the brows
            // slope down to the nose and give a frown.
            cairo_move_to(cr, cx + side * 22, cy - 24);
            cairo_line_to(cr, cx + side * 4, cy - 18);
        }
        cairo_set_line_width(cr, 5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, palette::outline);
        cairo_stroke(cr);
    }
    if (parts & kBossHat) {
        cairo_move_to(cr, cx - 38, cy - 18);
        cairo_curve_to(cr, cx - 22, cy - 32, cx - 10, cy - 70, cx + 2, cy - 86);
        cairo_curve_to(cr, cx + 12, cy - 66, cx + 24, cy - 34, cx + 38, cy - 18);
        cairo_curve_to(cr, cx + 14, cy - 26, cx - 14, cy - 26, cx - 38, cy - 18);
        cairo_close_path(cr);
        fillVertical(cr, hat.lighter(0.25), hat.darker(0.15), cy - 86, cy - 18);
        stroke(cr, outlineFor(70));
        // The band is one thick yellow curve laid over the finished hat, just above the brim, with
        // no dark outline of its own. The small star comes after it.
        cairo_move_to(cr, cx - 30, cy - 24);
        cairo_curve_to(cr, cx - 10, cy - 32, cx + 10, cy - 32, cx + 30, cy - 24);
        cairo_set_line_width(cr, 7);
        setColour(cr, palette::yellow);
        cairo_stroke(cr);
        star(cr, cx - 6, cy - 52, 6, true);
    }
    if (parts & kBossHatTop) {
        // The tip's star is a part of its own, centred three units above the highest point of the
        // hat at cy - 86.
        star(cr, cx + 3, cy - 89, 11, true, 0.2);
    }
    if (parts & kBossJewel) {
        cairo_move_to(cr, cx, cy - 37);
        cairo_line_to(cr, cx + 7, cy - 30);
        cairo_line_to(cr, cx, cy - 22);
        cairo_line_to(cr, cx - 7, cy - 30);
        cairo_close_path(cr);
        fillRadial(cr, palette::rose, palette::red, cx - 2, cy - 32, cx, cy - 30, 9);
        stroke(cr, 2);
    }
}

// The map hero: Gobbo, small, one drawing cut into parts.
constexpr double kHeroX = 1560, kHeroY = 330, kHeroSize = 76;

// Position, size and look are the same for each mask, so the parts line up when they are put
// together again. The closed eyes are the one variation: the atlas asks for them in quad 60 and
// leaves the other quads with the default.
void heroPart(cairo_t* cr, unsigned parts, GobboEyes eyes = GobboEyes::Open) {
    Gobbo g;
    g.x = kHeroX;
    g.y = kHeroY;
    g.size = kHeroSize;
    g.eyes = eyes;
    g.lookX = 0.2;
    g.lookY = 0.1;
    g.parts = parts;
    drawGobbo(cr, g);
}

// ---- corners

// The page's bottom-left corner turned up (the page mirrors it for the right one): the page under it shows in the
// lower triangle, the flap's back lies over the diagonal and carries the badge.
void flapPath(cairo_t* cr, double w, double h) {
    // Builds the outline for the flap, its shadow and the glow in quad 40, so the three always
    // match. The left and top points are fixed numbers while the right and bottom ones follow w
    // and h; the badge in quad 39 relies on the fixed part.
    cairo_move_to(cr, 2, 38);
    cairo_curve_to(cr, 30, 52, 60, 60, w - 38, 40);
    cairo_curve_to(cr, w - 44, 72, w - 40, 100, w - 38, h - 2);
    cairo_curve_to(cr, 70, 110, 36, 70, 2, 38);
    cairo_close_path(cr);
}

void cornerCurl(cairo_t* cr, double w, double h) {
    // the page beneath
    cairo_move_to(cr, 2, 38);
    cairo_line_to(cr, 2, h - 2);
    cairo_line_to(cr, w - 38, h - 2);
    cairo_close_path(cr);
    // The triangle is filled without an outline, since the flap painted next lies over its
    // diagonal.
    fillVertical(cr, palette::sand.darker(0.05), palette::sand.darker(0.2), 38, h, false);
    // the flap's shadow, then the flap
    cairo_save(cr);
    // The shadow is the flap's own outline moved 5 to the left and 6 down, towards the page
    // beneath. The move is undone before the flap itself is drawn.
    cairo_translate(cr, -5, 6);
    flapPath(cr, w, h);
    fillFlat(cr, palette::outline.alpha(0.25), false);
    cairo_restore(cr);
    flapPath(cr, w, h);
    fillRadial(cr, palette::white, palette::cream.mix(palette::sand, 0.5), 70, 56, 64, 70, 70);
    stroke(cr, outlineFor(90));
    cairo_move_to(cr, 12, 46);
    cairo_curve_to(cr, 36, 58, 62, 64, w - 46, 48);
    stroke(cr, 2, palette::white);
}

// world must be 0 to 5: the colour is looked up before the switch, so the default branch does not
// catch larger numbers. The order is the badges' own, starting with the leaf, and is not the order
// of kWorlds; the two indexes must not be mixed.
void worldBadge(cairo_t* cr, double cx, double cy, double r, int world) {
    const Colour colours[6] = {palette::leaf,   palette::blue, palette::purple,
                               palette::orange, palette::teal, palette::red};
    const Colour c = colours[world];
    ellipsePath(cr, cx, cy, r, r);
    fillRadial(cr, c.lighter(0.45), c, cx - r * 0.3, cy - r * 0.4, cx, cy, r);
    stroke(cr, outlineFor(r * 2));
    // The symbols are measured in s, a bit over half the radius, which keeps them inside the disc:
    // a corner at (s, s) lies 0.78 r from the centre.
    const double s = r * 0.55;
    switch (world) {
    case 0: // walk: a leaf
        cairo_move_to(cr, cx - s, cy + s);
        cairo_curve_to(cr, cx - s, cy - s * 0.4, cx, cy - s, cx + s, cy - s);
        cairo_curve_to(cr, cx + s, cy, cx + s * 0.4, cy + s, cx - s, cy + s);
        fillFlat(cr, palette::greenLight);
        stroke(cr, 2);
        break;
    case 1: // dive: a drop of water
        cairo_move_to(cr, cx, cy - s * 1.1);
        cairo_curve_to(cr, cx + s, cy, cx + s, cy + s, cx, cy + s);
        cairo_curve_to(cr, cx - s, cy + s, cx - s, cy, cx, cy - s * 1.1);
        fillFlat(cr, palette::sky.lighter(0.4));
        stroke(cr, 2);
        break;
    case 2: // ghost: a little ghost
        // The head is the upper half circle, left to right. Cairo joins the following points to
        // its end, and they run back along the hem in a zigzag: down at 0.9 s, up at 0.6 s, and so
        // on.
        cairo_arc(cr, cx, cy - s * 0.2, s * 0.75, std::numbers::pi, 2 * std::numbers::pi);
        cairo_line_to(cr, cx + s * 0.75, cy + s * 0.9);
        cairo_line_to(cr, cx + s * 0.25, cy + s * 0.6);
        cairo_line_to(cr, cx - s * 0.25, cy + s * 0.9);
        cairo_line_to(cr, cx - s * 0.75, cy + s * 0.6);
        cairo_close_path(cr);
        fillFlat(cr, palette::white);
        stroke(cr, 2);
        break;
    case 3: // fly: a cloud
        ellipsePath(cr, cx - s * 0.45, cy + s * 0.2, s * 0.5, s * 0.4);
        ellipsePath(cr, cx + s * 0.4, cy + s * 0.2, s * 0.55, s * 0.42);
        ellipsePath(cr, cx, cy - s * 0.15, s * 0.55, s * 0.5);
        // The cloud gets no outline, because stroking three overlapping ellipses would draw lines
        // through its inside. cloudPuff() shows the other way round this, with the outline painted
        // before the fill.
        fillFlat(cr, palette::white, false);
        break;
    case 4: // decrease: a snail's shell
        cairo_arc(cr, cx, cy, s * 0.9, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::yellow);
        stroke(cr, 2);
        // The spiral is made of two arcs. When cairo adds an arc to a path that has a current
        // point, it draws a line to the start of the arc; here both meet at 1.6 pi, so the line is
        // a short step inwards from the wide turn to the narrow one.
        cairo_arc(cr, cx, cy, s * 0.5, 0, 1.6 * std::numbers::pi);
        cairo_arc(cr, cx + s * 0.05, cy - s * 0.05, s * 0.2, 1.6 * std::numbers::pi, 3 * std::numbers::pi);
        stroke(cr, 2);
        break;
    default: // explode: a spark
        starPath(cr, cx, cy, s * 1.1, s * 0.45, 8, 0.1);
        fillFlat(cr, palette::yellow);
        stroke(cr, 2);
        break;
    }
}

// ---- stands

void tvStand(cairo_t* cr, double w, double h) {
    // The screen is the same box drawn ten units further in on each side. The feet start at h -
    // 14, which is the lower edge of the case.
    roundedRectPath(cr, 10, 6, w - 20, h - 20, 16);
    fillVertical(cr, palette::orange.lighter(0.2), palette::orange.darker(0.15), 6, h - 14);
    stroke(cr, outlineFor(120));
    roundedRectPath(cr, 20, 16, w - 40, h - 40, 10);
    fillVertical(cr, palette::night.lighter(0.3), palette::night, 16, h - 24);
    stroke(cr, 3);
    cairo_move_to(cr, w / 2 - 20, 8);
    cairo_line_to(cr, w / 2 - 34, -4);
    cairo_move_to(cr, w / 2 + 20, 8);
    cairo_line_to(cr, w / 2 + 34, -4);
    stroke(cr, 3);
    cairo_move_to(cr, 30, h - 14);
    cairo_line_to(cr, 24, h - 2);
    cairo_move_to(cr, w - 30, h - 14);
    cairo_line_to(cr, w - 24, h - 2);
    stroke(cr, 4);
}

// n picks the background as well as the subject and must be 0 to 2; the atlas passes the quad
// number less 70. Sizes are taken from w and h, so a picture follows its quad.
void cartoonPicture(cairo_t* cr, double w, double h, int n) {
    const Colour backs[3] = {palette::sky, palette::pink.lighter(0.3), palette::yellow.lighter(0.3)};
    roundedRectPath(cr, 2, 2, w - 4, h - 4, 6);
    fillVertical(cr, backs[n].lighter(0.3), backs[n], 0, h);
    cairo_save(cr);
    roundedRectPath(cr, 2, 2, w - 4, h - 4, 6);
    // The subject is cut to the rounded card from here on. A clip can only be made smaller, never
    // widened, so the save before it and the restore at the end are what free the canvas again.
    cairo_clip(cr);
    if (n == 0) {
        Gobbo g;
        g.x = w / 2;
        g.y = h * 0.6;
        g.size = h * 0.7;
        g.mouth = GobboMouth::Grin;
        drawGobbo(cr, g);
    } else if (n == 1) {
        candy(cr, w / 2, h / 2, h * 0.22, 0.3);
    } else {
        star(cr, w / 2, h / 2, h * 0.3);
        sparkle(cr, w * 0.2, h * 0.3, 6);
        sparkle(cr, w * 0.8, h * 0.7, 5);
    }
    cairo_restore(cr);
}

void awning(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, 8, h - 12);
    cairo_line_to(cr, w / 2, 6);
    cairo_line_to(cr, w - 8, h - 12);
    cairo_close_path(cr);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    candyStripes(cr, 0, 0, w, h, palette::red, palette::cream, 26, 0);
    cairo_restore(cr);
    stroke(cr, outlineFor(100));
    for (int i = 0; i < 5; ++i) {
        // The hem is five half circles side by side. The spacing is (w - 16) / 5 and the radius
        // half of that, so they just touch: with w = 116 the spacing is 20, the radius 10, and the
        // first spans x 8 to 28. Angles 0 to pi give the lower half.
        const double x = 8 + (w - 16) * (i + 0.5) / 5;
        cairo_arc(cr, x, h - 12, (w - 16) / 10, 0, std::numbers::pi);
    }
    fillFlat(cr, palette::red);
    stroke(cr, 2.5);
}

// ---- HUD and unlock panel

void darkPlate(cairo_t* cr, double x, double y, double w, double h) {
    // A corner radius of half the height makes a pill. The dark fill is partly clear, so the map
    // stays faintly visible behind the numbers' plate.
    roundedRectPath(cr, x, y, w, h, h / 2);
    fillFlat(cr, palette::outline.alpha(0.6));
    stroke(cr, 3, palette::sand);
}

// A stone with its widest line a quarter of r above the centre; the facets all meet at the top,
// the bottom or that line. The sparkle reaches about 1.05 r from the centre, a little beyond the
// stone, so callers need some room on the upper right.
void dustGem(cairo_t* cr, double cx, double cy, double r) {
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx + r * 0.85, cy - r * 0.25);
    cairo_line_to(cr, cx, cy + r);
    cairo_line_to(cr, cx - r * 0.85, cy - r * 0.25);
    cairo_close_path(cr);
    fillRadial(cr, palette::lilac.lighter(0.4), palette::purple, cx - r * 0.3, cy - r * 0.4, cx, cy, r * 1.2);
    stroke(cr, outlineFor(r * 2));
    cairo_move_to(cr, cx - r * 0.85, cy - r * 0.25);
    cairo_line_to(cr, cx + r * 0.85, cy - r * 0.25);
    cairo_move_to(cr, cx, cy + r);
    cairo_line_to(cr, cx - r * 0.3, cy - r * 0.25);
    cairo_line_to(cr, cx, cy - r);
    stroke(cr, 1.5, palette::white.alpha(0.6));
    sparkle(cr, cx + r * 0.7, cy - r * 0.7, r * 0.35);
}

// The base of the map's lights, mists and washes. edge is the part of the radius, between 0 and 1,
// at which four fifths of the strength is left. Quad 23 passes an alpha of 0.75 and an edge of
// 0.3: 0.75 in the middle, 0.6 at 30 percent of the radius, nothing at the rim.
void softDisc(cairo_t* cr, double w, double h, const Colour& c, double edge) {
    // The radius comes from the shorter side, so the disc stays round and fades out before it
    // meets the edge of an oblong quad. Beyond the radius the last, clear colour continues, so
    // filling the whole rectangle leaves no visible border.
    cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, std::min(w, h) / 2);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, c.a);
    cairo_pattern_add_color_stop_rgba(p, edge, c.r, c.g, c.b, c.a * 0.8);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Three ellipses make one cloud. It serves the decor, the atlas and the side page, and the unlined
// form suits colours that are partly clear: an outline under such a fill would show through it.
void cloudPuff(cairo_t* cr, double w, double h, const Colour& c, bool outlined) {
    // The path is emptied first, since a leftover would be stroked and filled along with the
    // cloud.
    cairo_new_path(cr);
    ellipsePath(cr, w * 0.3, h * 0.62, w * 0.24, h * 0.3);
    ellipsePath(cr, w * 0.7, h * 0.62, w * 0.24, h * 0.3);
    ellipsePath(cr, w * 0.5, h * 0.42, w * 0.3, h * 0.36);
    if (outlined) {
        // The outline is stroked before the fill and the path kept. The fill then hides the inner
        // half of the lines and the arcs inside the cloud, which leaves a single dark contour.
        stroke(cr, outlineFor(w), palette::outline, true);
    }
    fillVertical(cr, c.lighter(0.4), c, 0, h, false);
}

// Paints one quad per call, chosen by its number in the layout, so the case numbers have to follow
// that file. Most pieces are drawn from (0, 0) to (w, h); those cut from a larger drawing call
// pictureSpace() first and then use the picture's coordinates.
void mapAtlas(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0:
        clasp(cr, w, h);
        break;
    case 1:
    case 2:
    case 3:
        // Three quads run the same drawing in the picture's coordinates, so they differ only by
        // the piece of it that lies in each.
        c.pictureSpace();
        leftPage(cr);
        break;
    case 4: { // a wooden sign pointing along the path
        // The post is painted first and the board over its upper end: the post starts at y 40,
        // while the board covers y 30 to 94.
        cairo_rectangle(cr, 26, 40, 14, h - 44);
        fillVertical(cr, palette::wood, palette::woodDark, 40, h);
        stroke(cr, 3);
        cairo_move_to(cr, 8, 30);
        cairo_line_to(cr, w - 42, 30);
        cairo_line_to(cr, w - 8, 62);
        cairo_line_to(cr, w - 42, 94);
        cairo_line_to(cr, 8, 94);
        cairo_close_path(cr);
        fillVertical(cr, palette::wood.lighter(0.25), palette::wood, 30, 94);
        stroke(cr, outlineFor(110));
        star(cr, w / 2 - 14, 62, 22);
        for (int i = 0; i < 5; ++i) {
            // Blades of grass at the foot of the post. The roots are 9 apart and the tips 11, so
            // the tuft fans out, from 14 to 10 at the left and from 50 to 54 at the right; the
            // heights alternate between 16 and 24.
            cairo_move_to(cr, 14 + i * 9, h - 2);
            cairo_line_to(cr, 10 + i * 11, h - 18 - (i % 2) * 8);
        }
        stroke(cr, 3, palette::leaf.darker(0.2));
        break;
    }
    case 5:
        screenFrame(cr, w, h);
        break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        // Quads 6 to 10 are the ribbons of packs 0 to 4.
        bookmark(cr, w, h, c.quad - 6);
        break;
    case 11:
        bookmarkShadow(cr, w, h, 6);
        break;
    case 12:
        bookmarkShadow(cr, w, h, 2);
        break;
    case 13:
        notice(cr, w / 2, h / 2, w / 2 - 3);
        break;
    case 14:
        nodePlate(cr, w / 2, h / 2 - 2, 40, palette::stone, false);
        break;
    case 15:
        nodePlate(cr, w / 2, h / 2 - 2, 40, palette::orange, true);
        break;
    case 16:
        nodePlate(cr, w / 2, h / 2 - 2, 40, palette::green, true);
        break;
    case 17:
        nodePlate(cr, w / 2, h / 2 - 2, 48, palette::purple, true);
        for (int i = 0; i < 8; ++i) {
            // Eight sparks, 45 degrees apart, on an ellipse of 34 by 30. It follows the flattened
            // shape of the plate, whose half axes are 48 and 43.2.
            const double a = i * std::numbers::pi / 4;
            sparkle(cr, w / 2 + std::cos(a) * 34, h / 2 - 2 + std::sin(a) * 30, 4, palette::yellow);
        }
        break;
    case 18:
        star(cr, w / 2, h / 2, w / 2 - 2);
        break;
    case 19:
        starSockets(cr, w, h);
        break;
    case 20:
        padlock(cr, w / 2, h / 2 - 2, w - 4);
        break;
    case 21:
        groundShadow(cr, w / 2, h / 2, w / 2 - 4, h / 2 - 4, 0.35);
        break;
    case 22:
        // The ellipse keeps 8 units clear of the quad's edge because the soft stroke below is 12
        // wide: it reaches 6 outwards and leaves 2 to spare.
        ellipsePath(cr, w / 2, h / 2, w / 2 - 8, h / 2 - 8);
        // The wide, faint stroke keeps the path for the narrow, bright one laid over it, which
        // gives the ring its glow.
        stroke(cr, 12, palette::yellow.alpha(0.35), true);
        stroke(cr, 5, palette::yellow.lighter(0.4));
        break;
    case 23:
        softDisc(cr, w, h, palette::yellow.lighter(0.3).alpha(0.75), 0.3);
        break;
    case 24:
        cloudPuff(cr, w, h, palette::stone.lighter(0.5), true);
        break;
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36: {
        // Indexed by the quad number less 25, so it needs one entry for each case label above.
        // Pupils and brows are listed twice: the same two are drawn both times, and the place of
        // the quad in the picture decides which side it holds.
        static const unsigned parts[] = {kBossShadow, kBossRobe,   kBossHead,  kBossEyes,  kBossPupils, kBossPupils,
                                         kBossHat,    kBossHatTop, kBossJewel, kBossBrows, kBossBrows,  kBossClosed};
        c.pictureSpace();
        drawBoss(cr, 1560, 620, parts[c.quad - 25]);
        break;
    }
    case 37:
        candy(cr, w / 2, h / 2, 9, 0.2);
        break;
    case 38:
        cornerCurl(cr, w, h);
        break;
    case 39:
        cornerCurl(cr, w, h);
        // The middle of the flap, in the same fixed coordinates as flapPath(). Changing the shape
        // of the flap means moving this disc and the dots in it.
        ellipsePath(cr, 70, 62, 18, 18);
        fillFlat(cr, palette::stone.lighter(0.4));
        stroke(cr, 2.5);
        text(cr, "...", 70, 58, 22, palette::outline, false);
        break;
    case 40:
        flapPath(cr, w, h);
        // A pale, partly clear copy of the flap with the same outline, so it covers the flap
        // exactly when it is laid over it.
        fillRadial(cr, palette::white.alpha(0.9), palette::yellow.lighter(0.3).alpha(0.6), 70, 56, 64, 70, 70, false);
        break;
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
        // Quads 41 to 46 are the badges 0 to 5, in the order of worldBadge().
        worldBadge(cr, w / 2, h / 2, w / 2 - 3, c.quad - 41);
        break;
    case 47:
        softDisc(cr, w, h, palette::yellow.alpha(0.7), 0.25);
        break;
    case 48:
        groundShadow(cr, w / 2, h / 2, w / 2 - 4, h / 2 - 4, 0.3);
        break;
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 61: {
        // One entry for each quad from 49 to 61, indexed by the quad number less 49. Hands, pupils
        // and lights come twice, like the boss's pupils: the mask is the same and the quad's place
        // tells the sides apart. Quad 60 repeats the eyes, closed.
        static const unsigned parts[] = {kGobboShadow,
                                         kGobboBody | kGobboLegs,
                                         kGobboHands,
                                         kGobboHands,
                                         kGobboLegs,
                                         kGobboTop,
                                         kGobboEyes,
                                         kGobboPupils,
                                         kGobboPupils,
                                         kGobboLights,
                                         kGobboLights,
                                         kGobboEyes,
                                         kGobboMouth | kGobboTongue | kGobboCheeks};
        c.pictureSpace();
        heroPart(cr, parts[c.quad - 49], c.quad == 60 ? GobboEyes::Closed : GobboEyes::Open);
        break;
    }
    case 62: // a shelf board, repeated along the shelf
        // The board starts one unit before the quad and ends one unit after it, and only its long
        // edges are stroked. Tiles set side by side therefore join without an upright line or a
        // gap between them.
        cairo_rectangle(cr, -1, 4, w + 2, h - 12);
        fillVertical(cr, palette::wood.lighter(0.15), palette::woodDark, 4, h - 8);
        cairo_move_to(cr, -1, 4);
        cairo_line_to(cr, w + 1, 4);
        cairo_move_to(cr, -1, h - 8);
        cairo_line_to(cr, w + 1, h - 8);
        stroke(cr, 3);
        cairo_move_to(cr, 20, 14);
        cairo_curve_to(cr, 80, 10, 140, 20, 230, 14);
        stroke(cr, 1.5, palette::woodDark.alpha(0.5));
        break;
    case 63:
    case 64:
    case 65:
    case 66: { // books standing on the shelf
        // Seeding with the quad number gives the four groups different books, while each group
        // comes out the same at every run.
        Random rnd(630 + c.quad);
        double x = 6;
        const Colour colours[] = {palette::red,    palette::blue,   palette::leaf,
                                  palette::purple, palette::orange, palette::teal};
        // The widest book is 30, so one that starts before w - 30 ends within the quad while it
        // stands upright. A book takes at least 18 units plus a gap of 1, so the loop always moves
        // on.
        while (x < w - 30) {
            // The height range starts at 60 and ends at h - 6, so the quad has to be more than 66
            // high for it to make sense.
            const double bw = rnd.between(18, 30), bh = rnd.between(60, h - 6);
            // The index stays in the table as long as next() is below 1: 0.99 * 6 gives 5, the
            // last colour. A longer or shorter table needs the 6 changed with it.
            const Colour col = colours[int(rnd.next() * 6)];
            // Only books in the last 60 units may lean. The random number is not drawn for the
            // others, since the first test already fails, so a change to this condition shifts
            // every later width and colour.
            const bool lean = x > w - 60 && rnd.next() < 0.6;
            cairo_save(cr);
            if (lean) {
                // Moving to the lower left corner of the book, turning and moving back makes that
                // corner the pivot. The book tips to the right and keeps its foot on the shelf.
                cairo_translate(cr, x, h - 2);
                cairo_rotate(cr, 0.25);
                cairo_translate(cr, -x, -(h - 2));
            }
            roundedRectPath(cr, x, h - 2 - bh, bw, bh, 3);
            fillVertical(cr, col.lighter(0.2), col.darker(0.15), h - bh, h);
            stroke(cr, 2.5);
            cairo_rectangle(cr, x + 3, h - bh + 8, bw - 6, 5);
            cairo_rectangle(cr, x + 3, h - 18, bw - 6, 5);
            fillFlat(cr, palette::yellow.alpha(0.8), false);
            cairo_restore(cr);
            x += bw + 1;
        }
        break;
    }
    case 67:
        groundShadow(cr, w / 2, h / 2, w / 2 - 6, h / 2 - 8, 0.3);
        break;
    case 68: // the cartoons stand's table
        roundedRectPath(cr, 6, 8, w - 12, 20, 6);
        fillVertical(cr, palette::wood.lighter(0.2), palette::wood, 8, 28);
        stroke(cr, 3);
        cairo_rectangle(cr, 18, 28, 12, h - 32);
        cairo_rectangle(cr, w - 30, 28, 12, h - 32);
        fillVertical(cr, palette::wood, palette::woodDark, 28, h);
        stroke(cr, 3);
        break;
    case 69:
        tvStand(cr, w, h);
        break;
    case 70:
    case 71:
    case 72:
        cartoonPicture(cr, w, h, c.quad - 70);
        break;
    case 73: // the promo stand's counter
        roundedRectPath(cr, 6, 6, w - 12, h - 12, 8);
        fillVertical(cr, palette::wood.lighter(0.2), palette::woodDark, 6, h);
        stroke(cr, outlineFor(110));
        // Three lines at the quarters of the counter divide it into four planks.
        for (int i = 1; i < 4; ++i) {
            cairo_move_to(cr, 6 + (w - 12) * i / 4, 10);
            cairo_line_to(cr, 6 + (w - 12) * i / 4, h - 10);
        }
        stroke(cr, 2, palette::woodDark);
        break;
    case 74:
        awning(cr, w, h);
        break;
    case 75: // a flag on the awning
        cairo_move_to(cr, 12, h - 4);
        cairo_line_to(cr, 12, 4);
        stroke(cr, 3);
        cairo_move_to(cr, 14, 6);
        cairo_curve_to(cr, 40, 0, 60, 16, w - 6, 8);
        cairo_line_to(cr, w - 14, 22);
        cairo_line_to(cr, w - 6, 34);
        cairo_curve_to(cr, 60, 40, 40, 26, 14, 32);
        cairo_close_path(cr);
        fillVertical(cr, palette::yellow, palette::orange, 0, 40);
        stroke(cr, 2.5);
        break;
    case 78:
        roundButton(cr, w / 2, h / 2, w / 2 - 6, palette::orange);
        icon(cr, Icon::Shop, w / 2, h / 2, w * 0.45);
        break;
    case 79:
        roundButton(cr, w / 2, h / 2, w / 2 - 6, palette::sky);
        icon(cr, Icon::Gear, w / 2, h / 2, w * 0.45);
        break;
    case 80:
        // The plate starts at x 30 and the gem is centred at x 32, so the gem covers its rounded
        // left end. The plate has to be painted first.
        darkPlate(cr, 30, 10, w - 36, h - 20);
        dustGem(cr, 32, h / 2, 24);
        break;
    case 81:
        darkPlate(cr, 30, 10, w - 36, h - 20);
        star(cr, 32, h / 2, 26);
        break;
    case 84:
        softDisc(cr, w, h, palette::white, 0.45);
        break;
    case 86:
        cloudPuff(cr, w, h, palette::white.alpha(0.85), false);
        break;
    case 87:
        sparkle(cr, w / 2, h / 2, w / 2 - 2, palette::yellow.lighter(0.5));
        break;
    case 93:
        cloudPuff(cr, w, h, palette::night.lighter(0.25), true);
        break;
    case 112: // the plaque of the page's title
        ribbon(cr, 0, 4, w, h - 8, palette::sand.lighter(0.3));
        break;
    case 115: {
        // The unlock panel's shade, drawn small and scaled 3 over the whole board: dark enough in the middle that
        // the white title and the buttons read over the page's nodes, soft at its rim.
        for (int k = 0; k < 12; ++k) {
            // Each layer lies 1.6 further in than the one before, from 2 to 19.6. The rim is
            // covered once, at 0.2, while the middle is covered twelve times and lets through 0.8
            // to the twelfth power, about 7 percent. The corner radius shrinks to 8.8, so its
            // floor of 4 would come into play only with more layers.
            const double inset = 2 + k * 1.6;
            roundedRectPath(cr, inset, inset, w - 2 * inset, h - 2 * inset, std::max(4.0, 22 - k * 1.2));
            fillFlat(cr, palette::night.darker(0.45).alpha(0.2), false);
        }
        break;
    }
    case 118: // the price tag
        roundedRectPath(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
        fillVertical(cr, palette::white, palette::cream.mix(palette::lilac, 0.3), 4, h - 4);
        stroke(cr, 3);
        dustGem(cr, 26, h / 2, 15);
        break;
    case 120:
        darkPlate(cr, 4, 10, w - 8, h - 20);
        break;
    case 121:
        star(cr, w / 2, h / 2, w / 2 - 3);
        break;
    default:
        // Fifteen quads share one painter. Odd numbers are yellow and even ones lilac, so the
        // storm mixes both colours.
        if (c.quad >= 94 && c.quad <= 108) { // the sparks of the boss's storm
            sparkle(cr, w / 2, h / 2, w / 2 - 1, c.quad % 2 ? palette::yellow : palette::lilac);
        }
        // the remaining quads are places: the code sets things on them
        break;
    }
}

// ---- the decor of the five worlds

void tree(cairo_t* cr, double w, double h, const Colour& crown, bool round) {
    // The trunk is painted first and runs up to half the height, where the crown covers its upper
    // end.
    cairo_rectangle(cr, w / 2 - w * 0.07, h * 0.5, w * 0.14, h * 0.46);
    fillVertical(cr, palette::wood, palette::woodDark, h * 0.5, h);
    stroke(cr, outlineFor(w));
    // Clearing the path keeps the trunk's box out of the crown, which is outlined and filled as
    // one shape.
    cairo_new_path(cr);
    if (round) {
        ellipsePath(cr, w / 2, h * 0.36, w * 0.44, h * 0.33);
    } else {
        ellipsePath(cr, w * 0.32, h * 0.46, w * 0.26, h * 0.2);
        ellipsePath(cr, w * 0.68, h * 0.46, w * 0.26, h * 0.2);
        ellipsePath(cr, w * 0.5, h * 0.26, w * 0.34, h * 0.24);
    }
    // Outline first, fill second, as in cloudPuff(): the fill hides the lines where the ellipses
    // cross.
    stroke(cr, outlineFor(w), palette::outline, true);
    fillRadial(cr, crown.lighter(0.4), crown, w * 0.4, h * 0.2, w / 2, h * 0.36, w * 0.55, false);
    // The seed comes from the size, so trees of different sizes get different dots, and the same
    // size always gives the same tree. The height is drawn before the call to fix the order of the
    // random numbers.
    Random rnd(uint32_t(w * 7 + h));
    for (int i = 0; i < 5; ++i) {
        const double y = rnd.between(h * 0.18, h * 0.5);
        ellipsePath(cr, rnd.between(w * 0.25, w * 0.75), y, 4, 4);
        fillFlat(cr, crown.lighter(0.55), false);
    }
}

// The same three-ellipse method as cloudPuff(), with taller ellipses and a darker foot.
void bush(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_new_path(cr);
    ellipsePath(cr, w * 0.3, h * 0.62, w * 0.26, h * 0.32);
    ellipsePath(cr, w * 0.7, h * 0.62, w * 0.26, h * 0.32);
    ellipsePath(cr, w * 0.5, h * 0.45, w * 0.3, h * 0.38);
    stroke(cr, outlineFor(w), palette::outline, true);
    fillVertical(cr, c.lighter(0.35), c.darker(0.1), 0, h, false);
}

// Three flowers at 0.22, 0.5 and 0.78 of the width. Only the height of the heads is random, again
// seeded from the size. Each stalk goes down before its petals, and the petals before the yellow
// centre that hides where they meet.
void flowers(cairo_t* cr, double w, double h, const Colour& petal) {
    Random rnd(uint32_t(w * 3 + h * 5));
    for (int i = 0; i < 3; ++i) {
        const double x = w * (0.22 + 0.28 * i), y = h * rnd.between(0.3, 0.5);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, h - 2);
        stroke(cr, 2.5, palette::greenDark);
        // Five circles, 72 degrees apart, stand 6 units from the centre. They are collected in one
        // path, so they are filled together and then outlined.
        for (int k = 0; k < 5; ++k) {
            const double a = k * 2 * std::numbers::pi / 5;
            ellipsePath(cr, x + std::cos(a) * 6, y + std::sin(a) * 6, 4.5, 4.5);
        }
        fillFlat(cr, petal);
        stroke(cr, 1.8);
        ellipsePath(cr, x, y, 3.5, 3.5);
        fillFlat(cr, palette::yellow);
        stroke(cr, 1.5);
    }
}

// The stem reaches up under the cap, which is painted after it. The glow, when asked for, has to
// come first, since it lies behind both.
void mushroom(cairo_t* cr, double w, double h, const Colour& cap, bool glowing) {
    if (glowing) {
        glow(cr, w / 2, h * 0.4, w * 0.5, cap.lighter(0.3), 0.6);
    }
    roundedRectPath(cr, w * 0.36, h * 0.45, w * 0.28, h * 0.5, w * 0.1);
    fillFlat(cr, palette::cream);
    stroke(cr, outlineFor(w));
    cairo_move_to(cr, w * 0.06, h * 0.52);
    cairo_curve_to(cr, w * 0.06, h * 0.05, w * 0.94, h * 0.05, w * 0.94, h * 0.52);
    cairo_close_path(cr);
    fillVertical(cr, cap.lighter(0.3), cap, 0, h * 0.52);
    stroke(cr, outlineFor(w));
    ellipsePath(cr, w * 0.35, h * 0.28, w * 0.08, h * 0.06);
    ellipsePath(cr, w * 0.64, h * 0.34, w * 0.07, h * 0.05);
    fillFlat(cr, palette::white.alpha(0.85), false);
}

void rock(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w * 0.08, h * 0.92);
    cairo_curve_to(cr, w * 0.02, h * 0.4, w * 0.3, h * 0.08, w * 0.55, h * 0.1);
    cairo_curve_to(cr, w * 0.85, h * 0.12, w * 0.98, h * 0.5, w * 0.92, h * 0.92);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.35), c.darker(0.1), 0, h);
    stroke(cr, outlineFor(w));
}

// Each blade rises from a foot 8 wide to a bent tip and comes back. The tips lean left for even
// and right for odd blades, and end at 0.08, 0.14 or 0.2 of the height in turn, so the tuft looks
// uneven without random numbers. A single fill lets one gradient run over the whole tuft.
void grass(cairo_t* cr, double w, double h, const Colour& c) {
    for (int i = 0; i < 6; ++i) {
        const double x = w * (0.12 + i * 0.15);
        cairo_move_to(cr, x - 4, h - 1);
        const double tx = x + (i % 2 ? 6 : -6), ty = h * (0.08 + 0.06 * (i % 3));
        cairo_curve_to(cr, x - 2, h * 0.6, x, h * 0.4, tx, ty);
        cairo_curve_to(cr, x + 1, h * 0.4, x + 3, h * 0.6, x + 4, h - 1);
        cairo_close_path(cr);
    }
    fillVertical(cr, c.lighter(0.3), c.darker(0.1), 0, h);
    stroke(cr, 1.8);
}

// Walls, roof, door and windows go on in this order. The roof comes down to half the height and
// the walls start at 0.45, so the roof covers their upper edge. house() builds on this drawing
// with another roof colour.
void cottage(cairo_t* cr, double w, double h, const Colour& roof) {
    cairo_rectangle(cr, w * 0.15, h * 0.45, w * 0.7, h * 0.5);
    fillVertical(cr, palette::cream, palette::sand, h * 0.45, h);
    stroke(cr, outlineFor(w));
    cairo_move_to(cr, w * 0.04, h * 0.5);
    cairo_line_to(cr, w * 0.5, h * 0.08);
    cairo_line_to(cr, w * 0.96, h * 0.5);
    cairo_close_path(cr);
    fillVertical(cr, roof.lighter(0.25), roof.darker(0.1), 0, h * 0.5);
    stroke(cr, outlineFor(w));
    roundedRectPath(cr, w * 0.42, h * 0.66, w * 0.16, h * 0.29, 6);
    fillFlat(cr, palette::woodDark);
    stroke(cr, 2.5);
    roundedRectPath(cr, w * 0.22, h * 0.58, w * 0.14, h * 0.13, 3);
    roundedRectPath(cr, w * 0.64, h * 0.58, w * 0.14, h * 0.13, 3);
    fillFlat(cr, palette::yellow.lighter(0.3));
    stroke(cr, 2.5);
}

// The pickets are painted first and the two rails across them, so the rails lie in front.
void fence(cairo_t* cr, double w, double h, const Colour& c) {
    for (int i = 0; i < 4; ++i) {
        // Pickets are 12 wide and spread so that both ends keep a margin of 6. With w = 114 they
        // start at 6, 36, 66 and 96, and the last one ends at 108.
        const double x = 6 + i * (w - 24) / 3;
        cairo_move_to(cr, x, h - 2);
        cairo_line_to(cr, x, 12);
        cairo_line_to(cr, x + 6, 4);
        cairo_line_to(cr, x + 12, 12);
        cairo_line_to(cr, x + 12, h - 2);
        cairo_close_path(cr);
    }
    fillFlat(cr, c);
    stroke(cr, 2.5);
    cairo_rectangle(cr, 2, h * 0.35, w - 4, 7);
    cairo_rectangle(cr, 2, h * 0.7, w - 4, 7);
    fillFlat(cr, c.darker(0.1));
    stroke(cr, 2.5);
}

void pond(cairo_t* cr, double w, double h, const Colour& water) {
    ellipsePath(cr, w / 2, h / 2, w / 2 - 4, h / 2 - 4);
    fillVertical(cr, water.lighter(0.4), water, 0, h);
    stroke(cr, outlineFor(w));
    ellipsePath(cr, w * 0.38, h * 0.42, w * 0.16, h * 0.1);
    stroke(cr, 2, palette::white.alpha(0.7));
}

void cloud(cairo_t* cr, double w, double h, const Colour& c) {
    cloudPuff(cr, w, h, c, true);
}

void butterfly(cairo_t* cr, double w, double h, const Colour& c) {
    ellipsePath(cr, w * 0.3, h * 0.4, w * 0.24, h * 0.3);
    ellipsePath(cr, w * 0.7, h * 0.4, w * 0.24, h * 0.3);
    fillFlat(cr, c);
    stroke(cr, 1.8);
    cairo_move_to(cr, w / 2, h * 0.2);
    cairo_line_to(cr, w / 2, h * 0.9);
    stroke(cr, 3);
}

void sunflower(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w / 2, h * 0.35);
    cairo_line_to(cr, w / 2, h - 2);
    stroke(cr, 3.5, palette::greenDark);
    starPath(cr, w / 2, h * 0.28, w * 0.44, w * 0.26, 10, 0.6);
    fillFlat(cr, palette::yellow);
    stroke(cr, 2);
    ellipsePath(cr, w / 2, h * 0.28, w * 0.18, w * 0.18);
    fillFlat(cr, palette::woodDark);
    stroke(cr, 2);
}

// Five branches grow from one root at the middle of the bottom. tips holds where each ends, as
// parts of the width and height; the 6 added to the height keeps the round caps away from the top.
void coral(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double bx = w / 2, by = h - 4;
    const double tips[5][2] = {{0.15, 0.3}, {0.3, 0.1}, {0.55, 0.05}, {0.75, 0.2}, {0.9, 0.4}};
    for (const auto& t : tips) {
        cairo_move_to(cr, bx, by);
        cairo_curve_to(cr, bx, h * 0.6, w * t[0], h * 0.6, w * t[0], h * t[1] + 6);
    }
    // The whole coral is stroked wide in the outline colour, then 4 units narrower in its own,
    // which leaves 2 on each side. Doing this branch by branch would draw dark lines where the
    // branches join.
    cairo_set_line_width(cr, w * 0.12 + 4);
    setColour(cr, palette::outline);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, w * 0.12);
    setColour(cr, c);
    cairo_stroke(cr);
}

// Three bands, each a closed shape that goes up one side and down the other with bends that
// differ, which makes it swell and thin out as it rises.
void seaweed(cairo_t* cr, double w, double h, const Colour& c) {
    for (int i = 0; i < 3; ++i) {
        const double x = w * (0.25 + 0.25 * i);
        cairo_move_to(cr, x - 5, h);
        cairo_curve_to(cr, x - 16, h * 0.7, x + 14, h * 0.4, x + (i - 1) * 6, h * (0.06 + 0.1 * (i % 2)));
        cairo_curve_to(cr, x + 20, h * 0.4, x - 8, h * 0.7, x + 5, h);
        cairo_close_path(cr);
    }
    fillVertical(cr, c.lighter(0.3), c.darker(0.15), 0, h);
    stroke(cr, 2);
}

void shell(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w / 2, h - 4);
    cairo_curve_to(cr, 0, h * 0.8, 0, 6, w / 2, 4);
    cairo_curve_to(cr, w, 6, w, h * 0.8, w / 2, h - 4);
    fillVertical(cr, c.lighter(0.45), c, 0, h);
    stroke(cr, outlineFor(w));
    for (int i = -2; i <= 2; ++i) {
        cairo_move_to(cr, w / 2, h - 6);
        cairo_line_to(cr, w / 2 + i * w * 0.17, 10);
    }
    stroke(cr, 1.5, c.darker(0.3));
}

void starfish(cairo_t* cr, double w, double h, const Colour& c) {
    starPath(cr, w / 2, h / 2 + 2, w / 2 - 3, w * 0.2, 5, 0.5, 0.2);
    fillRadial(cr, c.lighter(0.4), c, w / 2, h / 2, w / 2, h / 2, w / 2);
    stroke(cr, outlineFor(w));
}

// The fish faces left: the nose is at 0.08 of the width, the eye at 0.24 and the tail at the
// right. Body and tail share one path and so one gradient. gamePicture() uses it again at a
// smaller size.
void fish(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w * 0.08, h * 0.5);
    cairo_curve_to(cr, w * 0.3, h * 0.02, w * 0.66, h * 0.1, w * 0.76, h * 0.5);
    cairo_curve_to(cr, w * 0.66, h * 0.9, w * 0.3, h * 0.98, w * 0.08, h * 0.5);
    cairo_close_path(cr);
    cairo_move_to(cr, w * 0.72, h * 0.5);
    cairo_line_to(cr, w * 0.98, h * 0.18);
    cairo_line_to(cr, w * 0.94, h * 0.5);
    cairo_line_to(cr, w * 0.98, h * 0.82);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.35), c, 0, h);
    stroke(cr, outlineFor(w));
    ellipsePath(cr, w * 0.24, h * 0.42, 3.5, 3.5);
    fillFlat(cr, palette::outline, false);
}

void bubbles(cairo_t* cr, double w, double h) {
    Random rnd(uint32_t(w + h * 11));
    for (int i = 0; i < 6; ++i) {
        // The radius is drawn first because the range for x depends on it: keeping r + 2 from
        // either side leaves the bubble whole with 2 units to spare.
        const double r = rnd.between(3, 9);
        // The lowest points rise in even steps. With h = 72 the step is 10, so they lie at 68, 58
        // and so on up to 18, and even the largest bubble, 18 across, stays below the top edge.
        ellipsePath(cr, rnd.between(r + 2, w - r - 2), h - 4 - r - i * (h - 12) / 6, r, r);
        fillFlat(cr, palette::white.alpha(0.35));
        stroke(cr, 1.6, palette::white.alpha(0.9));
    }
}

// The lower part of a chest, shared by the closed and the open one so that both have the same size
// and place. Its upper edge lies at 0.42 of the height; the lids are set to overlap it.
void chestBox(cairo_t* cr, double w, double h, const Colour& c) {
    roundedRectPath(cr, 6, h * 0.42, w - 12, h * 0.54, 6);
    fillVertical(cr, c.lighter(0.2), c.darker(0.15), h * 0.42, h);
    stroke(cr, outlineFor(w));
}

// Painted last by both chests, because it lies across the line where the lid meets the box.
void chestClasp(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, w / 2 - 8, h * 0.4, 16, 18);
    fillVertical(cr, palette::yellow, palette::gold, h * 0.4, h * 0.4 + 18);
    stroke(cr, 2.5);
}

// A chest with its lid turned back by `open` radians about its hinge.
void chest(cairo_t* cr, double w, double h, const Colour& c, double open) {
    // The box goes on before the lid, so the lid's lower edge at 0.44 of the height covers the top
    // of the box, which starts at 0.42.
    chestBox(cr, w, h, c);
    cairo_save(cr);
    cairo_translate(cr, 6, h * 0.44);
    // A negative angle turns anticlockwise on the screen, so the right end of the lid goes up
    // while the hinge at the left stays. With w = 112 the lid is 100 long, and an opening of 0.3
    // lifts its free end by about 30. At 0 the chest is shut.
    cairo_rotate(cr, -open);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, 0, -h * 0.38, w - 12, -h * 0.38, w - 12, 0);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.3), c, -h * 0.35, 0);
    stroke(cr, outlineFor(w));
    cairo_restore(cr);
    chestClasp(cr, w, h);
}

// A chest seen open from the front: the inside of its lid stands up behind the box; `treasure` fills it.
void openChest(cairo_t* cr, double w, double h, const Colour& c, bool treasure, uint32_t seed) {
    // The inside of the lid reaches down to 0.48 of the height, below the box's edge at 0.42, so
    // no gap shows between them once the box is in front.
    roundedRectPath(cr, 10, h * 0.06, w - 20, h * 0.42, 14);
    fillVertical(cr, c.darker(0.4), c.darker(0.2), h * 0.06, h * 0.48);
    stroke(cr, outlineFor(w));
    if (treasure) {
        // The seed matters only here, so a call without treasure may pass anything. The stars lie
        // between 0.28 and 0.42 of the height, and the gem is painted over them.
        Random rnd(seed);
        glow(cr, w / 2, h * 0.38, w * 0.4, palette::yellow, 0.7);
        for (int i = 0; i < 7; ++i) {
            const double y = h * rnd.between(0.28, 0.42);
            star(cr, w * rnd.between(0.22, 0.78), y, h * 0.07);
        }
        dustGem(cr, w * 0.5, h * 0.3, h * 0.09);
    }
    // The box comes after the treasure and hides its lower part, which makes the stars seem to lie
    // inside.
    chestBox(cr, w, h, c);
    chestClasp(cr, w, h);
}

// The tentacles are stroked first and start at 0.45 of the height, above the edge of the bell at
// 0.5. The bell lies over them, and as it is slightly clear, their upper ends shimmer through.
void jellyfish(cairo_t* cr, double w, double h, const Colour& c) {
    for (int i = 0; i < 4; ++i) {
        const double x = w * (0.25 + i * 0.17);
        cairo_move_to(cr, x, h * 0.45);
        cairo_curve_to(cr, x - 6, h * 0.65, x + 6, h * 0.8, x, h - 3);
    }
    stroke(cr, 2.5, c.darker(0.2));
    cairo_move_to(cr, w * 0.08, h * 0.5);
    cairo_curve_to(cr, w * 0.08, 0, w * 0.92, 0, w * 0.92, h * 0.5);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.45).alpha(0.9), c.alpha(0.9), 0, h * 0.5);
    stroke(cr, outlineFor(w));
}

void ripple(cairo_t* cr, double w, double h, const Colour& c) {
    for (int i = 0; i < 2; ++i) {
        cairo_move_to(cr, 6 + i * 20, h * (0.4 + 0.3 * i));
        for (int k = 0; k < 4; ++k) {
            // A wave starts where the last one ended, so each row is one unbroken line. With w =
            // 126 a wave is 20 long: the upper row runs from 6 to 86 and the lower one, set 20 to
            // the right, from 26 to 106.
            const double x = 6 + i * 20 + k * (w - 46) / 4;
            cairo_curve_to(cr, x + 6, h * (0.1 + 0.3 * i), x + 18, h * (0.1 + 0.3 * i), x + (w - 46) / 4,
                           h * (0.4 + 0.3 * i));
        }
    }
    stroke(cr, 3, c);
}

void anchor(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w / 2, 16);
    cairo_line_to(cr, w / 2, h - 8);
    cairo_move_to(cr, w * 0.2, h * 0.32);
    cairo_line_to(cr, w * 0.8, h * 0.32);
    cairo_move_to(cr, w * 0.1, h * 0.62);
    cairo_curve_to(cr, w * 0.15, h - 4, w * 0.85, h - 4, w * 0.9, h * 0.62);
    // Without a new subpath, cairo would draw a line from the tip of the hook to the start of the
    // ring.
    cairo_new_sub_path(cr);
    cairo_arc(cr, w / 2, 11, 7, 0, 2 * std::numbers::pi);
    cairo_set_line_width(cr, 10);
    setColour(cr, palette::outline);
    // The path is kept for the second stroke, which is 4.5 narrower and leaves a dark edge of 2.25
    // on each side of the metal.
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 5.5);
    setColour(cr, c);
    cairo_stroke(cr);
}

// The trunk and its branches are one path of separate lines, stroked wide and dark and then
// narrower in the wood's colour, as in coral(). The joints therefore stay free of outlines.
void deadTree(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w / 2, h - 4);
    cairo_curve_to(cr, w * 0.5, h * 0.6, w * 0.45, h * 0.4, w * 0.5, h * 0.12);
    cairo_move_to(cr, w * 0.49, h * 0.55);
    cairo_curve_to(cr, w * 0.3, h * 0.45, w * 0.2, h * 0.4, w * 0.1, h * 0.22);
    cairo_move_to(cr, w * 0.5, h * 0.4);
    cairo_curve_to(cr, w * 0.7, h * 0.34, w * 0.8, h * 0.2, w * 0.9, h * 0.16);
    cairo_move_to(cr, w * 0.3, h * 0.44);
    cairo_line_to(cr, w * 0.28, h * 0.3);
    cairo_move_to(cr, w * 0.72, h * 0.3);
    cairo_line_to(cr, w * 0.74, h * 0.42);
    cairo_set_line_width(cr, w * 0.09 + 4);
    setColour(cr, palette::outline);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, w * 0.09);
    setColour(cr, c);
    cairo_stroke(cr);
}

void grave(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, 6, h - 4);
    cairo_line_to(cr, 6, h * 0.4);
    cairo_curve_to(cr, 6, 2, w - 6, 2, w - 6, h * 0.4);
    cairo_line_to(cr, w - 6, h - 4);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.35), c.darker(0.1), 0, h);
    stroke(cr, outlineFor(w));
    cairo_move_to(cr, w / 2, h * 0.25);
    cairo_line_to(cr, w / 2, h * 0.65);
    cairo_move_to(cr, w * 0.34, h * 0.4);
    cairo_line_to(cr, w * 0.66, h * 0.4);
    stroke(cr, 3, c.darker(0.35));
}

void pumpkin(cairo_t* cr, double w, double h, bool lit) {
    ellipsePath(cr, w * 0.32, h * 0.58, w * 0.26, h * 0.38);
    ellipsePath(cr, w * 0.68, h * 0.58, w * 0.26, h * 0.38);
    ellipsePath(cr, w * 0.5, h * 0.58, w * 0.26, h * 0.4);
    // The outline under the three lobes is painted before their common fill, so only the outer
    // contour remains. The stalk and the face are added on top.
    stroke(cr, outlineFor(w), palette::outline, true);
    fillVertical(cr, palette::orange.lighter(0.25), palette::orange.darker(0.15), h * 0.2, h, false);
    cairo_rectangle(cr, w * 0.46, h * 0.06, w * 0.08, h * 0.18);
    fillFlat(cr, palette::greenDark);
    stroke(cr, 2);
    // The eyes and the mouth are closed shapes in a single path, filled in yellow like light from
    // inside. Without lit the pumpkin stays plain.
    if (lit) {
        cairo_move_to(cr, w * 0.3, h * 0.5);
        cairo_line_to(cr, w * 0.38, h * 0.4);
        cairo_line_to(cr, w * 0.44, h * 0.5);
        cairo_close_path(cr);
        cairo_move_to(cr, w * 0.56, h * 0.5);
        cairo_line_to(cr, w * 0.62, h * 0.4);
        cairo_line_to(cr, w * 0.7, h * 0.5);
        cairo_close_path(cr);
        cairo_move_to(cr, w * 0.3, h * 0.68);
        cairo_curve_to(cr, w * 0.4, h * 0.82, w * 0.6, h * 0.82, w * 0.7, h * 0.68);
        cairo_close_path(cr);
        fillFlat(cr, palette::yellow, false);
    }
}

void bat(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w / 2, h * 0.35);
    cairo_curve_to(cr, w * 0.35, h * 0.05, w * 0.15, h * 0.1, 2, h * 0.3);
    cairo_curve_to(cr, w * 0.12, h * 0.45, w * 0.2, h * 0.7, w * 0.3, h * 0.6);
    cairo_curve_to(cr, w * 0.38, h * 0.8, w * 0.45, h * 0.7, w / 2, h * 0.85);
    cairo_curve_to(cr, w * 0.55, h * 0.7, w * 0.62, h * 0.8, w * 0.7, h * 0.6);
    cairo_curve_to(cr, w * 0.8, h * 0.7, w * 0.88, h * 0.45, w - 2, h * 0.3);
    cairo_curve_to(cr, w * 0.85, h * 0.1, w * 0.65, h * 0.05, w / 2, h * 0.35);
    fillFlat(cr, c);
    stroke(cr, 2);
    ellipsePath(cr, w * 0.46, h * 0.45, 2, 2);
    ellipsePath(cr, w * 0.54, h * 0.45, 2, 2);
    fillFlat(cr, palette::yellow, false);
}

void ghostie(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, 6, h * 0.45);
    cairo_curve_to(cr, 6, 0, w - 6, 0, w - 6, h * 0.45);
    cairo_line_to(cr, w - 6, h - 6);
    for (int i = 0; i < 3; ++i) {
        // The hem runs from right to left in three arches. With w = 72 they end at x 46, 26 and 6,
        // and the last point is straight below the left side where the shape began, so closing the
        // path draws that side.
        const double x1 = w - 6 - (w - 12) * (i + 1) / 3;
        cairo_curve_to(cr, x1 + (w - 12) / 6 + 4, h - 16, x1 + (w - 12) / 6 - 4, h - 16, x1, h - 6);
    }
    cairo_close_path(cr);
    fillVertical(cr, palette::white, palette::lilac, 0, h);
    stroke(cr, outlineFor(w));
    ellipsePath(cr, w * 0.38, h * 0.36, 4, 6);
    ellipsePath(cr, w * 0.62, h * 0.36, 4, 6);
    ellipsePath(cr, w * 0.5, h * 0.56, 5, 4);
    fillFlat(cr, palette::outline, false);
}

void house(cairo_t* cr, double w, double h) {
    // Reuses the cottage with a night-coloured roof; the short line that follows stands on the
    // ridge, which the cottage places at 0.08 of the height.
    cottage(cr, w, h, palette::night.lighter(0.2));
    cairo_move_to(cr, w * 0.5, h * 0.08);
    cairo_line_to(cr, w * 0.5, 0);
    stroke(cr, 3);
}

void candle(cairo_t* cr, double w, double h) {
    // Light goes down first, so the candle and its flame stay crisp in front of it. lantern() and
    // moon() follow the same order.
    glow(cr, w / 2, h * 0.18, w * 0.6, palette::yellow, 0.6);
    roundedRectPath(cr, w * 0.25, h * 0.32, w * 0.5, h * 0.64, 4);
    fillVertical(cr, palette::cream, palette::sand, h * 0.3, h);
    stroke(cr, 2.5);
    cairo_move_to(cr, w / 2, h * 0.04);
    cairo_curve_to(cr, w * 0.8, h * 0.2, w * 0.6, h * 0.3, w / 2, h * 0.3);
    cairo_curve_to(cr, w * 0.4, h * 0.3, w * 0.2, h * 0.2, w / 2, h * 0.04);
    fillFlat(cr, palette::orange);
    stroke(cr, 1.5);
}

void moon(cairo_t* cr, double w, double h) {
    glow(cr, w / 2, h / 2, w / 2, palette::yellow.lighter(0.5), 0.5);
    cairo_arc(cr, w / 2, h / 2, w * 0.34, 0, 2 * std::numbers::pi);
    fillRadial(cr, palette::white, palette::yellow.lighter(0.4), w * 0.42, h * 0.4, w / 2, h / 2, w * 0.36);
    stroke(cr, outlineFor(w));
    ellipsePath(cr, w * 0.42, h * 0.42, 6, 6);
    ellipsePath(cr, w * 0.6, h * 0.6, 8, 8);
    fillFlat(cr, palette::sand.alpha(0.6), false);
}

void mist(cairo_t* cr, double w, double h, const Colour& c) {
    softDisc(cr, w, h, c.alpha(0.45), 0.3);
}

void web(cairo_t* cr, double w, double h) {
    // The web hangs in the upper left corner. Its five spokes fan out over a quarter turn, at 0,
    // 22.5, 45, 67.5 and 90 degrees.
    const double cx = 4, cy = 4;
    for (int i = 0; i < 5; ++i) {
        const double a = i * std::numbers::pi / 8;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + std::cos(a) * (w - 8), cy + std::sin(a) * (h - 8));
    }
    for (int r = 1; r <= 3; ++r) {
        // Dividing by 3.4 rather than 3 keeps the outermost ring short of the ends of the spokes.
        // With w = 76 the rings are at 20, 40 and 60 and the level spoke is 68 long. The rings are
        // straight pieces from spoke to spoke.
        const double rr = r * (w - 8) / 3.4;
        cairo_move_to(cr, cx + rr, cy);
        for (int i = 1; i < 5; ++i) {
            const double a = i * std::numbers::pi / 8;
            cairo_line_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
        }
    }
    stroke(cr, 1.6, palette::outline.alpha(0.45));
}

void lantern(cairo_t* cr, double w, double h) {
    glow(cr, w / 2, h * 0.6, w * 0.7, palette::yellow, 0.5);
    cairo_move_to(cr, w / 2, 2);
    cairo_line_to(cr, w / 2, h * 0.22);
    stroke(cr, 2.5);
    roundedRectPath(cr, w * 0.15, h * 0.25, w * 0.7, h * 0.68, 8);
    fillVertical(cr, palette::yellow.lighter(0.4), palette::orange, h * 0.25, h);
    stroke(cr, outlineFor(w));
}

void balloon(cairo_t* cr, double w, double h, const Colour& c) {
    // The string starts at 0.62 of the height and the balloon ends at 0.64, so the balloon,
    // painted later, covers the knot. kite() hides the top of its tail the same way.
    cairo_move_to(cr, w / 2, h * 0.62);
    cairo_curve_to(cr, w * 0.4, h * 0.75, w * 0.6, h * 0.85, w / 2, h - 2);
    stroke(cr, 1.8);
    cairo_move_to(cr, w / 2, h * 0.64);
    cairo_curve_to(cr, 0, h * 0.5, w * 0.02, 2, w / 2, 2);
    cairo_curve_to(cr, w * 0.98, 2, w, h * 0.5, w / 2, h * 0.64);
    fillRadial(cr, c.lighter(0.5), c, w * 0.35, h * 0.2, w / 2, h * 0.3, w * 0.6);
    stroke(cr, outlineFor(w));
}

void kite(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w / 2, h * 0.56);
    cairo_curve_to(cr, w * 0.2, h * 0.7, w * 0.8, h * 0.8, w * 0.4, h - 2);
    stroke(cr, 1.8);
    cairo_move_to(cr, w / 2, 2);
    cairo_line_to(cr, w - 4, h * 0.26);
    cairo_line_to(cr, w / 2, h * 0.56);
    cairo_line_to(cr, 4, h * 0.26);
    cairo_close_path(cr);
    fillVertical(cr, c.lighter(0.3), c, 0, h * 0.56);
    stroke(cr, outlineFor(w));
    cairo_move_to(cr, w / 2, 4);
    cairo_line_to(cr, w / 2, h * 0.54);
    cairo_move_to(cr, 6, h * 0.26);
    cairo_line_to(cr, w - 6, h * 0.26);
    stroke(cr, 1.5);
}

void bird(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, 2, h * 0.4);
    cairo_curve_to(cr, w * 0.2, h * 0.05, w * 0.4, h * 0.1, w / 2, h * 0.6);
    cairo_curve_to(cr, w * 0.6, h * 0.1, w * 0.8, h * 0.05, w - 2, h * 0.4);
    // Two arcs drawn as a thick line in the given colour make the whole bird; there is no fill and
    // no separate outline.
    cairo_set_line_width(cr, 5.5);
    setColour(cr, c);
    cairo_stroke(cr);
}

void island(cairo_t* cr, double w, double h, const Colour& grassColour) {
    cairo_move_to(cr, 6, h * 0.4);
    cairo_curve_to(cr, w * 0.2, h * 0.75, w * 0.4, h - 2, w / 2, h - 2);
    cairo_curve_to(cr, w * 0.6, h - 2, w * 0.8, h * 0.75, w - 6, h * 0.4);
    cairo_close_path(cr);
    // The earth is painted first. Its flat upper edge at 0.4 of the height disappears under the
    // grass, which covers 0.32 to 0.48.
    fillVertical(cr, palette::wood, palette::woodDark, h * 0.4, h);
    stroke(cr, outlineFor(w));
    roundedRectPath(cr, 4, h * 0.32, w - 8, h * 0.16, h * 0.08);
    fillVertical(cr, grassColour.lighter(0.3), grassColour, h * 0.32, h * 0.48);
    stroke(cr, outlineFor(w));
    cairo_save(cr);
    // tree() draws from its own corner, so the origin is moved for it. Its trunk ends at 0.96 of
    // the box it is given, here about 0.36 of the island's height, which lies within the band of
    // grass.
    cairo_translate(cr, w * 0.55, 0);
    tree(cr, w * 0.35, h * 0.38, palette::leaf, true);
    cairo_restore(cr);
}

void rainbow(cairo_t* cr, double w, double h) {
    const Colour bands[] = {palette::red,   palette::orange, palette::yellow,
                            palette::green, palette::sky,    palette::purple};
    const double r0 = w / 2 - 4;
    for (int i = 0; i < 6; ++i) {
        // The bands step inwards by 7 but are 7.5 wide, so they overlap by half a unit and no gap
        // shows. The innermost radius is w / 2 - 39, so the quad must be more than 78 wide. Each
        // stroke uses up its path, which keeps the arcs from being joined.
        cairo_arc(cr, w / 2, h - 2, r0 - i * 7, std::numbers::pi, 2 * std::numbers::pi);
        cairo_set_line_width(cr, 7.5);
        setColour(cr, bands[i].alpha(0.85));
        cairo_stroke(cr);
    }
}

void sun(cairo_t* cr, double w, double h) {
    starPath(cr, w / 2, h / 2, w / 2 - 2, w * 0.34, 12, 0.4);
    fillFlat(cr, palette::yellow.lighter(0.2));
    stroke(cr, outlineFor(w));
    ellipsePath(cr, w / 2, h / 2, w * 0.28, h * 0.28);
    fillRadial(cr, palette::yellow.lighter(0.6), palette::gold, w * 0.44, h * 0.42, w / 2, h / 2, w * 0.3);
    stroke(cr, outlineFor(w));
}

void windmill(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w * 0.3, h - 2);
    cairo_line_to(cr, w * 0.4, h * 0.35);
    cairo_line_to(cr, w * 0.6, h * 0.35);
    cairo_line_to(cr, w * 0.7, h - 2);
    cairo_close_path(cr);
    fillVertical(cr, palette::cream, palette::sand, h * 0.35, h);
    stroke(cr, outlineFor(w));
    for (int i = 0; i < 4; ++i) {
        cairo_save(cr);
        cairo_translate(cr, w / 2, h * 0.33);
        // The sails stand a quarter turn apart, tilted by 0.4 radians so that they do not form an
        // upright cross. Saving and restoring inside the loop keeps the turns from adding up.
        cairo_rotate(cr, 0.4 + i * std::numbers::pi / 2);
        cairo_rectangle(cr, 2, -6, w * 0.42, 12);
        fillFlat(cr, c);
        stroke(cr, 2);
        cairo_restore(cr);
    }
    // The hub is last and covers the inner ends of the sails, which start 2 units from the centre.
    ellipsePath(cr, w / 2, h * 0.33, 5, 5);
    fillFlat(cr, palette::woodDark);
    stroke(cr, 2);
}

void airship(cairo_t* cr, double w, double h, const Colour& c) {
    ellipsePath(cr, w / 2, h * 0.36, w / 2 - 6, h * 0.3);
    fillVertical(cr, c.lighter(0.35), c, 0, h * 0.66);
    stroke(cr, outlineFor(w));
    cairo_move_to(cr, w * 0.35, h * 0.64);
    cairo_line_to(cr, w * 0.38, h * 0.76);
    cairo_move_to(cr, w * 0.65, h * 0.64);
    cairo_line_to(cr, w * 0.62, h * 0.76);
    stroke(cr, 2);
    roundedRectPath(cr, w * 0.34, h * 0.76, w * 0.32, h * 0.2, 5);
    fillFlat(cr, palette::wood);
    stroke(cr, 2.5);
}

void feather(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, w / 2, h - 2);
    cairo_curve_to(cr, 0, h * 0.6, w * 0.2, h * 0.1, w / 2, 2);
    cairo_curve_to(cr, w * 0.8, h * 0.1, w, h * 0.6, w / 2, h - 2);
    fillFlat(cr, c);
    stroke(cr, 2);
    cairo_move_to(cr, w / 2, h - 2);
    cairo_line_to(cr, w / 2, 8);
    stroke(cr, 1.5);
}

void bigLeaf(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_move_to(cr, 4, h - 6);
    cairo_curve_to(cr, w * 0.1, h * 0.2, w * 0.6, 2, w - 4, 6);
    cairo_curve_to(cr, w - 8, h * 0.5, w * 0.6, h - 4, 4, h - 6);
    fillVertical(cr, c.lighter(0.35), c.darker(0.1), 0, h);
    stroke(cr, outlineFor(w));
    cairo_move_to(cr, 6, h - 8);
    cairo_curve_to(cr, w * 0.4, h * 0.6, w * 0.6, h * 0.4, w - 10, 10);
    stroke(cr, 2.5, c.darker(0.3));
}

void snail(cairo_t* cr, double w, double h, const Colour& shellColour) {
    // The body is painted first, then the stalk with its eye, and then the shell over the back,
    // which leaves the head and the foot in view.
    cairo_move_to(cr, 4, h - 6);
    cairo_curve_to(cr, w * 0.3, h - 2, w * 0.7, h - 2, w * 0.86, h - 8);
    cairo_curve_to(cr, w * 0.92, h * 0.6, w * 0.86, h * 0.3, w * 0.8, h * 0.3);
    cairo_line_to(cr, w * 0.76, h * 0.66);
    cairo_line_to(cr, 4, h - 14);
    cairo_close_path(cr);
    fillVertical(cr, palette::greenLight, palette::leaf, h * 0.3, h);
    stroke(cr, outlineFor(w));
    cairo_move_to(cr, w * 0.82, h * 0.32);
    cairo_line_to(cr, w * 0.9, h * 0.06);
    stroke(cr, 2);
    ellipsePath(cr, w * 0.9, h * 0.06, 3, 3);
    fillFlat(cr, palette::outline, false);
    ellipsePath(cr, w * 0.42, h * 0.48, w * 0.3, h * 0.4);
    fillRadial(cr, shellColour.lighter(0.4), shellColour, w * 0.36, h * 0.36, w * 0.42, h * 0.48, w * 0.34);
    stroke(cr, outlineFor(w));
    // Two arcs that meet at 1.6 pi form the spiral; cairo joins the wide turn to the narrow one
    // with a short line, as on the badge in worldBadge().
    cairo_arc(cr, w * 0.42, h * 0.48, w * 0.16, 0, 1.6 * std::numbers::pi);
    cairo_arc(cr, w * 0.43, h * 0.47, w * 0.06, 1.6 * std::numbers::pi, 3 * std::numbers::pi);
    stroke(cr, 2);
}

void daisy(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w / 2, h * 0.36);
    cairo_curve_to(cr, w * 0.4, h * 0.6, w * 0.6, h * 0.8, w / 2, h - 2);
    stroke(cr, 4, palette::greenDark);
    for (int k = 0; k < 10; ++k) {
        const double a = k * 2 * std::numbers::pi / 10;
        // Each petal is placed by turning the canvas about the head, in steps of 36 degrees, and
        // is filled and outlined before the next. Neighbours therefore overlap like real petals,
        // unlike the circles in flowers(), which share one fill.
        cairo_save(cr);
        cairo_translate(cr, w / 2, h * 0.3);
        cairo_rotate(cr, a);
        ellipsePath(cr, w * 0.24, 0, w * 0.16, w * 0.07);
        fillFlat(cr, palette::white);
        stroke(cr, 1.8);
        cairo_restore(cr);
    }
    ellipsePath(cr, w / 2, h * 0.3, w * 0.12, w * 0.12);
    fillFlat(cr, palette::yellow);
    stroke(cr, 2);
}

void ladybug(cairo_t* cr, double w, double h) {
    ellipsePath(cr, w / 2, h * 0.22, w * 0.2, h * 0.18);
    fillFlat(cr, palette::outline, false);
    ellipsePath(cr, w / 2, h * 0.58, w * 0.42, h * 0.38);
    fillFlat(cr, palette::red);
    stroke(cr, 2);
    cairo_move_to(cr, w / 2, h * 0.22);
    cairo_line_to(cr, w / 2, h * 0.95);
    stroke(cr, 1.5);
    // Positions of the spots as parts of the width and height, in mirrored pairs about the middle
    // line. They are collected first and filled once.
    const double spots[4][2] = {{0.32, 0.5}, {0.68, 0.5}, {0.36, 0.74}, {0.64, 0.74}};
    for (const auto& s : spots) {
        ellipsePath(cr, w * s[0], h * s[1], 3, 3);
    }
    fillFlat(cr, palette::outline, false);
}

void pebbles(cairo_t* cr, double w, double h, const Colour& c) {
    cairo_save(cr);
    // Two scaled rocks make the group. The first is asked for at w by 1.3 h and shrunk by 0.55 and
    // 0.7, so its box is 0.55 w by 0.91 h. The outlines shrink with it, as cairo scales line
    // widths too.
    cairo_scale(cr, 0.55, 0.7);
    rock(cr, w, h * 1.3, c);
    cairo_restore(cr);
    cairo_save(cr);
    // The second stone is paler, overlaps the first and is painted in front of it. Its box starts
    // at 0.42 w and is 0.55 w wide, so it ends at 0.97 w, still inside the quad.
    cairo_translate(cr, w * 0.42, h * 0.35);
    cairo_scale(cr, 0.5, 0.6);
    rock(cr, w * 1.1, h, c.lighter(0.2));
    cairo_restore(cr);
}

void clover(cairo_t* cr, double w, double h, const Colour& c) {
    for (int i = 0; i < 3; ++i) {
        // The first leaf points straight up at -90 degrees and the others follow a third of a turn
        // apart, at 30 and 150. The stem is drawn last, from the middle down to the right.
        const double a = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / 3;
        heartPath(cr, w / 2 + std::cos(a) * w * 0.2, h * 0.42 + std::sin(a) * h * 0.2, w * 0.36);
    }
    fillFlat(cr, c);
    stroke(cr, 2);
    cairo_move_to(cr, w / 2, h * 0.5);
    cairo_line_to(cr, w * 0.6, h - 2);
    stroke(cr, 2.5, palette::greenDark);
}

void acorn(cairo_t* cr, double w, double h) {
    ellipsePath(cr, w / 2, h * 0.6, w * 0.36, h * 0.36);
    fillVertical(cr, palette::wood.lighter(0.2), palette::wood, h * 0.3, h);
    stroke(cr, 2.5);
    cairo_move_to(cr, 3, h * 0.44);
    cairo_curve_to(cr, 3, h * 0.1, w - 3, h * 0.1, w - 3, h * 0.44);
    cairo_close_path(cr);
    fillFlat(cr, palette::woodDark);
    stroke(cr, 2.5);
}

void drop(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w / 2, 2);
    cairo_curve_to(cr, w, h * 0.5, w, h - 2, w / 2, h - 2);
    cairo_curve_to(cr, 0, h - 2, 0, h * 0.5, w / 2, 2);
    fillRadial(cr, palette::white, palette::sky.alpha(0.7), w * 0.4, h * 0.55, w / 2, h * 0.6, w / 2);
    stroke(cr, 2, palette::blue);
}

void bee(cairo_t* cr, double w, double h) {
    ellipsePath(cr, w * 0.4, h * 0.25, w * 0.18, h * 0.2);
    ellipsePath(cr, w * 0.62, h * 0.25, w * 0.18, h * 0.2);
    fillFlat(cr, palette::white.alpha(0.8));
    stroke(cr, 1.5);
    ellipsePath(cr, w / 2, h * 0.6, w * 0.36, h * 0.3);
    fillFlat(cr, palette::yellow);
    cairo_save(cr);
    ellipsePath(cr, w / 2, h * 0.6, w * 0.36, h * 0.3);
    // The stripes are plain rectangles over the full height, cut to the body by the clip.
    cairo_clip(cr);
    cairo_rectangle(cr, w * 0.4, 0, w * 0.08, h);
    cairo_rectangle(cr, w * 0.58, 0, w * 0.08, h);
    fillFlat(cr, palette::outline, false);
    cairo_restore(cr);
    // The body's path has been used up by the clip, so it is built again. The outline waits until
    // the clip is gone, since the clip would cut off the outer half of the line and the stripes
    // would cover the rest.
    ellipsePath(cr, w / 2, h * 0.6, w * 0.36, h * 0.3);
    stroke(cr, 2);
}

void logPiece(cairo_t* cr, double w, double h) {
    roundedRectPath(cr, 8, 8, w - 24, h - 16, (h - 16) / 2);
    fillVertical(cr, palette::wood.lighter(0.2), palette::woodDark, 8, h - 8);
    stroke(cr, outlineFor(w));
    // The cut end is centred at w - 18 and spans w - 28 to w - 8, which covers the rounded right
    // end of the trunk at w - 16. The smaller ellipse is a ring of growth.
    ellipsePath(cr, w - 18, h / 2, 10, (h - 16) / 2);
    fillFlat(cr, palette::sand);
    stroke(cr, 2.5);
    ellipsePath(cr, w - 18, h / 2, 4, (h - 16) / 5);
    stroke(cr, 1.5, palette::woodDark);
}

// The wash under a world's page: a soft cloud of its colour, scaled up by the decor tree.
void wash(cairo_t* cr, double w, double h, const Colour& c) {
    // The strength is half in the middle, 0.4 at 35 percent of the radius and nothing at the rim,
    // so no edge appears when it is enlarged.
    softDisc(cr, w, h, c.alpha(0.5), 0.35);
}

// A world's decor pieces by quad number (the layouts list their sizes).
using DecorPiece = void (*)(cairo_t*, double, double);
// Wraps a drawing call in a lambda that captures nothing, which is why it converts to a plain
// function pointer. The call has to use the names cr, w and h. Commas inside its parentheses do
// not split the macro's argument.
#define PIECE(call) [](cairo_t* cr, double w, double h) { call; }
// The position in a list is the quad number in that world's layout, so inserting or removing an
// entry in the middle moves every later piece to the wrong quad. The outer order is that of
// kWorlds. The same drawing may appear several times with other colours.
const std::vector<DecorPiece> kDecor[5] = {
    {PIECE(windmill(cr, w, h, palette::red)), PIECE(sun(cr, w, h)), PIECE(cloud(cr, w, h, palette::white)),
     PIECE(balloon(cr, w, h, palette::red)), PIECE(feather(cr, w, h, palette::sky.lighter(0.4))),
     PIECE(cloud(cr, w, h, palette::white.mix(palette::sky, 0.4))), PIECE(bird(cr, w, h, palette::outline)),
     PIECE(island(cr, w, h, palette::leaf)), PIECE(cloud(cr, w, h, palette::white.mix(palette::sky, 0.2))),
     PIECE(rainbow(cr, w, h)), PIECE(airship(cr, w, h, palette::orange)), PIECE(star(cr, w / 2, h / 2, w / 2 - 2)),
     PIECE(kite(cr, w, h, palette::purple))},
    {PIECE(mushroom(cr, w, h, palette::orange, false)), PIECE(daisy(cr, w, h)), PIECE(grass(cr, w, h, palette::teal)),
     PIECE(bee(cr, w, h)), PIECE(clover(cr, w, h, palette::green)), PIECE(pebbles(cr, w, h, palette::stone)),
     PIECE(acorn(cr, w, h)), PIECE(logPiece(cr, w, h)), PIECE(bigLeaf(cr, w, h, palette::leaf)), PIECE(drop(cr, w, h)),
     PIECE(ladybug(cr, w, h)), PIECE(snail(cr, w, h, palette::orange))},
    {PIECE(cottage(cr, w, h, palette::red)), PIECE(flowers(cr, w, h, palette::pink)),
     PIECE(fence(cr, w, h, palette::wood)), PIECE(grass(cr, w, h, palette::leaf)),
     PIECE(flowers(cr, w, h, palette::yellow)), PIECE(mushroom(cr, w, h, palette::red, false)),
     PIECE(tree(cr, w, h, palette::leaf, false)), PIECE(butterfly(cr, w, h, palette::yellow)),
     PIECE(tree(cr, w, h, palette::green, true)), PIECE(pond(cr, w, h, palette::sky)),
     PIECE(cloud(cr, w, h, palette::white)), PIECE(bush(cr, w, h, palette::leaf)), PIECE(sunflower(cr, w, h)),
     PIECE(rock(cr, w, h, palette::stone))},
    {PIECE(chest(cr, w, h, palette::wood, 0.3)), PIECE(fish(cr, w, h, palette::yellow)),
     PIECE(jellyfish(cr, w, h, palette::lilac)), PIECE(seaweed(cr, w, h, palette::teal)),
     PIECE(starfish(cr, w, h, palette::orange)), PIECE(rock(cr, w, h, palette::stone.mix(palette::blue, 0.3))),
     PIECE(coral(cr, w, h, palette::pink)), PIECE(coral(cr, w, h, palette::red.lighter(0.2))),
     PIECE(anchor(cr, w, h, palette::stone)), PIECE(ripple(cr, w, h, palette::blue.lighter(0.3))),
     PIECE(shell(cr, w, h, palette::rose)), PIECE(bubbles(cr, w, h))},
    {PIECE(deadTree(cr, w, h, palette::woodDark)), PIECE(fence(cr, w, h, palette::stone.darker(0.2))),
     PIECE(moon(cr, w, h)), PIECE(house(cr, w, h)), PIECE(bat(cr, w, h, palette::night)), PIECE(web(cr, w, h)),
     PIECE(ghostie(cr, w, h)), PIECE(lantern(cr, w, h)), PIECE(candle(cr, w, h)),
     PIECE(grave(cr, w, h, palette::stone)), PIECE(pumpkin(cr, w, h, true)), PIECE(mist(cr, w, h, palette::lilac))},
};
#undef PIECE

// Every decor quad: a world's pieces, its wash, and the places that only mark where the path, the nodes and the
// stands are (left clear).
void decor(const QuadCanvas& c, int world, int washQuad) {
    // The wash is tested first, then the table. A number that is neither leaves the canvas
    // untouched: world 0 has 13 pieces, so quads 0 to 12 are drawn, 73 is the wash and those
    // between stay clear.
    if (c.quad == washQuad) {
        wash(c.cr, c.width, c.height, kWorlds[world].wash);
    } else if (c.quad < int(kDecor[world].size())) {
        kDecor[world][c.quad](c.cr, c.width, c.height);
    }
}

// The table of painters takes functions of a canvas alone, so this and the next four bind the two
// values that differ. The world is the number in the name less one; the second value is the number
// of the wash quad in that layout and must change when the layout does.
void mapDecor01(const QuadCanvas& c) {
    decor(c, 0, 73);
}
void mapDecor02(const QuadCanvas& c) {
    decor(c, 1, 80);
}
void mapDecor03(const QuadCanvas& c) {
    decor(c, 2, 102);
}
void mapDecor04(const QuadCanvas& c) {
    decor(c, 3, 100);
}
void mapDecor05(const QuadCanvas& c) {
    decor(c, 4, 100);
}

// ---- the side page: the reward bowl, the shelf of games

void cauldron(cairo_t* cr) {
    // The numbers are places in the picture, not in a quad, so the caller switches to picture
    // space first. Most of the bowl hangs on cx and top, but the legs have heights of their own
    // and would need moving separately.
    const double cx = 410, top = 752;
    const Colour iron = palette::night.mix(palette::outline, 0.45);
    // legs
    for (int side = -1; side <= 1; side += 2) {
        // The legs start at y 880, above the lowest point of the belly at y 904, so the belly
        // painted next covers where they are fixed on.
        cairo_move_to(cr, cx + side * 90, 880);
        cairo_line_to(cr, cx + side * 112, 916);
        cairo_line_to(cr, cx + side * 84, 916);
        cairo_close_path(cr);
    }
    fillFlat(cr, iron.darker(0.2));
    stroke(cr, kOutline);
    // the belly
    cairo_move_to(cr, cx - 130, top + 8);
    // The two halves mirror each other about cx and meet at the bottom, 152 below top. The open
    // upper edge spans cx - 130 to cx + 130 and is hidden by the wider rim.
    cairo_curve_to(cr, cx - 168, top + 80, cx - 120, top + 150, cx, top + 152);
    cairo_curve_to(cr, cx + 120, top + 150, cx + 168, top + 80, cx + 130, top + 8);
    cairo_close_path(cr);
    fillRadial(cr, iron.lighter(0.35), iron, cx - 60, top + 40, cx, top + 70, 180);
    stroke(cr, kOutline);
    cairo_move_to(cr, cx - 110, top + 40);
    cairo_curve_to(cr, cx - 120, top + 80, cx - 90, top + 120, cx - 50, top + 134);
    stroke(cr, 5, palette::white.alpha(0.25));
    // the rim
    ellipsePath(cr, cx, top + 8, 142, 20);
    // The rim is centred at y 760 and reaches 142 to either side, 12 beyond the belly's edge. The
    // dark opening is a smaller ellipse on top of it, 2 lower, which makes the front of the rim
    // look thicker.
    fillVertical(cr, iron.lighter(0.3), iron.darker(0.1), top - 12, top + 28);
    stroke(cr, kOutline);
    ellipsePath(cr, cx, top + 10, 122, 12);
    fillFlat(cr, palette::outline.darker(0.3), false);
    // runes round the belly
    Random rnd(131);
    // The marks stand 54 apart at x 330, 384, 438 and 492, with a small random lift. The fixed
    // seed matters for more than repeatable output: two quads paint this bowl separately and have
    // to agree.
    for (int i = 0; i < 4; ++i) {
        sparkle(cr, cx - 80 + i * 54, top + 80 + rnd.between(-8, 8), 7, palette::teal.lighter(0.3).alpha(0.8));
    }
}

// The outline goes up one side and down the other from the tip at the top, with the widest part
// low down. The inner flame is one ellipse centred at 0.72 of the height. Two quads share it, with
// different pairs of colours.
void flame(cairo_t* cr, double w, double h, const Colour& outer, const Colour& inner) {
    cairo_move_to(cr, w / 2, 2);
    cairo_curve_to(cr, w * 0.7, h * 0.3, w - 2, h * 0.5, w - 4, h * 0.72);
    cairo_curve_to(cr, w - 4, h * 0.95, w * 0.7, h - 2, w / 2, h - 2);
    cairo_curve_to(cr, w * 0.3, h - 2, 4, h * 0.95, 4, h * 0.72);
    cairo_curve_to(cr, 2, h * 0.5, w * 0.3, h * 0.3, w / 2, 2);
    fillVertical(cr, outer.lighter(0.3), outer, 0, h);
    stroke(cr, outlineFor(w * 2));
    ellipsePath(cr, w / 2, h * 0.72, w * 0.24, h * 0.22);
    fillFlat(cr, inner, false);
}

void potionBottle(cairo_t* cr, double w, double h, const Colour& c) {
    // The cork goes in first and reaches slightly below the start of the neck: with h = 80 it ends
    // at 20 and the glass begins at 17.6, so the bottle covers its lower end.
    cairo_rectangle(cr, w * 0.38, 4, w * 0.24, h * 0.2);
    fillFlat(cr, palette::wood);
    stroke(cr, 2.5);
    cairo_move_to(cr, w * 0.4, h * 0.22);
    cairo_line_to(cr, w * 0.4, h * 0.38);
    cairo_curve_to(cr, 2, h * 0.46, 2, h - 2, w / 2, h - 2);
    cairo_curve_to(cr, w - 2, h - 2, w - 2, h * 0.46, w * 0.6, h * 0.38);
    cairo_line_to(cr, w * 0.6, h * 0.22);
    cairo_close_path(cr);
    fillRadial(cr, c.lighter(0.5), c, w * 0.4, h * 0.6, w / 2, h * 0.7, w * 0.5);
    stroke(cr, outlineFor(w * 1.5));
    ellipsePath(cr, w * 0.38, h * 0.62, w * 0.07, h * 0.1);
    fillFlat(cr, palette::white.alpha(0.7), false);
}

// n must be 0 to 2, since it indexes the backgrounds unchecked; mapSide() passes the quad number
// less 29. The order is background, clipped scene, then frame.
void gamePicture(cairo_t* cr, double w, double h, int n) {
    roundedRectPath(cr, 3, 3, w - 6, h - 6, 18);
    const Colour backs[3] = {palette::night.lighter(0.2), palette::sky, palette::greenLight};
    fillVertical(cr, backs[n].lighter(0.25), backs[n], 0, h, false);
    cairo_save(cr);
    roundedRectPath(cr, 3, 3, w - 6, h - 6, 18);
    // Scenes may run over the edges, as the hill does, and are cut to the rounded card. The
    // restore after the last branch ends this.
    cairo_clip(cr);
    if (n == 0) { // a rocket among stars
        // Size and height are drawn before the call so that the random numbers are used in a fixed
        // order.
        Random rnd(290);
        for (int i = 0; i < 12; ++i) {
            const double size = rnd.between(2, 4);
            const double y = rnd.between(8, h - 8);
            sparkle(cr, rnd.between(8, w - 8), y, size);
        }
        cairo_save(cr);
        // The rocket is described about its own middle, with the nose at -36 and the base at 26,
        // then turned by 0.6 radians so that it leans to the right. Its gradient uses the same
        // local numbers and turns with it.
        cairo_translate(cr, w / 2, h / 2);
        cairo_rotate(cr, 0.6);
        cairo_move_to(cr, 0, -36);
        cairo_curve_to(cr, 18, -20, 16, 18, 12, 26);
        cairo_line_to(cr, -12, 26);
        cairo_curve_to(cr, -16, 18, -18, -20, 0, -36);
        fillVertical(cr, palette::white, palette::stone, -36, 26);
        stroke(cr, 3);
        ellipsePath(cr, 0, -8, 7, 7);
        fillFlat(cr, palette::sky);
        stroke(cr, 2.5);
        cairo_move_to(cr, -8, 28);
        cairo_curve_to(cr, -6, 40, 6, 40, 8, 28);
        fillFlat(cr, palette::orange);
        stroke(cr, 2);
        cairo_restore(cr);
    } else if (n == 1) { // a fish in the waves
        cairo_save(cr);
        // The decor pieces draw from (0, 0) into the size they are given, so moving the origin is
        // enough to place them. The fish starts at 0.18 of the width and is 0.64 wide, which
        // centres it.
        cairo_translate(cr, w * 0.18, h * 0.3);
        fish(cr, w * 0.64, h * 0.4, palette::orange);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_translate(cr, 0, h * 0.7);
        ripple(cr, w, h * 0.2, palette::white);
        cairo_restore(cr);
    } else { // a flower on a hill
        ellipsePath(cr, w / 2, h * 1.05, w * 0.7, h * 0.35);
        fillFlat(cr, palette::leaf);
        stroke(cr, 3);
        cairo_save(cr);
        cairo_translate(cr, w * 0.3, h * 0.12);
        daisy(cr, w * 0.4, h * 0.66);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    // The frame is drawn after the clip has been lifted; under the clip only the inner half of its
    // line would be seen.
    roundedRectPath(cr, 3, 3, w - 6, h - 6, 18);
    stroke(cr, outlineFor(w));
}

// Works like mapAtlas(): one quad per call, with case numbers that follow the layout. Several
// pieces come from the drawings above, given other colours and sizes.
void mapSide(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0:
    case 1:
        // Both quads draw the complete bowl in the picture's coordinates and differ only in where
        // they lie in the picture.
        c.pictureSpace();
        cauldron(cr);
        break;
    case 2:
        ellipsePath(cr, w / 2, h / 2, w / 2 - 4, h / 2 - 4);
        fillRadial(cr, palette::cream.lighter(0.5), palette::sand, w * 0.4, h * 0.35, w / 2, h / 2, w / 2);
        stroke(cr, outlineFor(w));
        ellipsePath(cr, w / 2, h / 2, w / 2 - 12, h / 2 - 12);
        stroke(cr, 3, palette::gold);
        break;
    case 3:
        cloudPuff(cr, w, h, palette::white.alpha(0.8), false);
        break;
    case 4:
        softDisc(cr, w, h, palette::orange.lighter(0.3).alpha(0.6), 0.3);
        break;
    case 5:
        flame(cr, w, h, palette::red.lighter(0.1), palette::orange);
        break;
    case 6:
        ellipsePath(cr, w / 2, h / 2, w / 2 - 3, h / 2 - 3);
        fillRadial(cr, palette::teal.lighter(0.45), palette::teal.mix(palette::purple, 0.4), w * 0.4, h * 0.4, w / 2,
                   h / 2, w / 2);
        stroke(cr, 3, palette::outline.alpha(0.6));
        break;
    case 7:
        ellipsePath(cr, w / 2, h / 2, w / 2 - 2, h / 2 - 4);
        fillFlat(cr, palette::white.alpha(0.55), false);
        break;
    case 8:
        ellipsePath(cr, w / 2, h / 2, w / 2 - 2, h / 2 - 2);
        fillRadial(cr, palette::white.alpha(0.9), palette::teal.lighter(0.3).alpha(0.7), w * 0.35, h * 0.35, w / 2,
                   h / 2, w / 2);
        stroke(cr, 1.8, palette::outline.alpha(0.7));
        break;
    case 9:
        cairo_move_to(cr, 4, h - 4);
        cairo_curve_to(cr, w * 0.3, 2, w * 0.7, 2, w - 4, h - 4);
        stroke(cr, 4, palette::teal.lighter(0.5));
        break;
    case 10:
        flame(cr, w, h, palette::orange, palette::yellow.lighter(0.4));
        break;
    case 11:
        sparkle(cr, w / 2, h / 2, w / 2 - 1, palette::yellow.lighter(0.4));
        break;
    case 12: // the logs
        // Three logs cross about one point, turned by -0.12, 0 and 0.12 radians. The middle one is
        // raised by 8, and the last one lies on top because it is painted last.
        for (int i = 0; i < 3; ++i) {
            cairo_save(cr);
            cairo_translate(cr, w / 2, h * 0.6);
            cairo_rotate(cr, (i - 1) * 0.12);
            roundedRectPath(cr, -w * 0.45, -10 - (i == 1 ? 8 : 0), w * 0.9, 20, 10);
            fillVertical(cr, palette::wood, palette::woodDark, -18, 12);
            stroke(cr, 3);
            cairo_restore(cr);
        }
        break;
    case 13: // the bowl on the badge
        cairo_move_to(cr, 6, h * 0.35);
        cairo_curve_to(cr, 2, h * 0.9, w - 2, h * 0.9, w - 6, h * 0.35);
        cairo_close_path(cr);
        fillVertical(cr, palette::night.lighter(0.3), palette::night, h * 0.35, h);
        stroke(cr, outlineFor(w));
        ellipsePath(cr, w / 2, h * 0.35, w / 2 - 6, h * 0.1);
        fillFlat(cr, palette::teal.lighter(0.3));
        stroke(cr, 2.5);
        ellipsePath(cr, w * 0.4, h * 0.2, 5, 5);
        ellipsePath(cr, w * 0.6, h * 0.12, 4, 4);
        fillFlat(cr, palette::teal.lighter(0.5));
        stroke(cr, 1.5);
        break;
    case 14:
        roundButton(cr, w / 2, h / 2, w / 2 - 5, palette::yellow);
        icon(cr, Icon::Hint, w / 2, h / 2, w * 0.5);
        break;
    case 15:
        potionBottle(cr, w, h, palette::teal);
        break;
    case 16:
        dustGem(cr, w / 2, h / 2, w / 2 - 6);
        break;
    case 17: // an offer's card: a frame round its picture
        roundedRectPath(cr, 4, 4, w - 8, h - 8, 22);
        fillVertical(cr, palette::wood.lighter(0.2), palette::wood, 4, h);
        stroke(cr, outlineFor(w));
        roundedRectPath(cr, 14, 14, w - 28, h - 28, 16);
        fillFlat(cr, palette::cream.darker(0.05));
        stroke(cr, 3);
        break;
    case 18:
        roundedRectPath(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
        fillVertical(cr, palette::cream, palette::sand, 4, h);
        stroke(cr, outlineFor(w));
        break;
    case 19:
        glow(cr, w / 2, h / 2, w / 2, palette::orange, 0.9);
        break;
    case 20:
        starPath(cr, w / 2, h / 2, w / 2 - 2, w * 0.18, 6, 0.2);
        fillFlat(cr, palette::teal.lighter(0.4));
        stroke(cr, 2);
        break;
    case 21:
        potionBottle(cr, w, h, palette::pink);
        break;
    case 22:
        clover(cr, w, h, palette::green);
        break;
    case 23: // a ladle
        cairo_move_to(cr, w / 2, 4);
        cairo_line_to(cr, w / 2, h - 30);
        // The handle is stroked twice along one path, 9 wide in the outline colour and 5 wide in
        // wood, which leaves an edge of 2 on either side. The first call keeps the path for the
        // second.
        stroke(cr, 9, palette::outline, true);
        stroke(cr, 5, palette::wood);
        ellipsePath(cr, w / 2, h - 20, w / 2 - 3, 16);
        fillFlat(cr, palette::stone);
        stroke(cr, 3);
        break;
    case 24: { // the shelf of games: a wooden board with a header
        roundedRectPath(cr, 6, 30, w - 12, h - 40, 26);
        fillVertical(cr, palette::wood.lighter(0.15), palette::woodDark, 30, h);
        stroke(cr, kOutline);
        roundedRectPath(cr, 22, 76, w - 44, h - 104, 16);
        fillVertical(cr, palette::woodDark.darker(0.25), palette::woodDark, 76, h - 28);
        stroke(cr, 3);
        // The header is 380 wide and centred by starting 190 left of the middle. It hangs from y 4
        // to 68, across the upper edge of the board at y 30 and clear of the recess, which starts
        // at y 76.
        ribbon(cr, w / 2 - 190, 4, 380, 64, palette::red);
        for (int i = 0; i < 2; ++i) {
            ellipsePath(cr, i ? w - 30 : 30, 54, 8, 8);
        }
        fillFlat(cr, palette::yellow);
        stroke(cr, 2);
        break;
    }
    case 28:
        ellipsePath(cr, w / 2, h / 2, w / 2 - 3, h / 2 - 3);
        fillRadial(cr, palette::yellow.lighter(0.5), palette::gold, w * 0.4, h * 0.35, w / 2, h / 2, w / 2);
        stroke(cr, 2);
        break;
    case 29:
    case 30:
    case 31:
        gamePicture(cr, w, h, c.quad - 29);
        break;
    case 35:
        star(cr, w / 2, h / 2, w / 2 - 3);
        break;
    // Quads that only mark a place must stay empty, so nothing is painted for numbers without a
    // case.
    default: // 25-27, 32-34: places the shelf sets its offers on
        break;
    }
}

// ---- the sponsors' art: a plaque on the bowl, a chest (or a sign) on the map; every sponsor in colours of its own

const Colour kSponsor[5] = {palette::orange, palette::blue, palette::red, palette::teal, palette::purple};

// sponsor must be 0 to 4, as it indexes kSponsor before the switch. The disc in the sponsor's
// colour goes on first; the white sign is painted on it in a shared last step.
void sponsorEmblem(cairo_t* cr, double cx, double cy, double r, int sponsor) {
    const Colour c = kSponsor[sponsor];
    ellipsePath(cr, cx, cy, r, r);
    fillRadial(cr, c.lighter(0.5), c, cx - r * 0.3, cy - r * 0.4, cx, cy, r);
    stroke(cr, outlineFor(r * 2));
    // The cases only build a path. The fill and the stroke after the switch paint it, so a new
    // sign should leave its outline behind and not paint it itself.
    switch (sponsor) {
    case 0:
        starPath(cr, cx, cy, r * 0.6, r * 0.35, 12, 0.3);
        break; // a sun
    case 1:
        heartPath(cr, cx, cy + r * 0.05, r * 0.9);
        break;
    case 2:
        starPath(cr, cx, cy, r * 0.62, r * 0.28, 5, 0.3);
        break;
    case 3:
        sparklePath(cr, cx, cy, r * 0.7);
        break;
    default:
        cairo_arc(cr, cx, cy, r * 0.55, 0, 2 * std::numbers::pi);
        // Keeps cairo from linking the two circles with a straight line.
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, cx + r * 0.22, cy - r * 0.1, r * 0.45, 2 * std::numbers::pi, 0);
        break; // a moon
    }
    fillFlat(cr, palette::white);
    stroke(cr, 2);
}

// The plaque the bowl wears for a sponsor (map_side_sunline and the other map_side_* images).
void sponsorPlaque(const QuadCanvas& c, int sponsor) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    // Quad 1 is the light behind the plaque; any other number gives the plaque itself.
    if (c.quad == 1) {
        softDisc(cr, w, h, kSponsor[sponsor].lighter(0.5).alpha(0.7), 0.3);
        return;
    }
    panel(cr, 4, 4, w - 8, h - 8, palette::cream, kSponsor[sponsor].lighter(0.3));
    // The emblem sits in the square at the left end, whose side is the plaque's height. The lines
    // beside it start just after that square.
    sponsorEmblem(cr, h / 2 + 2, h / 2, h / 2 - 14, sponsor);
    for (int i = 0; i < 3; ++i) {
        // Three bars stand for lines of writing, each shorter than the last. With w = 320 and h =
        // 100 they start at x 104 and are 200, 160 and 120 long. The plaque has to be more than h
        // + 20 wide for them to have any length.
        roundedRectPath(cr, h + 4, h * (0.3 + 0.18 * i), (w - h - 20) * (1 - 0.2 * i), h * 0.09, h * 0.045);
        fillFlat(cr, kSponsor[sponsor].alpha(0.6), false);
    }
}

// Each of these binds an index into kSponsor. The order of the functions is not the order of the
// indexes: this group uses 0, 1, 4, 2 and 3, and the map's chests and sign have to use the same
// index for the same sponsor.
void mapSideSunline(const QuadCanvas& c) {
    sponsorPlaque(c, 0);
}
void mapSideTiein(const QuadCanvas& c) {
    sponsorPlaque(c, 1);
}
void mapSideTouch(const QuadCanvas& c) {
    sponsorPlaque(c, 4);
}
void mapSideSahel(const QuadCanvas& c) {
    sponsorPlaque(c, 2);
}
void mapSideSahelIraq(const QuadCanvas& c) {
    sponsorPlaque(c, 3);
}

// The chest on the map (quads: 0 open and empty, 1 locked, 2 open with its treasure, 3 its light, 4 a star) or,
// for a sponsor without a chest, its sign.
void sponsorChest(const QuadCanvas& c, int sponsor) {
    // Each sponsor has the same wooden chest; the index changes the emblem, the colour of the
    // light and how the treasure lies.
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    const Colour col = kSponsor[sponsor];
    switch (c.quad) {
    case 0:
        openChest(cr, w, h, palette::wood, false, 0);
        sponsorEmblem(cr, w / 2, h * 0.72, h * 0.12, sponsor);
        break;
    case 1:
        chest(cr, w, h, palette::wood, 0);
        // The lock is painted over the closed chest at its middle, so the emblem moves to the left
        // side, where it stays in view.
        padlock(cr, w / 2, h * 0.55, h * 0.26);
        sponsorEmblem(cr, w * 0.2, h * 0.76, h * 0.1, sponsor);
        break;
    case 2:
        // The seed differs from sponsor to sponsor, from 180 to 184, so their treasures are
        // arranged differently but stay the same at each run.
        openChest(cr, w, h, palette::wood, true, 180 + uint32_t(sponsor));
        sponsorEmblem(cr, w / 2, h * 0.72, h * 0.12, sponsor);
        break;
    case 3:
        softDisc(cr, w, h, col.lighter(0.6).alpha(0.8), 0.3);
        break;
    default:
        star(cr, w / 2, h / 2, w / 2 - 2);
        break;
    }
}

// Does not look at the quad number, so any quad of this image gets the whole sign. The post is
// painted first, and its top at half the height disappears behind the board, which ends at 8 plus
// 0.56 of the height. The sponsor is always index 1.
void sponsorSign(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    cairo_rectangle(cr, w / 2 - 8, h * 0.5, 16, h * 0.48);
    fillVertical(cr, palette::wood, palette::woodDark, h * 0.5, h);
    stroke(cr, 3);
    panel(cr, 6, 8, w - 12, h * 0.56, palette::cream, kSponsor[1].lighter(0.3));
    sponsorEmblem(cr, w / 2, h * 0.36, h * 0.18, 1);
}

// As with the plaques, the number in the name is not the index: 1, 3, 5 and 4 stand for the
// sponsors 0, 4, 2 and 3. Image 2 has no chest and uses sponsorSign() with sponsor 1.
void sponsorship1(const QuadCanvas& c) {
    sponsorChest(c, 0);
}
void sponsorship3(const QuadCanvas& c) {
    sponsorChest(c, 4);
}
void sponsorship5(const QuadCanvas& c) {
    sponsorChest(c, 2);
}
void sponsorship4(const QuadCanvas& c) {
    sponsorChest(c, 3);
}

} // namespace

// Hands out the link between the names of the images and the functions that paint them. A new
// image needs an entry here, and its name has to be the stem of its layout.
std::span<const PainterEntry> worldMapPainters() {
    // Built once, at the first call, and kept until the program ends. The span returned only
    // points into this vector, so the table must stay static and unchanged, or callers would be
    // left with a dangling view.
    static const std::vector<PainterEntry> table = {
        {"map", mapAtlas},
        {"map_decor_01", mapDecor01},
        {"map_decor_02", mapDecor02},
        {"map_decor_03", mapDecor03},
        {"map_decor_04", mapDecor04},
        {"map_decor_05", mapDecor05},
        {"map_side", mapSide},
        {"map_side_sunline", mapSideSunline},
        {"map_side_tiein", mapSideTiein},
        {"map_side_touch", mapSideTouch},
        {"map_side_sahel", mapSideSahel},
        {"map_side_sahel_iraq", mapSideSahelIraq},
        {"sponsorship_map_obj_1", sponsorship1},
        {"sponsorship_map_obj_2", sponsorSign},
        {"sponsorship_map_obj_3", sponsorship3},
        {"sponsorship_map_obj_5", sponsorship5},
        {"sponsorship_map_obj_4", sponsorship4},
    };
    return table;
}

} // namespace art
