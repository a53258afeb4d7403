#pragma once
// The shared look of the bundle's art: one small palette (warm, friendly, saturated but soft), dark outlines of one
// weight, rounded shapes, soft gradients and the recurring pieces (glossy buttons, panels, stars, rope, candy
// stripes, the candy, sparkles, icons). Painters draw in design units; every function leaves the cairo state as it
// found it (paths it builds are left for the caller only where the name says "path").

#include <cairo.h>

#include <cstdint>
#include <string>

namespace art::style {

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;

    // Towards white (amount 0..1), towards black, towards another colour.
    Colour lighter(double amount) const;
    Colour darker(double amount) const;
    Colour mix(const Colour& other, double amount) const;
    Colour alpha(double a) const { return Colour{r, g, b, a}; }
};

constexpr Colour hex(uint32_t rgb, double a = 1) {
    return Colour{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}

// The palette. Every picture takes its colours from here (lighter/darker/mix of them are fine).
namespace palette {
constexpr Colour outline = hex(0x3A2630); // every outline, the pupils, dark text strokes
constexpr Colour white = hex(0xFFFFFF);
constexpr Colour cream = hex(0xFFF4DF); // panels, candy base, paper
constexpr Colour sand = hex(0xF4D29C);  // panel rims, parchment
constexpr Colour green = hex(0x7CCB45); // the hero
constexpr Colour greenLight = hex(0xC2EC7A);
constexpr Colour greenDark = hex(0x3F8F2F);
constexpr Colour leaf = hex(0x55B85A);   // plants, hills
constexpr Colour pink = hex(0xFF6F91);   // candy stripes, hearts, cheeks
constexpr Colour rose = hex(0xFFB3C6);   // cheeks, tongue light
constexpr Colour red = hex(0xEE4A5A);    // close buttons, danger
constexpr Colour mouth = hex(0x7D2637);  // inside the mouth
constexpr Colour orange = hex(0xFF9E3D); // buttons, warm accents
constexpr Colour yellow = hex(0xFFD33F); // stars, gold, highlights
constexpr Colour gold = hex(0xF5A623);   // the star's shade, coins
constexpr Colour sky = hex(0x7DCFF5);    // sky, water, cool buttons
constexpr Colour blue = hex(0x3F8FE0);   // deep water, info buttons
constexpr Colour night = hex(0x2E3A78);  // night skies, dark panels
constexpr Colour purple = hex(0x9C6ADE); // magic, stardust
constexpr Colour lilac = hex(0xD9C4FA);  // magic light, ghosts
constexpr Colour teal = hex(0x3FCDB8);   // energy, fish
constexpr Colour wood = hex(0xC98A4B);   // wood, rope, crates
constexpr Colour woodDark = hex(0x8A5A33);
constexpr Colour stone = hex(0xA7A3B5); // metal, stone, locks
} // namespace palette

// Outline weight at a body about 100 design units across; smaller things scale it down (never below 1.5).
constexpr double kOutline = 4.5;
double outlineFor(double size);

void setColour(cairo_t* cr, const Colour& c);
// Premultiplied RGBA rows (as GL reads them back) as a cairo image of premultiplied ARGB words; the caller destroys it.
cairo_surface_t* surfaceFromRgba(int width, int height, const uint8_t* rgba);

// ---- paths (added to the current path)
void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius);
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);
// A star of `points` points; roundness 0 sharp to 1 very soft; rotation in radians (0: a point straight up).
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points = 5, double roundness = 0.35,
              double rotation = 0);
// A four-pointed twinkle.
void sparklePath(cairo_t* cr, double cx, double cy, double r, double thinness = 0.18);
void heartPath(cairo_t* cr, double cx, double cy, double size);

// ---- filling and stroking the current path (kept for the next call when preserve is true)
// A vertical gradient from top to bottom colour between y0 and y1.
void fillVertical(cairo_t* cr, const Colour& top, const Colour& bottom, double y0, double y1, bool preserve = true);
// A round light: `light` at (lx, ly) fading to `base` at radius r around (cx, cy).
void fillRadial(cairo_t* cr, const Colour& light, const Colour& base, double lx, double ly, double cx, double cy,
                double r, bool preserve = true);
void fillFlat(cairo_t* cr, const Colour& c, bool preserve = true);
// The outline of every shape: round joins and caps, the palette's outline colour unless told.
void stroke(cairo_t* cr, double weight = kOutline, const Colour& c = palette::outline, bool preserve = false);

// ---- pieces
// A soft dark ellipse under a thing standing on the ground.
void groundShadow(cairo_t* cr, double cx, double cy, double rx, double ry, double strength = 0.22);
// A white highlight band over the top part of a box (the gloss of buttons and panels).
void gloss(cairo_t* cr, double x, double y, double w, double h, double radius, double strength = 0.45);
// A rounded, outlined, glossy button face of a base colour: light top, darker bottom lip, drop shadow.
void glossyButton(cairo_t* cr, double x, double y, double w, double h, const Colour& base, double radius = -1);
void roundButton(cairo_t* cr, double cx, double cy, double r, const Colour& base);
// A panel: a cream (or given) board with a sand rim, outline and soft inner shading; radius -1 picks one.
void panel(cairo_t* cr, double x, double y, double w, double h, const Colour& fill = palette::cream,
           const Colour& rim = palette::sand, double radius = -1);
// A ribbon banner for titles, its ends folded back.
void ribbon(cairo_t* cr, double x, double y, double w, double h, const Colour& base = palette::pink);
// The game's star: gold with a shine and outline when filled, a dim hollow socket when not.
void star(cairo_t* cr, double cx, double cy, double r, bool filled = true, double rotation = 0);
// A soft additive glow disc (yellow unless told), transparent at its rim.
void glow(cairo_t* cr, double cx, double cy, double r, const Colour& c = palette::yellow, double strength = 0.8);
void sparkle(cairo_t* cr, double cx, double cy, double r, const Colour& c = palette::white);
// Twisted rope between two points, `thickness` across, strands slanting along it.
void rope(cairo_t* cr, double x0, double y0, double x1, double y1, double thickness = 10);
// Diagonal candy stripes over the current clip (or path when clip is true): stripe colour on base.
void candyStripes(cairo_t* cr, double x, double y, double w, double h, const Colour& stripe = palette::pink,
                  const Colour& base = palette::cream, double period = 24, double angle = 0.7);
// The candy: a round striped sweet in a twisted wrapper, r the sweet's radius, centred at (cx, cy).
void candy(cairo_t* cr, double cx, double cy, double r, double angle = 0, bool wrapper = true);
// Text in the bundle's display face: centred on (x, y), filled and outlined like the game's captions.
void text(cairo_t* cr, const std::string& utf8, double x, double y, double size, const Colour& fill = palette::white,
          bool outlined = true);
// The face used by text(); loadFont() sets it once from a font file (the bundle's HandDrawn-Regular.otf).
bool loadFont(const std::string& path);
void releaseFont();

// ---- icons, centred on (cx, cy), size the icon's extent; drawn white with an outline (for button faces)
enum class Icon {
    Play,
    Pause,
    Restart,
    Close,
    Back,
    Next,
    Home,
    Map,
    Lock,
    Music,
    Sound,
    Hint,
    Gear,
    Shop,
    Plus,
    Check
};
void icon(cairo_t* cr, Icon which, double cx, double cy, double size, const Colour& fill = palette::white);

// A small deterministic generator for scattered details (stars in a sky, grass blades): the same seed always
// draws the same picture. At most one draw among a call's arguments: the compiler picks the order in which it
// evaluates them, and the pictures must not depend on the compiler. Where a call needs several, they are drawn before
// it, the last argument's first (the order the pictures were made in).
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
    // Uniform in [0, 1).
    double next();
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t state_;
};

} // namespace art::style
