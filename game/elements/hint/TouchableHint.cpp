/*
 * Turns touches into hint answers and shows the player where to touch. The base class keeps two
 * flags between calls, touchDown and passedThrough, from which a touch up decides between released
 * and missed. The firefly classes add the animation, with timelineFinished() chaining its
 * timelines and sparks. The swipe variant also drives the scene's replay, letting it run while the
 * finger is in the circle. makeSceneHint() picks the class from the length of the request's path.
 */
#include "game/elements/hint/TouchableHint.h"

#include "game/world/scene/GameScene.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <cmath>
#include <string>
#include <vector>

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
    // Recorded for every action, even where the answer is NOTHING, because handleTouchUp() needs
    // it to tell a miss from a touch that began before the hint.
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
    // The finger has to enter the circle before leaving it counts. With radius 100 around (300,
    // 300), a move to (350, 300) sets the flag, and the next one to (410, 300), 110 away, answers
    // SWIPED_THROUGH.
    if (inside(px, py)) {
        passedThrough = true;
        return NOTHING;
    }
    return passedThrough ? SWIPED_THROUGH : NOTHING;
}

int TouchableHint::handleTouchUp(float px, float py) {
    // Copied before it is cleared: a release outside the circle is MISSED only if this hint saw
    // the finger go down, otherwise it is NOTHING.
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

HintParticles* HintParticles::initWithPos(Vector position) {
    if (!initWithFirstLastQuadCapacity(quadId(kResource, 1), quadId(kResource, 3), kSparks)) {
        return nullptr;
    }
    // Nothing is emitted continuously; the sparks come from startSystem(), so each further burst
    // needs another call.
    emissionRate = 0;
    duration = 0.3f;
    gravity = Vector(0, 0);
    emitPosition = position;
    positionVariance = Vector(5, 5);
    direction = 0;
    directionVariance = 360;
    speed = 200;
    speedVariance = 50;
    startScale = Vector(1.4f, 1.4f);
    endScale = startScale;
    // Lives run from about 0.5 to 0.9 seconds, and with speeds of 150 to 250 and no gravity a
    // spark travels roughly 75 to 225 units.
    life = 0.7f;
    lifeVariance = 0.2f;
    startColor = RGBAColor(1, 1, 1, 0.6f);
    endColor = RGBAColor(0, 0, 0, 0);
    blendingMode = BLENDING_ALPHA_ADDITIVE;
    startSystem(kSparks);
    return this;
}

namespace {

// The glowing parts of the firefly add their light to what lies under them.
void glowAdditively(BaseElement* tree) {
    std::vector<std::string> names = {"add_glow", "fx_spiral", "star_glow", "hint_glow"};
    // The numbers are padded to two digits: 9 gives sparkle_09, 10 gives sparkle_10. Names the
    // tree does not have are skipped below.
    for (int i = 1; i <= 11; ++i) {
        names.push_back((i < 10 ? "sparkle_0" : "sparkle_") + std::to_string(i));
    }
    for (const std::string& name : names) {
        if (BaseElement* part = tree->getChildWithName(KaString::createWithUtf8(name.c_str()))) {
            part->blendingMode = BLENDING_ADDITIVE;
        }
    }
}

} // namespace

FireflyTouchableHint* FireflyTouchableHint::initWith(float circleRadius, Vector position, float angle, int hintAction) {
    if (!TouchableHint::initWith(circleRadius, position, hintAction)) {
        return nullptr;
    }
    // The hint still answers touches when this is null; only the firefly is absent.
    visual = copyAnimationResource(kTreeResource);
    if (visual) {
        glowAdditively(visual);
        visual->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        visual->setDelegate(this);
        addChild(visual);
        if (BaseElement* container = visual->getChildWithName(KaString::createWithAscii("_container"))) {
            container->visible = false;
            // A second firefly, glowing in a loop, waits in the container.
            if (FlashAnimation* inner = copyAnimationResource(kTreeResource)) {
                if (BaseElement* glow = inner->getChildWithName(KaString::createWithAscii("add_glow"))) {
                    glow->blendingMode = BLENDING_ADDITIVE;
                }
                inner->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                if (Timeline* loop = inner->getTimeline(0)) {
                    loop->loopType = TIMELINE_REPLAY;
                }
                inner->playTimeline(0);
                container->addChild(inner);
            }
        }
        if (hintAction == TAP) {
            visual->playTimeline(kTapTimeline);
        } else if (hintAction == SWIPE) {
            // Converts radians to degrees and adds a quarter turn: angle 0 gives 90 degrees, half
            // of pi gives 180.
            visual->rotation = angle * 180 / kHintPi + 90;
            visual->playTimeline(kSwipeTimeline);
        } else {
            visual->playTimeline(kPassiveTimeline);
        }
    }
    // The sparks stand in the hint's own frame, at its centre.
    HintParticles* sparks = kaAlloc<HintParticles>();
    // On success the child list keeps the sparks and autorelease gives up the reference from
    // kaAlloc. On failure that reference is released at once and particles stays null.
    if (sparks->initWithPos(Vector(0, 0))) {
        particles = sparks;
        sparks->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        addChild(autorelease(sparks));
    } else {
        release(sparks);
    }
    return this;
}

void FireflyTouchableHint::timelineFinished(Timeline* t) {
    // Without the check on t, a null would match any timeline the tree lacks. The passive timeline
    // matches neither branch and is not restarted here.
    if (!visual || !t) {
        return;
    }
    if (t == visual->getTimeline(kSwipeTimeline)) {
        visual->playTimeline(kSwipeTimeline);
        if (particles) {
            particles->startSystem(HintParticles::kSparks);
        }
    } else if (t == visual->getTimeline(kTapTimeline)) {
        if (Timeline* loop = visual->getTimeline(kTapLoopTimeline)) {
            loop->loopType = TIMELINE_REPLAY;
        }
        visual->playTimeline(kTapLoopTimeline);
    }
}

FireflySwipeHint* FireflySwipeHint::initWith(GameScene* owner, const std::vector<SceneHintRequest::PathPoint>& swipe) {
    const Vector start = swipe.empty() ? Vector() : Vector(swipe.front().x, swipe.front().y);
    if (!FireflyTouchableHint::initWith(200, start, 0, SWIPE)) {
        return nullptr;
    }
    scene = owner;
    path = swipe;
    // An empty path leaves both frames at 0, so update() cycles without ever moving the firefly.
    firstFrame = currentFrame = path.empty() ? 0 : path.front().frame;
    lastFrame = path.empty() ? 0 : path.back().frame;
    return this;
}

void FireflySwipeHint::update(float dt) {
    FireflyTouchableHint::update(dt);
    if (pause > 0) {
        pause -= dt;
    }
    // While the finger is down or the rest lasts, the frame is held at the start, so the next
    // showing begins at the first point.
    if (touchDown || pause > 0) {
        currentFrame = firstFrame;
        return;
    }
    // With frames 0 to 100, the counter goes on to 159 with no point to match, which gives the 59
    // steps of rest, and 160 wraps to 0.
    if (currentFrame > lastFrame + kGapSteps) {
        currentFrame = firstFrame;
    }
    // The firefly runs along the recorded path in step time.
    for (const SceneHintRequest::PathPoint& point : path) {
        if (point.frame == currentFrame && visual) {
            // The visual is a child, so the point is made relative to the hint: with the hint at
            // (300, 200), point (340, 180) gives (40, -20).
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
        // Play may run up to the step before the last path frame. With lastFrame 90 and the
        // counter at 50, the replay resumes and the stop frame is 89; from 89 on, this no longer
        // resumes it. A lastFrame of 1 puts the stop at 0, which no counter from 0 up is below, so
        // that case always resumes.
        scene->replayStopFrame = lastFrame - 1;
        if (lastFrame == 1 || scene->frameCounter < lastFrame - 1) {
            scene->replayPaused = false;
            scene->dt = GameScene::kStep;
        }
        passedThrough = true;
    }
    // Unlike the base class this never answers SWIPED_THROUGH; a traced swipe is answered when the
    // finger lifts.
    return NOTHING;
}

int FireflySwipeHint::handleTouchUp(float px, float py) {
    const bool wasDown = touchDown;
    touchDown = false;
    pause = kPauseAfterTouch;
    if (inside(px, py) || passedThrough) {
        if (scene) {
            // Clears the stop frame and resumes, so the replay is not left halted where the trace
            // ended.
            scene->replayStopFrame = 0;
            scene->replayPaused = false;
            scene->dt = GameScene::kStep;
        }
        return RELEASED;
    }
    return wasDown ? MISSED : NOTHING;
}

SceneHint* makeSceneHint(GameScene* scene, const SceneHintRequest& request) {
    // Paths of up to two points use the request's position, radius, angle and action. Longer ones
    // take their place from the first point and are treated as swipes.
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
