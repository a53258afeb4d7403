#pragma once
// KaF::FontWithShadow: another font with a shadow layer under it. Layer 0 is the shadow (the inner font's top
// layer dilated by an elliptic kernel spanning the offset), layer k is the inner font's layer k - 1.

#include "kaframework/ios/Vector.h"
#include "kaframework/visual/text/Font.h"

#include <memory>
#include <vector>

namespace KaF {

class FontWithShadow : public Font {
public:
    // Bitmap pixels; inclusive bounds, min never positive, max never negative; weights row-major by y.
    struct ShadowKernel {
        std::vector<float> weights;
        int32_t minX = 0;
        int32_t maxX = 0;
        int32_t minY = 0;
        int32_t maxY = 0;

        float weight(int x, int y) const { return weights[(y - minY) * (maxX - minX + 1) + (x - minX)]; }
    };

    ~FontWithShadow() override;
    const char* className() const override { return "FontWithShadow"; }

    // offset in design units; manager receives the shadow bitmaps.
    virtual FontWithShadow* initWithFont(Font* font, Vector offset, float intensity,
                                         std::shared_ptr<FontTextureManager> manager);
    virtual GlyphBitmap renderShadow(const GlyphBitmap& source) const;

    float getPointSize() const override { return font->getPointSize(); }
    float getUnitsPerEM() const override { return font->getUnitsPerEM(); }
    float getBitmapScale() const override { return font->getBitmapScale(); }
    float getAscent() const override { return font->getAscent(); }
    float getDescent() const override { return font->getDescent(); }
    float getLeading() const override { return font->getLeading(); }
    // Names this font with the inner glyph index, -1 included.
    FontGlyph getGlyphForUnicodeCodepoint(uint32_t codepoint) const override;
    float getGlyphHorizontalAdvance(uint32_t glyph) const override { return font->getGlyphHorizontalAdvance(glyph); }
    size_t getLayerCount() const override { return font->getLayerCount() + 1; }
    bool isShadowLayer(size_t layer) const override { return layer == 0; }
    GlyphBitmap renderGlyph(uint32_t glyph, size_t layer) const override;
    FontTextureQuad getGlyphTexture(uint32_t glyph, size_t layer) const override;
    const Font* getRealFont() const override { return font; }

    Font* font = nullptr;
    std::unique_ptr<ShadowKernel> shadowKernel;
    Vector offset;
};

} // namespace KaF
