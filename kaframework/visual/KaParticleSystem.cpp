#include "kaframework/visual/KaParticleSystem.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/Image.h"

#include <algorithm>
#include <cmath>

namespace KaF::ParticleSystem {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int8_t kCentre = HCENTER | VCENTER;

} // namespace

// ---- KaParticleSystem ----

KaParticleSystem* KaParticleSystem::create() {
    return autorelease(kaAlloc<KaParticleSystem>()->init());
}

KaParticleSystem* KaParticleSystem::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    releaseAndNull(emitters);
    emitters = kaAlloc<KaArray<KaEmitter>>()->init();
    activeEmitters = 0;
    return this;
}

void KaParticleSystem::dealloc() {
    releaseAndNull(emitters);
    BaseElement::dealloc();
}

void KaParticleSystem::stopAndClear() {
    if (emitters) {
        for (KaEmitter* emitter : *emitters) {
            if (emitter) {
                emitter->stopped = true;
                emitter->removeAllChildren();
            }
        }
    }
}

void KaParticleSystem::simulate(const SystemParams& params, BaseElement* anchor, BaseElement* particleParent,
                                bool restart) {
    KaKeepAlive alive(this);
    if (restart) {
        removeAllChildren();
        emitters->removeAllObjects();
        // The thrown-away emitters will never finish: they must not hold the count up.
        activeEmitters = 0;
    }
    for (const Ranged<EmitterParams>& layer : params.layers) {
        if (!layer.visible) {
            continue;
        }
        KaEmitter* emitter = KaEmitter::create();
        emitter->setAnchors(kCentre, parentAnchor);
        addChild(emitter);
        emitters->addObject(emitter);
        utility::weak<KaParticleSystem> system(this);
        emitter->onFinished = [system]() {
            KaParticleSystem* s = system.get();
            if (!s) {
                return;
            }
            if (--s->activeEmitters == 0 && s->onFinished) {
                KaKeepAlive keep(s);
                // A copy: the handler may replace itself.
                std::function<void()> finished = s->onFinished;
                finished();
            }
        };
        emitter->start(layer, anchor, particleParent);
        emitter->running = true;
        emitter->postponePending = true;
        ++activeEmitters;
        emitter->update(0);
    }
}

// ---- KaEmitter ----

KaEmitter* KaEmitter::create() {
    return autorelease(kaAlloc<KaEmitter>()->init());
}

KaEmitter* KaEmitter::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    particleParent = static_cast<BaseElement*>(this);
    return this;
}

void KaEmitter::dealloc() {
    anchorElement = nullptr;
    BaseElement::dealloc();
}

void KaEmitter::start(const EmitterParams& params, BaseElement* anchor, BaseElement* parentForParticles) {
    MinStdRandom& a = generatorA();
    emissionTime = params.emissionTime.draw(a);
    emissionDensity = params.emissionDensity.draw(a);
    emissionPostpone = params.emissionPostpone.draw(a);
    colorFormula = params.color.draw(a);
    emissionSize = params.emissionSize.draw(a);
    emissionPosition = params.emissionPosition.draw(a);
    layer = params;
    layer.imageId.value = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(params.imageId.value) + (kParticleAtlasResource << 16), INT32_MAX));

    particleParent = parentForParticles ? parentForParticles : static_cast<BaseElement*>(this);
    anchorElement = anchor;
    blendingMode = params.additive ? BLENDING_ADDITIVE : BLENDING_PREMULTIPLIED;
}

void KaEmitter::update(float dt) {
    KaKeepAlive alive(this);
    BaseElement::update(dt);
    if (stopped) {
        return;
    }
    if (running) {
        time += dt;
        setSize(emissionSize.simulate(time));
        color = colorFormula.simulate(time);
        if (postponePending && time >= emissionPostpone) {
            postponePending = false;
            time -= emissionPostpone;
            emittedIndex = -1;
        }
        if (!postponePending) {
            const int target = truncateToInt(emissionTime == 0 ? emissionDensity : time * emissionDensity);
            int emitted = 0;
            while (emittedIndex < target && emitted < kMaxEmissionsPerUpdate) {
                ++emittedIndex;
                ++emitted;
                emitParticle();
            }
            if (emittedIndex < target && !warnedOfDensity_) {
                warnedOfDensity_ = true;
                KaLog::warning("KaEmitter: more than %d particles due in one update, the rest follow later",
                               kMaxEmissionsPerUpdate);
            }
            if (time >= emissionTime && emissionTime >= 0) {
                running = false;
            }
        }
    }
    if (!running) {
        markedForRemoval = children->nonNullCount == 0;
        if (markedForRemoval && onFinished) {
            std::function<void()> finished = std::move(onFinished);
            onFinished = nullptr;
            finished();
        }
    }
}

void KaEmitter::emitParticle() {
    KaParticle* p = KaParticle::create();
    p->setAnchors(kCentre, parentAnchor);
    // A parent that is gone leaves the particles with the emitter.
    BaseElement* parentNow = particleParent.get() ? particleParent.get() : this;
    parentNow->addChild(p);
    // Inside its emitter the emitter's own blending already holds: setting it again per particle only read the
    // GL state back twice per particle per frame.
    p->blendingMode = parentNow == this ? BLENDING_AS_IT_IS : blendingMode;

    MinStdRandom& a = generatorA();
    p->lifetime = layer.lifetime.draw(a);
    p->imageId = layer.imageId.draw(a);
    p->colorFormula = layer.particleColor.draw(a);
    p->scaleFormula = layer.scale.draw(a);
    p->rotationFormula = layer.rotation.draw(a);
    p->positionFormula = layer.position.draw(a);
    p->drainPositionFormula = layer.drainPosition.draw(a);
    p->drainSpeedFormula = layer.drainSpeed.draw(a);

    Vector point = emissionPosition.simulate(time);
    if (BaseElement* anchor = anchorElement.get()) {
        point = point + anchor->getPos();
    }
    MinStdRandom& b = generatorB();
    const float direction = layer.initialDirection.draw(b);
    const float speed = layer.initialSpeed.draw(b);

    if (Image* picture = Image::createWithQuad(p->imageId)) {
        picture->setAnchors(kCentre, kCentre);
        // The picture has no timelines, commands or children of its own: nothing to update per frame.
        picture->updateable = false;
        p->addChild(picture);
        p->image = picture;
    }

    const double radians = direction * kPi / 180;
    Formula<Vector>& path = p->positionFormula;
    path.a1.x += static_cast<float>(std::cos(radians) * speed);
    path.a1.y -= static_cast<float>(std::sin(radians) * speed);
    p->age = 0;
    // The sine term starts from zero and the path from the emission point.
    path.a0.x = path.a0.x - path.a3.x * std::sin(path.a5.x) + point.x;
    path.a0.y = path.a0.y - path.a3.y * std::sin(path.a5.y) + point.y;
    p->visible = false;
    p->update(0);
}

void KaEmitter::postDraw() {
    // Emitters draw their particles back to front.
    restoreAndDrawChildren(true);
    if (blendingMode != BLENDING_AS_IT_IS && savedBlendingMode >= BLENDING_ALPHA &&
        savedBlendingMode <= BLENDING_ADDITIVE) {
        applyBlendingMode(savedBlendingMode);
    }
}

// ---- KaParticle ----

KaParticle* KaParticle::create() {
    return autorelease(kaAlloc<KaParticle>()->init());
}

KaParticle* KaParticle::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    return this;
}

void KaParticle::update(float dt) {
    // Without commands, timelines or a child to update or remove (its picture is not updateable), the element's
    // own update does nothing.
    const bool onlyPicture = children->nonNullCount == 0 || (children->lastIndex == 0 && children->items[0] == image &&
                                                             image && !image->updateable && !image->markedForRemoval);
    if (!scheduledCommands.empty() || currentTimelines->nonNullCount > 0 || !onlyPicture) {
        BaseElement::update(dt);
    }
    visible = true;
    if (lifetime == 0) {
        visible = false;
        markedForRemoval = true;
        return;
    }
    const float k = age / std::fabs(lifetime);
    const Vector p = positionFormula.simulate(age);
    const float s = drainSpeedFormula.simulate(age);
    const Vector q = drainPositionFormula.simulate(age);
    const float g = 1 - k * s / 100;
    setPos(Vector(s * (k * q.x) / 100 + p.x * g, p.y * g + s * (k * q.y) / 100));
    color = colorFormula.simulate(k);
    rotation = rotationFormula.simulate(age);
    setScale(scaleFormula.simulate(k));
    age += dt;
    if (age > lifetime && lifetime >= 0) {
        markedForRemoval = true;
    }
}

} // namespace KaF::ParticleSystem
