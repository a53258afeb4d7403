#pragma once
// The glyph atlas: square 8-bit pages that fonts place their rendered glyphs on, and the manager that hands each
// glyph to the newest page with room. Pages live as long as some glyph quad holds them; the manager only watches
// them. Main thread only: pages are GL textures.

#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/AtlasPacker.h"
#include "kaframework/visual/text/Font.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace KaF {

// What a text element needs of the texture behind a glyph quad (atlas page or bitmap font texture).
class AbstractFontTexture {
public:
    virtual ~AbstractFontTexture() = default;
    virtual Vector getQuadOffset(int index) const = 0;
    virtual Vector getQuadSize(int index) const = 0;
    virtual Quad2D getQuadTextureCoordinates(int index) const = 0;
    virtual Texture2D* getTexture2D() const = 0;
};

// Coverage pixels upload as luminance; the shader multiplies the vertex colour by the red channel.
class FontShader : public TexturedShader {
public:
    static FontShader* instance();
    KaObject* init() override;
    const char* className() const override { return "FontShader"; }

    static const char* const fragmentSource;
};

class FontTexture : public AbstractFontTexture {
public:
    // The page's GL side. It shares the page's pixel copy, so a re-upload after a context loss can never read
    // freed pixels, even when the page itself is gone and only a text element still holds the texture.
    class GLTexture : public Texture2D {
    public:
        const char* className() const override { return "GLTexture"; }
        GLTexture* initWithPage(FontTexture* owner, std::shared_ptr<std::vector<uint8_t>> pixels, size_t side);
        // Uploads the pixel copy again (the context rebuild calls it for every live texture).
        void rebind() override;

        // Cleared when the page dies; the texture may outlive it.
        FontTexture* owner = nullptr;
        uint64_t side = 0;
        std::shared_ptr<std::vector<uint8_t>> pagePixels;
    };

    FontTexture(std::shared_ptr<AtlasPacker> packer, size_t size);
    ~FontTexture() override;
    FontTexture(const FontTexture&) = delete;
    FontTexture& operator=(const FontTexture&) = delete;

    // The quad index on this page, or -1 when the page has no room for the bitmap.
    int addBitmap(const GlyphBitmap& bitmap, float scale);

    Vector getQuadOffset(int index) const override;
    Vector getQuadSize(int index) const override;
    Quad2D getQuadTextureCoordinates(int index) const override;
    Texture2D* getTexture2D() const override { return texture; }

    // Coverage at a page pixel (tests and diagnostics).
    uint8_t pixelAt(size_t x, size_t y) const { return (*pixels)[y * size + x]; }

    GLTexture* texture = nullptr;
    std::shared_ptr<std::vector<uint8_t>> pixels;
    std::shared_ptr<AtlasPacker> packer;
    std::vector<AtlasRegion> regions;
    uint64_t size;
};

class FontTextureManager {
public:
    FontTextureManager(std::shared_ptr<AtlasPackerFactory> factory, size_t pageSize);
    ~FontTextureManager();
    FontTextureManager(const FontTextureManager&) = delete;
    FontTextureManager& operator=(const FontTextureManager&) = delete;

    // 256 when a design unit is at most half a pixel, 1024 from two pixels up, else 512.
    static size_t pageSizeForScreen(float physicalWidth, float fullscreenWidth);

    // Newest page first; a new page when none has room. A bitmap larger than a page answers index -1.
    FontTextureQuad addBitmap(const GlyphBitmap& bitmap, float scale);

    void addResetListener(void* owner, std::function<void()> listener);
    void removeResetListener(void* owner);
    // Nothing in the engine needs this (pages re-upload themselves after a context loss); tests use it.
    void notifyResetListeners();

    // Pages still alive (tests and diagnostics).
    size_t livePageCount() const;

    std::vector<std::weak_ptr<FontTexture>> pages;
    std::shared_ptr<AtlasPackerFactory> packerFactory;
    uint64_t pageSize;
    std::unordered_map<void*, std::function<void()>> resetListeners;
    // Fonts register on whichever thread makes them: the resource loading thread makes the catalogue's.
    std::mutex resetListenersMutex;
};

} // namespace KaF
