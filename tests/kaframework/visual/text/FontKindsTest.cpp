/*
 * Checks the fonts that are built from other fonts, and the quad cache they share. A composite
 * asks its fonts in the order they were added and falls back to the null font; a shadowed font
 * wraps one inner font and puts a blurred layer beneath its layers. Both the wrapper and the inner
 * font get their quads through getGlyphTexture, which keeps them until the texture manager
 * announces a reset. FakeFont's render count makes that caching visible.
 */
#include "kaframework/visual/text/CompositeFont.h"
#include "kaframework/visual/text/FontWithShadow.h"
#include "kaframework/visual/text/SystemFont.h"
#include "tests/kaframework/visual/text/FakeFont.h"
#include "tests/kaframework/visual/text/TestFonts.h"

#include <gtest/gtest.h>

using namespace KaF;
using brixtest::FakeFont;

namespace {

SystemFont* systemFont(const char* name, float size, std::shared_ptr<FontTextureManager> manager = nullptr) {
    // Like the other helpers here, this returns an autoreleased font, so tests don't release it.
    auto* font = autorelease(kaAlloc<SystemFont>());
    font->init(std::move(manager), name, size);
    return font;
}

FontWithShadow* shadowed(Font* inner, Vector offset, float intensity,
                         std::shared_ptr<FontTextureManager> manager = nullptr) {
    auto* font = autorelease(kaAlloc<FontWithShadow>());
    font->initWithFont(inner, offset, intensity, std::move(manager));
    return font;
}

CompositeFont* composite() {
    return autorelease(kaAlloc<CompositeFont>())->init();
}

GlyphBitmap block(uint64_t w, uint64_t h, uint8_t value) {
    GlyphBitmap b;
    b.width = w;
    b.height = h;
    b.pitch = w;
    b.pixels = std::make_unique<uint8_t[]>(w * h);
    std::fill_n(b.pixels.get(), w * h, value);
    return b;
}

TEST(CompositeFont, FallsBackToTheSystemFontAndNamesIt) {
    CompositeFont* c = composite();
    // The font is limited to 0x20 to 0x7E, so it must decline the Hebrew letter 0x05D0 even if its
    // file has a glyph for it.
    TrueTypeFont* latin = brixtest::trueTypeFont(24, nullptr, brixtest::kDejaVuSans, nullptr, {{0x20, 0x7E}});
    SystemFont* system = systemFont("DejaVu Sans", 16);
    c->addFont(latin);
    c->addFont(system);
    FontGlyph a = c->getGlyphForUnicodeCodepoint('A');
    EXPECT_EQ(a.font.get(), latin);
    EXPECT_GT(a.glyph, 0);
    FontGlyph hebrew = c->getGlyphForUnicodeCodepoint(0x05D0);
    EXPECT_EQ(hebrew.font.get(), system);
    // The system font uses the code point itself as the glyph number, unlike the TrueType font
    // above it.
    EXPECT_EQ(hebrew.glyph, 0x05D0);
    EXPECT_EQ(c->getRealFont(), latin);
}

TEST(CompositeFont, NobodyServesAndEmptyChain) {
    CompositeFont* empty = composite();
    EXPECT_EQ(empty->getRealFont(), empty);
    EXPECT_EQ(empty->getPointSize(), 0);
    // An empty chain answers 1 here and not 0, so scaling by size / units per em gives 0 and
    // doesn't divide by zero.
    EXPECT_EQ(empty->getUnitsPerEM(), 1);
    FontGlyph none = empty->getGlyphForUnicodeCodepoint('A');
    EXPECT_EQ(none.font.get(), NullFont::instance());
    EXPECT_EQ(none.glyph, -1);

    CompositeFont* c = composite();
    FakeFont* f = FakeFont::create();
    f->characters = {'x'};
    c->addFont(f);
    // The -1 marks a character that no font serves. The null font asked directly answers glyph 0,
    // so the font pointer alone doesn't separate the two cases.
    EXPECT_EQ(c->getGlyphForUnicodeCodepoint('y').glyph, -1);
    EXPECT_EQ(c->getGlyphForUnicodeCodepoint('y').font.get(), NullFont::instance());
}

TEST(CompositeFont, SizeIsTheMeanOfItsFonts) {
    // One font of size P makes a composite of size P (not P / 2).
    CompositeFont* c = composite();
    FakeFont* a = FakeFont::create();
    a->pointSize = 24;
    a->unitsPerEM = 2048;
    a->ascent = 1900;
    a->descent = -500;
    c->addFont(a);
    EXPECT_FLOAT_EQ(c->getPointSize(), 24);
    EXPECT_FLOAT_EQ(c->getUnitsPerEM(), 2048);
    FakeFont* b = FakeFont::create();
    b->pointSize = 12;
    b->unitsPerEM = 1000;
    b->ascent = 800;
    b->descent = -700;
    c->addFont(b);
    FakeFont* d = FakeFont::create();
    d->pointSize = 18;
    d->unitsPerEM = 1000;
    c->addFont(d);
    // (24 + 12 + 18) / 3 = 18, and the units are (2048 + 1000 + 1000) / 3. Ascent and descent are
    // not averaged: the highest ascent, 1900, and the lowest descent, -700, win, so lines have
    // room for every font in the chain.
    EXPECT_FLOAT_EQ(c->getPointSize(), 18);
    EXPECT_FLOAT_EQ(c->getUnitsPerEM(), 4048.0f / 3);
    EXPECT_EQ(c->getAscent(), 1900);
    EXPECT_EQ(c->getDescent(), -700);
}

TEST(FontWithShadow, LayersAreShadowThenInner) {
    auto manager = brixtest::textureManager(256);
    FakeFont* inner = FakeFont::create(manager);
    FontWithShadow* font = shadowed(inner, {2, 2}, 1.0f, manager);
    EXPECT_EQ(font->getLayerCount(), 2u);
    EXPECT_TRUE(font->isShadowLayer(0));
    EXPECT_FALSE(font->isShadowLayer(1));
    FontTextureQuad innerQuad = inner->getGlyphTexture('A', 0);
    FontTextureQuad top = font->getGlyphTexture('A', 1);
    // Layer 1 of the wrapper is layer 0 of the inner font, taken from the inner font's own cache:
    // same texture, same index, no extra render.
    EXPECT_EQ(top.texture, innerQuad.texture);
    EXPECT_EQ(top.index, innerQuad.index);
    FontTextureQuad shadow = font->getGlyphTexture('A', 0);
    EXPECT_NE(shadow.index, innerQuad.index);
    EXPECT_EQ(inner->renders, 2); // once for itself, once under the shadow
    EXPECT_EQ(font->getRealFont(), inner);
    FontGlyph g = font->getGlyphForUnicodeCodepoint('A');
    // The glyph must name the wrapper and not the inner font; drawing through the inner font would
    // lose the shadow layer. This holds even for a missing character, where only the glyph number
    // becomes -1.
    EXPECT_EQ(g.font.get(), font);
    inner->characters = {'B'};
    EXPECT_EQ(font->getGlyphForUnicodeCodepoint('A').font.get(), font);
    EXPECT_EQ(font->getGlyphForUnicodeCodepoint('A').glyph, -1);
}

TEST(FontWithShadow, KernelSpansTheOffset) {
    FakeFont* inner = FakeFont::create();
    FontWithShadow* still = shadowed(inner, {0, 0}, 0.8f);
    const auto& k0 = *still->shadowKernel;
    EXPECT_EQ(k0.minX, 0);
    EXPECT_EQ(k0.maxX, 0);
    EXPECT_EQ(k0.minY, 0);
    EXPECT_EQ(k0.maxY, 0);
    ASSERT_EQ(k0.weights.size(), 1u);
    // Without an offset the kernel is a single weight of half the intensity: 0.8 / 2 = 0.4.
    EXPECT_FLOAT_EQ(k0.weights[0], 0.4f);

    FontWithShadow* right = shadowed(inner, {4, 0}, 1.0f);
    const auto& k = *right->shadowKernel;
    // The kernel reaches half the offset backwards and the whole offset forwards, so 4 gives -2 to
    // 4, and an axis without offset stays one row high.
    EXPECT_EQ(k.minX, -2);
    EXPECT_EQ(k.maxX, 4);
    EXPECT_EQ(k.minY, 0);
    EXPECT_EQ(k.maxY, 0);

    // Diagonal: an ellipse from (-1, -1) to (2, 2); its centre row is fully weighted.
    FontWithShadow* diagonal = shadowed(inner, {2, 2}, 1.0f);
    const auto& kd = *diagonal->shadowKernel;
    EXPECT_EQ(kd.minX, -1);
    EXPECT_EQ(kd.maxX, 2);
    EXPECT_FLOAT_EQ(kd.weight(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(kd.weight(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(kd.weight(2, 0), 0.5f);
    // The corner of the bounding box lies outside the ellipse and gets no weight, while (2, 0) on
    // its edge gets half.
    EXPECT_FLOAT_EQ(kd.weight(2, 2), 0.0f);
}

TEST(FontWithShadow, ShadowDilatesAndSaturates) {
    FakeFont* inner = FakeFont::create();
    FontWithShadow* font = shadowed(inner, {2, 2}, 2.0f);
    GlyphBitmap src = block(3, 3, 255);
    src.left = 1;
    src.top = 2;
    GlyphBitmap out = font->renderShadow(src);
    // Both sides grow by 4, from 3 to 7, to make room for the kernel's reach from -1 to 2.
    EXPECT_EQ(out.width, 3u + 4u);
    EXPECT_EQ(out.height, 3u + 4u);
    EXPECT_EQ(out.pitch, out.width);
    // Source pixel (0, 0) lands at (1, 1) (minX = minY = -1) and saturates.
    EXPECT_EQ(out.pixels[1 * out.pitch + 1], 255);
    EXPECT_EQ(out.pixels[0 * out.pitch + 0], 0);
    // The bitmap grew by one pixel to the left and top, so its origin moves back by minX and minY:
    // 1 - 1 = 0 and 2 - 1 = 1.
    EXPECT_FLOAT_EQ(out.left, 1 - 1.0f);
    EXPECT_FLOAT_EQ(out.top, 2 - 1.0f);

    GlyphBitmap half = shadowed(inner, {0, 0}, 0.5f)->renderShadow(block(1, 1, 200));
    // Intensity 0.5 without offset gives the single weight 0.25.
    EXPECT_EQ(half.pixels[0], 50); // 200 x 0.25
    EXPECT_TRUE(font->renderShadow(GlyphBitmap{}).isEmpty());
}

TEST(FontQuadCache, EachGlyphRendersOnceUntilAReset) {
    auto manager = brixtest::textureManager(256);
    FakeFont* font = FakeFont::create(manager);
    FontTextureQuad a = font->getGlyphTexture('A', 0);
    FontTextureQuad again = font->getGlyphTexture('A', 0);
    EXPECT_EQ(font->renders, 1);
    EXPECT_EQ(again.index, a.index);
    EXPECT_EQ(again.texture, a.texture);

    FakeFont* blank = FakeFont::create(manager);
    blank->bitmapWidth = 0;
    EXPECT_TRUE(blank->getGlyphTexture(' ', 0).isEmpty());
    EXPECT_TRUE(blank->getGlyphTexture(' ', 0).isEmpty());
    // Empty results are cached as well; otherwise a space would be rendered again on each request.
    EXPECT_EQ(blank->renders, 1);

    // The reset makes the font drop its cached quads, so the next request renders 'A' a second
    // time.
    manager->notifyResetListeners();
    font->getGlyphTexture('A', 0);
    EXPECT_EQ(font->renders, 2);
}

TEST(FontQuadCache, DyingFontsLeaveNoListenerBehind) {
    auto manager = brixtest::textureManager(256);
    {
        // Not autoreleased, unlike the helpers' fonts: release must destroy the font at once, so
        // that the listener list can be checked right after it. A listener left behind would call
        // into a dead font on the next reset.
        FakeFont* font = kaAlloc<FakeFont>();
        font->init(manager);
        EXPECT_EQ(manager->resetListeners.size(), 1u);
        release(font);
    }
    EXPECT_TRUE(manager->resetListeners.empty());
}

TEST(NullFont, AnswersEverythingWithNothing) {
    NullFont* n = NullFont::instance();
    EXPECT_EQ(n, NullFont::instance());
    FontGlyph g = n->getGlyphForUnicodeCodepoint(0x10FFFF);
    EXPECT_EQ(g.font.get(), n);
    EXPECT_EQ(g.glyph, 0);
    // Having no layers means a loop over the layers draws nothing, so callers need no special case
    // for this font.
    EXPECT_EQ(n->getLayerCount(), 0u);
    EXPECT_TRUE(n->getGlyphTexture(0, 0).isEmpty());
}

} // namespace
