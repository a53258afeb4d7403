/*
 * Draws the parallel vertex and colour lists as one polygon, inside a matrix translated to the
 * element's draw position.
 */
#include "game/world/geometry/Path.h"

#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <algorithm>

Path* Path::create() {
    return autorelease(kaAlloc<Path>()->init());
}

Path* Path::init() {
    return BaseElement::init() ? this : nullptr;
}

void Path::draw() {
    preDraw();
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(drawX, drawY));
    // The shorter list sets the count, so neither array is read past its end.
    const size_t n = std::min(vertices.size(), colors.size());
    drawColoredPolygonWOBorder(vertices.data(), colors.data(), static_cast<int>(n), 0);
    KaGLBatch::popMatrix();
    postDraw();
}
