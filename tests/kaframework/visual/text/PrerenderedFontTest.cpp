/*
 * Checks a font whose glyphs are the quads of a texture, and the kerning table it builds from its
 * pairs. The helpers make a two-quad texture and a font over it; the tests then ask for metrics,
 * glyph numbers, advances and quads. The kerning tests read the table as bytes, because its fields
 * are big-endian and sit at fixed offsets.
 */
#include "kaframework/visual/text/PrerenderedFont.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/Texture2D.h"

#include <gtest/gtest.h>

using namespace KaF;

namespace {

constexpr uint32_t kKern = 0x6B65726E;

// A texture whose quads are the glyphs: quad 0 is 10 x 28 at offset y 2, quad 1 is 12 x 28.
Texture2D* glyphTexture() {
    Texture2D* t =
        Texture2D::allocAndAutorelease()->initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, 64, 32, false, false);
    t->setQuadsCapacity(2);
    Rectangle a{0, 0, 10, 28};
    Rectangle b{10, 0, 12, 28};
    t->setQuadAt(&a, false, 0, 1.0f);
    t->setQuadAt(&b, false, 1, 1.0f);
    t->quadOffsets[0] = {0, 2};
    return t;
}

// The spacing is added to every quad's width and to the space: with the defaults 'A' advances 10 +
// 1, 'B' 12 + 1 and a space 6 + 1. The fixed 3 is the leading.
PrerenderedFont* font(const char* characters, int spacing = 1, int spaceWidth = 6) {
    auto* f = autorelease(kaAlloc<PrerenderedFont>());
    f->init(KaString::createWithUtf8(characters), glyphTexture(), spacing, 3, spaceWidth);
    return f;
}

uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

TEST(PrerenderedFont, MetricsFromTheFirstQuad) {
    PrerenderedFont* f = font("AB");
    // Ascent and descent together span 30, the 28 of quad 0 plus its offset of 2. Quad 1 has no
    // offset and would give 28.
    EXPECT_FLOAT_EQ(f->getAscent(), 18);
    EXPECT_FLOAT_EQ(f->getDescent(), -12);
    EXPECT_EQ(f->getLeading(), 3);
    EXPECT_EQ(f->getPointSize(), 1);
    EXPECT_EQ(f->getUnitsPerEM(), 1);
}

TEST(PrerenderedFont, CharactersSpaceAndLineBreakGlyphs) {
    PrerenderedFont* f = font("AB");
    struct Case {
        uint32_t c;
        int32_t glyph;
        float advance;
        bool quad;
    };
    // Glyph numbers follow the character string, and two more come after it: for "AB" the space is
    // 2 and the line break 3. The wide spaces share the space glyph, and '*' counts as a break. A
    // break has no quad and advances by the letter spacing alone.
    for (Case c :
         {Case{'A', 0, 11, true}, Case{'B', 1, 13, true}, Case{' ', 2, 7, false}, Case{0xA0, 2, 7, false},
          Case{0x2006, 2, 7, false}, Case{'\n', 3, 1, false}, Case{'\r', 3, 1, false}, Case{'*', 3, 1, false}}) {
        FontGlyph g = f->getGlyphForUnicodeCodepoint(c.c);
        EXPECT_EQ(g.font.get(), f) << c.c;
        EXPECT_EQ(g.glyph, c.glyph) << c.c;
        EXPECT_EQ(f->getGlyphHorizontalAdvance(g.glyph), c.advance) << c.c;
        EXPECT_EQ(!f->getGlyphTexture(g.glyph, 0).isEmpty(), c.quad) << c.c;
    }
    // A character the font lacks gives both signs of absence, glyph -1 and the null font.
    EXPECT_EQ(f->getGlyphForUnicodeCodepoint('C').glyph, -1);
    EXPECT_EQ(f->getGlyphForUnicodeCodepoint('C').font.get(), NullFont::instance());
    EXPECT_EQ(f->getGlyphHorizontalAdvance(99), 1); // out of range: letter spacing alone
    // Glyph 0 does have a quad, but only under index 0.
    EXPECT_TRUE(f->getGlyphTexture(0, 1).isEmpty());

    FontTextureQuad q = f->getGlyphTexture(1, 0);
    EXPECT_EQ(q.index, 1);
    EXPECT_EQ(q.texture->getQuadSize(1), Vector(12, 28));
    EXPECT_EQ(q.shader.get(), ColoredTexturedShader::instance());

    // A space in the character string still gives way to the font's own space glyph.
    PrerenderedFont* withSpace = font("A B");
    // The three characters take glyphs 0 to 2, so the font's own space comes after them as 3.
    EXPECT_EQ(withSpace->getGlyphForUnicodeCodepoint(' ').glyph, 3);
    // More characters than quads: the extra ones draw nothing.
    PrerenderedFont* tooMany = font("ABC");
    EXPECT_TRUE(tooMany->getGlyphTexture(2, 0).isEmpty());
}

TEST(KerningTable, BuiltAsAFormatZeroKernTable) {
    struct Case {
        int pairs;
        uint64_t length;
        uint16_t searchRange;
        uint16_t entrySelector;
        uint16_t rangeShift;
    };
    // The headers take 18 bytes and each pair 6, so five pairs make 48. The largest power of two
    // within five is 4, which gives a search range of 4 * 6 = 24, a selector of 2 and a shift of
    // 30 - 24 = 6. Without pairs all three are zero.
    for (Case c : {Case{0, 18, 0, 0, 0}, Case{1, 24, 6, 0, 0}, Case{5, 48, 24, 2, 6}, Case{8, 66, 48, 3, 0}}) {
        PrerenderedFont* f = font("AB");
        for (int i = 0; i < c.pairs; ++i) {
            // Left glyphs go in from highest to lowest, so the ascending order checked below can
            // only come from sorting.
            f->kerning.addPair(static_cast<unsigned short>(c.pairs - i), 7, static_cast<short>(-i));
        }
        size_t length = 0;
        const uint8_t* t = f->getSfntTable(kKern, length);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(length, c.length) << c.pairs;
        EXPECT_EQ(be16(t + 2), 1);
        // The subtable's length leaves out the 4 bytes of the table header before it.
        EXPECT_EQ(be16(t + 6), c.length - 4);
        EXPECT_EQ(be16(t + 8), 1);
        EXPECT_EQ(be16(t + 10), c.pairs);
        EXPECT_EQ(be16(t + 12), c.searchRange) << c.pairs;
        EXPECT_EQ(be16(t + 14), c.entrySelector) << c.pairs;
        EXPECT_EQ(be16(t + 16), c.rangeShift) << c.pairs;
        if (c.pairs > 1) {
            // Pairs in ascending order of the left glyph.
            EXPECT_EQ(be16(t + 18), 1);
            EXPECT_EQ(be16(t + 24), 2);
        }
    }
}

TEST(KerningTable, FirstAmountWinsAndOtherTablesAreAbsent) {
    PrerenderedFont* f = font("AB");
    f->kerning.addPair(3, 7, -2);
    f->kerning.addPair(3, 7, -5);
    size_t length = 0;
    const uint8_t* t = f->getSfntTable(kKern, length);
    ASSERT_EQ(length, 24u);
    // The amount lies after the 18 header bytes and the two glyph numbers, at 22. It is read
    // unsigned, so the cast brings back its sign. A length of 24 shows that the repeated pair took
    // no second entry.
    EXPECT_EQ(static_cast<int16_t>(be16(t + 22)), -2);
    // Adding a pair drops the built table; it is built again on the next request.
    f->kerning.addPair(1, 2, 4);
    EXPECT_TRUE(f->kerning.bytes.empty());
    EXPECT_NE(f->getSfntTable(kKern, length), nullptr);
    EXPECT_EQ(length, 30u);
    // Starts from a value other than zero, so the check shows that the call clears the length when
    // it has no such table.
    length = 9;
    EXPECT_EQ(f->getSfntTable(0x47504F53 /* GPOS */, length), nullptr);
    EXPECT_EQ(length, 0u);
}

} // namespace
