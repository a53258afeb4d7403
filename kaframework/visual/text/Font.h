#pragma once
// KaF::Font: what every text path asks about characters: which glyph serves a code point (and which font owns it),
// line metrics, advances, coverage bitmaps per layer and the cached atlas quad of a glyph.
// Fonts are counted objects living on the main thread. NullFont is the font of missing glyphs.

#include "kaframework/ios/KaObject.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/render/Shader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace KaF {

class AbstractFontTexture;
class FontTextureManager;
class Font;

// 8-bit coverage, row-major, top row first; left and top in design units from the pen position and line top.
struct GlyphBitmap {
    std::unique_ptr<uint8_t[]> pixels;
    float left = 0;
    float top = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t pitch = 0;

    bool isEmpty() const { return width == 0 || height == 0 || !pixels; }
};

// The font that owns a glyph and its index there; -1 means no glyph.
struct FontGlyph {
    utility::shared<const Font> font;
    int32_t glyph = -1;
};

// A glyph's place in an atlas page (or a bitmap font's texture) and the shader that draws it;
// the empty quad has no texture, no shader and index -1.
struct FontTextureQuad {
    std::shared_ptr<AbstractFontTexture> texture;
    utility::shared<TexturedShader> shader;
    int32_t index = -1;

    bool isEmpty() const { return !texture || index < 0; }
};

class Font : public KaObject {
public:
    struct QuadCacheKey {
        uint32_t glyph = 0;
        uint64_t layer = 0;
        bool operator==(const QuadCacheKey& o) const { return glyph == o.glyph && layer == o.layer; }
    };
    struct QuadCacheKeyHash {
        size_t operator()(const QuadCacheKey& k) const {
            uint64_t g = k.glyph;
            return static_cast<size_t>(g ^ (k.layer + 0x9E3779B9ull + (g << 6) + (g >> 2)));
        }
    };
    using QuadCache = std::unordered_map<QuadCacheKey, FontTextureQuad, QuadCacheKeyHash>;

    ~Font() override;
    const char* className() const override { return "Font"; }

    // Stores the manager and, when there is one, registers a listener that drops this font's quad cache.
    virtual Font* init(std::shared_ptr<FontTextureManager> manager);

    virtual float getPointSize() const = 0;
    virtual float getUnitsPerEM() const = 0;
    // Design units per bitmap pixel.
    virtual float getBitmapScale() const { return 1.0f; }
    // Font units; times getPointSize() / getUnitsPerEM() gives design units. Descent is negative.
    virtual float getAscent() const = 0;
    virtual float getDescent() const = 0;
    virtual float getLeading() const = 0;
    virtual FontGlyph getGlyphForUnicodeCodepoint(uint32_t codepoint) const = 0;
    // Design units; only for a glyph this very font answered.
    virtual float getGlyphHorizontalAdvance(uint32_t glyph) const = 0;
    virtual bool getGlyphPoint(uint32_t glyph, size_t pointIndex, float* x, float* y) const { return false; }
    // Sfnt table bytes (tags packed big-endian, "kern" = 0x6B65726E) or null with length 0.
    virtual const uint8_t* getSfntTable(uint32_t tag, size_t& length) const {
        length = 0;
        return nullptr;
    }
    virtual size_t getLayerCount() const = 0;
    virtual bool isShadowLayer(size_t layer) const { return false; }
    virtual GlyphBitmap renderGlyph(uint32_t glyph, size_t layer) const = 0;
    // Rendered and placed once per (glyph, layer) until a reset; misses are cached as the empty quad.
    virtual FontTextureQuad getGlyphTexture(uint32_t glyph, size_t layer) const;
    // The font shaping reads tables and outlines from.
    virtual const Font* getRealFont() const { return this; }
    // Changes whenever the sfnt tables change, so that shaping data built over them is built again.
    virtual uint64_t getTablesGeneration() const { return 0; }

    std::shared_ptr<FontTextureManager> textureManager;
    mutable std::unique_ptr<QuadCache> quadCache;
    // What a shaping engine builds over this font's tables, kept for the font's life. Fonts that own their
    // tables drop it first in their destructors.
    mutable std::shared_ptr<void> shapingData;
};

// Answers every code point with its own glyph 0, measures nothing and draws nothing.
class NullFont : public Font {
public:
    static NullFont* instance();

    const char* className() const override { return "NullFont"; }
    float getPointSize() const override { return 1.0f; }
    float getUnitsPerEM() const override { return 1.0f; }
    float getAscent() const override { return 0; }
    float getDescent() const override { return 0; }
    float getLeading() const override { return 0; }
    FontGlyph getGlyphForUnicodeCodepoint(uint32_t codepoint) const override;
    float getGlyphHorizontalAdvance(uint32_t glyph) const override { return 0; }
    size_t getLayerCount() const override { return 0; }
    GlyphBitmap renderGlyph(uint32_t glyph, size_t layer) const override { return {}; }
};

// The answer for a code point nobody serves: {null font, -1}.
FontGlyph missingGlyph();

} // namespace KaF
