#include "game/elements/polygon/TexturedPolygon.h"

#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "kaframework/visual/render/Texture2D.h"

#include <utility>

TexturedPolygon* TexturedPolygon::alloc() {
    return kaAlloc<TexturedPolygon>();
}

TexturedPolygon* TexturedPolygon::initWith(std::vector<Vector> fill, std::vector<Vector> closedOutline,
                                           Texture2D* fillTextureIn, Texture2D* borderAtlasIn) {
    fillTriangles = std::move(fill);
    outline = std::move(closedOutline);
    retainInto(fillTexture, fillTextureIn);
    retainInto(borderAtlas, borderAtlasIn);
    MultipleTexturedPolygonDrawer::getInstance()->addPolygonToDraw(this);
    return this;
}

void TexturedPolygon::dealloc() {
    MultipleTexturedPolygonDrawer::getInstance()->removePolygon(this);
    releaseAndNull(borderAtlas);
    releaseAndNull(fillTexture);
    KaObject::dealloc();
}
