/*
 * Wraps a font and adds a blurred-looking shadow as the lowest layer. Initialisation turns the
 * shadow offset into a table of weights, and renderShadow spreads each covered pixel of the inner
 * font's top layer through that table. Requests for higher layers go to the inner font with the
 * layer number lowered by one, so initWithFont must have succeeded before the other methods are
 * used.
 */
#include "kaframework/visual/text/FontWithShadow.h"

#include <algorithm>
#include <cmath>

namespace KaF {
namespace {

// Away from zero.
int32_t roundOut(float v) {
    return static_cast<int32_t>(v >= 0 ? std::ceil(v) : std::floor(v));
}

} // namespace

FontWithShadow::~FontWithShadow() {
    releaseAndNull(font);
}

FontWithShadow* FontWithShadow::initWithFont(Font* inner, Vector shadowOffset, float intensity,
                                             std::shared_ptr<FontTextureManager> manager) {
    Font::init(std::move(manager));
    retainInto(font, inner);
    offset = shadowOffset;
    if (!font) {
        return nullptr;
    }

    // Dividing by the bitmap scale turns the offset into bitmap pixels. Each axis reaches the full
    // offset on its own side and half of it on the other: (2, -4) at scale 1 gives x from -1 to 2
    // and y from -4 to 2.
    const float s = font->getBitmapScale();
    const float sx = offset.x / s;
    const float sy = offset.y / s;
    const float axMinus = sx < 0 ? sx : -sx / 2;
    const float axPlus = sx > 0 ? sx : -sx / 2;
    const float ayMinus = sy < 0 ? sy : -sy / 2;
    const float ayPlus = sy > 0 ? sy : -sy / 2;

    auto kernel = std::make_unique<ShadowKernel>();
    kernel->minX = roundOut(axMinus);
    kernel->maxX = roundOut(axPlus);
    kernel->minY = roundOut(ayMinus);
    kernel->maxY = roundOut(ayPlus);
    for (int y = kernel->minY; y <= kernel->maxY; ++y) {
        for (int x = kernel->minX; x <= kernel->maxX; ++x) {
            const float a = x > 0 ? axPlus : axMinus;
            const float b = y > 0 ? ayPlus : ayMinus;
            // This is x²/a² + y²/b² < 1 multiplied out, so a zero axis causes no division. Cells
            // inside get the full intensity and cells on the edge half. With the offset (2, -4),
            // cell (2, 0) has 64 on both sides and gets half.
            const float l = b * b * x * x + a * a * y * y;
            const float r = a * a * b * b;
            float w = 0;
            if (l < r) {
                w = intensity;
            } else if (std::fabs(l - r) < 0.00001f) {
                w = intensity * 0.5f;
            }
            kernel->weights.push_back(w);
        }
    }
    shadowKernel = std::move(kernel);
    return this;
}

GlyphBitmap FontWithShadow::renderShadow(const GlyphBitmap& source) const {
    if (source.isEmpty() || !shadowKernel) {
        return {};
    }
    const ShadowKernel& k = *shadowKernel;
    GlyphBitmap out;
    // The largest column written below is width - 2, so the last column stays zero, as does the
    // last row.
    out.width = source.width + (k.maxX - k.minX + 1);
    out.height = source.height + (k.maxY - k.minY + 1);
    out.pitch = out.width;
    out.pixels = std::make_unique<uint8_t[]>(out.pitch * out.height);
    std::fill_n(out.pixels.get(), out.pitch * out.height, 0);

    const int64_t rows = static_cast<int64_t>(source.height);
    const int64_t columns = static_cast<int64_t>(source.width);
    for (int64_t i = 0; i < rows; ++i) {
        for (int64_t j = 0; j < columns; ++j) {
            const uint8_t p = source.pixels[i * source.pitch + j];
            if (p == 0) {
                continue;
            }
            for (int y = k.minY; y <= k.maxY; ++y) {
                for (int x = k.minX; x <= k.maxX; ++x) {
                    float v = std::min(255.0f, p * k.weight(x, y));
                    uint8_t value = v > 0 ? static_cast<uint8_t>(v) : 0;
                    uint8_t& dst = out.pixels[(i - k.minY + y) * out.pitch + (j - k.minX + x)];
                    // The strongest contribution wins instead of a sum, so overlapping spreads do
                    // not build up and the order of the loops does not matter.
                    dst = std::max(dst, value);
                }
            }
        }
    }
    // The same reach to the left as axMinus, but in design units and before rounding.
    out.left = source.left + (offset.x < 0 ? offset.x : -0.5f * offset.x);
    out.top = source.top + (offset.y < 0 ? offset.y : -0.5f * offset.y);
    return out;
}

FontGlyph FontWithShadow::getGlyphForUnicodeCodepoint(uint32_t codepoint) const {
    FontGlyph inner = font->getGlyphForUnicodeCodepoint(codepoint);
    // Naming this font instead of the inner one brings later layer requests back here, so the
    // shadow is not lost.
    return {utility::shared<const Font>(this), inner.glyph};
}

GlyphBitmap FontWithShadow::renderGlyph(uint32_t glyph, size_t layer) const {
    if (layer >= 1) {
        return font->renderGlyph(glyph, layer - 1);
    }
    const size_t n = font->getLayerCount();
    if (n == 0) {
        return {};
    }
    // With three inner layers, layer 0 here is the shadow of inner layer 2.
    GlyphBitmap top = font->renderGlyph(glyph, n - 1);
    return renderShadow(top);
}

FontTextureQuad FontWithShadow::getGlyphTexture(uint32_t glyph, size_t layer) const {
    if (layer >= 1) {
        return font->getGlyphTexture(glyph, layer - 1);
    }
    return Font::getGlyphTexture(glyph, 0);
}

} // namespace KaF
