/*
 * Merges the metrics of several fonts as they are added and looks glyphs up in the order of
 * adding.
 */
#include "kaframework/visual/text/CompositeFont.h"

#include <algorithm>

namespace KaF {

CompositeFont* CompositeFont::init() {
    Font::init(nullptr);
    return this;
}

void CompositeFont::addFont(Font* font) {
    if (!font) {
        return;
    }
    fonts.emplace_back(font);
    // The metrics start at 0, so the merged ascent and leading cannot go below 0, nor the descent
    // above it.
    ascent = std::max(ascent, font->getAscent());
    descent = std::min(descent, font->getDescent());
    leading = std::max(leading, font->getLeading());
    // A true running mean: one font of size P makes a composite of size P.
    const float n = static_cast<float>(fonts.size());
    if (fonts.size() == 1) {
        pointSize = font->getPointSize();
        unitsPerEM = font->getUnitsPerEM();
    } else {
        // Sizes 10, 20 and 30 give 10, then 10 + 10/2 = 15, then 15 + 15/3 = 20.
        pointSize += (font->getPointSize() - pointSize) / n;
        unitsPerEM += (font->getUnitsPerEM() - unitsPerEM) / n;
    }
}

FontGlyph CompositeFont::getGlyphForUnicodeCodepoint(uint32_t codepoint) const {
    for (const utility::shared<Font>& font : fonts) {
        FontGlyph answer = font->getGlyphForUnicodeCodepoint(codepoint);
        // A NullFont in the chain answers with glyph 0, which passes this test, so fonts after it
        // are not asked.
        if (answer.font && answer.glyph != -1) {
            return answer;
        }
    }
    return missingGlyph();
}

const Font* CompositeFont::getRealFont() const {
    return fonts.empty() ? this : fonts.front().get();
}

} // namespace KaF
