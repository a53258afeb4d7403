/*
 * Percent-encodes a text character by character into an ASCII string, with encodeByte deciding
 * what stays. The percent sign is itself escaped, so encoding twice changes the result: %20
 * becomes %2520.
 */
#include "kaframework/ios/UriEncoding.h"

#include "kaframework/ios/KaString.h"

#include <cctype>
#include <string>

namespace {

void encodeByte(std::string& out, unsigned char b) {
    static const char digits[] = "0123456789ABCDEF";
    // isalnum follows the current C locale, which may accept bytes above 127; the second test
    // keeps those escaped.
    if (std::isalnum(b) && b < 0x80) {
        out.push_back(static_cast<char>(b));
        return;
    }
    switch (b) {
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '~':
        out.push_back(static_cast<char>(b));
        return;
    default:
        out.push_back('%');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
}

} // namespace

KaString* UriEncoding::encode(const KaString* text) {
    if (!text) {
        return nullptr;
    }
    std::string out;
    for (char32_t c : text->text()) {
        // U+00E9 becomes %E9, while U+20AC becomes %E2%82%AC.
        if (c <= 0xFF) {
            encodeByte(out, static_cast<unsigned char>(c));
        } else {
            // Taking only the low byte would silently turn the character into another one.
            for (unsigned char b : Unicode::utf32ToUtf8(std::u32string(1, c))) {
                encodeByte(out, b);
            }
        }
    }
    return KaString::createWithAscii(out.data(), static_cast<int>(out.size()));
}
