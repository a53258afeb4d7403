/*
 * Shows an ability as an animated picture with particle effects and turns a tap on it into
 * clickAction. The setters store the available, enabled and active flags, and updateState turns
 * these into timelines and effects. A press starts the appear timeline at once, while the release
 * decides between the action and a refusal. The busy flag holds off new presses while an
 * activation animation runs.
 */
#include "game/elements/abilities/AbilityButton.h"

#include "game/world/level/LevelTemplate.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"

namespace {

constexpr int8_t kCentre = HCENTER | VCENTER;

// The effect must be a particle system, since the cast is unchecked. Emitters are stopped as well
// as hidden, so that no new particles are made while the effect is off.
void setEmitting(BaseElement* effect, bool on) {
    if (!effect) {
        return;
    }
    effect->visible = on;
    auto* system = static_cast<KaF::ParticleSystem::KaParticleSystem*>(effect);
    if (!system->emitters) {
        return;
    }
    for (KaF::ParticleSystem::KaEmitter* emitter : *system->emitters) {
        if (emitter) {
            emitter->stopped = !on;
        }
    }
}

BaseElement* centredEffect(FxFactory::Fxname name, BaseElement* parent) {
    BaseElement* fx = FxFactory::shared()->createCenteredFx(name, parent, parent, true);
    if (fx) {
        fx->setAnchors(kCentre, kCentre);
        parent->addChild(fx);
    }
    return fx;
}

} // namespace

AbilityButton* AbilityButton::create(const AbilityTemplate& ability) {
    return autorelease(kaAlloc<AbilityButton>()->initWith(ability));
}

AbilityButton* AbilityButton::initWith(const AbilityTemplate& ability) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    // These numbers choose the scenes the picture is built from and later serve as its timeline
    // indexes, so they are set before the picture is created.
    blockScene = ability.blockedTimeline;
    inScene = ability.appearTimeline;
    outScene = ability.disappearTimeline;
    picture = FlashAnimation::createWithScenes(ability.hudResource, inScene, outScene, blockScene);
    if (picture) {
        picture->touchFlags = 0;
        for (const char* glow : {"glow_1", "glow_2"}) {
            if (BaseElement* part = picture->getChildWithName(KaString::createWithUtf8(glow))) {
                part->blendingMode = BLENDING_ADDITIVE;
            }
        }
        addChild(picture);
        // The blocked timeline gets no delegate, so the end of a refusal animation does not touch
        // busy.
        for (int id : {inScene, outScene}) {
            if (Timeline* t = picture->getTimeline(id)) {
                t->delegate = this;
            }
        }
        picture->setToInitialStateOfTimeline(inScene);
        setSize(Vector(picture->width, picture->height));
    }
    // The button takes its own touches: its touch zone must follow where it is drawn.
    touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    glowEffect = centredEffect(FxFactory::ability_btn, this);
    setEmitting(glowEffect.get(), false);
    idleEffect = centredEffect(FxFactory::ability_btn_idle_2, this);
    return this;
}

// The setters act only on a change, because updateState stops and resets timelines: setting the
// same value every frame would otherwise keep cutting the animation off.
void AbilityButton::setEnabled(bool value) {
    if (enabled != value) {
        enabled = value;
        updateState();
    }
}

void AbilityButton::setActive(bool value) {
    if (active != value) {
        active = value;
        updateState();
    }
}

void AbilityButton::setAvailable(bool value) {
    if (available != value) {
        available = value;
        updateState();
    }
}

// The order of the tests is the priority: unavailable wins over everything, then active with
// enabled, then active alone, then inactive.
void AbilityButton::updateState() {
    if (!available) {
        color = RGBAColor(1, 1, 1, 0.2f);
        setEmitting(glowEffect.get(), false);
        return;
    }
    if (active && enabled) {
        // A press has already started this timeline and noted it in currentTimeline, so an
        // activation that follows a tap neither restarts it nor sets busy.
        if (picture && !picture->isTimelineAtIndexPlaying(inScene) && currentTimeline != inScene) {
            picture->stopAllTimelines();
            picture->playTimeline(inScene);
            busy = true;
        }
        setEmitting(glowEffect.get(), true);
        setEmitting(idleEffect.get(), false);
        return;
    }
    // Active but disabled: the picture stops where it is, and the effects and busy keep their
    // values.
    if (active) {
        if (picture) {
            picture->stopAllTimelines();
        }
        return;
    }
    if (picture) {
        picture->stopAllTimelines();
    }
    setEmitting(glowEffect.get(), false);
    if (enabled) {
        if (picture) {
            picture->setToInitialStateOfTimeline(inScene);
        }
        // The timelines were stopped above, so busy is cleared here without waiting for
        // timelineFinished.
        busy = false;
    }
}

void AbilityButton::showDisabledFx() {
    if (picture) {
        picture->stopAllTimelines();
        picture->playTimeline(blockScene);
    }
    // The previous refusal effect is removed first, so quick repeated taps do not pile effects up;
    // the countdown also starts afresh with each refusal.
    if (refusalEffect) {
        removeChild(refusalEffect.get());
    }
    refusalEffect = centredEffect(FxFactory::ability_bloc, this);
    if (picture) {
        setSize(Vector(picture->width, picture->height));
    }
    refusalTime = kRefusalTime;
    playSound(kImpossibleSound);
}

void AbilityButton::update(float dt) {
    BaseElement::update(dt);
    if (refusalTime > 0) {
        refusalTime -= dt;
        if (refusalTime < 0 && refusalEffect) {
            removeChild(refusalEffect.get());
            // Clearing the reference keeps the next refusal from removing the same child a second
            // time.
            refusalEffect = nullptr;
        }
    }
}

void AbilityButton::timelineFinished(Timeline*) {
    busy = false;
}

bool AbilityButton::processTouchDown(float px, float py, int touchId) {
    if (touchId != 0 || !isInTouchZone(px, py)) {
        return false;
    }
    // The touch is still reported as handled, but pressed stays false, so the release that follows
    // does nothing. A disabled button passes this test on purpose: its refusal comes on release.
    if (!available || busy) {
        return true;
    }
    pressed = true;
    if (picture) {
        picture->stopAllTimelines();
        picture->playTimeline(inScene);
    }
    currentTimeline = inScene;
    return true;
}

bool AbilityButton::processTouchMove(float px, float py, int touchId) {
    if (touchId != 0 || !pressed) {
        return false;
    }
    if (isInTouchZone(px, py)) {
        return true;
    }
    // Sliding off cancels the press for good; sliding back on does not restore it, and a new touch
    // is needed.
    pressed = false;
    if (picture) {
        picture->setToInitialStateOfTimeline(inScene);
    }
    return false;
}

bool AbilityButton::processTouchUp(float px, float py, int touchId) {
    if (touchId != 0 || !pressed || !isInTouchZone(px, py)) {
        return false;
    }
    if (!enabled) {
        pressed = false;
        showDisabledFx();
        return true;
    }
    // Cleared before the action runs, so an action that sends touches of its own, as
    // AbilityBase::immitateGameAction does, does not meet a button that is still pressed.
    pressed = false;
    if (clickAction) {
        clickAction();
    }
    return true;
}
