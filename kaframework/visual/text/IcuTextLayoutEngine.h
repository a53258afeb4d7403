#pragma once
// KaF::IcuTextLayoutEngine: bidirectional, complex-script layout. ICU gives the bidi levels and visual order,
// script runs, the default locale and line breaks; HarfBuzz shapes each run over the engine's own fonts (their
// sfnt tables, and glyphs, advances and outline points through IcuFontAdapter). The result is the same TextLayout
// the simple engine makes, and the simple engine does the work whenever ICU's data cannot be loaded.

#include "kaframework/visual/text/TextLayout.h"

#include <memory>

namespace KaF {

// ICU's common data, checked once per process before the first layout.
class IcuData {
public:
    // True when ICU is usable; the first call does the work (and logs why not), later calls only answer.
    static bool load();
    // Tests force the fallback path with this; false restores the real answer.
    static void setDisabledForTesting(bool disabled);
};

class IcuTextLayoutEngine : public DumbTextLayoutEngine {
public:
    // What shaping asks about the piece of text one font shows, with that piece's attribute.
    class IcuFontAdapter {
    public:
        IcuFontAdapter(const TextAttribute& attribute, const InlineElements& inlineElements, float scale);

        int32_t getUnitsPerEM() const;
        // Inline placeholders, the invisible glyph, the font's glyph (or its U+FFFD glyph); 0 when neither.
        uint32_t mapCharToGlyph(uint32_t c) const;
        // Design units, scaled by the run's horizontal scale.
        Vector getGlyphAdvance(uint32_t glyph) const;
        bool getGlyphPoint(uint32_t glyph, int32_t pointNumber, Vector& point) const;
        float getXPixelsPerEm() const { return font->getPointSize(); }
        float getYPixelsPerEm() const { return font->getPointSize(); }
        int32_t getAscent() const { return ascent; }
        int32_t getDescent() const { return descent; }
        int32_t getLeading() const { return leading; }
        // The inline element a glyph value stands for, or null.
        const BaseElement* inlineElement(uint32_t glyph) const;

        // The piece's run attribute with the piece's font and the layout scale applied.
        TextAttribute attribute;
        // attribute's font, never null (the null font stands in).
        const Font* font;
        const InlineElements* inlineElements;
        int32_t ascent = 0;
        // Positive below the baseline.
        int32_t descent = 0;
        int32_t leading = 0;
    };

    // The one engine the text builder uses.
    static std::shared_ptr<IcuTextLayoutEngine> instance();

    std::unique_ptr<TextLayout> layoutText(const AttributedText& text, float width, float scale,
                                           const InlineElements& inlineElements) override;
};

// Characters that get no glyph: controls, bidi marks and embeddings, zero-width space and joiners, BOM, ...
bool isInvisibleCharacter(uint32_t c);

} // namespace KaF
