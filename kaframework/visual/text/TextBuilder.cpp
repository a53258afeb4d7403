/*
 * Turns a string with bracket tags into a laid-out text element. build() settles the string and
 * the box, puts tags in front of the content for the switches that are off, and hands it to
 * MarkupParser. The parser keeps one current attribute: an accepted tag changes it and passes it
 * to the text, or appends an inline element's code point, while other characters are appended as
 * they are. The result goes to a new element, which is laid out once before it is returned.
 */
#include "kaframework/visual/text/TextBuilder.h"

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/IcuTextLayoutEngine.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"

namespace {

int hexDigit(uint32_t c) {
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<int>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<int>(c - 'A' + 10);
    }
    return 0;
}

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Digits only (an empty text reads as 0), optionally after a minus sign; false for anything else.
// Values are clamped far beyond what a tag could mean, so long digit runs cannot overflow.
bool readNumber(const std::u32string& s, bool allowSign, int& value) {
    size_t i = 0;
    bool negative = false;
    // A lone minus sign passes and reads as 0, since no digit is required after it.
    if (allowSign && i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) {
            return false;
        }
        // Clamping after every digit keeps v at 1,000,000,000 or less, so the next step stays near
        // 10,000,000,000 and fits a long long, and the result fits an int.
        v = std::min(v * 10 + (s[i] - '0'), 1000000000LL);
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

// rfind with position 0 can match at the start only, so the rest of the string is not searched.
bool startsWith(const std::u32string& s, const char32_t* prefix) {
    return s.rfind(prefix, 0) == 0;
}

} // namespace

template <class CharT>
RGBAColor MakeRGBA(const CharT* first, const CharT* last, bool* ok) {
    const long n = static_cast<long>(last - first);
    float c[4] = {0, 0, 0, 255};
    if (n == 3 || n == 4) {
        for (long i = 0; i < n; ++i) {
            // Times 17 doubles the digit: f is 15 * 17 = 255 and 8 is 8 * 17 = 136, the same as ff
            // and 88. So f80 gives (255, 136, 0) with alpha left at 255.
            c[i] = static_cast<float>(hexDigit(static_cast<uint32_t>(first[i])) * 17);
        }
    } else if (n == 6 || n == 8) {
        for (long i = 0; i < n / 2; ++i) {
            c[i] = static_cast<float>(16 * hexDigit(static_cast<uint32_t>(first[2 * i])) +
                                      hexDigit(static_cast<uint32_t>(first[2 * i + 1])));
        }
    } else {
        if (ok) {
            *ok = false;
        }
        return {1, 1, 1, 0};
    }
    if (ok) {
        *ok = true;
    }
    return {c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255};
}

// The template body lives in this source file, so other files can link only against the character
// types instantiated here.
template RGBAColor MakeRGBA<char32_t>(const char32_t*, const char32_t*, bool*);
template RGBAColor MakeRGBA<char>(const char*, const char*, bool*);

namespace KaF {

// Returns false for a body that is no valid tag, and then neither the attribute nor the text has
// changed; parse shows such a body as plain text.
bool MarkupParser::applyTag(const std::u32string& body) {
    if (body.empty()) {
        return false;
    }
    const char32_t first = body[0];
    // The sizes are the sign plus 3, 4, 6 or 8 digits, the lengths MakeRGBA accepts, so its
    // failure flag is not needed.
    if ((first == '#' || first == '@') &&
        (body.size() == 4 || body.size() == 5 || body.size() == 7 || body.size() == 9)) {
        RGBAColor c = MakeRGBA(body.data() + 1, body.data() + body.size(), nullptr);
        (first == '#' ? attribute.colour : attribute.secondColour) = c;
        attributeChanged();
        return true;
    }
    if (body == U"h" || body == U"/h") {
        attribute.font = body == U"h" ? highlightFont : normalFont;
        attributeChanged();
        return true;
    }
    if (body == U"l" || body == U"r" || body == U"c") {
        attribute.alignment = body == U"l" ? 0 : body == U"r" ? 1 : 2;
        attributeChanged();
        return true;
    }
    if (startsWith(body, U"i:")) {
        int n = 0;
        // The size test refuses an empty number, which readNumber would take as 0. The limit keeps
        // the code point in the Unicode private use area: 0xE000 + 6399 is 0xF8FF, its last one.
        if (body.size() > 2 && readNumber(body.substr(2), false, n) && n <= 6399) {
            text.append(static_cast<char32_t>(0xE000 + n));
            return true;
        }
        return false;
    }
    if (startsWith(body, U"o:")) {
        const std::u32string rest = body.substr(2);
        const size_t colon = rest.find(':');
        int x = 0;
        int y = 0;
        // Without a colon substr takes the whole rest and y stays 0, so o:5 means (5, 0). Both
        // numbers are read before the attribute is touched.
        if (!readNumber(rest.substr(0, colon), true, x)) {
            return false;
        }
        if (colon != std::u32string::npos && !readNumber(rest.substr(colon + 1), true, y)) {
            return false;
        }
        attribute.offsetX = static_cast<float>(x);
        attribute.offsetY = static_cast<float>(y);
        attributeChanged();
        return true;
    }
    if (startsWith(body, U"s:")) {
        const std::u32string rest = body.substr(2);
        const size_t colon = rest.find(':');
        int a = 0;
        int b = 0;
        if (colon == std::u32string::npos || colon + 1 >= rest.size() || !readNumber(rest.substr(0, colon), false, a) ||
            !readNumber(rest.substr(colon + 1), false, b)) {
            return false;
        }
        // s:150:50 gives 1.5 across and 0.5 down.
        attribute.scaleX = a / 100.0f;
        attribute.scaleY = b / 100.0f;
        attributeChanged();
        return true;
    }
    return false;
}

void MarkupParser::parse(const std::u32string& s) {
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '[') {
            const size_t close = s.find(']', i + 1);
            if (close != std::u32string::npos && applyTag(s.substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        // After a refused tag only the bracket is appended and reading goes on right behind it, so
        // a tag further in still counts: [a[h] shows "[a" and then switches the font.
        text.append(s[i]);
        ++i;
    }
}

} // namespace KaF

TextBuilder::TextBuilder(KaString* text) : string(text) {}

KaF::TextElement* TextBuilder::build() {
    KaF::TextServices& services = KaF::TextServices::current();
    if (stringId != -1) {
        string = services.getString(stringId);
    }
    std::u32string content = string ? string->text() : std::u32string();
    if (upperCase) {
        for (char32_t& c : content) {
            if (c >= 'a' && c <= 'z') {
                c -= 32;
            }
        }
    }
    if (fitQuad != -1) {
        boxSize = getQuadSize(fitQuad);
    }
    // The parser starts in the highlight font, so plain text needs this tag in front to switch to
    // the normal one.
    if (!highlighted) {
        content = U"[/h]" + content;
    }
    if (!outlined) {
        // Four digits, the last being alpha 0. A later [@...] tag in the string can still make the
        // shadow visible.
        content = U"[@0000]" + content;
    }

    KaF::InlineElements elements;
    for (BaseElement* e : inlineElements) {
        elements.emplace_back(e);
    }
    KaF::MarkupParser parser;
    parser.highlightFont = services.getFont(highlightFont);
    parser.normalFont = services.getFont(font);

    KaF::TextAttribute& a = parser.attribute;
    a.font = parser.highlightFont;
    a.alignment = align == 1 ? 0 : align == 4 ? 1 : 2;
    a.colour = colour;
    a.secondColour = secondColour;
    // Set before parsing so that characters ahead of the first tag have an attribute.
    parser.text.setAttribute(a);
    parser.parse(content);

    KaF::TextElement* element = KaF::TextElement::createWithLayoutEngine(KaF::IcuTextLayoutEngine::instance());
    element->minScale = minScale;
    element->maxScale = maxScale;
    if (boxSize.x != 0 || boxSize.y != 0) {
        element->setBoundingBox(boxSize);
    }
    element->inlineElements = std::move(elements);
    element->setAttributedText(parser.text);
    if (singleLine) {
        element->setWrapLines(false);
    }
    // Laying out here gives the element its measured width and height before the first draw.
    element->relayoutText();
    if (!autoSize) {
        element->setSize(boxSize);
    }
    element->setNeedsLayout();
    if (fitQuad != -1) {
        element->setPivotQuadId(fitQuad);
    }
    if (name) {
        element->setName(name.get());
    }
    element->setAnchors(static_cast<int8_t>(HCENTER | VCENTER));
    return element;
}
