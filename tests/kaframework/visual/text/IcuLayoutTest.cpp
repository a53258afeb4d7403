/*
 * Checks what the ICU layout engine puts on each line: glyph order, pen positions, breaks, metrics
 * and the font picked for a run. A test builds an attributed text, passes it to the shared engine
 * with the fixture's inline elements and reads the lines that come back. Fake fonts with an
 * advance of 5 make positions exact, while real fonts serve where shaping matters. One test turns
 * ICU off through a static switch, which the fixture turns back on after each test.
 */
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/CompositeFont.h"
#include "kaframework/visual/text/IcuTextLayoutEngine.h"
#include "kaframework/visual/text/PrerenderedFont.h"
#include "tests/kaframework/visual/text/FakeFont.h"
#include "tests/kaframework/visual/text/TestFonts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KaF;
using brixtest::FakeFont;

namespace {

class IcuLayout : public ::testing::Test {
protected:
    // Runs even when a test stops at a failed ASSERT, so the simple engine cannot stay in force
    // for the tests that follow.
    void TearDown() override { IcuData::setDisabledForTesting(false); }

    // A given base replaces the whole attribute, font included, so the caller must have
    // initialised it with the font it wants.
    static AttributedText text(const Font* font, const std::u32string& s, TextAttribute* base = nullptr) {
        TextAttribute a;
        a.initDefault(font);
        if (base) {
            a = *base;
        }
        AttributedText t;
        t.setAttribute(a);
        for (char32_t c : s) {
            t.append(c);
        }
        return t;
    }
    // Without a width only paragraph and line separators start new lines. The fixture's inline
    // elements go along on each call, so a test adds them before laying out.
    std::unique_ptr<TextLayout> layout(const AttributedText& t, float width = kNoWrap, float scale = 1) {
        return IcuTextLayoutEngine::instance()->layoutText(t, width, scale, inlines);
    }
    static uint32_t glyphOf(const Font* font, uint32_t c) {
        return static_cast<uint32_t>(font->getGlyphForUnicodeCodepoint(c).glyph);
    }
    // The line's glyphs left to right.
    static std::vector<uint32_t> glyphs(const TextLayout::Line& line) {
        std::vector<uint32_t> out;
        for (const auto& g : line.glyphs) {
            out.push_back(g.glyph);
        }
        return out;
    }
    // Looks characters up one by one, without shaping. Shaped Arabic can still be compared,
    // because the presentation forms have code points of their own: U+FEFC leads to the lam-alef
    // ligature glyph.
    static std::vector<uint32_t> nominal(const Font* font, const std::u32string& visual) {
        std::vector<uint32_t> out;
        for (char32_t c : visual) {
            out.push_back(glyphOf(font, c));
        }
        return out;
    }
    // Equal positions pass, since a glyph without advance shares its neighbour's place.
    static void expectLeftToRight(const TextLayout::Line& line) {
        for (size_t i = 1; i < line.glyphs.size(); ++i) {
            EXPECT_LE(line.glyphs[i - 1].x, line.glyphs[i].x) << i;
        }
    }

    InlineElements inlines;
};

TEST_F(IcuLayout, ScriptsAreShapedAndComeOutInVisualOrder) {
    TrueTypeFont* font = brixtest::trueTypeFont(20);
    struct Case {
        std::u32string logical;
        // The glyphs left to right, as the characters they are nominally.
        std::u32string visual;
        bool rightToLeft;
    };
    // The direction follows the first strong letter. Hebrew first makes the line right to left,
    // with the Latin run kept readable inside it; Latin first keeps "abc" leftmost and turns round
    // only the Hebrew word.
    const Case cases[] = {
        // The last letter of the sentence is the leftmost glyph.
        {U"שלום עולם", U"םלוע םולש", true},
        // Meem alone after the alef, the final lam-alef ligature, initial seen: three glyphs, right to left.
        {U"سلام", U"\u0645\uFEFC\uFEB3", true},
        // Final teh, medial yeh, initial beh.
        {U"بيت", U"\uFE96\uFEF4\uFE91", true},
        {U"abc אבג def", U"abc גבא def", false},
        // Numbers after Latin text join its left-to-right run.
        {U"שלום abc 12", U"abc 12 םולש", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::utf32ToUtf8(c.logical));
        auto l = layout(text(font, c.logical));
        EXPECT_EQ(l->rightToLeft, c.rightToLeft);
        ASSERT_EQ(l->lines.size(), 1u);
        EXPECT_EQ(glyphs(l->lines[0]), nominal(font, c.visual));
        expectLeftToRight(l->lines[0]);
    }
}

TEST_F(IcuLayout, CharactersBeyondTheBasicPlaneAreOneCharacter) {
    FakeFont* font = FakeFont::create();
    // U+1D400 takes two UTF-16 units but must give one glyph. So 'b' stands at 2 * 5 = 10 and the
    // line ends at 15; counting the units apart would shift both by 5.
    auto l = layout(text(font, U"a\U0001D400b"));
    ASSERT_EQ(l->lines.size(), 1u);
    const auto& line = l->lines[0];
    EXPECT_EQ(glyphs(line), (std::vector<uint32_t>{'a', 0x1D400, 'b'}));
    EXPECT_EQ(line.glyphs[2].x, 10);
    EXPECT_EQ(line.width, 15);
}

TEST_F(IcuLayout, ParagraphSeparators) {
    FakeFont* font = FakeFont::create();
    struct Case {
        std::u32string text;
        size_t lines;
    };
    // A carriage return with its line feed is one break, a break at the very end opens no further
    // line, and an empty text has no lines at all.
    for (const Case& c : {Case{U"ab\r\ncd", 2}, Case{U"ab\rcd", 2}, Case{U"ab\n", 1}, Case{U"ab\n\ncd", 3},
                          Case{U"ab\u2029cd\u2028ef", 3}, Case{U"", 0}}) {
        auto l = layout(text(font, c.text));
        EXPECT_EQ(l->lines.size(), c.lines) << c.text.size();
    }
    // The empty middle line still takes its metrics from the font, so the text is three heights of
    // 10 plus two leadings of 1, 32 in all.
    auto gap = layout(text(font, U"ab\n\ncd"));
    EXPECT_TRUE(gap->lines[1].glyphs.empty());
    EXPECT_EQ(gap->lines[1].height, 10);
    EXPECT_EQ(gap->lines[1].descent, -2);
    EXPECT_EQ(gap->height, 10 * 3 + 1 * 2);
}

TEST_F(IcuLayout, MetricsMatchTheSimpleEngineForPlainText) {
    FakeFont* font = FakeFont::create();
    auto l = layout(text(font, U"ab cd"));
    const auto& line = l->lines[0];
    EXPECT_EQ(line.height, 10);
    EXPECT_EQ(line.descent, -2);
    EXPECT_EQ(line.leading, 1);
    // The baseline lies at 10 - 2 = 8, and taking off the ascent of 8 puts the glyph at 0.
    EXPECT_EQ(line.glyphs[0].y, 0);
    EXPECT_EQ(line.glyphs[3].x, 15);
    // The width is where the pen stops: the trailing space hangs in it.
    EXPECT_EQ(layout(text(font, U"ab cd"))->lines[0].width, 25);
}

TEST_F(IcuLayout, WrapsAtSpacesAndBreaksWordsThatCannotFit) {
    FakeFont* font = FakeFont::create();
    // "ab cd" is 25 wide and fits in 27; its trailing space would reach 30 but does not count
    // against the limit and stays on the line it ends.
    auto l = layout(text(font, U"ab cd ef"), 27);
    ASSERT_EQ(l->lines.size(), 2u);
    EXPECT_EQ(glyphs(l->lines[0]), (std::vector<uint32_t>{'a', 'b', ' ', 'c', 'd', ' '}));
    EXPECT_EQ(glyphs(l->lines[1]), (std::vector<uint32_t>{'e', 'f'}));

    // The word is 40 wide and offers no break, so it is cut between letters: 20 / 5 gives four on
    // each line.
    auto broken = layout(text(font, U"abcdefgh"), 20);
    ASSERT_EQ(broken->lines.size(), 2u);
    EXPECT_EQ(glyphs(broken->lines[0]), (std::vector<uint32_t>{'a', 'b', 'c', 'd'}));

    // Six letters would fit in 30, yet the line ends at the zero width space after four. The
    // separator itself leaves neither a glyph nor any width.
    auto zeroWidthSpace = layout(text(font, U"abcd\u200Befgh"), 30);
    ASSERT_EQ(zeroWidthSpace->lines.size(), 2u);
    EXPECT_EQ(glyphs(zeroWidthSpace->lines[0]), (std::vector<uint32_t>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(zeroWidthSpace->lines[0].width, 20);
}

TEST_F(IcuLayout, RealParagraphStaysInsideItsWidth) {
    TrueTypeFont* font = brixtest::trueTypeFont(18);
    auto l = layout(text(font, U"The quick brown fox jumps over the lazy dog and keeps on running far away."), 150);
    ASSERT_GT(l->lines.size(), 2u);
    const uint32_t space = glyphOf(font, ' ');
    for (const auto& line : l->lines) {
        ASSERT_FALSE(line.glyphs.empty());
        // The space at a break belongs to the line before it, so a wrapped line starts with a
        // visible glyph.
        EXPECT_NE(line.glyphs.front().glyph, space);
        // Visible part within the width (a trailing space may hang beyond it).
        float right = 0;
        // Each visible glyph overwrites the value, so after the loop it holds the right edge of
        // the last one in visual order.
        for (const auto& g : line.glyphs) {
            if (g.glyph != space) {
                right = g.x + font->getGlyphHorizontalAdvance(g.glyph);
            }
        }
        EXPECT_LE(right, 150.5f);
    }
}

// Each wrapped line takes exactly the glyphs of its own characters, in either direction; and a layout gives the same
// lines again after other texts were laid out (nothing of one layout's paragraphs stays for the next).
TEST_F(IcuLayout, WrappedLinesTakeTheirOwnGlyphsAndLayoutsRepeat) {
    TrueTypeFont* font = brixtest::trueTypeFont(18);
    struct Case {
        std::u32string text;
        float width;
    };
    const Case cases[] = {
        {U"The quick brown fox jumps over the lazy dog and keeps on running far away.", 150},
        {U"שלום עולם וכל יושביו, שלום לכם ולכל הבאים אחריכם עד סוף הימים", 120},
        {U"abc שלום עולם def ghi אבג דהו jkl mno", 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::utf32ToUtf8(c.text));
        // The unwrapped layout is the reference for which glyphs must turn up, so it has to be a
        // single line.
        auto whole = layout(text(font, c.text));
        ASSERT_EQ(whole->lines.size(), 1u);
        std::vector<uint32_t> expected = glyphs(whole->lines[0]);
        auto wrapped = layout(text(font, c.text), c.width);
        ASSERT_GT(wrapped->lines.size(), 2u);
        std::vector<uint32_t> all;
        for (const auto& line : wrapped->lines) {
            EXPECT_FALSE(line.glyphs.empty());
            const std::vector<uint32_t> g = glyphs(line);
            all.insert(all.end(), g.begin(), g.end());
        }
        // Wrapping changes the visual order of right-to-left text, since the first words end up on
        // the first line. Sorting both lists leaves just the question whether a glyph was lost or
        // taken twice.
        std::sort(expected.begin(), expected.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, expected);

        // The result is thrown away; the call is there to disturb whatever the shared engine might
        // carry over, with another paragraph count and width.
        layout(text(font, U"Another text\nin two paragraphs"), 40);
        auto again = layout(text(font, c.text), c.width);
        ASSERT_EQ(again->lines.size(), wrapped->lines.size());
        for (size_t i = 0; i < again->lines.size(); ++i) {
            EXPECT_EQ(glyphs(again->lines[i]), glyphs(wrapped->lines[i])) << i;
        }
    }
}

TEST_F(IcuLayout, FontRunsFollowTheCompositeFallback) {
    auto* composite = autorelease(kaAlloc<CompositeFont>())->init();
    // The two character ranges do not overlap, so each letter of the text can come from just one
    // of the fonts, and the regular and bold faces keep their glyph sources apart.
    TrueTypeFont* latin = brixtest::trueTypeFont(20, nullptr, brixtest::kDejaVuSans, nullptr, {{0x20, 0x7E}});
    TrueTypeFont* hebrew = brixtest::trueTypeFont(20, nullptr, brixtest::kDejaVuSansBold, nullptr, {{0x590, 0x5FF}});
    composite->addFont(latin);
    composite->addFont(hebrew);
    TextAttribute a;
    a.initDefault(composite);
    a.colour = {0.2f, 0.4f, 0.6f, 1};
    // The glyphs are a, b, space, bet, alef from left to right, so index 3 is bet, the second
    // Hebrew letter typed. Glyphs must name the member font that supplied them, not the composite,
    // and keep the run's colour.
    auto l = layout(text(composite, U"ab אב", &a));
    ASSERT_EQ(l->lines.size(), 1u);
    const auto& g = l->lines[0].glyphs;
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0].glyphFont.get(), latin);
    EXPECT_EQ(g[3].glyphFont.get(), hebrew);
    EXPECT_EQ(g[3].glyph, glyphOf(hebrew, 0x05D1));
    EXPECT_EQ(g[3].colour, a.colour);
}

TEST_F(IcuLayout, InlineElementsAreAsWideAsTheyAreScaled) {
    FakeFont* font = FakeFont::create();
    BaseElement* e = BaseElement::create();
    e->width = 12;
    e->height = 30;
    inlines.emplace_back(e);
    TextAttribute a;
    a.initDefault(font);
    a.scaleX = 2;
    auto l = layout(text(font, U"a\U0000E000b", &a));
    const auto& line = l->lines[0];
    ASSERT_EQ(line.glyphs.size(), 3u);
    EXPECT_EQ(line.glyphs[1].glyph, kInlineGlyphBase);
    EXPECT_EQ(line.glyphs[2].x, 10 + 24);
    EXPECT_EQ(line.height, 30);
    EXPECT_EQ(line.glyphs[1].y, 0);
}

TEST_F(IcuLayout, BitmapFontKerningReachesShaping) {
    Texture2D* t =
        Texture2D::allocAndAutorelease()->initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, 64, 32, false, false);
    t->setQuadsCapacity(2);
    Rectangle a{0, 0, 10, 20};
    Rectangle b{10, 0, 12, 20};
    t->setQuadAt(&a, false, 0, 1.0f);
    t->setQuadAt(&b, false, 1, 1.0f);
    auto* font = autorelease(kaAlloc<PrerenderedFont>());
    font->init(KaString::createWithUtf8("AB"), t, 0, 0, 5);
    auto plain = layout(text(font, U"AB"));
    EXPECT_EQ(plain->lines[0].glyphs[1].x, 10);
    // Pairs name glyph numbers, here 0 for 'A' and 1 for 'B'. The second layout must see a pair
    // added after the first: 'B' moves from 10 to 7, and the line ends at 7 + 12 = 19.
    font->kerning.addPair(0, 1, -3);
    auto kerned = layout(text(font, U"AB"));
    EXPECT_EQ(kerned->lines[0].glyphs[1].x, 7);
    EXPECT_EQ(kerned->lines[0].width, 19);
}

TEST_F(IcuLayout, WithoutIcuTheSimpleEngineLaysOut) {
    FakeFont* font = FakeFont::create();
    IcuData::setDisabledForTesting(true);
    // The same ICU engine is called with its data switched off. The word of eight letters stays
    // whole at 40, where the ICU path would cut it at 20.
    auto fallback = layout(text(font, U"abcdefgh ij"), 20);
    auto simple = DumbTextLayoutEngine::instance()->layoutText(text(font, U"abcdefgh ij"), 20, 1, inlines);
    ASSERT_EQ(fallback->lines.size(), simple->lines.size());
    EXPECT_EQ(fallback->lines[0].width, 40); // the simple engine never breaks a word
    EXPECT_EQ(fallback->width, simple->width);
}

} // namespace
