#pragma once
// Who draws which image: one table of painters per group of images (painters/Hero.cpp, Backgrounds.cpp, Ui.cpp,
// WorldMap.cpp, Motion.cpp), each row an image stem and the function that paints one quad of it. An image that no table
// names yet gets the placeholder: its quad numbers on soft panels, so the bundle is always complete.

#include <cairo.h>

#include <span>
#include <string>

namespace art {

struct ImageRow;

// One quad to paint. `cr` is in design units (pixels of the 640 x 960 variant) with (0, 0) at the quad's top-left
// and (width, height) at its bottom-right, whatever the variant's scale and however the quad is stored; it is
// clipped to the quad and a pixel of bleed around it, so art may run over the edge.
struct QuadCanvas {
    cairo_t* cr = nullptr;
    const ImageRow* image = nullptr;
    int quad = 0;
    double width = 0, height = 0;
    // Where the quad's top-left lies in the image's full picture (0, 0 when the image has no full size).
    double offsetX = 0, offsetY = 0;
    // Pixels per design unit of the variant being drawn (1 or 2): only for hairline details.
    double pixelsPerUnit = 1;

    // Moves the origin to the full picture's top-left, for painters that draw a screen picture in its own
    // coordinates and let each quad show its part of it.
    void pictureSpace() const { cairo_translate(cr, -offsetX, -offsetY); }
};

using Painter = void (*)(const QuadCanvas&);

struct PainterEntry {
    const char* stem;
    Painter paint;
};

// The four groups' tables.
std::span<const PainterEntry> heroPainters();       // the hero, the level's elements and effects
std::span<const PainterEntry> backgroundPainters(); // level backgrounds
std::span<const PainterEntry> uiPainters();         // buttons, HUD, popups, loading, result, shop, settings
std::span<const PainterEntry> worldMapPainters();   // the world map
std::span<const PainterEntry> motionPainters();     // the pictures of the animated trees kept apart (the iris)

// The painter of a stem, or null; the name of a stem listed twice is put in `twice`.
Painter findPainter(const std::string& stem);
std::string stemListedTwice();
// Every quad number on a soft panel of a colour of its own.
void paintPlaceholder(const QuadCanvas& canvas);

} // namespace art
