/*
 * Pins down how KaString hashes, compares, decodes, parses, searches, splits, joins and formats
 * text. Nearly every test builds its input with S() and reads the result back through getUtf8(),
 * so expectations are plain byte strings. Results of the new... functions arrive with a retain
 * count of one and are released by the test; the other strings and arrays are left alone. Tables
 * hold the cases where behaviour departs from what C or the standard library would do.
 */
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

KaString* S(const char* utf8) {
    return KaString::createWithUtf8(utf8);
}

// Copies the pieces out, so the array may be released afterwards. A null slot turns into a visible
// "<null>", which no expected list contains, instead of being dereferenced.
std::vector<std::string> pieces(KaArray<KaString>* array) {
    std::vector<std::string> out;
    for (KaString* s : *array) {
        out.push_back(s ? s->getUtf8() : "<null>");
    }
    return out;
}

TEST(KaString, HashIsFnv1aOverWholeUnitsAndCached) {
    // With no units to mix in, the hash stays at its starting value. Its top bit is set, so the
    // expected signed number is negative.
    EXPECT_EQ(S("")->hash(), static_cast<int32_t>(0x811C9DC5u));
    // FNV-1a of the single unit 'a' (0x61): (0x811C9DC5 ^ 0x61) * 0x01000193 mod 2^32.
    EXPECT_EQ(static_cast<uint32_t>(S("a")->hash()), 0xE40C292Cu);
    // A unit above 0xFF enters whole, not byte by byte.
    uint32_t h = (0x811C9DC5u ^ 0x141u) * 0x01000193u;
    EXPECT_EQ(static_cast<uint32_t>(KaString::createWithUtf32(U"\u0141")->hash()), h);
    // Some text hashes with the top bit set: the signed result is negative and stable.
    bool sawNegative = false;
    // Tries the texts "0" to "63" until one hashes below zero. The check after the loop fails if
    // none did, so the comparison inside cannot be skipped unnoticed.
    for (int i = 0; i < 64 && !sawNegative; ++i) {
        KaString* s = KaString::createFromInt(i);
        if (s->hash() < 0) {
            sawNegative = true;
            EXPECT_EQ(s->hash(), KaString::createFromInt(i)->hash());
        }
    }
    EXPECT_TRUE(sawNegative);
}

TEST(KaString, EqualityByTextNeverWithNumbers) {
    KaString* a = S("key");
    KaString* b = S("key");
    // Two distinct objects are needed here, otherwise the equalities below could pass on identity
    // alone.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->isEquals(b));
    EXPECT_TRUE(a->isEqualToString(b));
    EXPECT_FALSE(a->isEqualToString(nullptr));
    EXPECT_FALSE(a->isEquals(nullptr));
    EXPECT_FALSE(S("Key")->isEquals(a));
    // Checked from both sides, because the left operand decides which isEquals runs.
    EXPECT_FALSE(S("3")->isEquals(KaNumber::createWithInt64(3)));
    EXPECT_FALSE(KaNumber::createWithInt64(3)->isEquals(S("3")));
}

TEST(KaString, Utf8DecodingTable) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    const Case cases[] = {
        {"plain", U"plain"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC3\x28", U"\uFFFD("},   // broken sequence: marked, then the byte is read again
        {"\xE2", U""},              // open sequence at the end: dropped
        {"a\x80" "b", U"a\uFFFDb"}, // stray continuation byte
        {"\xFF", U"\uFFFD"},
        {"\xE2\x82", U""},
        {"x\xE2\x82", U"x"},
    };
    for (const Case& c : cases) {
        // The length is given, so a sequence cut short, such as E2 82, ends because the bytes run
        // out and not because a zero byte is met.
        KaString* s = KaString::createWithUtf8(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(s->text(), c.expected) << "bytes: " << c.bytes;
    }
    // An explicit length decodes zero bytes too; a negative one stops at the first.
    EXPECT_EQ(KaString::createWithUtf8("a\0b", 3)->length(), 3);
    EXPECT_EQ(KaString::createWithUtf8("a\0b", -1)->length(), 1);
    EXPECT_EQ(KaString::createWithAscii("abc", 2)->getUtf8(), "ab");
}

TEST(KaString, Utf32ToUtf8StopsAtSurrogatesAndOutOfRange) {
    EXPECT_EQ(Unicode::utf32ToUtf8(std::u32string{U'a', char32_t(0xD800), U'b'}), "a");
    EXPECT_EQ(Unicode::utf32ToUtf8(std::u32string{U'a', char32_t(0x110000), U'b'}), "a");
    // The lowest and highest characters of each encoded size: one byte up to U+007F, two up to
    // U+07FF, three up to U+FFFF, four up to U+10FFFF.
    EXPECT_EQ(Unicode::utf32ToUtf8(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
}

TEST(KaString, NumberParsing) {
    EXPECT_EQ(S("  42 apples")->intValue(), 42);
    EXPECT_EQ(S("12abc")->intValue(), 12);
    EXPECT_EQ(S("+5")->intValue(), 5);
    // Hexadecimal is not recognised: the number ends at the 'x', leaving 0.
    EXPECT_EQ(S("0x10")->intValue(), 0);
    EXPECT_EQ(S("-17")->intValue(), -17);
    // Values beyond 32 bits stick at the nearest limit and do not wrap. The lower limit is written
    // as a subtraction because 2147483648 itself does not fit an int.
    EXPECT_EQ(S("99999999999")->intValue(), 2147483647);
    EXPECT_EQ(S("-99999999999")->intValue(), -2147483647 - 1);
    EXPECT_FLOAT_EQ(S("abc")->floatValue(), 0.f);
    EXPECT_FLOAT_EQ(S(" 2.5e1x")->floatValue(), 25.f);
    // A detour through float would give about 0.1000000015 and fail this comparison.
    EXPECT_DOUBLE_EQ(S("0.1")->KaDoubleValue()->doubleValue(), 0.1);
    EXPECT_EQ(S("42")->KaIntValue()->int64Value(), 42);
    EXPECT_TRUE(S("true")->boolValue());
    EXPECT_TRUE(S("  true")->boolValue());
    // Neither a numeral nor another letter case counts as true.
    for (const char* no : {"1", "TRUE", "yes", "", "false"}) {
        EXPECT_FALSE(S(no)->boolValue()) << no;
    }
}

TEST(KaString, SearchAndSubstrings) {
    KaString* hello = S("hello");
    // An empty needle is found at 0 with length 0. A miss has length 0 as well, so the length
    // alone does not tell the two apart.
    KaRange r = hello->rangeOfString(S(""));
    EXPECT_EQ(r.location, 0u);
    EXPECT_EQ(r.length, 0);
    r = hello->rangeOfString(S("he"));
    EXPECT_EQ(r.location, 0u);
    EXPECT_EQ(r.length, 2);
    r = hello->rangeOfString(S("llo"));
    EXPECT_EQ(r.location, 2u);
    EXPECT_EQ(r.length, 3);
    EXPECT_EQ(hello->rangeOfString(S("xyz")).length, 0);

    // A negative index counts from the end: 5 - 2 = 3, which leaves "lo".
    EXPECT_EQ(hello->substringFromIndex(-2)->getUtf8(), "lo");
    EXPECT_EQ(hello->substringFromIndex(1)->getUtf8(), "ello");
    EXPECT_EQ(hello->substringToIndex(-1)->getUtf8(), "hell");
    EXPECT_EQ(hello->substringToIndex(2)->getUtf8(), "he");
    EXPECT_EQ(hello->substringWithRange({1, 3})->getUtf8(), "ell");
    // A length of -1 means up to the end of the text.
    EXPECT_EQ(hello->substringWithRange({2, -1})->getUtf8(), "llo");
    // Out-of-range requests clamp instead of reading past the text.
    EXPECT_EQ(hello->substringFromIndex(-9)->getUtf8(), "hello");
    EXPECT_EQ(hello->substringWithRange({9, 2})->getUtf8(), "");

    EXPECT_TRUE(hello->hasPrefix(S("he")));
    EXPECT_TRUE(hello->hasPrefix(S("")));
    EXPECT_FALSE(hello->hasPrefix(S("lo")));
    EXPECT_TRUE(hello->hasSuffix(S("lo")));
    EXPECT_TRUE(hello->hasSuffix(S("")));
    // Six units against five: the suffix would have to start before the text, so it is refused.
    EXPECT_FALSE(hello->hasSuffix(S("hello!")));
}

TEST(KaString, DeleteCharactersClearsTheHash) {
    KaString* s = S("abcdef");
    // Taken before the edit so that a cached value exists which could go stale.
    int64_t before = s->hash();
    s->deleteCharactersInRange({1, 2});
    EXPECT_EQ(s->getUtf8(), "adef");
    EXPECT_NE(s->hash(), before);
    EXPECT_EQ(s->hash(), S("adef")->hash());
    // The range asks for 100 units where two remain after index 2; the excess is ignored and "ef"
    // goes.
    s->deleteCharactersInRange({2, 100});
    EXPECT_EQ(s->getUtf8(), "ad");
}

TEST(KaString, SplitTable) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Empty pieces at the front and in the middle are kept, an empty one at the end is dropped. So
    // "a,b," gives two pieces, "," gives one empty piece and the empty text gives none.
    const Case cases[] = {
        {"", {}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,b,", {"a", "b"}},
        {"abc", {"abc"}},
        {",", {""}},
    };
    for (const Case& c : cases) {
        KaArray<KaString>* parts = S(c.text)->newComponentsSeparatedByString(S(","));
        EXPECT_EQ(pieces(parts), c.expected) << c.text;
        EXPECT_EQ(parts->retainCount, 1u);
        release(parts);
    }
    KaArray<KaString>* multi = S("a::b::c")->newComponentsSeparatedByString(S("::"));
    EXPECT_EQ(pieces(multi), (std::vector<std::string>{"a", "b", "c"}));
    release(multi);
    // Each piece ends at its first zero unit.
    const char32_t withZero[] = {U'a', U'\0', U'b', U',', U'c'};
    // The explicit length of 5 carries the zero unit into the string, so the first piece is cut
    // from a, 0, b to "a".
    KaArray<KaString>* cut = KaString::createWithUtf32(withZero, 5)->newComponentsSeparatedByString(S(","));
    EXPECT_EQ(pieces(cut), (std::vector<std::string>{"a", "c"}));
    release(cut);
}

TEST(KaString, JoinAndConcat) {
    KaArray<KaString>* parts = KaArray<KaString>::create();
    // Joining nothing yields null, not an empty string, so callers must check.
    EXPECT_EQ(KaString::stringFromComponents(parts, S("-")), nullptr);
    KaString* only = S("one");
    parts->addObject(only);
    // A single component comes back as the same object, not a copy; deleting characters from the
    // result would change the component too.
    EXPECT_EQ(KaString::stringFromComponents(parts, S("-")), only);
    parts->addObject(S("two"));
    parts->addObject(S("three"));
    EXPECT_EQ(KaString::stringFromComponents(parts, S("-"))->getUtf8(), "one-two-three");

    KaString* owned = KaString::newConcat(S("ab"), S("cd"));
    EXPECT_EQ(owned->getUtf8(), "abcd");
    EXPECT_EQ(owned->retainCount, 1u);
    release(owned);
    const char32_t withZero[] = {U'x', U'\0', U'y'};
    KaString* cut = KaString::newConcat(KaString::createWithUtf32(withZero, 3), S("z"));
    // The zero unit in the first operand hides both its own 'y' and the whole second operand.
    EXPECT_EQ(cut->getUtf8(), "x");
    release(cut);
}

TEST(KaString, PositionalFormatTable) {
    EXPECT_EQ(KaString::format("%2 and %1", "x", "y")->getUtf8(), "y and x");
    // A position without a matching argument stays in the text as written.
    EXPECT_EQ(KaString::format("%3", "x", "y")->getUtf8(), "%3");
    EXPECT_EQ(KaString::format("100%")->getUtf8(), "100%");
    // There is no "%%" escape: the first sign is plain text, and "%1" after it becomes 7.
    EXPECT_EQ(KaString::format("%%1", 7)->getUtf8(), "%7");
    EXPECT_EQ(KaString::format("%0 %1", 7)->getUtf8(), "%0 7");
    EXPECT_EQ(KaString::format("%1%1", 7)->getUtf8(), "77");
    // All digits are read as one position, twelve, which has no argument. It is not "%1" followed
    // by a 2.
    EXPECT_EQ(KaString::format("%12", 1, 2)->getUtf8(), "%12");
    // A position too large for any integer type must not wrap round to a valid one.
    EXPECT_EQ(KaString::format("%99999999999999999999999", 1)->getUtf8(), "%99999999999999999999999");
    // Inserted text is never scanned again.
    EXPECT_EQ(KaString::format("%1 %2", "%2", "b")->getUtf8(), "%2 b");
    // Stream rendering of the argument kinds.
    EXPECT_EQ(KaString::format("%1|%2|%3", -5, 0.5f, 3.0f)->getUtf8(), "-5|0.5|3");
    // Floats get six significant digits, and an exponent once the value is too large or falls
    // below 0.0001.
    EXPECT_EQ(KaString::format("%1", 1234567.0f)->getUtf8(), "1.23457e+06");
    EXPECT_EQ(KaString::format("%1", 0.0001f)->getUtf8(), "0.0001");
    EXPECT_EQ(KaString::format("%1", 0.00001f)->getUtf8(), "1e-05");
    EXPECT_EQ(KaString::format("%1", int64_t(-9000000000))->getUtf8(), "-9000000000");
    EXPECT_EQ(KaString::format("%1 %2", std::string("std"), S("ka\u00E9"))->getUtf8(), "std ka\u00E9");
    const KaString* constArg = S("c");
    EXPECT_EQ(KaString::format(S("<%1>"), constArg)->getUtf8(), "<c>");
    EXPECT_EQ(KaString::createFromInt(-42)->getUtf8(), "-42");
}

TEST(KaString, PrintfSubsetTable) {
    // Only a bare pointer is passed on, without a count, so a format must not use more slots than
    // the vector holds. Text with no recognised conversion has to leave the slots unread, as the
    // cases with an empty vector require.
    auto fmt = [](const char* format, std::vector<long> slots) {
        return KaString::stringWithFormat(S(format), slots.data())->getUtf8();
    };
    EXPECT_EQ(fmt("%d_%d", {3, -4}), "3_-4");
    // The width counts digits only, so the sign comes on top: "-005", where C would print "-05".
    EXPECT_EQ(fmt("%03d", {-5}), "-005");
    // A width pads with zeros even without a leading 0 in the format; C would pad with blanks.
    EXPECT_EQ(fmt("%3d", {5}), "005");
    EXPECT_EQ(fmt("%02d", {7}), "07");
    EXPECT_EQ(fmt("%-3d", {5}), "5");
    EXPECT_EQ(fmt("%0d", {7}), "7");
    EXPECT_EQ(fmt("%lld", {-9000000000L}), "-9000000000");
    // "%d" keeps the low 32 bits of its slot, here 5, while "%lld" above reads all of it.
    EXPECT_EQ(fmt("%d", {0x100000005L}), "5");
    // A null object prints nothing but still uses up its slot, so 7 reaches "%d".
    EXPECT_EQ(fmt("%@id=%d", {0, 7}), "id=7");
    KaString* name = S("pack");
    EXPECT_EQ(fmt("%@_%d", {reinterpret_cast<long>(name), 2}), "pack_2");
    EXPECT_EQ(fmt("%x %s 100%", {}), "%x %s 100%");
    EXPECT_EQ(fmt("%", {}), "%");
    // The magnitude of this value does not fit an int, so negating it as an int to print the
    // digits would overflow.
    EXPECT_EQ(fmt("%d", {-2147483647L - 1}), "-2147483648");
}

TEST(KaString, BytesAndCopies) {
    KaString* s = KaString::createWithUtf32(U"A\u00E9\u0141");
    char* ascii = s->getAsciiCopy();
    // Each unit is cut to its low byte: U+0141 becomes 0x41, the letter A. The caller owns the
    // buffer and frees it with delete[].
    EXPECT_EQ(std::string(ascii), "A\xE9\x41");
    delete[] ascii;
    KaData* utf8 = s->dataUsingUtf8();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8->bytes), utf8->length), "A\xC3\xA9\xC5\x81");
    EXPECT_EQ(KaString::fromNSString("pl\xC3\xA9")->length(), 3);
    EXPECT_EQ(s->getNSString(), s->getUtf8());
    KaString* copy = KaString::stringWithString(s);
    EXPECT_NE(copy, s);
    EXPECT_TRUE(copy->isEquals(s));
    EXPECT_EQ(s->KaStringValue()->getUtf8(), s->getUtf8());
    EXPECT_EQ(s->valueTag, 2);
}

} // namespace
