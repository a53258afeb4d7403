/*
 * Shows each particle through an element cloned from a randomly chosen prototype. Initialisation
 * clones the prototypes and fills a pool; a birth moves one element from the pool into the child
 * slot of the new particle, updates copy the particle's state onto it, and a removal moves the
 * last child into the gap, mirroring what the base does with its particles.
 */
#include "kaframework/visual/ParticlesBaseElement.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/KaGLBatch.h"

namespace {

constexpr float kDegreesPerRadian = 57.29577951308232f;

} // namespace

ParticlesBaseElement* ParticlesBaseElement::initWithCapacity(int n) {
    if (!ParticlesSystem::initWithCapacity(n)) {
        return nullptr;
    }
    KaArray<BaseElement>* old = children;
    // Runs after the base init, which settles capacity, so the new child list has room for one
    // element per particle.
    children = kaAlloc<KaArray<BaseElement>>()->initWithCapacity(capacity);
    release(old);
    return this;
}

ParticlesBaseElement* ParticlesBaseElement::initWithBaseElementandCapacity(BaseElement* e, int n) {
    if (!e) {
        KaLog::error("ParticlesBaseElement: no prototype element");
        return nullptr;
    }
    KaArray<BaseElement>* list = KaArray<BaseElement>::create();
    list->addObject(e);
    return initWithBaseElementsandCapacity(list, n);
}

ParticlesBaseElement* ParticlesBaseElement::initWithBaseElementsandCapacity(KaArray<BaseElement>* list, int n) {
    if (!list || list->nonNullCount == 0) {
        KaLog::error("ParticlesBaseElement: no prototype elements");
        return nullptr;
    }
    if (!initWithCapacity(n)) {
        return nullptr;
    }
    releaseAndNull(prototypes);
    prototypes = kaAlloc<KaArray<BaseElement>>()->init();
    // Null entries are skipped, so the random index in newParticleElement ranges over real list
    // entries only; the check above ensures at least one.
    for (BaseElement* e : *list) {
        if (e) {
            prototypes->addObject(e->clone(true, true, false));
        }
    }
    initPool(capacity);
    return this;
}

BaseElement* ParticlesBaseElement::newParticleElement() {
    BaseElement* copy = prototypes->items[particleRandomInt(prototypes->count() - 1)]->clone(true, true, false);
    copy->parent = this;
    return copy;
}

void ParticlesBaseElement::initPool(int n) {
    for (int i = 0; i < n; ++i) {
        BaseElement* copy = newParticleElement();
        // The pool needs its own hold, because the copy arrives autoreleased.
        retain(copy);
        pool.push_back(copy);
    }
}

void ParticlesBaseElement::dealloc() {
    while (!pool.empty()) {
        BaseElement* e = pool.back();
        pool.pop_back();
        release(e);
    }
    releaseAndNull(prototypes);
    ParticlesSystem::dealloc();
}

void ParticlesBaseElement::initParticle(Particle* p) {
    BaseElement* e = nullptr;
    // Elements are not returned to the pool when particles die. With capacity 10 the first ten
    // births use prepared copies and the eleventh clones a new one. Autorelease gives up the
    // pool's hold late enough for the child list to take the element.
    if (!pool.empty()) {
        e = pool.back();
        pool.pop_back();
        autorelease(e);
    } else {
        e = newParticleElement();
    }
    children->setObjectAt(e, particleCount);
    ParticlesSystem::initParticle(p);
    p->width = e->width;
    p->height = e->height;
}

void ParticlesBaseElement::onParticleUpdated(Particle* p, int i) {
    BaseElement* e = children->items[i];
    if (!e) {
        return;
    }
    // Particles turn in radians, elements in degrees.
    e->rotation = p->rotation * kDegreesPerRadian;
    e->setPos(p->position);
    e->color = p->color;
    e->scaleX = p->scale.x;
    e->scaleY = p->scale.y;
}

void ParticlesBaseElement::onParticleRemoved(Particle*, int i) {
    const int last = particleCount - 1;
    if (last > children->lastIndex || i > last) {
        return;
    }
    // The link is cleared while the element is still in its slot, since another holder may keep it
    // alive; an element that has since got another parent is left alone.
    if (BaseElement* gone = children->items[i]; gone && gone->parent == this) {
        gone->parent = nullptr;
    }
    if (i != last) {
        // The slot's old element is released by the store; the moved one keeps the slot's hold.
        children->setObjectAt(children->items[last], i);
    }
    // The moved element now sits in two slots, and dropping the last one leaves it only at i. With
    // five particles and i = 1, child 4 goes to slot 1 and slot 4 is removed.
    children->removeObjectAtIndex(last);
}

void ParticlesBaseElement::draw() {
    if (batched) {
        startBatchSingleTextureDrawing();
    }
    preDraw();
    postDraw();
    if (batched) {
        finishBatchSingleTextureDrawing();
    }
}
