/*
 * Draws the image inside a scissor rectangle worked out from the current top matrix and the scales
 * of the whole parent chain. The clip lasts until draw returns, so it also covers postDraw.
 */
#include "kaframework/visual/CroppedImage.h"

#include "kaframework/visual/render/ClipScope.h"
#include "kaframework/visual/render/Texture2D.h"

CroppedImage* CroppedImage::initWithTexture(Texture2D* t) {
    if (!Image::initWithTexture(t)) {
        return nullptr;
    }
    visibleFraction = 1;
    return this;
}

void CroppedImage::draw() {
    preDraw();
    float sx = 1;
    float sy = 1;
    for (BaseElement* e = this; e; e = e->parent) {
        sx *= e->scaleX;
        sy *= e->scaleY;
    }
    // With height 100 and visibleFraction 0.25, the rectangle starts 75 units down and is 25 high.
    Vector p = KaGLBatch::topMatrix().transform({drawX, drawY});
    // Inside any clip around it (a scroll container's window), which is back afterwards.
    ClipScope clip(p.x, p.y + height * (1 - visibleFraction) * sy, sx * width, sy * height * visibleFraction);
    if (quadToDraw == -1) {
        texture->drawAtPoint({drawX, drawY}, useMaskShader);
    } else {
        drawQuad(quadToDraw);
    }
    postDraw();
}
