/*
 * Packs rendered glyph bitmaps into square single-channel pages and describes each as a textured
 * quad. The manager offers a bitmap to the pages still alive, newest first, and opens another page
 * when they refuse it. The page reserves a region, copies the rows into its pixel buffer, records
 * a quad and marks its texture dirty. The page and its GL texture share that buffer, so the
 * texture can upload it again after the page is gone.
 */
#include "kaframework/visual/text/FontTexture.h"

#include "kaframework/ios/KaLog.h"

#include <algorithm>
#include <cstring>

namespace KaF {

// The red channel goes into all four factors, alpha included: coverage 0.5 under the colour (1,
// 0.5, 0, 1) gives (0.5, 0.25, 0, 0.5).
const char* const FontShader::fragmentSource = "#version 100\n"
                                               "precision lowp float;\n"
                                               "varying lowp vec4 v_color;\n"
                                               "varying vec2 v_texCoord;\n"
                                               "uniform sampler2D u_texture;\n"
                                               "void main()\n"
                                               "{\n"
                                               "gl_FragColor = texture2D(u_texture, v_texCoord).rrrr * v_color;\n"
                                               "}";

FontShader* FontShader::instance() {
    // Autoreleased once and retained once more: shaders live for the whole process.
    static FontShader* shader = [] {
        FontShader* s = autorelease(kaAlloc<FontShader>());
        s->init();
        retain(s);
        return s;
    }();
    return shader;
}

KaObject* FontShader::init() {
    return initTextured(ShaderSources::coloredVertex, fragmentSource, "a_color", true);
}

FontTexture::GLTexture* FontTexture::GLTexture::initWithPage(FontTexture* page,
                                                             std::shared_ptr<std::vector<uint8_t>> pixelCopy,
                                                             size_t pageSide) {
    owner = page;
    side = pageSide;
    // Stored before initWithData, which gets a raw pointer into this buffer.
    pagePixels = std::move(pixelCopy);
    initWithData(pagePixels->data(), kTexture2DPixelFormat_L8, static_cast<unsigned>(side), static_cast<unsigned>(side),
                 false, false);
    return this;
}

void FontTexture::GLTexture::rebind() {
    if (!pagePixels) {
        return;
    }
    imageLoaded(pagePixels->data(), static_cast<int>(side), static_cast<int>(side), false, false);
    generateGLTexture(true);
}

FontTexture::FontTexture(std::shared_ptr<AtlasPacker> atlasPacker, size_t side)
    : pixels(std::make_shared<std::vector<uint8_t>>(side * side, 0)), packer(std::move(atlasPacker)), size(side) {
    texture = kaAlloc<GLTexture>()->initWithPage(this, pixels, side);
}

FontTexture::~FontTexture() {
    texture->owner = nullptr;
    releaseAndNull(texture);
}

int FontTexture::addBitmap(const GlyphBitmap& bitmap, float scale) {
    // Both sides are rounded up to even numbers: a 7 x 9 bitmap takes 8 x 10 pixels and, with the
    // gap below, asks the packer for 10 x 12.
    const int w = static_cast<int>((bitmap.width + 1) & ~uint64_t(1));
    const int h = static_cast<int>((bitmap.height + 1) & ~uint64_t(1));
    AtlasRegion region = packer->addRegion(w + 2, h + 2);
    // An empty region is the packer's refusal. Nothing has been changed yet, so the caller can
    // offer the same bitmap to another page.
    if (region.width < 1 || region.height < 1) {
        return -1;
    }
    const int index = static_cast<int>(regions.size());
    // The two extra pixels lie left of and above the glyph, which keeps neighbours apart when the
    // texture is sampled between pixels.
    const int ox = region.x + 2;
    const int oy = region.y + 2;
    regions.push_back({ox, oy, region.width, region.height});

    uint8_t* dst = pixels->data();
    for (uint64_t row = 0; row < bitmap.height; ++row) {
        // Rows go one at a time because the source steps by its own pitch and the page by its
        // side.
        std::memcpy(dst + (oy + row) * size + ox, bitmap.pixels.get() + row * bitmap.pitch, bitmap.width);
    }

    // The quad arrays must have room before setQuadAt and quadOffsets are touched. Capacity goes
    // 0, 128, 256 and so on, so glyph 128 triggers the first doubling.
    if (texture->quadsCount <= index) {
        texture->setQuadsCapacity(texture->quadsCount == 0 ? 128 : texture->quadsCount * 2);
    }
    Rectangle rect{ox / texture->scaleX, oy / texture->scaleY, w / texture->scaleX, h / texture->scaleY};
    texture->setQuadAt(&rect, false, index, scale);
    texture->quadOffsets[index] = Vector(bitmap.left, bitmap.top);
    // An upload lets go of the texture's pixel pointer; without it the next one would send no pixels, and the
    // driver could keep the old page, so glyphs added after the first draw never showed.
    texture->pixels = pixels->data();
    texture->ownsPixels = false;
    texture->dirty = true;
    return index;
}

Vector FontTexture::getQuadOffset(int index) const {
    return texture->quadOffsets[index];
}

Vector FontTexture::getQuadSize(int index) const {
    const Rectangle& r = texture->quadRects[index];
    return {r.width, r.height};
}

Quad2D FontTexture::getQuadTextureCoordinates(int index) const {
    return texture->quadTexCoords[index];
}

FontTextureManager::FontTextureManager(std::shared_ptr<AtlasPackerFactory> factory, size_t side)
    : packerFactory(std::move(factory)), pageSize(side) {
    resetListeners.max_load_factor(1.0f);
}

FontTextureManager::~FontTextureManager() = default;

size_t FontTextureManager::pageSizeForScreen(float physicalWidth, float fullscreenWidth) {
    // A missing screen width counts as ratio 1 and gives 512. A 640-pixel width over 320 units
    // gives 2.0, which already selects 1024.
    const float ratio = fullscreenWidth > 0 ? physicalWidth / fullscreenWidth : 1.0f;
    if (ratio <= 0.5f) {
        return 256;
    }
    if (ratio >= 2.0f) {
        return 1024;
    }
    return 512;
}

FontTextureQuad FontTextureManager::addBitmap(const GlyphBitmap& bitmap, float scale) {
    // Walking from the back lets a dead page be erased in place: the entries that shift down have
    // already been visited.
    for (size_t i = pages.size(); i-- > 0;) {
        std::shared_ptr<FontTexture> page = pages[i].lock();
        if (!page) {
            pages.erase(pages.begin() + i);
            continue;
        }
        int index = page->addBitmap(bitmap, scale);
        if (index >= 0) {
            return {std::move(page), FontShader::instance(), index};
        }
    }
    auto page = std::make_shared<FontTexture>(packerFactory->createAtlasPacker(pageSize, pageSize), pageSize);
    // Stored as a weak pointer, so the returned quad is what keeps the new page alive.
    pages.push_back(page);
    int index = page->addBitmap(bitmap, scale);
    // Even an empty page refused the bitmap. The quad is still returned with index -1, which
    // callers have to check before asking the page for quad data.
    if (index < 0) {
        KaLog::warning("Glyph of %llu x %llu pixels does not fit a %llu-pixel atlas page",
                       static_cast<unsigned long long>(bitmap.width), static_cast<unsigned long long>(bitmap.height),
                       static_cast<unsigned long long>(pageSize));
    }
    return {std::move(page), FontShader::instance(), index};
}

void FontTextureManager::addResetListener(void* owner, std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(resetListenersMutex);
    resetListeners[owner] = std::move(listener);
}

void FontTextureManager::removeResetListener(void* owner) {
    std::lock_guard<std::mutex> lock(resetListenersMutex);
    resetListeners.erase(owner);
}

void FontTextureManager::notifyResetListeners() {
    // The listeners run from a copy with the mutex free, so a listener may add or remove
    // registrations without deadlocking on it.
    std::unordered_map<void*, std::function<void()>> listeners;
    {
        std::lock_guard<std::mutex> lock(resetListenersMutex);
        listeners = resetListeners;
    }
    for (auto& entry : listeners) {
        entry.second();
    }
}

size_t FontTextureManager::livePageCount() const {
    return static_cast<size_t>(
        std::count_if(pages.begin(), pages.end(), [](const std::weak_ptr<FontTexture>& p) { return !p.expired(); }));
}

} // namespace KaF
