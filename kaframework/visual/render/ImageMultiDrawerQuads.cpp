/*
 * Collects quads of one texture and draws them as one triangle list. Texture coordinates,
 * rectangles and colours sit in three parallel vectors as long as the capacity, and one index
 * names the same entry in each. The setters write entries, growing the vectors on demand; the draw
 * functions expand a range of entries into six vertices apiece. initWithTextureandCapacity comes
 * first, since without a texture nothing is mapped or drawn.
 */
#include "kaframework/visual/render/ImageMultiDrawerQuads.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Texture2D.h"

ImageMultiDrawerQuads::~ImageMultiDrawerQuads() {
    releaseAndNull(texture);
}

void ImageMultiDrawerQuads::initWithTextureandCapacity(Texture2D* t, int n) {
    retainInto(texture, t);
    quadsToDraw = -1;
    // The capacity drops to zero along with the vectors: were the old value left, an equal n would
    // make resizeCapacity return early with the vectors empty. A refused n leaves no entries.
    capacity = 0;
    textureQuads.clear();
    vertexQuads.clear();
    colors.clear();
    resizeCapacity(n);
}

void ImageMultiDrawerQuads::resizeCapacity(int n) {
    if (n < 0 || n > kMaxCapacity) {
        KaLog::error("ImageMultiDrawer: capacity %d refused (0..%d); it stays %d", n, kMaxCapacity, capacity);
        return;
    }
    if (n == capacity) {
        return;
    }
    const size_t size = static_cast<size_t>(n);
    textureQuads.resize(size);
    vertexQuads.resize(size);
    colors.resize(size, RGBAColor(1, 1, 1, 1));
    capacity = n;
}

bool ImageMultiDrawerQuads::ensureIndex(int i) {
    if (i < 0) {
        KaLog::error("ImageMultiDrawer: entry %d refused", i);
        return false;
    }
    // With capacity 4, index 9 grows it to 10, and entries 4 to 8 become zero quads in white. The
    // last comparison catches an index whose growth was refused.
    if (i >= capacity) {
        resizeCapacity(i + 1);
    }
    return i < capacity;
}

void ImageMultiDrawerQuads::setTextureQuadatVertexQuadatIndex(const Quad2D* texQuad, const Quad2D* vertexQuad, int i) {
    if (!texQuad || !vertexQuad || !ensureIndex(i)) {
        return;
    }
    textureQuads[static_cast<size_t>(i)] = *texQuad;
    vertexQuads[static_cast<size_t>(i)] = *vertexQuad;
}

void ImageMultiDrawerQuads::mapTextureQuadAtXYatIndex(int quad, float x, float y, int i) {
    // Checked before the index, so that a wrong quad does not grow the vectors.
    if (!texture || quad < 0 || quad >= texture->quadsCount) {
        KaLog::error("ImageMultiDrawer: quad %d is not a quad of the texture", quad);
        return;
    }
    if (!ensureIndex(i)) {
        return;
    }
    const size_t q = static_cast<size_t>(quad);
    const Rectangle& r = texture->quadRects[q];
    // A quad offset of (3, 4) mapped at (10, 20) gives the origin (13, 24); a 30 x 40 quad then
    // ends at (43, 64).
    const Vector origin = texture->quadOffsets[q] + Vector(x, y);
    textureQuads[static_cast<size_t>(i)] = texture->quadTexCoords[q];
    vertexQuads[static_cast<size_t>(i)] =
        Quad2D{origin, origin + Vector(r.width, 0), origin + Vector(0, r.height), origin + Vector(r.width, r.height)};
}

void ImageMultiDrawerQuads::setColorAtIndex(RGBAColor color, int i) {
    if (ensureIndex(i)) {
        colors[static_cast<size_t>(i)] = color;
    }
}

void ImageMultiDrawerQuads::drawNumberOfQuads(int n, bool) {
    drawNumberOfQuadsStartingFrom(n, 0, false);
}

void ImageMultiDrawerQuads::drawAllQuads() {
    drawNumberOfQuads(capacity, false);
}

void ImageMultiDrawerQuads::drawNumberOfQuadsStartingFrom(int n, int first, bool quadByQuad) {
    // The entries first .. n - 1, never past the capacity.
    const int last = n < capacity ? n : capacity;
    // n is an end index, not a count: with enough capacity, first 2 and n 5 draw entries 2, 3 and
    // 4.
    if (!texture || first < 0 || first >= last) {
        return;
    }
    if (quadByQuad) {
        for (int j = first; j < last; ++j) {
            texture->drawRectAtRect(textureQuads[static_cast<size_t>(j)], vertexQuads[static_cast<size_t>(j)], false);
        }
        return;
    }
    const size_t count = static_cast<size_t>(last - first) * 6;
    positions_.clear();
    texCoords_.clear();
    vertexColors_.clear();
    positions_.reserve(count);
    texCoords_.reserve(count);
    vertexColors_.reserve(count);
    for (int k = first; k < last; ++k) {
        // TL-TR-BR and BR-BL-TL.
        const Quad2D& v = vertexQuads[static_cast<size_t>(k)];
        const Quad2D& t = textureQuads[static_cast<size_t>(k)];
        for (const Vector& p : {v.tl, v.tr, v.br, v.br, v.bl, v.tl}) {
            positions_.push_back(p);
        }
        for (const Vector& p : {t.tl, t.tr, t.br, t.br, t.bl, t.tl}) {
            texCoords_.push_back(p);
        }
        vertexColors_.insert(vertexColors_.end(), 6, colors[static_cast<size_t>(k)]);
    }
    // This must precede the read of texture->name below, which may still hold the not-uploaded
    // mark.
    texture->generateGLTexture(false);
    drawColoredTexturedPolygonWOBorderWithShader(positions_.data(), vertexColors_.data(), texCoords_.data(),
                                                 static_cast<int>(count), texture->name, 0, shader);
}

void ImageMultiDrawerQuads::drawContent() {
    if (quadsToDraw == -1) {
        drawAllQuads();
    } else if (quadsToDraw > 0) {
        drawNumberOfQuads(quadsToDraw, false);
    }
}
