#include "tests/support/TestResources.h"

#include "kaframework/core/ResourceRecords.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <cmath>

namespace brixtest {

TestResources::TestResources(Loader loader) : loader_(std::move(loader)), previous_(ResourceProvider::installed()) {
    ResourceProvider::install(this);
}

TestResources::~TestResources() {
    ResourceProvider::install(previous_);
    for (auto& [id, t] : textures_) {
        release(t);
    }
    for (auto& [id, e] : trees_) {
        release(e);
    }
}

Texture2D* TestResources::getTextureResource(int resourceId) {
    auto it = textures_.find(resourceId);
    if (it != textures_.end()) {
        return it->second;
    }
    Texture2D* t = loader_ ? loader_(resourceId) : nullptr;
    if (t) {
        textures_[resourceId] = t;
    }
    return t;
}

BaseElement* TestResources::getElementResource(int resourceId) {
    auto it = trees_.find(resourceId);
    return it == trees_.end() ? nullptr : it->second;
}

void TestResources::addTexture(int resourceId, Texture2D* owned) {
    Texture2D*& slot = textures_[resourceId];
    if (slot && slot != owned) {
        release(slot);
    }
    slot = owned;
}

void TestResources::addElementTree(int resourceId, BaseElement* root) {
    retain(root);
    if (BaseElement* old = trees_[resourceId]) {
        release(old);
    }
    trees_[resourceId] = root;
}

Texture2D* newCatalogueImage(const std::string& path, const ImageInfo& info, int resourceId) {
    if (!checkImageInfo(info, resourceId)) {
        return nullptr;
    }
    Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = (info.filterFlags & 1) ? GL_LINEAR : GL_NEAREST;
    Texture2D* t = kaAlloc<Texture2D>();
    t->initWithPath(KaString::createWithUtf8(path.c_str()), false, static_cast<Texture2DPixelFormat>(info.pixelFormat));
    Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = GL_LINEAR;
    t->scaleX = t->scaleY = 1;
    t->calculateForQuickDrawing();
    t->uncutWidth = t->uncutHeight = NAN;
    t->setQuadsCapacity(info.quadCount);
    for (int i = 0; i < info.quadCount; ++i) {
        const float* r = info.quadRects + i * 4;
        Rectangle rect{r[0], r[1], r[2], r[3]};
        t->setQuadAt(&rect, info.quadRotated && info.quadRotated[i], i, 1.0f);
    }
    if (info.quadOffsets) {
        for (int i = 0; i < info.quadCount; ++i) {
            t->quadOffsets[i] = Vector(info.quadOffsets[i * 2], info.quadOffsets[i * 2 + 1]);
        }
        if (static_cast<int>(info.fullWidth) && static_cast<int>(info.fullHeight)) {
            t->uncutWidth = static_cast<float>(static_cast<int>(info.fullWidth));
            t->uncutHeight = static_cast<float>(static_cast<int>(info.fullHeight));
        }
    }
    t->valueTag = resourceId;
    t->linkToLiveList();
    return t;
}

} // namespace brixtest
