/*
 * Builds the corner and texture coordinates for a whole picture, a rectangle of it or one of its
 * quads. The draws all meet in drawRectAtRect, which has the texture uploaded and then adds two
 * triangles to the batch or draws them with a shader. drawAtPoint relies on the sizes that
 * calculateForQuickDrawing stored, so that must run again after a change of size or scale.
 */
#include "kaframework/visual/render/Texture2D.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"

#include <GLES2/gl2.h>

// Texture2D's draws: the whole picture, a part of it or a quad, directly or into the single-texture batch.

// ---- drawing

void Texture2D::drawAtPoint(Vector p, bool mask) {
    // Stops at maxS and maxT, so the padding is not drawn.
    Quad2D tex{{0, 0}, {maxS, 0}, {0, maxT}, {maxS, maxT}};
    Quad2D corners{p, {p.x + drawWidth, p.y}, {p.x, p.y + drawHeight}, {p.x + drawWidth, p.y + drawHeight}};
    drawRectAtRect(tex, corners, mask);
}

void Texture2D::drawAtPointInvertedByY(Vector p, bool mask) {
    // p passes through the mirror as well as the picture. The pop below must match this push.
    KaGLBatch::applyAndPushMatrix(Matrix3x3::scale(1, -1));
    drawAtPoint(p, mask);
    KaGLBatch::popMatrix();
}

void Texture2D::drawRectAtPoint(int quad, Rectangle r, Vector p, bool mask) {
    // -1 is let through to getTextureCoordinates; the quad methods below refuse it because they
    // index arrays.
    if (quad < -1 || quad >= quadsCount) {
        KaLog::error("Texture2D::drawRectAtPoint: quad %d outside the %d quads", quad, quadsCount);
        return;
    }
    Quad2D tex = getTextureCoordinates(quad, r);
    Quad2D corners{p, {p.x + r.width, p.y}, {p.x, p.y + r.height}, {p.x + r.width, p.y + r.height}};
    drawRectAtRect(tex, corners, mask);
}

void Texture2D::drawRectAtRect(Quad2D t, Quad2D c, bool mask) {
    // Must come before name is read: the first draw creates it here.
    generateGLTexture(false);
    // Two triangles, TR-TL-BR and TL-BL-BR.
    const Vector positions[6] = {c.tr, c.tl, c.br, c.tl, c.bl, c.br};
    const Vector texCoords[6] = {t.tr, t.tl, t.br, t.tl, t.bl, t.br};
    if (isBatchSingleTextureDrawing()) {
        appendToSingleTextureBatch(name, positions, texCoords, 6);
        return;
    }
    drawTexturedPolygonWithShader(positions, texCoords, 6, GL_TRIANGLES, name, TexturedShader::instance(mask));
}

// corners holds four points in the order top left, top right, bottom left, bottom right.
void Texture2D::drawRectAtPoly(Quad2D texCoords, const Vector* corners, bool mask) {
    if (!corners) {
        return;
    }
    drawRectAtRect(texCoords, Quad2D{corners[0], corners[1], corners[2], corners[3]}, mask);
}

void Texture2D::drawQuadAtPoint(int quad, Vector p, bool mask) {
    if (quad < 0 || quad >= quadsCount) {
        KaLog::error("Texture2D::drawQuadAtPoint: quad %d outside the %d quads", quad, quadsCount);
        return;
    }
    const Rectangle& q = quadRects[static_cast<size_t>(quad)];
    // The rectangle is relative to the quad, so it starts at 0, 0.
    drawRectAtPoint(quad, Rectangle{0, 0, q.width, q.height}, p, mask);
}

void Texture2D::drawQuadAtPoly(int quad, const Vector* corners, bool mask) {
    if (quad < 0 || quad >= quadsCount) {
        KaLog::error("Texture2D::drawQuadAtPoly: quad %d outside the %d quads", quad, quadsCount);
        return;
    }
    drawRectAtPoly(quadTexCoords[static_cast<size_t>(quad)], corners, mask);
}

void Texture2D::calculateForQuickDrawing() {
    // width * maxS is the picture without padding: 6 * 5/6 = 5, which at scaleX 2 draws 2.5 wide.
    // stepS is then 2 / 6 per drawn unit, and 2.5 steps arrive at maxS again.
    drawWidth = scaleX != 0 ? static_cast<float>(width) * maxS / scaleX : 0;
    drawHeight = scaleY != 0 ? static_cast<float>(height) * maxT / scaleY : 0;
    stepS = width ? scaleX / static_cast<float>(width) : 0;
    stepT = height ? scaleY / static_cast<float>(height) : 0;
}
