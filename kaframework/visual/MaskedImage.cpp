/*
 * Draws pictures cut down in two ways. MaskedImage shrinks the drawn rectangle by its insets and
 * moves the corner to match. MaskedImage2 draws a mask into the stencil buffer and the frame
 * buffer's alpha, then its children where the stencil was marked; its draw depends on the order of
 * the GL state changes.
 */
#include "kaframework/visual/MaskedImage.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

MaskedImage* MaskedImage::createWithQuad(int quadId) {
    return createOnQuad<MaskedImage>(quadId,
                                     [](MaskedImage* e, Texture2D* t) { return e->initWithTexture(t) != nullptr; });
}

void MaskedImage::setCutSizes(Rectangle r) {
    cutSizes = r;
}

Rectangle MaskedImage::getCutSizes() {
    return cutSizes;
}

void MaskedImage::drawQuad(int quad) {
    if (!hasQuad(quad)) {
        return;
    }
    const Rectangle& q = texture->quadRects[quad];
    // A 200 by 40 quad with 10 cut from the left and 50 from the right leaves w at 140, drawn 10
    // further right, so the visible part keeps its place.
    float w = q.width - cutSizes.x - cutSizes.width;
    float h = q.height - cutSizes.y - cutSizes.height;
    // Insets that meet or cross leave nothing to show.
    if (w <= 0 || h <= 0) {
        return;
    }
    Vector p(drawX + cutSizes.x, drawY + cutSizes.y);
    if (restoreCutTransparency) {
        p = p + texture->quadOffsets[quad];
    }
    texture->drawRectAtPoint(quad, {cutSizes.x, cutSizes.y, w, h}, p, useMaskShader);
}

MaskedImage2* MaskedImage2::init(int quadId) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    Image* mask = Image::createWithQuad(quadId);
    if (!mask) {
        KaLog::error("MaskedImage2: no mask picture for quad id %d; the content is drawn unmasked", quadId);
        return this;
    }
    mask->setAnchors(TOP | LEFT, TOP | LEFT);
    addChild(mask);
    image = mask;
    setSizeToChildrenBounds();
    // Hidden from the drawing of the children, since draw calls the mask itself.
    mask->visible = false;
    mask->useMaskShader = true;
    return this;
}

void MaskedImage2::draw() {
    if (!image) {
        BaseElement::draw();
        return;
    }
    BaseElement::preDraw();
    // Held quads go out before the state changes; later they would be drawn with the mask's
    // settings.
    flushHeldTexturedQuads();
    glStencilMask(0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // The mask writes only the stencil and the frame buffer's alpha.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glDisable(GL_BLEND);
    image->draw();
    flushHeldTexturedQuads();
    glEnable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Content is weighted by the alpha the mask left: 0.5 mixes it half and half with what lies
    // behind.
    glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    BaseElement::postDraw();
    flushHeldTexturedQuads();
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_STENCIL_TEST);
}
