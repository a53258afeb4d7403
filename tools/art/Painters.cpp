/*
 * Finds the function that paints an image by searching five tables in a fixed order, and supplies
 * the numbered panel for an image that has none. The lookup and the duplicate check walk the same
 * list, so a table added to groups() reaches both.
 */
#include "tools/art/Painters.h"

#include "tools/art/ArtCatalogue.h"
#include "tools/art/Style.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace art {

namespace {

std::array<std::span<const PainterEntry>, 5> groups() {
    return {heroPainters(), backgroundPainters(), uiPainters(), worldMapPainters(), motionPainters()};
}

} // namespace

Painter findPainter(const std::string& stem) {
    for (std::span<const PainterEntry> group : groups()) {
        for (const PainterEntry& entry : group) {
            if (stem == entry.stem) {
                return entry.paint;
            }
        }
    }
    return nullptr;
}

// Returns the first stem met a second time, within one table or across two, and an empty string
// when there is none. findPainter stops at its first match, so a later row with the same stem
// would never be used.
std::string stemListedTwice() {
    std::vector<std::string> seen;
    for (std::span<const PainterEntry> group : groups()) {
        for (const PainterEntry& entry : group) {
            if (std::find(seen.begin(), seen.end(), entry.stem) != seen.end()) {
                return entry.stem;
            }
            seen.push_back(entry.stem);
        }
    }
    return {};
}

void paintPlaceholder(const QuadCanvas& c) {
    using namespace style;
    static const Colour tints[] = {palette::sky,   palette::rose, palette::greenLight, palette::yellow,
                                   palette::lilac, palette::teal, palette::orange,     palette::sand};
    // Neighbouring quads differ in colour because the index steps by one: id 5 with quad 6 gives
    // 11 % 8 = 3, yellow.
    const Colour tint = tints[static_cast<size_t>((c.image ? c.image->id : 0) + c.quad) % 8].lighter(0.35);
    const double m = std::min(c.width, c.height);
    const double inset = std::min(3.0, m * 0.06);
    roundedRectPath(c.cr, inset, inset, c.width - 2 * inset, c.height - 2 * inset, std::min(12.0, m * 0.2));
    fillVertical(c.cr, tint.lighter(0.4), tint, 0, c.height);
    stroke(c.cr, std::max(1.0, std::min(3.0, m * 0.05)), palette::outline.alpha(0.55));
    const double size = std::min(m * 0.55, 48.0);
    if (size >= 4) {
        text(c.cr, std::to_string(c.quad), c.width / 2, c.height / 2, size, palette::white);
    }
    if (c.quad == 0 && c.image && c.height > 60 && c.width > 120) {
        text(c.cr, c.image->stem, c.width / 2, c.height / 2 + size * 0.9, std::min(20.0, c.width / 14),
             palette::outline.lighter(0.2), false);
    }
}

} // namespace art
