/*
 * Runs the tutorial hand as a small sequence driven by update, touches and the end of its
 * animation. Update counts the delay down, reveals the hand and starts its clip; the finished clip
 * calls back and is started again. A touch only sets a flag: the next update starts the fade, and
 * the next end of the clip marks the finger for removal.
 */
#include "game/elements/tutorial/TutorialFinger.h"

#include "game/world/geometry/DesignValues.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/widgets/AnimatedButton.h"

namespace {

constexpr int kFingerCentre = HCENTER | VCENTER;

float fingerAttribute(KaDictionary* node, const char* key) {
    return node ? design::number(node, key, 0) : 0;
}

} // namespace

TutorialFinger* TutorialFinger::allocAndAutorelease() {
    return kaAllocAndAutorelease<TutorialFinger>();
}

TutorialFinger* TutorialFinger::initWith(GameScene* owner, float px, float py, float wait, float angle, Type kind) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    // Level units are half design pixels.
    x = 2 * px;
    y = 2 * py;
    delay = wait;
    scene = owner;
    touched = false;
    shown = false;
    // The fade sits on the container and the clip on the visual inside it, so both can run at once
    // without sharing a timeline.
    container = BaseElement::create();
    container->setAnchors(kFingerCentre, kFingerCentre);
    Timeline* fade = Timeline::createWithMaxKeyFrames(2);
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 0, 0));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), 0, kFadeTime));
    container->addTimelinewithID(fade, 0);
    addChild(container);
    visual = copyAnimationResource(kVisual);
    if (visual) {
        visual->setAnchors(kFingerCentre, kFingerCentre);
        visual->setDelegate(this);
        // Alpha 0 hides the hand until update finds the delay used up.
        visual->color = RGBAColor(1, 1, 1, 0);
        container->addChild(visual);
        if (kind == SWIPE) {
            visual->translateX = kSwipeOffset;
        }
        visual->rotation = angle;
    }
    type = kind;
    touchEnabled = true;
    return this;
}

TutorialFinger* TutorialFinger::initWith(GameScene* owner, KaDictionary* node, Type kind) {
    return initWith(owner, fingerAttribute(node, "x"), fingerAttribute(node, "y"), fingerAttribute(node, "delay"),
                    fingerAttribute(node, "angle"), kind);
}

void TutorialFinger::update(float dt) {
    // Keeps the finger alive to the end of this call, since its members are still used after the
    // base update, which could lead to its release.
    KaKeepAlive alive(this);
    BaseElement::update(dt);
    delay -= dt;
    if (delay < 0 && !shown) {
        shown = true;
        if (visual) {
            visual->color = RGBAColor(1, 1, 1, 1);
            visual->playTimeline(loopTimeline());
        }
    }
    // The fading flag lets the fade start once, although touched stays set on later updates.
    if (touched && !fading) {
        container->playTimeline(0);
        fading = true;
        // Art without the animation never reports its end.
        if (!visual || !visual->getTimeline(loopTimeline())) {
            markedForRemoval = true;
        }
    }
}

int TutorialFinger::loopTimeline() const {
    // A tree without its own swipe animation shows the tap's.
    return type == SWIPE && visual && visual->getTimeline(1) ? 1 : 0;
}

bool TutorialFinger::processTouchDown(float, float, int) {
    if (!touchEnabled) {
        return false;
    }
    // While the delay is positive the hand has not been seen, so it goes at once. With the delay
    // used up but the hand not yet shown, the touch has no effect.
    if (delay > 0) {
        markedForRemoval = true;
    } else if (shown) {
        touched = true;
    }
    return false;
}

void TutorialFinger::timelineFinished(Timeline* t) {
    // Removal waits for the clip and not for the fade: a clip that ends 0.1 s after the fade began
    // cuts its 0.4 s short.
    if (touched) {
        markedForRemoval = true;
        return;
    }
    if (visual && t) {
        visual->playTimeline(loopTimeline());
    }
}
