#include "kaframework/visual/CroppedImage.h"

#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

CroppedImage* CroppedImage::initWithTexture(Texture2D* t) {
    if (!Image::initWithTexture(t)) {
        return nullptr;
    }
    visibleFraction = 1;
    return this;
}

void CroppedImage::draw() {
    preDraw();
    glEnable(GL_SCISSOR_TEST);
    float sx = 1;
    float sy = 1;
    for (BaseElement* e = this; e; e = e->parent) {
        sx *= e->scaleX;
        sy *= e->scaleY;
    }
    Vector p = KaGLBatch::topMatrix().transform({drawX, drawY});
    setScissorRectangle(p.x, p.y + height * (1 - visibleFraction) * sy, sx * width, sy * height * visibleFraction);
    if (quadToDraw == -1) {
        texture->drawAtPoint({drawX, drawY}, useMaskShader);
    } else {
        drawQuad(quadToDraw);
    }
    postDraw();
    glDisable(GL_SCISSOR_TEST);
}
