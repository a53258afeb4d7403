#include "tests/kaframework/visual/TestCatalogue.h"

#include "game/resources/ResourceRecords.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <string>

namespace scenetest {

namespace {

// x, y, w, h in atlas pixels, in quad order.
const float kRects[] = {
    0,   0,  16, 16, // red
    16,  0,  16, 8,  // green
    32,  0,  8,  16, // blue
    48,  0,  16, 16, // mask
    64,  0,  10, 6,  // tile
    80,  0,  12, 4,  // top
    96,  0,  8,  4,  // middle
    112, 0,  12, 4,  // bottom
    0,   16, 16, 16, // square
    0,   16, 25, 10, // odd
};
const float kOffsets[] = {0, 0, 4, 2, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 40};
const uint8_t kRotated[10] = {};

ImageInfo atlasInfo(bool withOffsets) {
    ImageInfo info;
    info.filterFlags = 0; // nearest: pixel checks see the texels themselves
    info.fullWidth = withOffsets ? 24 : -1;
    info.fullHeight = withOffsets ? 12 : -1;
    info.quadCount = 10;
    info.quadRects = kRects;
    info.quadOffsets = withOffsets ? kOffsets : nullptr;
    info.quadRotated = withOffsets ? kRotated : nullptr;
    return info;
}

const ImageInfo kAtlasInfo = atlasInfo(true);
const ImageInfo kBareAtlasInfo = atlasInfo(false);

struct Row {
    int id;
    const ImageInfo* info;
};
const Row kRows[] = {{kAtlas, &kAtlasInfo}, {kBareAtlas, &kBareAtlasInfo}};

} // namespace

TestCatalogue::TestCatalogue() : previous_(ResourceProvider::installed()) {
    ResourceProvider::install(this);
}

TestCatalogue::~TestCatalogue() {
    ResourceProvider::install(previous_);
    for (auto& [id, t] : textures_) {
        release(t);
    }
    for (auto& [id, e] : trees_) {
        release(e);
    }
}

void TestCatalogue::addElementTree(int resourceId, BaseElement* root) {
    retain(root);
    if (BaseElement* old = trees_[resourceId]) {
        release(old);
    }
    trees_[resourceId] = root;
}

BaseElement* TestCatalogue::getElementResource(int resourceId) {
    auto it = trees_.find(resourceId);
    return it == trees_.end() ? nullptr : it->second;
}

Texture2D* TestCatalogue::getTextureResource(int resourceId) {
    auto it = textures_.find(resourceId);
    if (it != textures_.end()) {
        return it->second;
    }
    Texture2D* t = loadImage(resourceId);
    if (t) {
        textures_[resourceId] = t;
    }
    return t;
}

// What the resource manager does for an image entry, at the normal scale 1.
Texture2D* TestCatalogue::loadImage(int resourceId) {
    const ImageInfo* info = nullptr;
    for (const Row& row : kRows) {
        if (row.id == resourceId) {
            info = row.info;
        }
    }
    if (!info || !checkImageInfo(*info, resourceId)) {
        return nullptr;
    }
    Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = (info->filterFlags & 1) ? GL_LINEAR : GL_NEAREST;
    std::string path = brixtest::fixturePath("scene/atlas.png");
    Texture2D* t = kaAlloc<Texture2D>();
    t->initWithPath(KaString::createWithUtf8(path.c_str()), false,
                    static_cast<Texture2DPixelFormat>(info->pixelFormat));
    Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = GL_LINEAR;
    t->scaleX = t->scaleY = 1;
    t->calculateForQuickDrawing();
    t->uncutWidth = t->uncutHeight = NAN;
    t->setQuadsCapacity(info->quadCount);
    for (int i = 0; i < info->quadCount; ++i) {
        const float* r = info->quadRects + i * 4;
        Rectangle rect{r[0], r[1], r[2], r[3]};
        t->setQuadAt(&rect, info->quadRotated && info->quadRotated[i], i, 1.0f);
    }
    if (info->quadOffsets) {
        for (int i = 0; i < info->quadCount; ++i) {
            t->quadOffsets[i] = Vector(info->quadOffsets[i * 2], info->quadOffsets[i * 2 + 1]);
        }
        if (static_cast<int>(info->fullWidth) && static_cast<int>(info->fullHeight)) {
            t->uncutWidth = static_cast<float>(static_cast<int>(info->fullWidth));
            t->uncutHeight = static_cast<float>(static_cast<int>(info->fullHeight));
        }
    }
    t->valueTag = resourceId;
    t->linkToLiveList();
    return t;
}

} // namespace scenetest
