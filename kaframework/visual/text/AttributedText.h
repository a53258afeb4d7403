#pragma once
// KaF::TextAttribute and KaF::AttributedText: UTF-32 text in runs, each run with one attribute (font, alignment,
// colours, scale, offset). Plain values: copies hold their own references to the fonts.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/render/Geometry.h"
#include "kaframework/visual/text/Font.h"

#include <vector>

class KaString;

namespace KaF {

struct TextAttribute {
    utility::shared<const Font> font;
    // 0 left, 1 right, 2 centre; anything else is left without the right-to-left mirroring.
    int32_t alignment = 0;
    RGBAColor colour{1, 1, 1, 1};
    // Colour of a shadow layer.
    RGBAColor secondColour{0, 0, 0, 1};
    float scaleX = 1;
    float scaleY = 1;
    // Pixels; offsetY also adds to the run's line height.
    float offsetX = 0;
    float offsetY = 0;

    // Every field to its default, with the given font.
    void initDefault(const Font* newFont);
    // Same font pointer, alignment and all ten floats.
    bool sameAs(const TextAttribute& other) const;
};

struct AttributedText {
    struct Run {
        std::vector<char32_t> text;
        TextAttribute attribute;
    };

    // One run holding the whole string (an empty string gives one empty run); a null string gives no runs.
    static AttributedText createWithStringAndAttribute(const KaString* string, const TextAttribute& attribute);

    // A different attribute makes the next appended character start a new run; an equal one changes nothing.
    void setAttribute(const TextAttribute& attribute);
    Run& currentRun();
    void append(char32_t c);

    // All characters of all runs (tests and diagnostics).
    std::u32string plainText() const;

    std::vector<Run> runs;
    TextAttribute attribute;
    bool newRunPending = true;
};

} // namespace KaF
