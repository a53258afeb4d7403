#pragma once
// TextBuilder: how the game makes its texts. Collect a string (or a string id), two fonts, two colours, an
// alignment, an optional box and a few switches on the stack, then build() reads the string's bracket markup into
// an attributed text and returns a text element laid out by the ICU engine.
//
// Markup: [#rgb] [#rgba] [#rrggbb] [#rrggbbaa] colour, [@...] shadow colour, [h] [/h] highlight font on and off,
// [l] [r] [c] alignment, [i:N] inline element N, [o:X] [o:X:Y] offset, [s:A:B] scale in percent. Anything else,
// a lone "[" included, is shown as written.

#include "kaframework/ios/Vector.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/render/Geometry.h"
#include "kaframework/visual/text/AttributedText.h"

#include <string>
#include <vector>

class BaseElement;
class KaString;

namespace KaF {

class TextElement;

// The markup reader's working state.
struct MarkupParser {
    utility::shared<const Font> highlightFont;
    utility::shared<const Font> normalFont;
    TextAttribute attribute;
    AttributedText text;

    // Appends the characters of s, applying the tags on the way.
    void parse(const std::u32string& s);

private:
    bool applyTag(const std::u32string& body);
    void attributeChanged() { text.setAttribute(attribute); }
};

} // namespace KaF

// 3 or 4 hexadecimal digits (each doubled) or 6 or 8 (pairs); alpha 1 when not given. Other characters count as
// the digit 0. Any other length answers (1, 1, 1, 0) and reports failure.
template <class CharT>
RGBAColor MakeRGBA(const CharT* first, const CharT* last, bool* ok);

class TextBuilder {
public:
    explicit TextBuilder(KaString* text);

    // An autoreleased text element.
    KaF::TextElement* build();

    utility::shared<KaString> string;
    // When not -1 the text comes from the string table.
    int stringId = -1;
    // When not -1 the quad's size is the box and the quad the element's pivot quad.
    int fitQuad = -1;
    // (0, 0): no box.
    Vector boxSize{0, 0};
    float maxScale = 1.0f;
    float minScale = 0.1f;
    // Anchor bits: LEFT gives left lines, RIGHT right lines, anything else centred ones.
    int align = 2;
    RGBAColor colour{1, 1, 213 / 255.0f, 1};
    RGBAColor secondColour{137 / 255.0f, 0, 0, 1};
    // What [i:N] addresses; not retained by the builder.
    std::vector<BaseElement*> inlineElements;
    bool autoSize = true;
    // Only the 26 unaccented Latin letters.
    bool upperCase = false;
    int font = 85;
    int highlightFont = 83;
    bool highlighted = false;
    // When false the shadow colour starts fully transparent.
    bool outlined = true;
    bool singleLine = false;
    utility::shared<KaString> name;
};
