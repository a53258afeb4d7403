/*
 * Renders glyphs on demand, hands their bitmaps to the texture manager and remembers the resulting
 * quads until the manager's reset listener drops them.
 */
#include "kaframework/visual/text/Font.h"

#include "kaframework/visual/text/FontTexture.h"

namespace KaF {

Font::~Font() {
    if (textureManager) {
        // The listener captures this, so it must be gone before the font is.
        textureManager->removeResetListener(this);
    }
    quadCache.reset();
    textureManager.reset();
}

Font* Font::init(std::shared_ptr<FontTextureManager> manager) {
    textureManager = std::move(manager);
    if (textureManager) {
        textureManager->addResetListener(this, [this] { quadCache.reset(); });
    }
    return this;
}

FontTextureQuad Font::getGlyphTexture(uint32_t glyph, size_t layer) const {
    // Created on first use, and again after a reset has dropped it.
    if (!quadCache) {
        quadCache = std::make_unique<QuadCache>();
        quadCache->max_load_factor(1.0f);
    }
    QuadCacheKey key{glyph, layer};
    auto found = quadCache->find(key);
    if (found != quadCache->end()) {
        return found->second;
    }
    GlyphBitmap bitmap = renderGlyph(glyph, layer);
    FontTextureQuad quad;
    if (!bitmap.isEmpty() && textureManager) {
        quad = textureManager->addBitmap(bitmap, getBitmapScale());
    }
    return quadCache->emplace(key, std::move(quad)).first->second;
}

NullFont* NullFont::instance() {
    static utility::shared<NullFont> font = [] {
        NullFont* f = kaAlloc<NullFont>();
        f->init(nullptr);
        utility::shared<NullFont> kept(f);
        // The shared pointer holds its own reference, so the one from the allocation is given
        // back.
        release(f);
        return kept;
    }();
    return font.get();
}

FontGlyph NullFont::getGlyphForUnicodeCodepoint(uint32_t) const {
    // Glyph 0 counts as found, so resolveGlyph does not go on to U+FFFD.
    return {utility::shared<const Font>(this), 0};
}

FontGlyph missingGlyph() {
    return {utility::shared<const Font>(NullFont::instance()), -1};
}

} // namespace KaF
