/*
 * Keeps one string, one font and one alignment and turns them into the attributed text that the
 * base element lays out. Setting a string or a font ends in setStringandWidth, which resets the
 * bounding box, rebuilds the text from attribute and calls formatText. The fit calls go through
 * fitTo instead, which leaves the string alone and lets the base class search for a scale. Font
 * and alignment have to be in attribute before the string is set, since the text is built from it.
 */
#include "kaframework/visual/text/Text.h"

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/ElementDescription.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/text/TextServices.h"

#include <limits>

namespace {

constexpr float kUnbounded = std::numeric_limits<float>::max();

} // namespace

// The closures hold the bare pointer and retain nothing, so a copied property must not be called
// once the element is gone.
Text* Text::alloc() {
    Text* t = kaAlloc<Text>();
    t->alignmentProperty = {[t] { return t->getAlignment(); }, [t](int a) { t->setAlignment(a); }};
    t->stringProperty = {[t] { return t->getString(); }, [t](KaString* s) { t->setString(s); }};
    t->fontProperty = {[t] { return t->getFont(); }, [t](KaF::Font* f) { t->setFont(f); }};
    t->maxHeightProperty = {[t] { return t->getMaxHeight(); }, [t](float h) { t->setMaxHeight(h); }};
    return t;
}

Text* Text::createWithFontandString(int fontResourceId, KaString* string) {
    Text* t = autorelease(alloc());
    return t->initWithFontandString(fontResourceId, string);
}

// string is a plain pointer with a reference taken through retainInto, so it has to be released by
// hand.
Text::~Text() {
    attribute.font = nullptr;
    font = nullptr;
    releaseAndNull(string);
}

Text* Text::initCommon() {
    return initWithLayoutEngine(KaF::DumbTextLayoutEngine::instance()) ? this : nullptr;
}

Text* Text::initWithFont(KaF::Font* newFont) {
    if (!initCommon()) {
        return nullptr;
    }
    attribute.initDefault(newFont);
    font = newFont;
    formatText();
    return this;
}

Text* Text::initWithFontandString(int fontResourceId, KaString* newString) {
    if (!initCommon()) {
        return nullptr;
    }
    font = KaF::TextServices::current().getFont(fontResourceId);
    attribute.initDefault(font.get());
    setString(newString);
    return this;
}

Text* Text::initWithFontStringAlignandWidth(int fontResourceId, KaString* newString, int newAlignment,
                                            float wrapWidth) {
    if (!initCommon()) {
        return nullptr;
    }
    font = KaF::TextServices::current().getFont(fontResourceId);
    attribute.initDefault(font.get());
    setAlignment(newAlignment);
    setStringandWidth(newString, wrapWidth);
    return this;
}

// Both branches replace the box height with kUnbounded, so a maximum height has to be set again
// after a new string. A width of 120 gives the box (120, unbounded); -1 leaves both sides open.
void Text::setStringandWidth(KaString* newString, float wrapWidth) {
    retainInto(string, newString);
    if (wrapWidth != -1) {
        setBoundingBox({wrapWidth, kUnbounded});
    } else {
        setBoundingBox({kUnbounded, kUnbounded});
        setNeedsLayout();
    }
    // Without a font there is nothing to lay out.
    setAttributedText(attribute.font ? KaF::AttributedText::createWithStringAndAttribute(string, attribute)
                                     : KaF::AttributedText{});
    formatText();
}

void Text::setString(KaString* newString) {
    setStringandWidth(newString, -1);
}

KaString* Text::getString() {
    return string;
}

void Text::setAlignment(int newAlignment) {
    alignment = newAlignment;
    // HCENTER is tested first and wins when RIGHT is set too. lineOrigin reads these codes.
    attribute.alignment = (newAlignment & HCENTER) ? 2 : (newAlignment & RIGHT) ? 1 : 0;
}

void Text::setFont(KaF::Font* newFont) {
    // Brings width up to date in the old font, because that measured width becomes the wrapping
    // width for the new one.
    formatText();
    font = newFont;
    attribute.font = newFont;
    setStringandWidth(string, width);
}

void Text::setMaxHeight(float maxHeight) {
    setBoundingBox({boundingBox.x, maxHeight});
}

// relayoutText returns at once unless the layout flag is set, and clears it when done. Setting it
// again makes the next draw or measuring call lay the text out afresh.
void Text::formatText() {
    relayoutText();
    setNeedsLayout();
}

// Without wrapping box.x still counts: fitLayout lowers the scale until the width fits or minScale
// is reached.
void Text::fitTo(Vector box, bool wrap) {
    setWrapLines(wrap);
    setBoundingBox(box);
    formatText();
}

void Text::scaleToFitWidth(float fitWidth) {
    fitTo({fitWidth, kUnbounded}, false);
}

void Text::scaleToFitRect(Vector size) {
    fitTo(size, false);
}

void Text::scaleToFitRect2(Vector size, int) {
    fitTo(size, false);
}

void Text::multilineScaleToFitRect(Vector size) {
    fitTo(size, true);
}

void Text::multilineScaleToFitRect(Vector size, float) {
    fitTo(size, true);
}

float Text::getRealWidth() {
    formatText();
    return width;
}

float Text::getRealHeight() {
    formatText();
    return height;
}

BaseElement* Text::createFromElementNode(XMLNode* node) {
    namespace desc = ElementDescription;
    bool hasAlign = false, hasString = false, hasWidth = false, hasHeight = false;
    const int fontId = desc::readInt(desc::attribute(node, "font"));
    const std::string align = desc::attribute(node, "align", &hasAlign);
    const std::string stringId = desc::attribute(node, "string", &hasString);
    const std::string width = desc::attribute(node, "width", &hasWidth);
    const std::string height = desc::attribute(node, "height", &hasHeight);

    Text* t = autorelease(alloc());
    t->initWithFont(KaF::TextServices::current().getFont(fontId));
    if (hasAlign) {
        t->alignmentProperty.set(BaseElement::parseAlignmentString(KaString::createWithUtf8(align.c_str())));
    }
    if (hasString) {
        KaString* text = KaF::TextServices::current().getString(desc::readInt(stringId));
        if (hasWidth) {
            t->setStringandWidth(text, desc::readFloat(width));
        } else {
            t->setString(text);
        }
    }
    // The height comes after the string because setStringandWidth would overwrite it.
    if (hasHeight) {
        t->maxHeightProperty.set(desc::readFloat(height));
    }
    return t;
}

void Text::installElementMaker() {
    ElementFactory::setTextElementMaker(&Text::createFromElementNode);
}
