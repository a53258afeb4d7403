#pragma once
// The result every layout engine produces (lines of positioned glyphs and inline-element placeholders), the
// engine interface, and the simple engine: words broken at spaces, filled into lines left to right, never
// reordered or shaped.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/text/AttributedText.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class BaseElement;

namespace KaF {

// Glyph values beyond real glyph indices.
constexpr uint32_t kNoGlyph = 0xFFFFEFFF;
constexpr uint32_t kInlineGlyphBase = 0xFFFFF000;
// The private-use characters U+E000 + n (n below 6,400) stand for inline element n.
constexpr char32_t kInlineCharacterBase = 0xE000;
constexpr uint32_t kInlineCharacterCount = 6400;
// Inline numbers a glyph value can carry.
constexpr uint32_t kInlineGlyphCount = 4096;
constexpr float kNoWrap = std::numeric_limits<float>::max();

using InlineElements = std::vector<utility::shared<BaseElement>>;

struct TextLayout {
    struct Glyph {
        // Its ascent places the glyph vertically.
        utility::shared<const Font> font;
        int32_t alignment = 0;
        RGBAColor colour;
        RGBAColor secondColour;
        float scaleX = 1;
        float scaleY = 1;
        // Top-left of the em box from the line's left edge and top.
        float x = 0;
        float y = 0;
        // Renders the glyph.
        utility::shared<const Font> glyphFont;
        uint32_t glyph = kNoGlyph;

        // A glyph in the run's look (alignment, colours, scales), placed at the run's offset.
        static Glyph inRun(const TextAttribute& run, const Font* font, const Font* glyphFont, uint32_t glyph);

        bool isInline() const { return glyph >= kInlineGlyphBase; }
        uint32_t inlineIndex() const { return glyph - kInlineGlyphBase; }
    };

    struct Line {
        int32_t alignment = 0;
        float width = 0;
        float height = 0;
        // 0 or negative; the baseline lies height + descent below the top.
        float descent = 0;
        float leading = 0;
        std::vector<Glyph> glyphs;
        size_t layerCount = 0;
    };

    void addLine(Line&& line);

    std::vector<Line> lines;
    bool rightToLeft = false;
    float width = 0;
    float height = 0;
};

class TextLayoutEngine {
public:
    virtual ~TextLayoutEngine() = default;
    // width: wrap width (kNoWrap for none); scale multiplies every run's scales.
    virtual std::unique_ptr<TextLayout> layoutText(const AttributedText& text, float width, float scale,
                                                   const InlineElements& inlineElements) = 0;
};

class DumbTextLayoutEngine : public TextLayoutEngine {
public:
    static std::shared_ptr<DumbTextLayoutEngine> instance();
    std::unique_ptr<TextLayout> layoutText(const AttributedText& text, float width, float scale,
                                           const InlineElements& inlineElements) override;
};

// Size of an inline element as the layout sees it.
Vector inlineElementSize(const BaseElement* element);

// Design units of a font measure (0 for a font without units, such as a TrueType font without a face).
inline float fontPixels(const Font& font, float value) {
    const float upem = font.getUnitsPerEM();
    return upem != 0 ? value * font.getPointSize() / upem : 0;
}

struct ResolvedGlyph {
    utility::shared<const Font> font;
    uint32_t glyph = kNoGlyph;
    // Neither the character nor U+FFFD had a glyph.
    bool invisible = false;
};

// Answer for a character: the lookup font's glyph, U+FFFD's glyph when it has none, else the null font's
// invisible glyph. A missing lookup font counts as the null font.
ResolvedGlyph resolveGlyph(const Font* lookupFont, uint32_t codepoint);

} // namespace KaF
