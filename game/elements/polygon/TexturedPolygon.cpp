/*
 * Holds the outline, placement and textures of one level polygon and keeps it registered with the
 * shared drawer for its lifetime; the drawer builds the geometry later.
 */
#include "game/elements/polygon/TexturedPolygon.h"

#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "game/world/geometry/SmoothPath.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cmath>

TexturedPolygon* TexturedPolygon::alloc() {
    return kaAlloc<TexturedPolygon>();
}

TexturedPolygon* TexturedPolygon::initWith(SmoothCyclePath* closedOutline, Vector at, float turn,
                                           Texture2D* fillTextureIn, Texture2D* borderAtlasIn) {
    retainInto(outline, closedOutline);
    position = at;
    angle = turn;
    retainInto(fillTexture, fillTextureIn);
    retainInto(borderAtlas, borderAtlasIn);
    MultipleTexturedPolygonDrawer::getInstance()->addPolygonToDraw(this);
    return this;
}

Vector TexturedPolygon::place(Vector local) const {
    if (angle == 0) {
        return position + local;
    }
    // Rotates about the owner's origin, then moves: with a quarter turn at (100, 50), local (10,
    // 0) lands on (100, 60).
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector(position.x + local.x * c - local.y * s, position.y + local.x * s + local.y * c);
}

void TexturedPolygon::dealloc() {
    // Unregistered before the releases, so the drawer never holds a polygon whose outline or
    // textures are gone.
    MultipleTexturedPolygonDrawer::getInstance()->removePolygon(this);
    releaseAndNull(borderAtlas);
    releaseAndNull(fillTexture);
    releaseAndNull(outline);
    KaObject::dealloc();
}
