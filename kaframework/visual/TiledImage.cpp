#include "kaframework/visual/TiledImage.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cmath>

TiledImage* TiledImage::createWithQuad(int quadId, bool batch) {
    return createOnQuad<TiledImage>(
        quadId, [batch](TiledImage* e, Texture2D* t) { return e->initWithTexture(t, batch) != nullptr; });
}

TiledImage* TiledImage::initWithTexture(Texture2D* t) {
    return initWithTexture(t, false);
}

TiledImage* TiledImage::initWithTexture(Texture2D* t, bool batch) {
    if (!Image::initWithTexture(t)) {
        return nullptr;
    }
    useBatch = batch;
    return this;
}

void TiledImage::draw() {
    if (useBatch) {
        startBatchSingleTextureDrawing();
    }
    preDraw();
    drawImageTiled(texture, quadToDraw, drawX, drawY, width, height, tileOffsetX, tileOffsetY);
    postDraw();
    if (useBatch) {
        finishBatchSingleTextureDrawing();
    }
}

XShiftTiledImage* XShiftTiledImage::initWithTexture(Texture2D* t) {
    return static_cast<XShiftTiledImage*>(TiledImage::initWithTexture(t, true));
}

XShiftTiledImage* XShiftTiledImage::createWithQuad(int quadId) {
    XShiftTiledImage* e = createOnQuad<XShiftTiledImage>(
        quadId, [](XShiftTiledImage* e, Texture2D* t) { return e->initWithTexture(t) != nullptr; });
    if (!e) {
        return nullptr;
    }
    e->tileWidth = e->width;
    e->leftLimit = -SCREEN_OFFSET.x;
    e->fullWidth = FULLSCREEN.x;
    if (e->tileWidth > 0) {
        e->width = e->tileWidth * std::trunc((FULLSCREEN.x + SCREEN_OFFSET.x) / e->tileWidth + 2);
    } else {
        KaLog::error("XShiftTiledImage: quad %d has no width to tile", quadId);
    }
    return e;
}

void XShiftTiledImage::update(float dt) {
    BaseElement::update(dt);
    shift += speed * dt;
    if (shift <= leftLimit - tileWidth) {
        shift += tileWidth;
    } else if (shift >= leftLimit) {
        shift -= tileWidth;
    }
    x = std::trunc(shift);
}
