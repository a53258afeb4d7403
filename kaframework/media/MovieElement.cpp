/*
 * Draws a black backdrop and, over it, the texture of the movie player's current picture, both in
 * design units. Each draw takes the movie's size from the player and works out the corners afresh
 * through movieCorners, so no placement is kept between frames.
 */
#include "kaframework/media/MovieElement.h"

#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/media/MoviePlayer.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <algorithm>

MovieElement* MovieElement::create() {
    auto* e = kaAlloc<MovieElement>();
    e->init();
    e->setSize(FULLSCREEN);
    return autorelease(e);
}

void MovieElement::movieCorners(float movieWidth, float movieHeight, Scaling scaling, Vector& topLeft,
                                Vector& bottomRight) {
    // A filling movie covers the design area, which every window shows whole: made for the design's shape, it is
    // never cut, whatever the window's. A fitting one takes as much of the window as it can.
    const bool fill = scaling == Scaling::Fill;
    const Vector origin = fill ? Vector(0, 0) : ScreenLayout::windowTopLeft();
    const Vector area = fill ? ScreenLayout::content() : FULLSCREEN;
    // A zero side gives scale 0 instead of a division by zero; a fitted movie then shrinks to a
    // point at the centre.
    const float sx = movieWidth > 0 ? area.x / movieWidth : 0;
    const float sy = movieHeight > 0 ? area.y / movieHeight : 0;
    // Fit takes the smaller ratio so that both sides stay inside: 100 x 200 in 300 x 400 gives
    // min(3, 2) = 2, so 200 x 400 with 50 left over on either side.
    const float s = fill ? ScreenLayout::coverContent(Vector(movieWidth, movieHeight)) : std::min(sx, sy);
    const Vector size(movieWidth * s, movieHeight * s);
    // If the picture is larger than the area, the halved difference is negative and the overhang
    // is split evenly.
    topLeft = Vector(origin.x + (area.x - size.x) / 2, origin.y + (area.y - size.y) / 2);
    bottomRight = topLeft + size;
}

void MovieElement::draw() {
    if (!visible) {
        return;
    }
    const Vector tl(-SCREEN_OFFSET.x, -SCREEN_OFFSET.y);
    const Vector br = tl + FULLSCREEN;
    if (backdropAlpha > 0) {
        KaGLBatch::applyAndPushColor(RGBAColor{0, 0, 0, backdropAlpha});
        drawGLColorAtQuad(Quad2D{tl, {br.x, tl.y}, {tl.x, br.y}, br}, true);
        KaGLBatch::popColor();
    }
    Texture2D* texture = player ? player->texture() : nullptr;
    if (!texture || movieAlpha <= 0) {
        return;
    }
    Vector mtl, mbr;
    // A texture was found, so player is not null here.
    movieCorners(static_cast<float>(player->width()), static_cast<float>(player->height()), scaling, mtl, mbr);
    // Premultiplied: the fade scales every channel.
    KaGLBatch::applyAndPushColor(RGBAColor{movieAlpha, movieAlpha, movieAlpha, movieAlpha});
    const Quad2D tex{{0, 0}, {texture->maxS, 0}, {0, texture->maxT}, {texture->maxS, texture->maxT}};
    texture->drawRectAtRect(tex, Quad2D{mtl, {mbr.x, mtl.y}, {mtl.x, mbr.y}, mbr}, false);
    KaGLBatch::popColor();
}
