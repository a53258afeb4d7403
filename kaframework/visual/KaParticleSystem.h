#pragma once
// The data-driven particle effects. A KaParticleSystem is the effect element the caller adds to its tree;
// simulate() gives it one KaEmitter child per visible layer of a description. An emitter keeps the particles it
// spawns for itself as plain data (EmitterParticle: updated in one loop, drawn as one run of quads of the particle
// atlas); particles it gives to another element are KaParticle elements there, each drawing one image. Emitters and
// particles go once they are done; the system calls onFinished when its last emitter of a run has finished.
// Everything runs from the element tree's update and draw, on the main thread.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ParticleEffectParams.h"
#include "kaframework/visual/render/Texture2D.h"

#include <functional>
#include <vector>

class Image;

namespace KaF::ParticleSystem {

class KaEmitter;

// What a particle draws at its birth, and its age: the same for a particle its emitter keeps and for a particle
// element.
struct ParticleCurves {
    // 0 dies at once; negative never dies of age (its size still scales the age).
    float lifetime = 0;
    int imageId = 0;
    Formula<RGBAColor> colorFormula;
    Formula<float> scaleFormula;
    Formula<float> rotationFormula;
    Formula<Vector> positionFormula;
    Formula<Vector> drainPositionFormula;
    Formula<float> drainSpeedFormula;
    float age = 0;
};

// A particle its emitter keeps: its curves and what its last update placed. Its picture is a quad of the particle
// atlas, drawn centred on it.
struct EmitterParticle : ParticleCurves {
    Vector pos;
    RGBAColor color{1, 1, 1, 1};
    float rotation = 0;
    float scale = 1;
    // Where the last draw placed it in its emitter (kept as an element keeps its drawX, drawY).
    Vector topLeft;
    // Null when the id names no loaded quad: the particle then draws nothing. Held by its emitter.
    Texture2D* texture = nullptr;
    int quad = 0;
    bool visible = false;
    // Dead: its slot is freed by the emitter's next update.
    bool markedForRemoval = false;
    // The slot holds a particle.
    bool used = false;
};

class KaParticleSystem : public BaseElement {
public:
    static KaParticleSystem* create();

    KaParticleSystem* init() override;
    void dealloc() override;
    const char* className() const override { return "KaParticleSystem"; }

    // Starts one emitter per visible layer. anchor (may be null; not retained: the effect is usually the anchor's own
    // child, and holding it made a cycle that never freed the screen) moves the emission point with it; particleParent
    // (may be null: each emitter itself) receives the particles. restart throws away a previous run's emitters and
    // their particles.
    void simulate(const SystemParams& params, BaseElement* anchor, BaseElement* particleParent, bool restart);
    // Stops every emitter and drops the particles in the effect (an idle glow that must vanish at once).
    void stopAndClear();

    KaArray<KaEmitter>* emitters = nullptr;
    int64_t activeEmitters = 0;
    std::function<void()> onFinished;
};

class KaEmitter : public BaseElement {
public:
    // Particles emitted by one update at most: a huge density cannot stall a frame.
    static constexpr int kMaxEmissionsPerUpdate = 2048;

    static KaEmitter* create();

    KaEmitter* init() override;
    void dealloc() override;
    const char* className() const override { return "KaEmitter"; }
    void update(float dt) override;
    // Its own particles, then its children, the newest lowest; only the blend modes 0 to 3 are restored.
    void postDraw() override;
    // The atlases of the particles it keeps and, while it runs, of those it will emit, then its children's.
    void collectPictures(std::vector<Texture2D*>& into) override;

    // The particles it keeps, and the one in a slot (null for a free slot or one past the end). Slots are reused
    // lowest first, as an element's child slots are.
    int particleCount() const { return liveParticles_; }
    const EmitterParticle* particleAt(int slot) const;
    // Drops the particles it keeps.
    void clearParticles();

    // The drawn values of one run and the layer's particle values, undrawn.
    void start(const EmitterParams& params, BaseElement* anchor, BaseElement* parentForParticles);

    // Set by game code to stop emitting; the emitter then never finishes.
    bool stopped = false;
    float emissionTime = 0;
    float emissionDensity = 0;
    float emissionPostpone = 0;
    Formula<RGBAColor> colorFormula;
    Formula<Vector> emissionSize;
    Formula<Vector> emissionPosition;
    // The layer, undrawn: its particle values, initial speed and direction are drawn for every particle. Its
    // image id's value includes the atlas resource.
    EmitterParams layer;
    bool running = false;
    bool postponePending = false;
    int emittedIndex = 0;
    float time = 0;
    utility::weak<BaseElement> particleParent; // not retained
    utility::weak<BaseElement> anchorElement;  // not retained
    std::function<void()> onFinished;

private:
    void emitParticle();
    EmitterParticle& newParticle();
    void updateParticles(float dt);
    void drawParticles();
    // The atlas textures its particles draw from, held while it lives.
    Texture2D* holdTexture(Texture2D* texture);

    std::vector<EmitterParticle> particles_;
    int liveParticles_ = 0;
    // No slot below it is free.
    size_t firstFreeSlot_ = 0;
    std::vector<utility::shared<Texture2D>> textures_;
    bool warnedOfDensity_ = false;
    bool warnedOfQuad_ = false;
};

// A particle given to another element than its emitter: an element with its curves and one picture.
class KaParticle : public BaseElement, public ParticleCurves {
public:
    static KaParticle* create();

    KaParticle* init() override;
    const char* className() const override { return "KaParticle"; }
    void update(float dt) override;

    Image* image = nullptr; // its one child
};

} // namespace KaF::ParticleSystem
