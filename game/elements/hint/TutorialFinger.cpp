/*
 * Shows a hand animation after a delay and repeats it until the player touches the screen.
 * update() counts the delay down and starts the fade, processTouchDown() only records the touch,
 * and cycleEnded(), called when a timeline completes, either replays it or marks the finger for
 * removal. The fade runs on a container around the visual, so it does not disturb the visual's own
 * colour.
 */
#include "game/elements/hint/TutorialFinger.h"

#include "game/world/geometry/DesignValues.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/AnimatedButton.h"

TutorialFinger* TutorialFinger::initWith(GameScene* owner, float px, float py, float wait, float angle, Type kind) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    // Level units are doubled into design pixels: 120 becomes 240.
    x = 2 * px;
    y = 2 * py;
    delay = wait;
    scene = owner;
    type = kind;
    container = BaseElement::create();
    container->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    Timeline* fade = Timeline::createWithMaxKeyFrames(2);
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 0, 0));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), 0, kFadeSeconds));
    container->addTimeline(fade);
    addChild(container);
    visual = copyAnimationResource(kTreeResource);
    if (visual) {
        visual->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        // Transparent until update() finds the delay used up.
        visual->color = RGBAColor(1, 1, 1, 0);
        if (type == SWIPE) {
            visual->translateX = kSwipeShift;
        }
        visual->rotation = angle;
        utility::weak<BaseElement> self(this);
        for (int timeline : {0, 1}) {
            if (Timeline* t = visual->getTimeline(timeline)) {
                // The index is captured so that cycleEnded() replays the timeline that just ended.
                // The finger is held weakly in case it goes first.
                t->completion = [self, timeline](Timeline*) {
                    if (auto* finger = static_cast<TutorialFinger*>(self.get())) {
                        finger->cycleEnded(timeline);
                    }
                };
            }
        }
        container->addChild(visual);
    }
    touchEnabled = true;
    return this;
}

TutorialFinger* TutorialFinger::initWith(GameScene* owner, KaDictionary* node, Type kind) {
    return initWith(owner, design::number(node, "x", 0), design::number(node, "y", 0), design::number(node, "delay", 0),
                    design::number(node, "angle", 0), kind);
}

void TutorialFinger::update(float dt) {
    BaseElement::update(dt);
    delay -= dt;
    if (delay < 0 && !shown) {
        shown = true;
        if (visual) {
            visual->color = RGBAColor(1, 1, 1, 1);
            // A tree without its own swipe animation shows the tap's.
            visual->playTimeline(type == SWIPE && visual->getTimeline(1) ? 1 : 0);
        }
    }
    if (touched && !fading) {
        // The hand keeps animating while it fades; the fading flag stops later updates from
        // restarting the fade.
        container->playTimeline(0);
        fading = true;
    }
}

bool TutorialFinger::processTouchDown(float, float, int) {
    if (!touchEnabled) {
        return false;
    }
    if (delay > 0) {
        markedForRemoval = true;
    } else if (shown) {
        touched = true;
    }
    return false;
}

void TutorialFinger::cycleEnded(int timeline) {
    // Removal comes with the end of the cycle, not of the fade: a touch 0.1 seconds before the end
    // cuts the 0.4 second fade short.
    if (touched) {
        markedForRemoval = true;
    } else if (visual) {
        visual->playTimeline(timeline);
    }
}
