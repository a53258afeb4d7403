#include "kaframework/visual/RectangleElement.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <algorithm>

RectangleElement* RectangleElement::create() {
    return autorelease(kaAlloc<RectangleElement>()->init());
}

RectangleElement* RectangleElement::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    filled = true;
    rectangleColor = RGBAColor(1, 1, 1, 1);
    return this;
}

BaseElement* RectangleElement::clone(bool children, bool timelines, bool shareActions) {
    RectangleElement* copy = create();
    copy->filled = filled;
    cloneIvarsFor(copy, children, timelines, shareActions);
    return copy;
}

void RectangleElement::draw() {
    preDraw();
    KaGLBatch::applyAndPushColor(rectangleColor);
    Quad2D q{{drawX, drawY}, {drawX + width, drawY}, {drawX, drawY + height}, {drawX + width, drawY + height}};
    drawGLColorAtQuad(q, filled);
    KaGLBatch::popColor();
    postDraw();
}

CircleElement* CircleElement::create() {
    return autorelease(kaAlloc<CircleElement>()->init());
}

CircleElement* CircleElement::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    filled = true;
    segments = 32;
    return this;
}

BaseElement* CircleElement::clone(bool children, bool timelines, bool shareActions) {
    CircleElement* copy = create();
    copy->filled = filled;
    copy->segments = segments;
    cloneIvarsFor(copy, children, timelines, shareActions);
    return copy;
}

void CircleElement::draw() {
    preDraw();
    // Fewer than three corners draw no area: nothing but the children then.
    if (segments < 3) {
        if (segments != 0) {
            KaLog::error("CircleElement: %d segments", segments);
        }
    } else {
        RGBAColor c = KaGLBatch::topColor();
        if (premultiplyAlpha) {
            c.r *= color.a;
            c.g *= color.a;
            c.b *= color.a;
        }
        if (filled) {
            drawSolidEllipseWOBorder(drawX + width / 2, drawY + height / 2, width / 2, height / 2, segments, c);
        } else {
            float r = std::min(width, height) / 2;
            drawCircle(drawX + r, drawY + r, r, segments, c);
        }
    }
    postDraw();
}
