#pragma once
// Atlases made in memory (no files, no GL until they are drawn) for the element and particle tests, fuzz targets
// and benchmarks: a square picture cut into a grid of solid-coloured quads, and a provider that answers one
// atlas for every image resource.

#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace brixtest {

struct AtlasColour {
    uint8_t r, g, b, a;
};

// side x side pixels in cells x cells quads, quad i solid colours[i] (repeating); nearest filtering; owned.
inline Texture2D* newGridAtlas(int resourceId, int side, int cells, const std::vector<AtlasColour>& colours) {
    const int cell = side / cells;
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side * 4));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const AtlasColour& c = colours[static_cast<size_t>((y / cell) * cells + x / cell) % colours.size()];
            uint8_t* p = &pixels[static_cast<size_t>((y * side + x) * 4)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    Texture2D* t = kaAlloc<Texture2D>();
    t->initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, static_cast<unsigned>(side),
                    static_cast<unsigned>(side), false, true);
    t->minFilter = t->magFilter = GL_NEAREST;
    t->setQuadsCapacity(cells * cells);
    for (int i = 0; i < cells * cells; ++i) {
        Rectangle r{static_cast<float>((i % cells) * cell), static_cast<float>((i / cells) * cell),
                    static_cast<float>(cell), static_cast<float>(cell)};
        t->setQuadAt(&r, false, i, 1.0f);
    }
    t->valueTag = resourceId;
    return t;
}

// Every image resource is one white atlas of four 8 x 8 quads; installed while alive.
class OneAtlasProvider : public ResourceProvider {
public:
    OneAtlasProvider() : texture_(newGridAtlas(0, 16, 2, {{255, 255, 255, 255}})), previous_(installed()) {
        install(this);
    }
    ~OneAtlasProvider() override {
        install(previous_);
        release(texture_);
    }
    OneAtlasProvider(const OneAtlasProvider&) = delete;
    OneAtlasProvider& operator=(const OneAtlasProvider&) = delete;

    Texture2D* getTextureResource(int) override { return texture_; }
    BaseElement* getElementResource(int) override { return nullptr; }

private:
    Texture2D* texture_;
    ResourceProvider* previous_;
};

} // namespace brixtest
