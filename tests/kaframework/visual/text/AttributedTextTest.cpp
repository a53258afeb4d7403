/*
 * Checks how text is split into runs of equal attributes. Setting an attribute changes only the
 * current one; a run is created when the next character is appended, and only if that attribute
 * differs from the last run's. Building from a string follows the same path, with separate answers
 * for empty and null strings. Attributes own a reference to their font, so the last test counts
 * references across copies.
 */
#include "kaframework/visual/text/AttributedText.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/visual/text/FakeFont.h"

#include <gtest/gtest.h>

using namespace KaF;

namespace {

TextAttribute attributeOf(const Font* font) {
    TextAttribute a;
    a.initDefault(font);
    return a;
}

TEST(AttributedText, DefaultsOfAnAttribute) {
    brixtest::FakeFont* font = brixtest::FakeFont::create();
    TextAttribute a;
    // Stale values are planted first, to show that initDefault overwrites an attribute already in
    // use and doesn't rely on a fresh one.
    a.alignment = 2;
    a.scaleX = 3;
    a.initDefault(font);
    EXPECT_EQ(a.font.get(), font);
    EXPECT_EQ(a.alignment, 0);
    EXPECT_EQ(a.colour, RGBAColor(1, 1, 1, 1));
    EXPECT_EQ(a.secondColour, RGBAColor(0, 0, 0, 1));
    EXPECT_EQ(a.scaleX, 1);
    EXPECT_EQ(a.offsetY, 0);
}

TEST(AttributedText, RunsStartOnlyWhereTheAttributeReallyChanged) {
    brixtest::FakeFont* font = brixtest::FakeFont::create();
    TextAttribute plain = attributeOf(font);
    TextAttribute red = plain;
    red.colour = {1, 0, 0, 1};

    AttributedText t;
    EXPECT_TRUE(t.newRunPending);
    t.setAttribute(plain);
    t.append('a');
    t.append('b');
    // Setting an equal attribute again must not split the run: 'c' joins "ab" in run 0.
    t.setAttribute(plain);
    t.append('c');
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0].text.size(), 3u);

    t.setAttribute(red);
    t.append('d');
    t.setAttribute(plain);
    t.append('e');
    ASSERT_EQ(t.runs.size(), 3u);
    EXPECT_EQ(t.runs[1].attribute.colour, red.colour);
    EXPECT_EQ(t.runs[2].attribute.colour, plain.colour);

    // Several changes between two characters start one run; a change after the last leaves none.
    t.setAttribute(red);
    t.setAttribute(plain);
    t.setAttribute(red);
    t.append('f');
    t.setAttribute(plain);
    ASSERT_EQ(t.runs.size(), 4u);
    EXPECT_EQ(t.runs[3].attribute.colour, red.colour);
    EXPECT_EQ(t.plainText(), U"abcdef");
}

TEST(AttributedText, CreatedFromAString) {
    brixtest::FakeFont* font = brixtest::FakeFont::create();
    TextAttribute a = attributeOf(font);
    AttributedText one = AttributedText::createWithStringAndAttribute(KaString::createWithUtf8("héllo"), a);
    ASSERT_EQ(one.runs.size(), 1u);
    // The é takes two bytes in UTF-8, so 5 shows that a run stores code points and not the 6
    // bytes.
    EXPECT_EQ(one.runs[0].text.size(), 5u);
    EXPECT_FALSE(one.newRunPending);

    AttributedText empty = AttributedText::createWithStringAndAttribute(KaString::createWithUtf8(""), a);
    // An empty string still yields one run, which carries the attribute without text; a null
    // string yields none but keeps the attribute for later appends.
    ASSERT_EQ(empty.runs.size(), 1u);
    EXPECT_TRUE(empty.runs[0].text.empty());

    AttributedText none = AttributedText::createWithStringAndAttribute(nullptr, a);
    EXPECT_TRUE(none.runs.empty());
    EXPECT_EQ(none.attribute.font.get(), font);
    none.append('x');
    EXPECT_EQ(none.runs.size(), 1u);
}

TEST(AttributedText, CopiesHoldTheirOwnFontReferences) {
    brixtest::FakeFont* font = brixtest::FakeFont::create();
    // The count is compared with this starting value and not with a fixed number, as the font's
    // creation already accounts for references of its own.
    const uint32_t before = font->retainCount;
    {
        AttributedText t =
            AttributedText::createWithStringAndAttribute(KaString::createWithUtf8("ab"), attributeOf(font));
        AttributedText copy = t;
        EXPECT_EQ(font->retainCount, before + 4); // current attribute and run attribute, twice
    }
    EXPECT_EQ(font->retainCount, before);
}

} // namespace
