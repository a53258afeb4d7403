/*
 * Builds a collectible star as a body with a small tree of visuals, and drives its animation from
 * the ends of timelines. The visual carries the idle particles and a holder that scales up and
 * down; the holder carries the flash tree, whose delegate is the star. update advances the shine
 * clock, and timelineFinished reads it to choose between idle and shine. onCollect starts the
 * collect timeline, whose end hides the tree. Two static counters shared by the stars pick the
 * collection sound and set neighbours out of step.
 */
#include "game/elements/star/Star.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/ContactListener.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/AnimatedButton.h"

int Star::collectedInLevel = 0;
int Star::phaseCounter = 0;

namespace {

constexpr float kShineEvery = 20;
// The parts of the star's tree that glow: drawn ONE, ONE.
constexpr const char* kGlowParts[] = {"glow", "glow_1", "glow_1_1", "glow_2", "glow_3"};

// The effect, centred and visible, as a child of the element; null when the bundle lacks its file.
KaF::ParticleSystem::KaParticleSystem* starEffect(FxFactory::Fxname name, BaseElement* into) {
    FxFactory* effects = FxFactory::shared();
    if (!into || !effects->available(name)) {
        return nullptr;
    }
    KaF::ParticleSystem::KaParticleSystem* effect = effects->createCenteredFx(name, nullptr, nullptr, true);
    if (effect) {
        effect->visible = true;
        into->addChild(effect);
    }
    return effect;
}

// Scale 0.8, 1.0 after a third of the idle, 0.8 after another, over and over.
Timeline* breathingTimeline(float idleLength) {
    Timeline* t = Timeline::createWithMaxKeyFrames(3);
    t->addKeyFrame(KeyFrame::makeScale(0.8f, 0.8f, 1, 0));
    t->addKeyFrame(KeyFrame::makeScale(1, 1, 2, idleLength / 3));
    t->addKeyFrame(KeyFrame::makeScale(0.8f, 0.8f, 2, idleLength / 3));
    // One round lasts two thirds of the idle, 2 s for an idle of 3 s, so the breathing drifts
    // against the idle instead of repeating with it.
    t->loopType = TIMELINE_REPLAY;
    t->loopsLimit = -1;
    return t;
}

} // namespace

Star* Star::alloc() {
    return kaAlloc<Star>();
}

void Star::dealloc() {
    for (KaF::ParticleSystem::KaParticleSystem* effect : {idleParticles, collectParticles}) {
        if (effect) {
            effect->stopAndClear();
        }
    }
    ContactListener::instance().removeContactBeginDelegate(this);
    CollectibleItem::dealloc();
}

KaDictionary* Star::designFor(KaDictionary* attributes) {
    KaDictionary* design = MasterGameDesign::designCopyFor("star");
    if (!design) {
        design = KaDictionary::create();
    }
    // Added after the design's entries so that the node's values win; normalizeShape is set later
    // still, so a node cannot change it.
    design->addEntriesFromDictionary(attributes);
    design::setText(design, "normalizeShape", "true");
    setMovementKeys(design);
    return design;
}

Star* Star::initWith(GameScene* s, KaDictionary* attributes, unsigned long long starId) {
    KaDictionary* design = designFor(attributes);
    if (!s || !MovableBodyObject::initWith(s, design, starId)) {
        return nullptr;
    }
    attachB2Body(createBodyFor(s->world, design, nullptr));
    if (!body) {
        return nullptr;
    }
    ContactListener::instance().addContactBeginDelegate(this);
    // Adds to the mask with |= so that collectors set by the base class stay.
    collectorMask |= GameBody::Candy | GameBody::WalkingCandy | GameBody::Hero;

    BaseElement* visual = BaseElement::create();
    visual->setAnchors(HCENTER | VCENTER);
    breathing = BaseElement::create();
    breathing->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    visual->addChild(breathing);
    float idleLength = 0;
    if (FlashAnimation* tree = copyAnimationResource(kAnimationResource)) {
        tree->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        tree->setDelegate(this);
        for (const char* part : kGlowParts) {
            if (BaseElement* glow = tree->getChildWithName(KaString::createWithUtf8(part))) {
                glow->blendingMode = BLENDING_ADDITIVE;
            }
        }
        tree->playTimeline(0);
        breathing->addChild(tree);
        animation = tree;
        if (Timeline* idle = tree->getTimeline(0)) {
            idleLength = idle->getLength();
        }
    }
    // Neighbouring stars breathe, idle and shine out of step: the holder runs ahead by a third of the idle per
    // star built, taking the idle inside it along.
    float ahead = 0;
    if (idleLength > 0) {
        breathing->playTimeline(breathing->addTimeline(breathingTimeline(idleLength)));
        // With an idle of 3 s, successive stars start 0, 1 and 2 s ahead, and the fourth starts at
        // 0 again.
        ahead = idleLength * static_cast<float>(phaseCounter % 3) / 3;
        if (ahead > 0) {
            breathing->update(ahead);
        }
    }
    // Starts just short of the limit so that the first shine comes early. With an idle of 3 s, the
    // first star starts at 19.99 and shines when its first idle ends; the third starts at 17.99
    // with 1 s of idle left, reaches only about 18.99 and plays one more idle first.
    shineTimer = kShineEvery - 0.01f - ahead;
    ++phaseCounter;
    idleParticles = starEffect(FxFactory::star_part__idle, visual);
    attachVisualElement(visual);
    kind = GameBody::Star;
    return this;
}

void Star::update(float dt) {
    MovableBodyObject::update(dt);
    shineTimer += dt;
}

// Timeline 0 is the idle, 1 the shine and 2 the collect animation. The clock is looked at only
// when an idle ends, so a shine does not cut an idle short; after a shine the idle starts again.
// After the collect animation nothing is started.
void Star::timelineFinished(Timeline* timeline) {
    if (!animation) {
        return;
    }
    const int index = animation->getTimelineIndex(timeline);
    if (index == 0) {
        if (shineTimer >= kShineEvery) {
            animation->stopAllTimelines();
            animation->playTimeline(1);
            shineTimer = 0;
        } else {
            animation->playTimeline(0);
        }
    } else if (index == 1) {
        animation->playTimeline(0);
    } else if (index == 2) {
        // The tree and the idle particles stay until the collect animation has ended, not just
        // until the touch.
        animation->visible = false;
        if (idleParticles) {
            idleParticles->stopAndClear();
        }
    }
}

void Star::onCollect(GameBodyType collectorKind, bool) {
    if (GameScene* s = getScene()) {
        s->onStarCollected(isUnderWater(), collectorKind == GameBody::Hero);
    }
    // The counter is read before it goes up: the first star of a level plays 258, the second 259,
    // and the third and later ones 260.
    const int sound = collectedInLevel == 0 ? kFirstSound : (collectedInLevel == 1 ? kSecondSound : kLaterSound);
    playSound(sound);
    ++collectedInLevel;
    if (!collectParticles) {
        collectParticles = starEffect(FxFactory::star__collecting, getVisualElement());
    }
    if (animation) {
        // Stopping the idle or shine first leaves the collect timeline alone on the tree; its end
        // arrives in timelineFinished as index 2.
        animation->stopAllTimelines();
        animation->playTimeline(2);
    } else if (BaseElement* visual = getVisualElement()) {
        visual->visible = false;
    }
}

// Both counters are static and outlive the stars, so they need a reset of their own.
PROCESS_HOOK_RESET(ProcessHook::StarCounters, [] {
    Star::collectedInLevel = 0;
    Star::phaseCounter = 0;
})
