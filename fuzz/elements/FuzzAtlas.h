#pragma once
// A resource provider for the element and effect fuzz targets: every image resource is one small atlas of four
// quads, made in memory without GL, so that images and particles are really built from fuzzed ids.

#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/Texture2D.h"

#include <vector>

class FuzzAtlas : public ResourceProvider {
public:
    FuzzAtlas() {
        std::vector<uint8_t> pixels(16 * 16 * 4, 0xff);
        texture_ = kaAlloc<Texture2D>();
        texture_->initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, 16, 16, false, true);
        texture_->setQuadsCapacity(4);
        for (int i = 0; i < 4; ++i) {
            Rectangle r{static_cast<float>(i % 2 * 8), static_cast<float>(i / 2 * 8), 8, 8};
            texture_->setQuadAt(&r, false, i, 1.0f);
        }
        ResourceProvider::install(this);
    }
    Texture2D* getTextureResource(int) override { return texture_; }
    BaseElement* getElementResource(int) override { return nullptr; }

private:
    Texture2D* texture_; // lives as long as the process
};
