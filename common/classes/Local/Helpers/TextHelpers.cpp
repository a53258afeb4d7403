/*
 * Turns a number of seconds into padded clock text by integer division, and swaps a text element's
 * string while keeping its attribute.
 */
#include "common/classes/Local/Helpers/TextHelpers.h"

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextElement.h"

#include <string>

namespace TH {
namespace {

void appendTwoDigits(std::string& out, int value) {
    if (value < 10) {
        out += '0';
    }
    out += std::to_string(value);
}

} // namespace

KaString* timeToString(int seconds) {
    std::string out;
    const int days = seconds / 86400;
    if (seconds >= 86400 || seconds <= -86400) {
        out += std::to_string(days) + "d ";
    }
    // Hours and minutes each subtract what the larger unit already covers: 93784 seconds are 26
    // hours less 24, 1563 minutes less 1560, and 4 left over, giving "1d 02:03:04".
    appendTwoDigits(out, seconds / 3600 - days * 24);
    out += ':';
    appendTwoDigits(out, seconds / 60 - (seconds / 3600) * 60);
    out += ':';
    appendTwoDigits(out, seconds % 60);
    return KaString::createWithUtf8(out.c_str(), static_cast<int>(out.size()));
}

void updateString(KaF::TextElement* element, KaString* string) {
    if (!element) {
        return;
    }
    element->setAttributedText(KaF::AttributedText::createWithStringAndAttribute(string, element->text.attribute));
}

} // namespace TH
