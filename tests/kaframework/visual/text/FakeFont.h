/*
 * A font for tests whose metrics, character set and bitmap size are public fields; the overrides
 * read them on each call, so a test may change them after create(). Glyph textures come from the
 * base class, which calls renderGlyph when it has no quad yet, and the render count therefore
 * shows whether a quad was reused.
 */
#pragma once
// A font with round numbers for layout and atlas tests: every glyph of its character set is the code point itself,
// `advance` wide, rendered as a solid `bitmapWidth` x `bitmapHeight` block; renders are counted.

#include "kaframework/visual/text/Font.h"
#include "kaframework/visual/text/FontTexture.h"

#include <cstring>
#include <set>

namespace brixtest {

class FakeFont : public KaF::Font {
public:
    static FakeFont* create(std::shared_ptr<KaF::FontTextureManager> manager = nullptr) {
        // The font is autoreleased: callers must not release it, and must retain it to keep it
        // beyond the pool.
        FakeFont* f = autorelease(kaAlloc<FakeFont>());
        f->init(std::move(manager));
        return f;
    }

    const char* className() const override { return "FakeFont"; }
    float getPointSize() const override { return pointSize; }
    float getUnitsPerEM() const override { return unitsPerEM; }
    float getAscent() const override { return ascent; }
    float getDescent() const override { return descent; }
    float getLeading() const override { return leading; }
    KaF::FontGlyph getGlyphForUnicodeCodepoint(uint32_t c) const override {
        // A code point outside a non-empty set gets the missing glyph, which lets a font chain
        // move on to its next font.
        if (!characters.empty() && !characters.count(c)) {
            return KaF::missingGlyph();
        }
        return {utility::shared<const KaF::Font>(this), static_cast<int32_t>(c)};
    }
    float getGlyphHorizontalAdvance(uint32_t) const override { return advance; }
    size_t getLayerCount() const override { return layers; }
    KaF::GlyphBitmap renderGlyph(uint32_t, size_t) const override {
        // Counted before the size check, so a blank glyph counts as a render too.
        ++renders;
        KaF::GlyphBitmap b;
        // Either side at zero gives an empty bitmap without pixels, as for a space.
        if (bitmapWidth == 0 || bitmapHeight == 0) {
            return b;
        }
        b.width = bitmapWidth;
        b.height = bitmapHeight;
        b.pitch = bitmapWidth;
        b.pixels = std::make_unique<uint8_t[]>(b.pitch * b.height);
        std::memset(b.pixels.get(), coverage, b.pitch * b.height);
        b.left = 1;
        b.top = 2;
        return b;
    }

    // Empty: every code point.
    std::set<uint32_t> characters;
    float pointSize = 10;
    float unitsPerEM = 10;
    float ascent = 8;
    float descent = -2;
    float leading = 1;
    float advance = 5;
    size_t layers = 1;
    uint64_t bitmapWidth = 4;
    uint64_t bitmapHeight = 6;
    uint8_t coverage = 255;
    mutable int renders = 0;
};

} // namespace brixtest
