#pragma once
// KaF::CompositeFont: a fallback chain. A code point is answered by the first font of the list that has it, and
// the answer names that font, so callers measure and draw with it. The composite itself draws nothing.

#include "kaframework/visual/text/Font.h"

#include <vector>

namespace KaF {

class CompositeFont : public Font {
public:
    // An empty chain, no texture manager.
    CompositeFont* init() override;
    // Appends a fallback (retained) and merges its metrics.
    void addFont(Font* font);

    const char* className() const override { return "CompositeFont"; }
    float getPointSize() const override { return pointSize; }
    float getUnitsPerEM() const override { return unitsPerEM; }
    float getAscent() const override { return ascent; }
    float getDescent() const override { return descent; }
    float getLeading() const override { return leading; }
    FontGlyph getGlyphForUnicodeCodepoint(uint32_t codepoint) const override;
    float getGlyphHorizontalAdvance(uint32_t glyph) const override { return 0; }
    size_t getLayerCount() const override { return 0; }
    GlyphBitmap renderGlyph(uint32_t glyph, size_t layer) const override { return {}; }
    // The first font of the chain, or the composite itself when the chain is empty.
    const Font* getRealFont() const override;

    std::vector<utility::shared<Font>> fonts;
    // Point size and units per em are the means over all fonts; the extremes of the vertical metrics are kept.
    float pointSize = 0;
    float unitsPerEM = 1;
    float ascent = 0;
    float descent = 0;
    float leading = 0;
};

} // namespace KaF
