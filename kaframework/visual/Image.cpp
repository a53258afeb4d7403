#include "kaframework/visual/Image.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/Texture2D.h"

namespace {

// Float parameters become unsigned integers; what a cast would leave undefined becomes 0.
unsigned toUnsigned(float v) {
    return v >= 0 && v < 4294967296.0f ? static_cast<unsigned>(v) : 0u;
}

} // namespace

Texture2D* Image::textureOfQuad(int quadId) {
    return textureOfResource(quadId >> 16);
}

Image* Image::createWithQuad(int quadId) {
    return createOnQuad<Image>(quadId, [](Image* e, Texture2D* t) { return e->initWithTexture(t) != nullptr; });
}

Image* Image::create(Texture2D* t) {
    return createOn<Image>(t);
}

Image* Image::allocAndAutorelease() {
    return kaAllocAndAutorelease<Image>();
}

Image* Image::initWithTexture(Texture2D* t) {
    if (!t) {
        KaLog::error("%s::initWithTexture: no texture", className());
        return nullptr;
    }
    if (!BaseElement::init()) {
        return nullptr;
    }
    retainInto(texture, t);
    restoreCutTransparency = false;
    if (t->quadsCount > 0) {
        setDrawQuad(0);
    } else {
        setDrawFullImage();
    }
    return this;
}

void Image::dealloc() {
    releaseAndNull(texture);
    BaseElement::dealloc();
}

bool Image::hasQuad(int quad) const {
    return texture && quad >= 0 && quad < texture->quadsCount;
}

void Image::setDrawFullImage() {
    quadToDraw = -1;
    if (!texture) {
        return;
    }
    width = texture->drawWidth;
    height = texture->drawHeight;
}

void Image::setDrawQuad(int quad) {
    quadToDraw = quad & 0xffff;
    if (!hasQuad(quadToDraw)) {
        KaLog::error("%s::setDrawQuad: quad %d of an atlas of %d quads", className(), quadToDraw,
                     texture ? texture->quadsCount : 0);
        return;
    }
    if (!restoreCutTransparency) {
        width = texture->quadRects[quadToDraw].width;
        height = texture->quadRects[quadToDraw].height;
    }
}

void Image::doRestoreCutTransparency() {
    restoreCutTransparency = true;
    // Without an uncut size in the catalogue the element keeps the size it has.
    if (!texture || !(texture->uncutWidth > 0) || !(texture->uncutHeight > 0)) {
        KaLog::warning("%s::doRestoreCutTransparency: texture %d has no uncut size", className(),
                       texture ? texture->valueTag : -1);
        return;
    }
    width = texture->uncutWidth;
    height = texture->uncutHeight;
}

void Image::drawQuad(int quad) {
    if (!hasQuad(quad)) {
        return;
    }
    Vector p(drawX, drawY);
    if (restoreCutTransparency) {
        p = p + texture->quadOffsets[quad];
    }
    texture->drawQuadAtPoint(quad, p, useMaskShader);
}

void Image::collectPictures(std::vector<Texture2D*>& into) {
    addPicture(into, texture);
    BaseElement::collectPictures(into);
}

void Image::draw() {
    // White, untransformed, without blending, touch handlers or children of its own, an image would push and pop
    // nothing that changes its draw: its parent's matrix and colour draw it as they are (a particle effect draws a
    // thousand such a frame).
    const bool plain = color == RGBAColor(1, 1, 1, 1) && !hasTransform() && blendingMode == BLENDING_AS_IT_IS &&
                       !(touchFlags & TOUCH_FLAG_OWN_HANDLERS) && children->nonNullCount == 0;
    if (plain) {
        calculateTopLeft(this, false);
    } else {
        preDraw();
    }
    if (color.a != 0 && texture) {
        if (quadToDraw == -1) {
            texture->drawAtPoint({drawX, drawY}, useMaskShader);
        } else {
            drawQuad(quadToDraw);
        }
    }
    if (!plain) {
        postDraw();
    }
}

int Image::getPivotQuadId() {
    if (pivotQuadId != -1 || !texture) {
        return pivotQuadId;
    }
    return quadId(texture->valueTag, quadToDraw);
}

bool Image::handleAction(ActionData* d) {
    if (BaseElement::handleAction(d)) {
        return true;
    }
    if (d && d->type == AC_SDQ) {
        // The resource part names nothing: the quad is always one of the image's own texture.
        setDrawQuad(static_cast<int>((toUnsigned(d->p1) << 16) | (toUnsigned(d->p2) & 0xffff)));
        return true;
    }
    return false;
}

BaseElement* Image::clone(bool children, bool timelines, bool shareActions) {
    // Variants built from separate textures have no image texture of their own.
    if (!texture) {
        return BaseElement::clone(children, timelines, shareActions);
    }
    Image* copy = create(texture);
    copy->quadToDraw = quadToDraw;
    copy->restoreCutTransparency = restoreCutTransparency;
    cloneIvarsFor(copy, children, timelines, shareActions);
    return copy;
}

BaseElement* createFullElementWithLeftPart(int quadId) {
    Image* left = Image::createWithQuad(quadId);
    Image* right = Image::createWithQuad(quadId);
    if (!left || !right) {
        return nullptr;
    }
    BaseElement* whole = BaseElement::create();
    left->setAnchors(TOP | RIGHT, TOP | HCENTER);
    right->setAnchors(TOP | LEFT, TOP | HCENTER);
    right->scaleX = -1;
    whole->width = left->width * 2;
    whole->height = left->height;
    whole->addChild(left);
    whole->addChild(right);
    return whole;
}
