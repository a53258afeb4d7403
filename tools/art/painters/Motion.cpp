// The pictures of the element trees whose motion the code waits on, kept apart from the four groups: the iris of
// the view transition (tree 82 "transition" over image 200). Painted white: the transition tints the whole tree.

#include "tools/art/Painters.h"
#include "tools/art/Style.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace art {

namespace {

using namespace style;

// transition: 0 the plate, a white screen with a round hole in its middle (the radius bundle-src/elements/
// transition.xml scales from); 1 a solid block that covers the screen once the hole is shut; 2 a soft rim.
constexpr double kIrisHole = 32;

void transition(const QuadCanvas& c) {
    cairo_t* cr = c.cr;
    const double w = c.width, h = c.height;
    switch (c.quad) {
    case 0: {
        // Even-odd: the screen minus the hole, with a soft inner edge so the scaled-up rim stays smooth.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, -2, -2, w + 4, h + 4);
        cairo_arc(cr, w / 2, h / 2, kIrisHole, 0, 2 * std::numbers::pi);
        fillFlat(cr, palette::white, false);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, kIrisHole * 0.8, w / 2, h / 2, kIrisHole);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 1);
        cairo_arc(cr, w / 2, h / 2, kIrisHole, 0, 2 * std::numbers::pi);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        break;
    }
    case 1:
        cairo_rectangle(cr, -2, -2, w + 4, h + 4);
        fillFlat(cr, palette::white, false);
        break;
    default:
        cairo_arc(cr, w / 2, h / 2, kIrisHole, 0, 2 * std::numbers::pi);
        stroke(cr, 5, palette::white.alpha(0.6));
        break;
    }
}

} // namespace

std::span<const PainterEntry> motionPainters() {
    static const std::vector<PainterEntry> table = {
        {"transition", transition},
    };
    return table;
}

} // namespace art
