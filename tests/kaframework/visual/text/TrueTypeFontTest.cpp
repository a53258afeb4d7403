/*
 * Checks two kinds of font. The TrueTypeFont tests load a real font file and compare glyph lookup,
 * metrics, outline points, raw tables and bitmaps with FreeType's own values or with the font's
 * known measures. Where pixel sizes matter, a ScreenMetrics object sets the ratio of physical to
 * design size, from which the bitmap scale follows. The SystemFont tests ask for a font by name
 * and depend on a static screen scale, which their fixture resets.
 */
#include "kaframework/visual/text/TrueTypeFont.h"
#include "kaframework/visual/text/SystemFont.h"
#include "tests/kaframework/visual/text/TestFonts.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KaF;
using brixtest::ScreenMetrics;
using brixtest::trueTypeFont;

namespace {

// Packs four letters into a table tag with the first in the highest byte: "head" becomes
// 0x68656164. The array type of five makes the compiler accept only four letters and their
// terminator, and the uint8_t casts keep a negative char from spreading its sign.
constexpr uint32_t tag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

TEST(TrueTypeFont, RasterisesAtThePhysicalPixelSize) {
    ScreenMetrics screen({1536, 2048}, {768, 1024});
    TrueTypeFont* font = trueTypeFont(24);
    ASSERT_TRUE(font->hasFace());
    // 1536 physical pixels over 768 design units are 2 pixels a unit, so a bitmap pixel is half a
    // unit and size 24 is rasterised at 48.
    EXPECT_FLOAT_EQ(font->getBitmapScale(), 0.5f);
    EXPECT_FLOAT_EQ(font->ftFont->pixelSize, 48);
    EXPECT_EQ(font->ftFont->face->size->metrics.y_ppem, 48);
    EXPECT_EQ(font->ftFont->face->size->metrics.x_ppem, 48 * 64); // the 64-fold horizontal resolution
    EXPECT_FLOAT_EQ(font->getPointSize(), 24);
    EXPECT_EQ(font->getUnitsPerEM(), 2048);

    // Below one pixel the request is one pixel.
    TrueTypeFont* tiny = trueTypeFont(0.2f);
    // 0.2 * 2 = 0.4 pixels would round down to an empty size.
    EXPECT_EQ(tiny->ftFont->face->size->metrics.y_ppem, 1);
}

TEST(TrueTypeFont, GlyphSitsOnTheBaselineInDesignUnits) {
    ScreenMetrics screen({1280, 1920}, {640, 960});
    TrueTypeFont* font = trueTypeFont(20);
    FontGlyph h = font->getGlyphForUnicodeCodepoint('H');
    ASSERT_EQ(h.font.get(), font);
    GlyphBitmap b = font->renderGlyph(h.glyph, 0);
    ASSERT_FALSE(b.isEmpty());
    // 'H' ends on the baseline, one ascent below the line's top.
    const float ascent = font->ftFont->face->size->metrics.ascender / 64.0f * font->getBitmapScale();
    // FreeType gives the ascender in 1/64 pixel, hence the division above. The tolerance is about
    // one bitmap pixel, which is half a design unit here.
    EXPECT_NEAR(b.top + b.height * font->getBitmapScale(), ascent, 0.51f);
    EXPECT_GT(b.left, 0);
    // Advances are in design units; the 26.6 transform keeps fractions.
    const float advance = font->getGlyphHorizontalAdvance(h.glyph);
    // The "H" of this font is 1540 of 2048 units wide, so at size 20 it advances about 15.04.
    EXPECT_NEAR(advance, 20 * 1540.0f / 2048, 0.5f);
    EXPECT_EQ(font->getGlyphHorizontalAdvance(h.glyph), advance);
}

TEST(TrueTypeFont, ExcludedCharactersRangesAndMissingGlyphs) {
    TrueTypeFont* plain = trueTypeFont(16);
    TrueTypeFont* excluding = trueTypeFont(16, nullptr, brixtest::kDejaVuSans, "Ab");
    // With a range list, a code point outside the ranges is refused even though the file has a
    // glyph for it.
    TrueTypeFont* arabicOnly = trueTypeFont(16, nullptr, brixtest::kDejaVuSans, nullptr, {{0x600, 0x6FF}});
    struct Case {
        Font* font;
        uint32_t codepoint;
        bool found;
    };
    for (Case c :
         {Case{plain, 'A', true}, Case{excluding, 'A', false}, Case{excluding, 'b', false}, Case{excluding, 'B', true},
          Case{arabicOnly, 'A', false}, Case{arabicOnly, 0x628, true}, Case{plain, 0x4E2D, false}}) {
        FontGlyph g = c.font->getGlyphForUnicodeCodepoint(c.codepoint);
        if (c.found) {
            EXPECT_EQ(g.font.get(), c.font) << c.codepoint;
            EXPECT_GT(g.glyph, 0) << c.codepoint;
        } else {
            // A miss is reported as the shared null font with glyph -1, not as a null pointer.
            EXPECT_EQ(g.font.get(), NullFont::instance()) << c.codepoint;
            EXPECT_EQ(g.glyph, -1) << c.codepoint;
        }
    }
}

TEST(TrueTypeFont, OutlinePointsAreCachedBothWays) {
    TrueTypeFont* font = trueTypeFont(24);
    const uint32_t glyph = font->getGlyphForUnicodeCodepoint('O').glyph;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(font->getGlyphPoint(glyph, 1, &x1, &y1));
    // A FreeType face has one glyph slot, so loading "W" overwrites the outline of "O"; the second
    // read must still give the same point.
    font->getGlyphHorizontalAdvance(font->getGlyphForUnicodeCodepoint('W').glyph); // another glyph in the slot
    ASSERT_TRUE(font->getGlyphPoint(glyph, 1, &x2, &y2));
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    // Odd starting values, to show that a failed lookup leaves the outputs untouched.
    float x = -7, y = -7;
    EXPECT_FALSE(font->getGlyphPoint(glyph, 100000, &x, &y));
    // Asked twice because the miss is cached as well: the null entry checked below answers the
    // second call.
    EXPECT_FALSE(font->getGlyphPoint(glyph, 100000, &x, &y));
    EXPECT_EQ(x, -7);
    EXPECT_EQ(font->glyphPoints[glyph].at(100000), nullptr);
}

TEST(TrueTypeFont, SfntTablesPresentAndAbsent) {
    TrueTypeFont* font = trueTypeFont(16);
    // A wrong value at the start, so that both the real length and the 0 for an absent table must
    // have been written by the call.
    size_t length = 99;
    const uint8_t* head = font->getSfntTable(tag("head"), length);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(length, 54u);
    EXPECT_EQ(head[12], 0x5F); // the magic number 0x5F0F3CF5
    length = 99;
    EXPECT_EQ(font->getSfntTable(tag("CFF "), length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(font->ftFont->tables.count(tag("CFF ")), 1u); // remembered as absent
}

TEST(TrueTypeFont, OnlyLayerZeroWithPixelsRenders) {
    TrueTypeFont* font = trueTypeFont(16);
    const uint32_t a = font->getGlyphForUnicodeCodepoint('a').glyph;
    EXPECT_FALSE(font->renderGlyph(a, 0).isEmpty());
    EXPECT_TRUE(font->renderGlyph(a, 1).isEmpty());
    // A space has a glyph but no pixels, so an empty bitmap does not mean that the character is
    // missing.
    EXPECT_TRUE(font->renderGlyph(font->getGlyphForUnicodeCodepoint(' ').glyph, 0).isEmpty());
    EXPECT_EQ(font->getLayerCount(), 1u);
}

TEST(TrueTypeFont, ExtraLeadingAddsToTheLineGap) {
    TrueTypeFont* font = trueTypeFont(16);
    const FT_Face face = font->ftFont->face;
    // In font units. The descender is negative, so adding it takes the full ascent-to-descent
    // height away from the line height.
    const float gap = static_cast<float>(face->height - face->ascender + face->descender);
    EXPECT_FLOAT_EQ(font->getLeading(), gap);
    font->extraLeading = 100;
    EXPECT_FLOAT_EQ(font->getLeading(), gap + 100);
}

TEST(TrueTypeFont, CorruptBytesGiveAUsableFontWithoutFace) {
    brixtest::LogCapture log;
    auto* font = autorelease(kaAlloc<TrueTypeFont>());
    const char junk[] = "not a font at all, just some bytes";
    font->init(nullptr, KaString::createWithUtf8("fonts/broken.ttf"), KaData::dataWithBytes(junk, sizeof junk), 16,
               nullptr, {}, 0);
    EXPECT_FALSE(font->hasFace());
    EXPECT_TRUE(log.contains("fonts/broken.ttf"));
    // Without a face, queries give neutral answers (-1, 0, null or an empty bitmap) instead of
    // failing. The units per em are 0 too, so code that divides by them has to check hasFace
    // first.
    EXPECT_EQ(font->getGlyphForUnicodeCodepoint('A').glyph, -1);
    EXPECT_EQ(font->getAscent(), 0);
    EXPECT_EQ(font->getUnitsPerEM(), 0);
    EXPECT_EQ(font->getGlyphHorizontalAdvance(3), 0);
    EXPECT_TRUE(font->renderGlyph(3, 0).isEmpty());
    size_t length = 5;
    EXPECT_EQ(font->getSfntTable(tag("head"), length), nullptr);

    auto* empty = autorelease(kaAlloc<TrueTypeFont>());
    // Empty data and a null name must be accepted just like damaged bytes.
    empty->init(nullptr, nullptr, KaData::data(), 16, nullptr, {}, 0);
    EXPECT_FALSE(empty->hasFace());
    // A face index the file does not have.
    auto* wrongFace = autorelease(kaAlloc<TrueTypeFont>());
    wrongFace->init(nullptr, nullptr, brixtest::fontBytes(brixtest::kDejaVuSans), 16, nullptr, {}, 7);
    EXPECT_FALSE(wrongFace->hasFace());
}

class SystemFontTest : public ::testing::Test {
protected:
    // The screen scale is static and would otherwise carry over into the next test.
    void TearDown() override { SystemFont::setScreenScale(1); }
    SystemFont* make(const char* name, float size) {
        auto* font = autorelease(kaAlloc<SystemFont>());
        font->init(nullptr, name, size);
        return font;
    }
};

TEST_F(SystemFontTest, ClaimsEveryCodePointWithItsOwnValue) {
    SystemFont* font = make("DejaVu Sans", 16);
    for (uint32_t c : {uint32_t('A'), 0x628u, 0x1F600u, 0x10FFFDu}) {
        FontGlyph g = font->getGlyphForUnicodeCodepoint(c);
        EXPECT_EQ(g.font.get(), font);
        // The glyph number is the code point itself, so this font never reports a character as
        // missing, not even one without a glyph in the named face.
        EXPECT_EQ(g.glyph, static_cast<int32_t>(c));
    }
    EXPECT_EQ(font->getPointSize(), 16);
    EXPECT_EQ(font->getUnitsPerEM(), 16);
    EXPECT_GT(font->getAscent(), 10);
    EXPECT_LT(font->getDescent(), 0);
    EXPECT_NE(font->faceFileFor('A').find("DejaVuSans"), std::string::npos);
}

TEST_F(SystemFontTest, UnknownNameFallsBackToAnInstalledFont) {
    SystemFont* font = make("STHeitiSC-Medium", 24);
    // Only loose checks, since the font chosen instead depends on what is installed.
    EXPECT_GT(font->getGlyphHorizontalAdvance('M'), 5);
    EXPECT_FALSE(font->renderGlyph('M', 0).isEmpty());
}

TEST_F(SystemFontTest, BitmapCoversTheLineBoxAtTheScreenScale) {
    SystemFont::setScreenScale(2);
    SystemFont* font = make("DejaVu Sans", 16);
    EXPECT_FLOAT_EQ(font->getBitmapScale(), 0.5f);
    const float w = font->getGlyphHorizontalAdvance('W');
    GlyphBitmap b = font->renderGlyph('W', 0);
    ASSERT_FALSE(b.isEmpty());
    // The bitmap is as wide as the advance in physical pixels, rounded up. Rows are then padded to
    // a multiple of 8 bytes: a width of 33 would give a pitch of 40.
    EXPECT_EQ(b.width, static_cast<uint64_t>(std::ceil(w * 2)));
    EXPECT_EQ(b.pitch % 8, 0u);
    EXPECT_GE(b.pitch, b.width);
    EXPECT_LT(b.pitch, b.width + 8);
    // No offsets are needed, because the bitmap covers the line box and not just the ink.
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    // The font is made at size x scale points: a 16-point font measures as a 32-point one.
    EXPECT_NEAR(font->getAscent() - font->getDescent(), 32 * 1.164f, 1.5f);
    int ink = 0;
    for (uint64_t i = 0; i < b.pitch * b.height; ++i) {
        // Counts strongly covered pixels, to show that the box holds a drawn glyph and is not
        // blank.
        ink += b.pixels[i] > 128;
    }
    EXPECT_GT(ink, 50);
    EXPECT_TRUE(font->renderGlyph('W', 1).isEmpty());
}

} // namespace
