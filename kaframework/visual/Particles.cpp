/*
 * Keeps one textured quad per live particle in step with the base class's particle list. A birth
 * writes the texture part into slot particleCount, each update rewrites corners and colour, and a
 * removal copies the last slot over the freed one. Live quads therefore stay packed from slot 0,
 * and draw can send them as one run.
 */
#include "kaframework/visual/Particles.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/ImageMultiDrawer.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cmath>

Particles* Particles::initWithTextureFirstLastQuadCapacity(Texture2D* t, int first, int last, int n) {
    if (!t) {
        KaLog::error("Particles: no texture");
        return nullptr;
    }
    if (!initWithCapacity(n)) {
        return nullptr;
    }
    // Sized by capacity rather than n, because initWithCapacity may have cut n.
    retainInto(drawer, ImageMultiDrawerWithColors::createWithTextureandCapacity(t, capacity));
    setSize(ScreenSizeMgr::SCREEN);
    retainInto(texture, t);
    firstQuad = first & 0xffff;
    lastQuad = last & 0xffff;
    return this;
}

Particles* Particles::initWithFirstLastQuadCapacity(int firstQuadId, int lastQuadId, int n) {
    // The bits above the low 16 of a quad id select the resource: (99 << 16) | 12 is quad 12 of
    // resource 99.
    Texture2D* t = textureOfResource(firstQuadId >> 16);
    return t ? initWithTextureFirstLastQuadCapacity(t, firstQuadId, lastQuadId, n) : nullptr;
}

Particles* Particles::initWithQuadCapacity(int quadId, int n) {
    return initWithFirstLastQuadCapacity(quadId, quadId, n);
}

Particles* Particles::initWithTextureCapacity(Texture2D* t, int n) {
    if (t && t->quadsCount == 0) {
        KaLog::error("Particles::initWithTextureCapacity: the texture has no quads");
    }
    // Without quads the last index is -1, which the mask turns into 65535; initParticle then finds
    // no pick in range and leaves the particles with zero size.
    return initWithTextureFirstLastQuadCapacity(t, 0, t ? t->quadsCount - 1 : 0, n);
}

void Particles::dealloc() {
    releaseAndNull(drawer);
    releaseAndNull(texture);
    ParticlesSystem::dealloc();
}

void Particles::initParticle(Particle* p) {
    ParticlesSystem::initParticle(p);
    // The random offset includes its bound: quads 4 to 7 give 4 plus 0..3.
    const int q = firstQuad + particleRandomInt(lastQuad - firstQuad);
    Quad2D texQuad;
    const Quad2D vertexQuad;
    p->width = p->height = 0;
    if (q >= 0 && q < texture->quadsCount) {
        texQuad = texture->quadTexCoords[static_cast<size_t>(q)];
        p->width = texture->quadRects[static_cast<size_t>(q)].width;
        p->height = texture->quadRects[static_cast<size_t>(q)].height;
    }
    drawer->setTextureQuadatVertexQuadatIndex(&texQuad, &vertexQuad, particleCount);
}

void Particles::onParticleUpdated(Particle* p, int i) {
    const float a = p->width * p->scale.x / 2;
    const float b = p->height * p->scale.y / 2;
    const float c = std::cos(p->rotation);
    const float s = std::sin(p->rotation);
    // Turns a corner offset about the particle's position, with rotation in radians: at a quarter
    // turn (a, -b) becomes (b, a).
    auto corner = [&](float dx, float dy) {
        return Vector(p->position.x + dx * c - dy * s, p->position.y + dx * s + dy * c);
    };
    Quad2D& v = drawer->vertexQuads[static_cast<size_t>(i)];
    v.tl = corner(-a, -b);
    v.tr = corner(a, -b);
    v.bl = corner(-a, b);
    v.br = corner(a, b);
    drawer->setColorAtIndex(p->color, i);
}

void Particles::onParticleRemoved(Particle*, int i) {
    // The base lowers particleCount only after this call, so the last live slot is still
    // particleCount - 1.
    const int last = particleCount - 1;
    if (i == last) {
        return;
    }
    const auto from = static_cast<size_t>(last);
    const auto to = static_cast<size_t>(i);
    drawer->vertexQuads[to] = drawer->vertexQuads[from];
    drawer->textureQuads[to] = drawer->textureQuads[from];
    drawer->colors[to] = drawer->colors[from];
}

void Particles::collectPictures(std::vector<Texture2D*>& into) {
    addPicture(into, texture);
    ParticlesSystem::collectPictures(into);
}

void Particles::draw() {
    preDraw();
    // withoutBatch matters only for quad by quad drawing; the single call path opens no batch.
    if (!drawQuadByQuad || withoutBatch) {
        drawer->drawNumberOfQuadsStartingFrom(particleCount, 0, drawQuadByQuad);
    } else {
        startBatchSingleTextureDrawing();
        drawer->drawNumberOfQuadsStartingFrom(particleCount, 0, true);
        finishBatchSingleTextureDrawing();
    }
    postDraw();
}
