/*
 * Draws a quad as its own four-corner strip, optionally through the replace-colour shader.
 * createWithQuad takes the texture and the quad from the id and stores the shader choice, which
 * drawQuad reads at each draw.
 */
#include "kaframework/visual/PYX3Image.h"

#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

namespace {

// One replace-colour shader for the process, made on first use.
TexturedShader* replaceColorShader() {
    static TexturedShader* shader = [] {
        ReplaceColorTexturedShader* s = kaAlloc<ReplaceColorTexturedShader>();
        s->init();
        return static_cast<TexturedShader*>(s);
    }();
    return shader;
}

} // namespace

PYX3Image* PYX3Image::createWithQuad(int quadId, bool replaceColor) {
    Texture2D* t = textureOfQuad(quadId);
    PYX3Image* e = t ? createOn<PYX3Image>(t) : nullptr;
    if (!e) {
        return nullptr;
    }
    e->blendingMode = BLENDING_ALPHA;
    // The low 16 bits of the id are the quad: 0x30005 gives quad 5.
    e->setDrawQuad(quadId & 0xffff);
    e->useReplaceColorShader = replaceColor;
    return e;
}

void PYX3Image::drawQuad(int quad) {
    if (!hasQuad(quad)) {
        return;
    }
    const Rectangle& r = texture->quadRects[quad];
    const Vector vertices[4] = {
        {drawX, drawY}, {drawX + r.width, drawY}, {drawX, drawY + r.height}, {drawX + r.width, drawY + r.height}};
    const Quad2D& q = texture->quadTexCoords[quad];
    // Same corner order as vertices, top left, top right, bottom left, bottom right, so that the
    // strip's two triangles fill the rectangle.
    const Vector coords[4] = {q.tl, q.tr, q.bl, q.br};
    TexturedShader* shader = useReplaceColorShader ? replaceColorShader() : TexturedShader::instance(useMaskShader);
    if (!texture->isUploaded() || texture->dirty) {
        // A missing or stale GL texture is made here, before its name is used below.
        texture->generateGLTexture(false);
    }
    drawTexturedPolygonWithShader(vertices, coords, 4, GL_TRIANGLE_STRIP, texture->name, shader);
}
