/*
 * Builds text as runs, opening a run lazily: a changed attribute only raises a flag, and the next
 * call of currentRun creates the run.
 */
#include "kaframework/visual/text/AttributedText.h"

#include "kaframework/ios/KaString.h"

namespace KaF {

void TextAttribute::initDefault(const Font* newFont) {
    *this = TextAttribute{};
    font = newFont;
}

// Floats are compared exactly, so the slightest difference separates two runs.
bool TextAttribute::sameAs(const TextAttribute& o) const {
    return font.get() == o.font.get() && alignment == o.alignment && colour == o.colour &&
           secondColour == o.secondColour && scaleX == o.scaleX && scaleY == o.scaleY && offsetX == o.offsetX &&
           offsetY == o.offsetY;
}

AttributedText AttributedText::createWithStringAndAttribute(const KaString* string, const TextAttribute& attribute) {
    AttributedText text;
    text.attribute = attribute;
    if (string) {
        Run& run = text.currentRun();
        run.text.assign(string->text().begin(), string->text().end());
    }
    return text;
}

void AttributedText::setAttribute(const TextAttribute& newAttribute) {
    if (attribute.sameAs(newAttribute)) {
        return;
    }
    attribute = newAttribute;
    // Switching to another attribute and back before appending leaves the flag set, so a new run
    // opens although it equals the previous one.
    newRunPending = true;
}

AttributedText::Run& AttributedText::currentRun() {
    if (newRunPending) {
        runs.push_back({{}, attribute});
        newRunPending = false;
    }
    // The flag starts out true, so the first call pushes a run before back() is reached.
    return runs.back();
}

void AttributedText::append(char32_t c) {
    currentRun().text.push_back(c);
}

std::u32string AttributedText::plainText() const {
    std::u32string out;
    for (const Run& run : runs) {
        out.append(run.text.begin(), run.text.end());
    }
    return out;
}

} // namespace KaF
