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
#include "kaframework/widgets/AnimatedButton.h"

int Star::collectedInLevel = 0;
int Star::phaseCounter = 0;

namespace {

constexpr float kShineEvery = 20;

} // namespace

Star* Star::alloc() {
    return kaAlloc<Star>();
}

void Star::dealloc() {
    ContactListener::instance().removeContactBeginDelegate(this);
    CollectibleItem::dealloc();
}

Star* Star::initWith(GameScene* s, KaDictionary* attributes, unsigned long long starId) {
    KaDictionary* design = MasterGameDesign::designCopyFor("star");
    if (!design) {
        design = KaDictionary::create();
    }
    design->addEntriesFromDictionary(attributes);
    design::setText(design, "normalizeShape", "true");
    if (!s || !MovableBodyObject::initWith(s, design, starId)) {
        return nullptr;
    }
    attachB2Body(createBodyFor(s->world, design, nullptr));
    if (!body) {
        return nullptr;
    }
    ContactListener::instance().addContactBeginDelegate(this);
    collectorMask |= GameBody::Candy | GameBody::WalkingCandy | GameBody::Hero;

    BaseElement* visual = BaseElement::create();
    visual->setAnchors(HCENTER | VCENTER);
    if (FlashAnimation* tree = copyAnimationResource(kAnimationResource)) {
        tree->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        tree->setDelegate(this);
        tree->playTimeline(0);
        visual->addChild(tree);
        animation = tree;
    }
    // Neighbouring stars shine out of step.
    shineTimer = kShineEvery - 0.01f - static_cast<float>(phaseCounter % 3);
    ++phaseCounter;
    attachVisualElement(visual);
    kind = GameBody::Star;
    return this;
}

void Star::update(float dt) {
    MovableBodyObject::update(dt);
    shineTimer += dt;
}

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
        animation->visible = false;
    }
}

void Star::onCollect(GameBodyType collectorKind, bool) {
    if (GameScene* s = getScene()) {
        s->onStarCollected(isUnderWater(), collectorKind == GameBody::Hero);
    }
    const int sound = collectedInLevel == 0 ? kFirstSound : (collectedInLevel == 1 ? kSecondSound : kLaterSound);
    playSound(sound);
    ++collectedInLevel;
    if (animation) {
        animation->stopAllTimelines();
        animation->playTimeline(2);
    } else if (BaseElement* visual = getVisualElement()) {
        visual->visible = false;
    }
}

PROCESS_HOOK_RESET(ProcessHook::StarCounters, [] {
    Star::collectedInLevel = 0;
    Star::phaseCounter = 0;
})
