#include "game/elements/hint/TouchableHint.h"

#include "game/world/scene/GameScene.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <cmath>

namespace {

constexpr float kHintPi = 3.14159265358979f;

} // namespace

TouchableHint* TouchableHint::initWith(float circleRadius, Vector position, int hintAction) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    radius = circleRadius;
    action = hintAction;
    x = position.x;
    y = position.y;
    setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    return this;
}

bool TouchableHint::inside(float px, float py) const {
    return std::hypot(px - x, py - y) < radius;
}

int TouchableHint::handleTouchDown(float px, float py) {
    touchDown = true;
    if (action == SWIPE || action == PASSIVE) {
        return NOTHING;
    }
    if (action != TAP) {
        return FOREIGN_DOWN;
    }
    return inside(px, py) ? DOWN_INSIDE : NOTHING;
}

int TouchableHint::handleTouchMove(float px, float py) {
    if (action == TAP || action == PASSIVE) {
        return NOTHING;
    }
    if (action != SWIPE) {
        return FOREIGN;
    }
    if (inside(px, py)) {
        passedThrough = true;
        return NOTHING;
    }
    return passedThrough ? SWIPED_THROUGH : NOTHING;
}

int TouchableHint::handleTouchUp(float px, float py) {
    const bool wasDown = touchDown;
    touchDown = false;
    if (action == PASSIVE) {
        return NOTHING;
    }
    if (action == SWIPE) {
        return inside(px, py) || passedThrough ? RELEASED : (wasDown ? MISSED : NOTHING);
    }
    if (action == TAP) {
        return inside(px, py) ? RELEASED : (wasDown ? MISSED : NOTHING);
    }
    return MISSED;
}

FireflyTouchableHint* FireflyTouchableHint::initWith(float circleRadius, Vector position, float angle, int hintAction) {
    if (!TouchableHint::initWith(circleRadius, position, hintAction)) {
        return nullptr;
    }
    visual = copyAnimationResource(kTreeResource);
    if (!visual) {
        return this;
    }
    visual->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    addChild(visual);
    if (BaseElement* container = visual->getChildWithName(KaString::createWithAscii("_container"))) {
        container->visible = false;
    }
    if (hintAction == TAP) {
        visual->playTimeline(3);
    } else if (hintAction == SWIPE) {
        visual->rotation = angle * 180 / kHintPi + 90;
        visual->playTimeline(1);
    } else {
        visual->playTimeline(6);
    }
    return this;
}

FireflySwipeHint* FireflySwipeHint::initWith(GameScene* owner, const std::vector<SceneHintRequest::PathPoint>& swipe) {
    const Vector start = swipe.empty() ? Vector() : Vector(swipe.front().x, swipe.front().y);
    if (!FireflyTouchableHint::initWith(200, start, 0, SWIPE)) {
        return nullptr;
    }
    scene = owner;
    path = swipe;
    firstFrame = currentFrame = path.empty() ? 0 : path.front().frame;
    lastFrame = path.empty() ? 0 : path.back().frame;
    return this;
}

void FireflySwipeHint::update(float dt) {
    FireflyTouchableHint::update(dt);
    if (pause > 0) {
        pause -= dt;
    }
    if (touchDown || pause > 0) {
        currentFrame = firstFrame;
        return;
    }
    if (currentFrame > lastFrame + kGapSteps) {
        currentFrame = firstFrame;
    }
    // The firefly runs along the recorded path in step time.
    for (const SceneHintRequest::PathPoint& point : path) {
        if (point.frame == currentFrame && visual) {
            visual->x = point.x - x;
            visual->y = point.y - y;
        }
    }
    ++currentFrame;
}

int FireflySwipeHint::handleTouchMove(float px, float py) {
    if (action != SWIPE) {
        return TouchableHint::handleTouchMove(px, py);
    }
    if (inside(px, py) && scene) {
        scene->replayStopFrame = lastFrame - 1;
        if (lastFrame == 1 || scene->frameCounter < lastFrame - 1) {
            scene->replayPaused = false;
            scene->dt = GameScene::kStep;
        }
        passedThrough = true;
    }
    return NOTHING;
}

int FireflySwipeHint::handleTouchUp(float px, float py) {
    const bool wasDown = touchDown;
    touchDown = false;
    pause = kPauseAfterTouch;
    if (inside(px, py) || passedThrough) {
        if (scene) {
            scene->replayStopFrame = 0;
            scene->replayPaused = false;
            scene->dt = GameScene::kStep;
        }
        return RELEASED;
    }
    return wasDown ? MISSED : NOTHING;
}

SceneHint* makeSceneHint(GameScene* scene, const SceneHintRequest& request) {
    if (request.path.size() > 2) {
        FireflySwipeHint* hint = kaAlloc<FireflySwipeHint>();
        if (!hint->initWith(scene, request.path)) {
            release(hint);
            return nullptr;
        }
        return autorelease(hint);
    }
    FireflyTouchableHint* hint = kaAlloc<FireflyTouchableHint>();
    if (!hint->initWith(request.radius, request.position, request.angle, request.action)) {
        release(hint);
        return nullptr;
    }
    return autorelease(hint);
}
