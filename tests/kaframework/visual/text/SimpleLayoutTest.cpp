/*
 * Checks the simple layout engine, which wraps at spaces and at '*' but leaves words whole. Texts
 * go through the fixture to the shared engine together with its inline elements, and the tests
 * compare widths, positions and line metrics worked out by hand from the fake font's round
 * numbers. Some tests narrow the font's character set or mix attributes within one text to reach
 * the fallback, offset and alignment rules.
 */
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/text/TextLayout.h"
#include "tests/kaframework/visual/text/FakeFont.h"

#include <gtest/gtest.h>

using namespace KaF;
using brixtest::FakeFont;

namespace {

// FakeFont: 10 units per em at size 10 (a unit is a pixel), ascent 8, descent -2, leading 1, advance 5.
class SimpleLayout : public ::testing::Test {
protected:
    void SetUp() override { font = FakeFont::create(); }

    TextAttribute attribute(float offsetY = 0) const {
        TextAttribute a;
        a.initDefault(font);
        a.offsetY = offsetY;
        return a;
    }
    // Reads up to the terminating zero, so a text built here cannot contain that character. The
    // attribute goes in before the first character.
    AttributedText text(const char32_t* s) const {
        AttributedText t;
        t.setAttribute(attribute());
        for (; *s; ++s) {
            t.append(*s);
        }
        return t;
    }
    std::unique_ptr<TextLayout> layout(const AttributedText& t, float width = kNoWrap, float scale = 1) {
        return DumbTextLayoutEngine::instance()->layoutText(t, width, scale, inlines);
    }
    // The fake font numbers its glyphs by character code, so casting them back gives readable
    // text.
    static std::u32string glyphsOf(const TextLayout::Line& line) {
        std::u32string out;
        for (const auto& g : line.glyphs) {
            out.push_back(static_cast<char32_t>(g.glyph));
        }
        return out;
    }

    FakeFont* font = nullptr;
    InlineElements inlines;
};

TEST_F(SimpleLayout, InnerSpaceCountsTrailingSpaceDoesNot) {
    // With or without the last space the width is 25; the space between the words does count,
    // which puts 'c' at 15.
    for (const char32_t* s : {U"ab cd", U"ab cd "}) {
        auto l = layout(text(s));
        ASSERT_EQ(l->lines.size(), 1u);
        EXPECT_EQ(l->lines[0].width, 25);
        EXPECT_EQ(l->width, 25);
        EXPECT_EQ(l->lines[0].glyphs[3].x, 15);
        EXPECT_FALSE(l->rightToLeft);
    }
}

TEST_F(SimpleLayout, WrapWidthIncludesEquality) {
    struct Case {
        float width;
        size_t lines;
        float firstWidth;
    };
    // A line of exactly 25 still fits and 24.9 does not. After the break the first line measures
    // 10, without its trailing space. A limit of 1, less than any word, still gives one whole word
    // per line.
    for (Case c : {Case{25, 1, 25}, Case{24.9f, 2, 10}, Case{10, 2, 10}, Case{1, 2, 10}}) {
        auto l = layout(text(U"ab cd"), c.width);
        ASSERT_EQ(l->lines.size(), c.lines) << c.width;
        EXPECT_EQ(l->lines[0].width, c.firstWidth) << c.width;
    }
    // Lines stack: heights plus the leading between them.
    auto two = layout(text(U"ab cd"), 12);
    EXPECT_EQ(two->height, 10 + 1 + 10);
    EXPECT_EQ(glyphsOf(two->lines[0]), U"ab ");
    EXPECT_EQ(glyphsOf(two->lines[1]), U"cd");
}

TEST_F(SimpleLayout, LongWordOverflowsAlone) {
    auto l = layout(text(U"abcdefgh xy"), 20);
    ASSERT_EQ(l->lines.size(), 2u);
    EXPECT_EQ(l->lines[0].width, 40);
    EXPECT_EQ(l->width, 40);
}

TEST_F(SimpleLayout, LineFeeds) {
    // A line feed ends the current line, even an empty one, but does not open a new one. So "a\n"
    // has one line and "a\n\n" two.
    auto l = layout(text(U"a\n\nb"));
    ASSERT_EQ(l->lines.size(), 3u);
    EXPECT_EQ(glyphsOf(l->lines[0]), U"a");
    EXPECT_TRUE(l->lines[1].glyphs.empty());
    EXPECT_EQ(l->lines[1].height, 10);
    EXPECT_EQ(glyphsOf(l->lines[2]), U"b");

    EXPECT_EQ(layout(text(U"a\n"))->lines.size(), 1u);
    EXPECT_EQ(layout(text(U"a\n\n"))->lines.size(), 2u);
    EXPECT_TRUE(layout(text(U""))->lines.empty());
    EXPECT_TRUE(layout(AttributedText{})->lines.empty());
}

TEST_F(SimpleLayout, LeadingSpacesAfterALineBreakTakeRoom) {
    // Spaces at the start of a paragraph are kept, unlike those at a line's end: two of them put
    // 'b' at 10 and the end at 15.
    auto l = layout(text(U"a\n  b"));
    ASSERT_EQ(l->lines.size(), 2u);
    EXPECT_EQ(glyphsOf(l->lines[1]), U"  b");
    EXPECT_EQ(l->lines[1].glyphs[2].x, 10);
    EXPECT_EQ(l->lines[1].width, 15);
}

TEST_F(SimpleLayout, StarIsAnInvisibleBreak) {
    // The star keeps an entry in the glyph list, with the null font and no advance, so the four
    // letters measure 20. A limit of 15 forces the break there.
    auto one = layout(text(U"ab*cd"));
    ASSERT_EQ(one->lines.size(), 1u);
    EXPECT_EQ(one->lines[0].width, 20);
    EXPECT_EQ(one->lines[0].glyphs[2].glyphFont.get(), NullFont::instance());
    auto two = layout(text(U"ab*cd"), 15);
    ASSERT_EQ(two->lines.size(), 2u);
    EXPECT_EQ(glyphsOf(two->lines[1]), U"cd");
}

TEST_F(SimpleLayout, BaselinesAndRunOffsets) {
    auto plain = layout(text(U"ab cd"));
    const TextLayout::Line& p = plain->lines[0];
    EXPECT_EQ(p.height, 10);
    EXPECT_EQ(p.descent, -2);
    EXPECT_EQ(p.leading, 1);
    EXPECT_EQ(p.glyphs[0].y, 0); // (10 - 2) - 8

    AttributedText t;
    t.setAttribute(attribute());
    for (char32_t c : std::u32string(U"ab ")) {
        t.append(c);
    }
    t.setAttribute(attribute(5));
    for (char32_t c : std::u32string(U"cd")) {
        t.append(c);
    }
    // The offset of 5 deepens the line from 10 to 15. The baseline comes to 13, so plain glyphs
    // sit at 13 - 8 = 5 and the offset ones at 10.
    auto shifted = layout(t);
    const TextLayout::Line& s = shifted->lines[0];
    EXPECT_EQ(s.height, 15);
    EXPECT_EQ(s.glyphs[0].y, 5);  // the baseline came 5 lower
    EXPECT_EQ(s.glyphs[3].y, 10); // and the offset run sits 5 further down
}

TEST_F(SimpleLayout, ScaleMultipliesEveryRun) {
    auto l = layout(text(U"ab"), kNoWrap, 2);
    EXPECT_EQ(l->lines[0].width, 20);
    EXPECT_EQ(l->lines[0].height, 20);
    EXPECT_EQ(l->lines[0].glyphs[0].scaleX, 2);
}

TEST_F(SimpleLayout, MissingCharactersUseTheReplacementOrNothing) {
    // Narrowing the set makes 'z' unknown. With U+FFFD present it is drawn as that and advances 5;
    // without it the entry stays in the line with no glyph, the null font and no width.
    font->characters = {'a', 0xFFFD};
    auto l = layout(text(U"az"));
    EXPECT_EQ(l->lines[0].glyphs[1].glyph, 0xFFFDu);
    EXPECT_EQ(l->lines[0].width, 10);

    font->characters = {'a'};
    auto none = layout(text(U"az"));
    EXPECT_EQ(none->lines[0].glyphs[1].glyph, kNoGlyph);
    EXPECT_EQ(none->lines[0].glyphs[1].glyphFont.get(), NullFont::instance());
    EXPECT_EQ(none->lines[0].width, 5);
}

TEST_F(SimpleLayout, InlineElementsTakeTheirPlaceAndHeight) {
    BaseElement* e = BaseElement::create();
    e->width = 12;
    e->height = 30;
    inlines.emplace_back(e);
    // U+E000 picks the first inline element. It starts after 'a' at 5 and pushes 'b' to 5 + 12 =
    // 17, so the line ends at 22.
    auto l = layout(text(U"a\U0000E000b"));
    ASSERT_EQ(l->lines.size(), 1u);
    const TextLayout::Line& line = l->lines[0];
    EXPECT_EQ(line.height, 30);
    ASSERT_EQ(line.glyphs.size(), 3u);
    EXPECT_EQ(line.glyphs[1].glyph, kInlineGlyphBase);
    EXPECT_EQ(line.glyphs[1].x, 5);
    EXPECT_EQ(line.glyphs[1].y, 0); // bottom on the line's bottom
    EXPECT_EQ(line.glyphs[2].x, 17);
    EXPECT_EQ(line.glyphs[2].y, 20); // (30 - 2) - 8: text descent on the line's bottom too
    EXPECT_EQ(line.width, 22);

    // A private-use character without an element is an ordinary character.
    auto plain = layout(text(U"\U0000E001"));
    EXPECT_EQ(plain->lines[0].glyphs[0].glyph, 0xE001u);
}

TEST_F(SimpleLayout, AlignmentComesFromTheFirstWordOfEachLine) {
    AttributedText t;
    TextAttribute right = attribute();
    right.alignment = 1;
    TextAttribute centre = attribute();
    centre.alignment = 2;
    t.setAttribute(right);
    t.append('a');
    t.append(' ');
    t.setAttribute(centre);
    t.append('b');
    // Only 'a' fits in 6, so 'b' moves to a second line. Each line takes the alignment of the run
    // its first word came from, which lets one text mix right and centre.
    auto l = layout(t, 6);
    ASSERT_EQ(l->lines.size(), 2u);
    EXPECT_EQ(l->lines[0].alignment, 1);
    EXPECT_EQ(l->lines[1].alignment, 2);
}

} // namespace
