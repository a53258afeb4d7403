/*
 * Compares percent-encoded text with exact expected output, and checks that null gives null.
 */
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/UriEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(UriEncoding, Table) {
    // An escaped character up to U+00FF becomes one byte, so U+00E9 is "%E9" and not the UTF-8
    // pair "%C3%A9". Hyphen, dot and underscore are escaped too.
    const std::pair<std::u32string, std::string> cases[] = {
        {U"", ""},
        {U" ", "%20"},
        {U"a-b.c_d", "a%2Db%2Ec%5Fd"},
        {U"it's (ok)!", "it's%20(ok)!"},
        {U"~*AZaz09", "~*AZaz09"},
        {U"\u00E9", "%E9"},
        {U"/?&=#%+", "%2F%3F%26%3D%23%25%2B"},
        // Beyond Latin-1 the character's UTF-8 bytes are encoded, not just its low byte.
        {U"\u0141", "%C5%81"},
        {U"\u20AC1", "%E2%82%AC1"},
        {U"\U0001F600", "%F0%9F%98%80"},
    };
    for (const auto& [text, encoded] : cases) {
        KaString* in = KaString::createWithUtf32(text.c_str(), static_cast<int>(text.size()));
        EXPECT_EQ(UriEncoding::encode(in)->getUtf8(), encoded);
    }
    EXPECT_EQ(UriEncoding::encode(nullptr), nullptr);
}

} // namespace
