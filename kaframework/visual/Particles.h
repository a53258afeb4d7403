#pragma once
// Particles: classic particles drawn as quads of one texture, all in one GL call with their own colours (or quad
// by quad in the current colour). Each new particle picks a random quad between firstQuad and lastQuad. The
// particles' quads live in a multi-image drawer element retained by the system; the texture is retained.

#include "kaframework/visual/ParticlesSystem.h"

class ImageMultiDrawerWithColors;
class Texture2D;

class Particles : public ParticlesSystem {
public:
    const char* className() const override { return "Particles"; }
    void dealloc() override;
    void draw() override;
    // Its texture: the quads' drawer is no child of it.
    void collectPictures(std::vector<Texture2D*>& into) override;
    void initParticle(Particle* p) override;
    void onParticleUpdated(Particle* p, int index) override;
    void onParticleRemoved(Particle* p, int index) override;

    // The quad's texture from the resources; null (logged) when it is not loaded.
    virtual Particles* initWithQuadCapacity(int quadId, int capacity);
    virtual Particles* initWithFirstLastQuadCapacity(int firstQuadId, int lastQuadId, int capacity);
    // Every quad of the texture.
    virtual Particles* initWithTextureCapacity(Texture2D* t, int capacity);
    // Quad ids are accepted: only their quad index counts.
    virtual Particles* initWithTextureFirstLastQuadCapacity(Texture2D* t, int first, int last, int capacity);

    ImageMultiDrawerWithColors* drawer = nullptr;
    Texture2D* texture = nullptr;
    int firstQuad = 0;
    int lastQuad = 0;
    bool drawQuadByQuad = false;
    bool withoutBatch = false;
};
