/*
 * Runs particle effects from a parsed description. simulate makes one emitter per visible layer,
 * and the emitter's update ages the particles it holds, works out how many are due and emits them,
 * into its own slots or as KaParticle children of another element. Both kinds share
 * drawParticleCurves and advanceParticle, so they move alike. A finished emitter calls its
 * onFinished, which lowers activeEmitters; at zero the system's own onFinished runs.
 */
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

// Draws a new particle's curves from the layer (generator A), then its start (generator B) from the emission
// point: the same for a particle its emitter keeps as for an element given to another parent.
void drawParticleCurves(ParticleCurves& p, const EmitterParams& layer, Vector point) {
    // The order of the draws is part of the result: moving, adding or dropping one changes the
    // numbers of those after it, in this particle and in later ones.
    MinStdRandom& a = generatorA();
    p.lifetime = layer.lifetime.draw(a);
    p.imageId = layer.imageId.draw(a);
    p.colorFormula = layer.particleColor.draw(a);
    p.scaleFormula = layer.scale.draw(a);
    p.rotationFormula = layer.rotation.draw(a);
    p.positionFormula = layer.position.draw(a);
    p.drainPositionFormula = layer.drainPosition.draw(a);
    p.drainSpeedFormula = layer.drainSpeed.draw(a);
    MinStdRandom& b = generatorB();
    const float direction = layer.initialDirection.draw(b);
    const float speed = layer.initialSpeed.draw(b);

    const double radians = direction * kPi / 180;
    Formula<Vector>& path = p.positionFormula;
    // Direction is in degrees and y grows downwards, hence the minus: direction 90 at speed 100
    // leaves a1.x practically unchanged and takes 100 off a1.y, a start straight up.
    path.a1.x += static_cast<float>(std::cos(radians) * speed);
    path.a1.y -= static_cast<float>(std::sin(radians) * speed);
    p.age = 0;
    // The sine term starts from zero and the path from the emission point.
    path.a0.x = path.a0.x - path.a3.x * std::sin(path.a5.x) + point.x;
    path.a0.y = path.a0.y - path.a3.y * std::sin(path.a5.y) + point.y;
}

struct ParticleLook {
    Vector pos;
    RGBAColor color;
    float rotation = 0;
    float scale = 1;
};

// A particle's place, colour, rotation and scale at its age.
ParticleLook lookAtAge(const ParticleCurves& p) {
    // k is the share of the life gone by, used by the colour and scale curves; the others take the
    // age itself. A negative lifetime gives a positive k that runs on past 1, and advanceParticle
    // keeps a zero lifetime away from this division.
    const float k = p.age / std::fabs(p.lifetime);
    const Vector at = p.positionFormula.simulate(p.age);
    const float s = p.drainSpeedFormula.simulate(p.age);
    const Vector q = p.drainPositionFormula.simulate(p.age);
    // The place is a blend of the path and the drain point q, with weight k * s / 100 on q. At
    // half the life and a drain speed of 100 both count 0.5; at k = 1 the particle is at q.
    const float g = 1 - k * s / 100;
    return {Vector(s * (k * q.x) / 100 + at.x * g, at.y * g + s * (k * q.y) / 100), p.colorFormula.simulate(k),
            p.rotationFormula.simulate(p.age), p.scaleFormula.simulate(k)};
}

// Shows and places a particle at its age, then ages it; false when it is dead (a zero lifetime dies unseen).
bool advanceParticle(ParticleCurves& p, float dt, ParticleLook& look) {
    if (p.lifetime == 0) {
        return false;
    }
    // Read before ageing: a particle of lifetime 1 updated by 0.5 is shown at ages 0, 0.5 and 1,
    // and dies in the update that takes its age to 1.5. Reaching the lifetime exactly is not yet
    // death.
    look = lookAtAge(p);
    p.age += dt;
    return !(p.age > p.lifetime && p.lifetime >= 0);
}

// A kept particle's update: shown and placed unless it dies unseen, marked once dead.
void refreshParticle(EmitterParticle& p, float dt) {
    ParticleLook look;
    const bool alive = advanceParticle(p, dt, look);
    p.visible = p.lifetime != 0;
    if (p.visible) {
        p.pos = look.pos;
        p.color = look.color;
        p.rotation = look.rotation;
        p.scale = look.scale;
    }
    p.markedForRemoval = !alive;
}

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
                // A stopped emitter leaves update before the finish check, so activeEmitters is
                // not lowered for it. A later simulate with restart sets the count back to zero.
                emitter->stopped = true;
                emitter->removeAllChildren();
                emitter->clearParticles();
            }
        }
    }
}

void KaParticleSystem::simulate(const SystemParams& params, BaseElement* anchor, BaseElement* particleParent,
                                bool restart) {
    // A finish handler can run inside the loop below, from update(0), and may drop the last
    // reference to this system.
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
        // Held weakly: a strong hold would make a cycle with the emitters the system keeps as
        // children.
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
        // Set before update(0): an emitter that is not running and has no particles marks itself
        // for removal in its first update.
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
    particles_.clear();
    textures_.clear();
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
    // The quad index sits in the low 16 bits and the atlas resource above them. The sum is made in
    // 64 bits and cut, because an overflowing int sum would be undefined.
    layer.imageId.value = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(params.imageId.value) + (kParticleAtlasResource << 16), INT32_MAX));

    particleParent = parentForParticles ? parentForParticles : static_cast<BaseElement*>(this);
    anchorElement = anchor;
    blendingMode = params.additive ? BLENDING_ADDITIVE : BLENDING_PREMULTIPLIED;
}

void KaEmitter::update(float dt) {
    // The finish handler at the end may release this emitter while update is still running.
    KaKeepAlive alive(this);
    BaseElement::update(dt);
    // Existing particles age before new ones are made, so a newborn is not aged by the dt of its
    // own update.
    updateParticles(dt);
    if (stopped) {
        return;
    }
    if (running) {
        time += dt;
        setSize(emissionSize.simulate(time));
        color = colorFormula.simulate(time);
        if (postponePending && time >= emissionPostpone) {
            postponePending = false;
            // The clock restarts at the end of the delay and keeps the remainder: a delay of 0.5
            // crossed at 0.8 leaves time at 0.3. A negative delay is crossed at once and puts the
            // clock ahead: -1 crossed at 0 gives time 1.
            time -= emissionPostpone;
            emittedIndex = -1;
        }
        if (!postponePending) {
            // With an emission time of zero the density is the target itself; otherwise it is a
            // rate per second. Indices run from 0 up to and including the target, so density 10
            // emits one particle at time 0 and two more by time 0.25, where 2.5 truncates to 2.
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
            // A negative emission time keeps the emitter running without end.
            if (time >= emissionTime && emissionTime >= 0) {
                running = false;
            }
        }
    }
    if (!running) {
        // Particles given to another parent count in neither number, so such an emitter can finish
        // while they still fly. Its own dead count until updateParticles frees them.
        markedForRemoval = children->nonNullCount == 0 && liveParticles_ == 0;
        if (markedForRemoval && onFinished) {
            std::function<void()> finished = std::move(onFinished);
            // Emptied before the call, so the handler runs once even if it leads back into update;
            // a moved-from function has no guaranteed state.
            onFinished = nullptr;
            finished();
        }
    }
}

void KaEmitter::emitParticle() {
    Vector point = emissionPosition.simulate(time);
    if (BaseElement* anchor = anchorElement.get()) {
        // The anchor's place is taken at birth: moving it later shifts the emission point but not
        // the particles already out.
        point = point + anchor->getPos();
    }
    // A parent that is gone leaves the particles with the emitter.
    BaseElement* parentNow = particleParent.get();
    if (!parentNow || parentNow == this) {
        // The reference points into particles_ and holds until the next newParticle, which may
        // grow the vector and move its contents.
        EmitterParticle& p = newParticle();
        drawParticleCurves(p, layer, point);
        p.texture = nullptr;
        p.quad = p.imageId & 0xffff;
        if (Texture2D* atlas = Image::textureOfQuad(p.imageId)) {
            // drawParticles indexes quadRects with this number, so a quad past the end leaves the
            // texture null and the particle lives unseen.
            if (p.quad < atlas->quadsCount) {
                p.texture = holdTexture(atlas);
            } else if (!warnedOfQuad_) {
                warnedOfQuad_ = true;
                KaLog::error("KaEmitter: quad %d of an atlas of %d quads; such particles show nothing", p.quad,
                             atlas->quadsCount);
            }
        }
        refreshParticle(p, 0);
        return;
    }

    KaParticle* p = KaParticle::create();
    p->setAnchors(kCentre, parentAnchor);
    parentNow->addChild(p);
    p->blendingMode = blendingMode;
    drawParticleCurves(*p, layer, point);
    if (Image* picture = Image::createWithQuad(p->imageId)) {
        picture->setAnchors(kCentre, kCentre);
        // The picture has no timelines, commands or children of its own: nothing to update per frame.
        picture->updateable = false;
        p->addChild(picture);
        p->image = picture;
    }
    p->visible = false;
    p->update(0);
}

EmitterParticle& KaEmitter::newParticle() {
    // The slots below firstFreeSlot_ are in use, so the search starts there. With 0, 1 and 3 in
    // use it takes 2 and moves the mark to 3; the next call steps over 3 and appends slot 4.
    size_t slot = firstFreeSlot_;
    while (slot < particles_.size() && particles_[slot].used) {
        ++slot;
    }
    if (slot == particles_.size()) {
        particles_.emplace_back();
    }
    firstFreeSlot_ = slot + 1;
    ++liveParticles_;
    EmitterParticle& p = particles_[slot];
    p.used = true;
    return p;
}

const EmitterParticle* KaEmitter::particleAt(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= particles_.size() || !particles_[static_cast<size_t>(slot)].used) {
        return nullptr;
    }
    return &particles_[static_cast<size_t>(slot)];
}

void KaEmitter::clearParticles() {
    particles_.clear();
    liveParticles_ = 0;
    firstFreeSlot_ = 0;
}

Texture2D* KaEmitter::holdTexture(Texture2D* texture) {
    for (const utility::shared<Texture2D>& held : textures_) {
        if (held.get() == texture) {
            return texture;
        }
    }
    textures_.emplace_back(texture);
    return texture;
}

void KaEmitter::updateParticles(float dt) {
    for (size_t i = 0; i < particles_.size(); ++i) {
        EmitterParticle& p = particles_[i];
        if (!p.used) {
            continue;
        }
        // The dead go one update after they died, as children do.
        if (p.markedForRemoval) {
            // The slot is flagged free, not erased, so the other particles keep their index, which
            // sets the draw order.
            p.used = false;
            --liveParticles_;
            firstFreeSlot_ = std::min(firstFreeSlot_, i);
            continue;
        }
        refreshParticle(p, dt);
    }
    // Free slots at the end are let go, so that a burst long gone costs nothing to walk.
    while (!particles_.empty() && !particles_.back().used) {
        particles_.pop_back();
    }
    firstFreeSlot_ = std::min(firstFreeSlot_, particles_.size());
}

void KaEmitter::drawParticles() {
    const Rectangle box{drawX, drawY, width, height};
    // Lower slots come out on top. The condition tests before it decrements, which lets the
    // unsigned index reach 0 and stop.
    for (size_t k = particles_.size(); k-- > 0;) {
        EmitterParticle& p = particles_[k];
        if (!p.used || !p.visible) {
            continue;
        }
        // Placed and drawn as a centred element of no size with a centred picture would be.
        p.topLeft = placedTopLeft(box, {parentAnchor, Vector(), p.pos, kCentre, Vector(), Vector()}, p.topLeft);
        if (!p.texture) {
            continue;
        }
        const bool transformed = p.rotation != 0 || p.scale != 1;
        if (transformed) {
            KaGLBatch::applyAndPushMatrix(elementMatrix(p.rotation, 0, 0, p.scale, p.scale, p.topLeft, Vector()));
        }
        const RGBAColor c = p.color;
        // Premultiplied by alpha to suit the blend modes that start picks: red 1, green 0.5 and
        // alpha 0.5 are pushed as 0.5, 0.25 and 0.5.
        KaGLBatch::applyAndPushColor({c.r * c.a, c.g * c.a, c.b * c.a, c.a});
        // The picture centred on a point of no size.
        const Rectangle& quad = p.texture->quadRects[static_cast<size_t>(p.quad)];
        // A 40 by 20 quad on the point 100, 50 is drawn from 80, 40.
        const Vector at(p.topLeft.x + quad.width * -0.5f, p.topLeft.y + quad.height * -0.5f);
        p.texture->drawQuadAtPoint(p.quad, at, false);
        KaGLBatch::popColor();
        if (transformed) {
            KaGLBatch::popMatrix();
        }
    }
}

void KaEmitter::collectPictures(std::vector<Texture2D*>& into) {
    for (const utility::shared<Texture2D>& held : textures_) {
        addPicture(into, held.get());
    }
    // A layer not started names no picture yet.
    if (running) {
        addPicture(into, Image::textureOfQuad(layer.imageId.value));
    }
    BaseElement::collectPictures(into);
}

void KaEmitter::postDraw() {
    // Emitters draw their particles back to front: those they keep under their own matrix and colour, as children.
    drawParticles();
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
    ParticleLook look;
    if (!advanceParticle(*this, dt, look)) {
        // Marked but still placed below, so a particle dying of age is shown one last time; a zero
        // lifetime has no look to place.
        markedForRemoval = true;
        if (lifetime == 0) {
            visible = false;
            return;
        }
    }
    setPos(look.pos);
    color = look.color;
    rotation = look.rotation;
    setScale(look.scale);
}

} // namespace KaF::ParticleSystem
