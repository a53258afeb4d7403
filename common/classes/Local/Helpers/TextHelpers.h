#pragma once
// TH: the screens' two text helpers: a number of seconds as a clock text, and a new text for a text element in
// the look its old text ended with.

class KaString;

namespace KaF {
class TextElement;
}

namespace TH {

// "hh:mm:ss", with "Nd " in front from one day up; autoreleased.
KaString* timeToString(int seconds);
// The string becomes the element's whole text in the attribute its old text ended with; markup is not read.
void updateString(KaF::TextElement* element, KaString* string);

} // namespace TH
