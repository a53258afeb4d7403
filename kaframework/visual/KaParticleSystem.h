#pragma once
// The data-driven particle effects. A KaParticleSystem is the effect element the caller adds to its tree;
// simulate() gives it one KaEmitter child per visible layer of a description, and each emitter spawns
// KaParticles (each drawing one image of the particle atlas) into itself or into another element. Emitters and
// particles remove themselves through the tree once they are done; the system calls onFinished when its last
// emitter of a run has finished. Everything runs from the element tree's update and draw, on the main thread.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ParticleEffectParams.h"

#include <functional>

class Image;

namespace KaF::ParticleSystem {

class KaEmitter;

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
    // The newest particle lowest; only the blend modes 0 to 3 are restored.
    void postDraw() override;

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
    bool warnedOfDensity_ = false;
};

class KaParticle : public BaseElement {
public:
    static KaParticle* create();

    KaParticle* init() override;
    const char* className() const override { return "KaParticle"; }
    void update(float dt) override;

    // 0 dies at once; negative never dies of age (its size still scales the age).
    float lifetime = 0;
    int imageId = 0;
    Formula<RGBAColor> colorFormula;
    Formula<float> scaleFormula;
    Formula<float> rotationFormula;
    Formula<Vector> positionFormula;
    Formula<Vector> drainPositionFormula;
    Formula<float> drainSpeedFormula;
    Image* image = nullptr; // its one child
    float age = 0;
};

} // namespace KaF::ParticleSystem
