/*
 * Both classes keep their pieces as a texture plus a quad number, and turn them into Piece values
 * to measure and draw a column. A setup call must come first: it fixes the piece widths, from
 * which centreColumn derives the element's width and three x offsets. Drawing then compares the
 * element's height, which setup leaves alone, with the two end pieces: a remainder of zero or more
 * goes to the middle, a negative one to drawShortColumn. Until a setup has succeeded, drawing runs
 * only preDraw and postDraw.
 */
#include "kaframework/visual/VerticallyTiledImage.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Texture2D.h"

#include <algorithm>

namespace {

// One piece of a column: a quad of a texture, or (quad -1) the whole texture.
struct Piece {
    Texture2D* texture = nullptr;
    int quad = -1;

    // Must hold before width() or height() is called, since both dereference the texture and index
    // quadRects unchecked.
    bool valid() const { return texture && (quad == -1 || quad < texture->quadsCount); }
    float width() const { return quad == -1 ? texture->drawWidth : texture->quadRects[quad].width; }
    float height() const { return quad == -1 ? texture->drawHeight : texture->quadRects[quad].height; }
};

// The short column: the first t rows of the top piece, then the last b rows of the bottom piece.
void drawShortColumn(const Piece& top, const Piece& bottom, float x0, float x1, float y, float height) {
    // The top piece gets at most half the height and the bottom piece what is left, each capped at
    // its own size. With pieces 40 high and a height of 50, t = 25 and b = 25; with a top piece of
    // 10 and a bottom piece of 60, t = 10 and b = 40.
    float t = std::min(height / 2, top.height());
    float b = std::min(height - t, bottom.height());
    top.texture->drawRectAtPoint(top.quad, {0, 0, top.width(), t}, {x0, y}, false);
    // The source rectangle starts b rows above the piece's lower edge, so the bottom end stays
    // intact and the cut falls where the two pieces meet.
    bottom.texture->drawRectAtPoint(bottom.quad, {0, bottom.height() - b, bottom.width(), b}, {x1, y + t}, false);
}

// The widest piece's width; each piece's offset centres it in that width.
float centreColumn(float top, float center, float bottom, float& topOffset, float& centerOffset, float& bottomOffset) {
    // Widths 20, 16 and 10 give w = 20 and offsets 0, 2 and 5.
    float w = std::max({top, center, bottom});
    topOffset = (w - top) * 0.5f;
    centerOffset = (w - center) * 0.5f;
    bottomOffset = (w - bottom) * 0.5f;
    return w;
}

// Drops the upper 16 bits of a quad id, so 0x50003 becomes quad 3 of the image's own texture. -1
// is passed through because masking would turn it into 65535 and hide that no quad was given.
int lowBits(int quadId) {
    return quadId == -1 ? -1 : (quadId & 0xffff);
}

} // namespace

// ---- tiled ----

VerticallyTiledImage* VerticallyTiledImage::initWithTexture(Texture2D* t) {
    return initWithTexture(t, false);
}

VerticallyTiledImage* VerticallyTiledImage::initWithTexture(Texture2D* t, bool batch) {
    if (!Image::initWithTexture(t)) {
        return nullptr;
    }
    // With the quads at -1, draw uses the three piece textures; those are null unless
    // initWithTextures set them, so an image made this way shows no column until its quads are
    // set.
    topQuad = centerQuad = bottomQuad = -1;
    useBatch = batch;
    return this;
}

VerticallyTiledImage* VerticallyTiledImage::initWithTextures(Texture2D* top, Texture2D* center, Texture2D* bottom,
                                                             bool batch) {
    if (!top || !center || !bottom) {
        KaLog::error("VerticallyTiledImage::initWithTextures: a piece has no texture");
        return nullptr;
    }
    // Goes straight to BaseElement, as there is no single image texture to hand to
    // Image::initWithTexture.
    if (!BaseElement::init()) {
        return nullptr;
    }
    topQuad = centerQuad = bottomQuad = -1;
    useBatch = batch;
    retainInto(topTexture, top);
    retainInto(centerTexture, center);
    retainInto(bottomTexture, bottom);
    // Tiling must not sample the centre's last row.
    centerTexture->drawHeight -= 1;
    return this;
}

void VerticallyTiledImage::dealloc() {
    releaseAndNull(topTexture);
    releaseAndNull(centerTexture);
    releaseAndNull(bottomTexture);
    Image::dealloc();
}

void VerticallyTiledImage::calculateOffsets(float top, float center, float bottom) {
    width = centreColumn(top, center, bottom, topOffset, centerOffset, bottomOffset);
}

void VerticallyTiledImage::setTileVerticallyTopCenterBottom(int top, int center, int bottom) {
    // All three pieces are checked before a field is written, so a refused call leaves the earlier
    // quads, offsets and width in force. The valid() test alone is not enough, as it accepts -1 as
    // a whole texture.
    Piece pieces[3] = {{texture, lowBits(top)}, {texture, lowBits(center)}, {texture, lowBits(bottom)}};
    for (const Piece& p : pieces) {
        if (!p.valid() || p.quad == -1) {
            KaLog::error("VerticallyTiledImage: quad %d is not in the image's atlas", p.quad);
            return;
        }
    }
    topQuad = pieces[0].quad;
    centerQuad = pieces[1].quad;
    bottomQuad = pieces[2].quad;
    calculateOffsets(pieces[0].width(), pieces[1].width(), pieces[2].width());
}

void VerticallyTiledImage::setTileVerticallyTopCenterBottom(Texture2D* top, Texture2D* center, Texture2D* bottom) {
    if (!top || !center || !bottom) {
        KaLog::error("VerticallyTiledImage: a piece has no texture");
        return;
    }
    // Only the width and offsets change here; the textures that draw uses stay those retained by
    // initWithTextures.
    calculateOffsets(top->drawWidth, center->drawWidth, bottom->drawWidth);
}

void VerticallyTiledImage::collectPictures(std::vector<Texture2D*>& into) {
    for (Texture2D* piece : {topTexture, centerTexture, bottomTexture}) {
        addPicture(into, piece);
    }
    Image::collectPictures(into);
}

void VerticallyTiledImage::draw() {
    if (useBatch) {
        startBatchSingleTextureDrawing();
    }
    preDraw();
    Piece top, center, bottom;
    // Quads take precedence over whole textures. The middle quad needs no test of its own because
    // the setter stores all three together.
    if (topQuad != -1 && bottomQuad != -1) {
        top = {texture, topQuad};
        center = {texture, centerQuad};
        bottom = {texture, bottomQuad};
    } else {
        top = {topTexture, -1};
        center = {centerTexture, -1};
        bottom = {bottomTexture, -1};
    }
    if (top.valid() && center.valid() && bottom.valid()) {
        float t = top.height();
        float b = bottom.height();
        // Height left for the middle. A height of 100 with ends of 30 and 20 gives m = 50: the
        // middle starts at drawY + 30 and the bottom piece at drawY + 80.
        float m = height - (t + b);
        if (m >= 0) {
            drawImageQuad(top.texture, top.quad, drawX + topOffset, drawY);
            drawImageTiled(center.texture, center.quad, drawX + centerOffset, drawY + t, center.width(), m, 0, 0);
            drawImageQuad(bottom.texture, bottom.quad, drawX + bottomOffset, drawY + t + m);
        } else {
            drawShortColumn(top, bottom, drawX + topOffset, drawX + bottomOffset, drawY, height);
        }
    }
    postDraw();
    // Closes the batch opened before preDraw, also when no piece was drawn, so start and finish
    // stay paired.
    if (useBatch) {
        finishBatchSingleTextureDrawing();
    }
}

// ---- stretched ----

VerticallyStretchableImage* VerticallyStretchableImage::initWithTexture(Texture2D* t) {
    if (!Image::initWithTexture(t)) {
        return nullptr;
    }
    topQuad = centerQuad = bottomQuad = -1;
    return this;
}

void VerticallyStretchableImage::dealloc() {
    textures.clear();
    Image::dealloc();
}

void VerticallyStretchableImage::setStretchVerticallyTopCenterBottom(int top, int center, int bottom) {
    // Clears the old state before checking the new ids, so a failed call leaves no column at all,
    // unlike the tiled setter, which keeps its previous one. The width and offsets keep their old
    // values.
    textures.clear();
    topQuad = centerQuad = bottomQuad = -1;
    const int ids[3] = {top, center, bottom};
    Piece pieces[3];
    for (int i = 0; i < 3; ++i) {
        // The upper 16 bits of an id name the resource and the lower 16 the quad in it: 0x50003 is
        // quad 3 of resource 5. The pieces may therefore come from three different textures.
        pieces[i] = {textureOfResource(ids[i] >> 16), ids[i] & 0xffff};
        if (!pieces[i].valid()) {
            KaLog::error("VerticallyStretchableImage: quad id %d is not loaded", ids[i]);
            return;
        }
    }
    for (const Piece& p : pieces) {
        textures.emplace_back(p.texture);
    }
    topQuad = pieces[0].quad;
    centerQuad = pieces[1].quad;
    bottomQuad = pieces[2].quad;
    width =
        centreColumn(pieces[0].width(), pieces[1].width(), pieces[2].width(), topOffset, centerOffset, bottomOffset);
}

void VerticallyStretchableImage::collectPictures(std::vector<Texture2D*>& into) {
    for (const utility::shared<Texture2D>& piece : textures) {
        addPicture(into, piece.get());
    }
    Image::collectPictures(into);
}

void VerticallyStretchableImage::draw() {
    preDraw();
    // The setter leaves either no entries or all three, in the order top, middle, bottom, so the
    // size tells whether the quads can be used.
    if (textures.size() == 3) {
        Piece top{textures[0].get(), topQuad};
        Piece center{textures[1].get(), centerQuad};
        Piece bottom{textures[2].get(), bottomQuad};
        float t = top.height();
        float b = bottom.height();
        float m = height - (t + b);
        if (m >= 0) {
            drawImageQuad(top.texture, top.quad, drawX + topOffset, drawY);
            float cx = drawX + centerOffset;
            float cy = drawY + t;
            float cw = center.width();
            // Corners run top left, top right, bottom left, bottom right. The quad's texture
            // coordinates are spread over the full m, so one copy of the middle is stretched to
            // fit, whatever its own height.
            Quad2D corners{{cx, cy}, {cx + cw, cy}, {cx, cy + m}, {cx + cw, cy + m}};
            center.texture->drawRectAtRect(center.texture->quadTexCoords[center.quad], corners, false);
            drawImageQuad(bottom.texture, bottom.quad, drawX + bottomOffset, drawY + t + m);
        } else {
            drawShortColumn(top, bottom, drawX + topOffset, drawX + bottomOffset, drawY, height);
        }
    }
    postDraw();
}
