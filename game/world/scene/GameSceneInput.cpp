// Scene input: GameScene turns the level's raw touches into swipes that cut ropes, taps that elements take, and
// single and double taps for the gesture listeners, strokes that carve the modifiable terrains, and writes every
// gesture to the replay recorders. During a hint replay the player's touches go to the hint.

#include "common/classes/Local/General/State/CommonProps.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/replay/LwRecorder.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameCamera.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaKeepAlive.h"

#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <chrono>
#include <cmath>

namespace {

// NaN in either coordinate means "no position". It has to be tested with isnan, because NaN
// compares unequal even to itself.
bool isNone(const Vector& v) {
    return std::isnan(v.x) || std::isnan(v.y);
}

// The first touchable child, last to first, that takes the touch; the list may change under the call.
template <class Offer>
BaseElement* offerToChildren(KaArray<BaseElement>* children, Offer offer) {
    for (int i = children->lastIndex; i >= 0; --i) {
        // A child's handler may shrink the list. If the last index drops from 5 to 2 while i is 5,
        // the passes for 4 and 3 are skipped and the walk resumes at 2.
        if (i > children->lastIndex) {
            continue;
        }
        BaseElement* child = children->items[i];
        if (child && (child->touchFlags & TOUCH_FLAG_TOUCHABLE) && offer(child)) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

void SceneInput::reset() {
    gestureSerialCounter = 1;
    syntheticTouch = false;
    playStarted = false;
    for (FingerState& state : fingers) {
        state.startFrame = -1;
        state.handled = false;
    }
}

// After this the next move has no segment to cut along. It only stores its own position, and
// cutting resumes with the move after it.
void SceneInput::forgetPositions() {
    for (FingerState& state : fingers) {
        state.lastPosition = Vector(NAN, NAN);
    }
}

int64_t SceneInput::now() const {
    // A supplied clock must count microseconds like the fallback below, since both are compared
    // with kTapMicroseconds.
    if (touchClock) {
        return touchClock();
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Measured from press to press, so it must be asked before processTouchDown overwrites
// lastFingerZeroDown. Afterwards the difference would be zero and every press would count as
// double.
bool SceneInput::isDoubleTap(int64_t time) const {
    return time - lastFingerZeroDown < kTapMicroseconds;
}

bool SceneInput::isSingleTap(Vector at, int64_t time) const {
    return time - lastFingerZeroDown < kTapMicroseconds &&
           std::hypot(at.x - swipeStartPoint.x, at.y - swipeStartPoint.y) < kTapDistance;
}

void SceneInput::tellTap(bool doubleTap, float x, float y) const {
    // The loop runs over a local copy, so a listener that registers or unregisters during its
    // callback does not disturb it.
    const GestureManager listeners = gestureManager;
    for (GestureListener* listener : listeners) {
        if (doubleTap) {
            listener->onDoubleTap(x, y, 0);
        } else {
            listener->onSingleTap(x, y, 0);
        }
    }
}

void SceneInput::addSwipePoint(Vector level, int frame) {
    swipePoints.push_back({level.x, level.y, frame});
}

void GameScene::startPlay() {
    if (input.syntheticTouch || input.playStarted) {
        return;
    }
    // Set before the delegate is called, so a touch arriving from inside that call cannot report
    // the first touch twice.
    input.playStarted = true;
    timers.playRunning = true;
    if (delegate) {
        delegate->onFirstTouch();
    }
}

void GameScene::onRopeCut(int count) {
    if (GameStateListener* state = GameStateListener::installed()) {
        state->onRopesCut(count);
    }
    const Prop<int>& cut = CommonProps::COMMON_THIS_LEVEL_ROPES_CUT;
    // The property is a running total for the level: with 3 ropes already cut, a swipe through 2
    // more stores 5.
    cut.set(cut.get() + count);
}

bool GameScene::blockedByTutorialSensor() const {
    if (!objects.tutorialSensors) {
        return false;
    }
    for (SceneTutorialSensor* sensor : *objects.tutorialSensors) {
        if (sensor && sensor->blocksTouches()) {
            return true;
        }
    }
    return false;
}

Vector GameScene::levelOfTouch(float x, float y) const {
    // A replayed touch that carries its own level point bypasses the camera, so it lands on the
    // same spot of the level wherever the view is now.
    return input.syntheticTouch && !isNone(input.syntheticLevel) ? input.syntheticLevel
                                                                 : camera->screenToLevel(Vector(x, y));
}

bool GameScene::processTouchDown(float x, float y, int finger) {
    // A refused index is still reported as taken. The check must stay ahead of input.finger(),
    // which looks up the finger's state.
    if (!SceneInput::isFinger(finger)) {
        return true;
    }
    // The player's own touches in a hint replay only answer the hint: the replayed finger is the journal's alone (its
    // stroke, its position, whether it is down).
    if (replayMode && !input.syntheticTouch) {
        takenByReplay(0, x, y);
        return true;
    }
    KaKeepAlive alive(this);
    input.fingersDown.insert(finger);
    startPlay();
    SceneInput::FingerState& state = input.finger(finger);
    // Each press gets a fresh serial from a counter shared by all fingers. If press 1 carved
    // terrain and press 2 has not, didMorphTerrain answers for press 2 alone, even with the same
    // finger.
    state.gestureSerial = input.gestureSerialCounter++;
    const Vector level = levelOfTouch(x, y);
    if (finger == 0) {
        input.swipePoints.clear();
        input.addSwipePoint(level, frameCounter);
    }
    // The first argument is the phase: 0 down, 1 move, 2 up. The replay is asked before the
    // sensors, and a touch stopped here reaches neither the terrains, the children nor the
    // recorders.
    if (takenByReplay(0, x, y) || blockedByTutorialSensor()) {
        return true;
    }
    // One flag serves all fingers, and while it is set moves cut no ropes. It is read before
    // subtractPoint, which may change the ground at this very point.
    input.touchOnTerrain = pointOnTerrain(level);
    for (const auto& terrain : objects.modifiableTerrains) {
        terrain->subtractPoint(level, state.gestureSerial);
    }
    BaseElement* taker =
        offerToChildren(children, [&](BaseElement* child) { return child->processTouchDown(x, y, finger); });
    const bool taken = taker != nullptr;
    if (taken) {
        toRecorders([taker](LwRecorder& r) { r.addPauseTap(Vector(taker->x, taker->y)); });
    } else {
        input.swipeStartPoint = Vector(x, y);
    }
    // Kept in screen coordinates. Later moves convert it through the camera as it stands then, and
    // lastFrame tells the ropes since when to count their swing.
    state.lastPosition = Vector(x, y);
    state.lastFrame = frameCounter;
    // Only presses that no child took count towards a double tap. The time is renewed on each one,
    // so three quick presses report two double taps.
    if (finger == 0 && !taken) {
        const int64_t now = input.now();
        if (input.isDoubleTap(now)) {
            input.tellTap(true, x, y);
        }
        input.lastFingerZeroDown = now;
    }
    toRecorders([&](LwRecorder& r) { r.processTouchDown(level); });
    state.handled = taken;
    state.startFrame = frameCounter;
    return true;
}

bool GameScene::processTouchMove(float x, float y, int finger) {
    if (!SceneInput::isFinger(finger)) {
        return true;
    }
    if (replayMode && !input.syntheticTouch) {
        takenByReplay(1, x, y);
        return true;
    }
    KaKeepAlive alive(this);
    SceneInput::FingerState& state = input.finger(finger);
    const Vector level = levelOfTouch(x, y);
    // Decides whether the stroke meets terrain before a rope. The question is settled once the
    // stroke has cut a rope, carved, or been found on terrain. It needs the previous position, so
    // it comes before lastPosition moves on.
    if (!objects.modifiableTerrains.empty() && !state.ropeReached && !didMorphTerrain(finger) &&
        !input.touchOnTerrain) {
        input.touchOnTerrain = isNone(state.lastPosition) ? pointOnTerrain(level)
                                                          : terrainBeforeRope(camera->screenToLevel(state.lastPosition),
                                                                              state.lastFrame, level);
    }
    startPlay();
    if (finger == 0) {
        input.addSwipePoint(level, frameCounter);
    }
    if (takenByReplay(1, x, y) || blockedByTutorialSensor()) {
        return true;
    }
    // A stroke that has cut a rope stops carving until the finger lifts, which clears ropeReached.
    if (!state.ropeReached) {
        terrainStrokeTo(level, finger);
    }
    const bool taken =
        offerToChildren(children, [&](BaseElement* child) { return child->processTouchMove(x, y, finger); }) != nullptr;
    if (taken) {
        state.handled = true;
    } else if (!didMorphTerrain(finger) && !input.touchOnTerrain) {
        if (!isNone(state.lastPosition)) {
            const Vector from = camera->screenToLevel(state.lastPosition);
            if (fingerTraceSystem) {
                fingerTraceSystem->addCut(finger, from, level);
            }
            int cut = 0;
            for (SceneRope* rope : objects.liveRopes()) {
                // A swinging rope is met wherever it swept since the last sample: it may not slip between two.
                cut += rope->cutWithVector(from, level, state.lastFrame);
            }
            if (cut > 0) {
                onRopeCut(cut);
                state.ropeReached = true;
                state.handled = true;
                // This shadows the level-space point above: the pause swipe is recorded in screen
                // coordinates, at both ends.
                const Vector from = state.lastPosition;
                toRecorders([&](LwRecorder& r) { r.addPauseSwipe(from, Vector(x, y)); });
            }
        }
        // Only moves that no child took and that stay off the terrain get here, so the next
        // segment starts from the last such sample.
        state.lastPosition = Vector(x, y);
        state.lastFrame = frameCounter;
    }
    if (fingerTraceSystem) {
        fingerTraceSystem->processTouchMove(x, y, finger);
    }
    toRecorders([&](LwRecorder& r) { r.processTouchMove(level); });
    return true;
}

bool GameScene::processTouchUp(float x, float y, int finger) {
    if (!SceneInput::isFinger(finger)) {
        return true;
    }
    if (replayMode && !input.syntheticTouch) {
        takenByReplay(2, x, y);
        return true;
    }
    KaKeepAlive alive(this);
    SceneInput::FingerState& state = input.finger(finger);
    // The press is ended before the replay and sensor checks, so a lift that is blocked there
    // still leaves the finger up and able to carve again.
    input.fingersDown.erase(finger);
    state.ropeReached = false;
    if (!replayMode) {
        state.lastPosition = Vector(NAN, NAN);
    }
    if (takenByReplay(2, x, y) || blockedByTutorialSensor()) {
        return true;
    }
    input.touchOnTerrain = false;
    for (const auto& terrain : objects.modifiableTerrains) {
        terrain->requestCut();
    }
    BaseElement* taker =
        offerToChildren(children, [&](BaseElement* child) { return child->processTouchUp(x, y, finger); });
    const bool elementHandled = taker != nullptr;
    if (taker) {
        toRecorders([taker](LwRecorder& r) { r.addPauseTap(Vector(taker->x, taker->y)); });
    }
    const Vector point(x, y);
    // Both the press and the lift must be over the hero, so a swipe that merely ends on him does
    // not trigger an ability.
    if (!elementHandled && isTapOverGobbo(point, input.swipeStartPoint)) {
        // Every tap on the hero is the player's move, refused or not: a hint replay stops at the hero for it.
        toRecorders([&](LwRecorder& r) { r.addPauseTap(point); });
        // Taps alternate: one taken while an ability is active ends it, and the following one asks
        // for the next ability.
        if (abilities && abilities->hasActiveAbility()) {
            abilities->deactivateCurrentAbility();
        } else if (abilities) {
            abilities->activateNextAbility();
        }
    }
    // The second press of a double tap has renewed the press time, so its quick release counts
    // here too: two quick taps give single, double, single.
    if (finger == 0 && !input.syntheticTouch && !elementHandled && input.isSingleTap(point, input.now())) {
        input.tellTap(false, x, y);
    }
    if (fingerTraceSystem) {
        fingerTraceSystem->processTouchUp(x, y, finger);
    }
    const Vector level = levelOfTouch(x, y);
    toRecorders([&](LwRecorder& r) { r.processTouchUp(level); });
    if (finger == 0) {
        input.addSwipePoint(level, frameCounter);
        // The lift point is added first so that the path is complete. Points at frames 100, 104
        // and 109 are recorded as one swipe starting at frame 100.
        if (didMorphTerrain(0) && !input.swipePoints.empty()) {
            std::vector<LwRecorder::PathPoint> path;
            for (const SceneInput::TouchInfo& p : input.swipePoints) {
                path.push_back({p.x, p.y, p.frame});
            }
            toRecorders([&](LwRecorder& r) { r.addTouchSwipe(path, path.front().frame); });
        }
    }
    // Keeps a true set by the press or a move, even when no child takes the lift.
    state.handled = state.handled || elementHandled;
    return true;
}

bool GameScene::isTapOverGobbo(const Vector& a, const Vector& b) {
    auto onHero = [this](const Vector& screen) {
        const Vector level = camera->screenToLevel(screen);
        for (b2Fixture* fixture : queryForMultipleFixturesAt(world, level)) {
            SingleBodyObject* object = SingleBodyObject::objectOf(fixture->GetBody());
            if (object && object->kind == GameBody::Hero) {
                return true;
            }
        }
        // The player taps the hero as drawn: hands and tuft reach past the body.
        for (int i = 0; objects.heroes && i < objects.heroes->count(); ++i) {
            SceneHero* hero = objects.heroes->objectAt(i);
            if (hero && hero->isDrawnAt(level)) {
                return true;
            }
        }
        return false;
    };
    // Without a world nothing is queried and the answer is false.
    return world && onHero(a) && onHero(b);
}

// The serial stays until the finger's next press, so the answer still holds during the lift, where
// processTouchUp uses it to decide whether to record the path.
bool GameScene::didMorphTerrain(int finger) {
    if (!SceneInput::isFinger(finger)) {
        return false;
    }
    const int stroke = input.finger(finger).gestureSerial;
    for (const auto& terrain : objects.modifiableTerrains) {
        if (terrain->hasCarved(stroke)) {
            return true;
        }
    }
    return false;
}

void GameScene::makeHole(const Vector& point, float radius) {
    // The observer hears of the hole before any terrain changes.
    if (holeObserver) {
        holeObserver(point, radius);
    }
    for (const auto& terrain : objects.modifiableTerrains) {
        terrain->makeHole(point, radius);
    }
}

bool GameScene::pointOnTerrain(const Vector& level) const {
    for (const auto& terrain : objects.modifiableTerrains) {
        if (terrain->containsPoint(level)) {
            return true;
        }
    }
    return false;
}

void GameScene::terrainStrokeTo(const Vector& level, int finger) {
    const int stroke = input.finger(finger).gestureSerial;
    for (const auto& terrain : objects.modifiableTerrains) {
        terrain->strokeTo(level, stroke);
    }
}

namespace {

// Stops at the first terrain fixture on the ray.
class TerrainRayCastCallback : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) override {
        const SingleBodyObject* object = SingleBodyObject::objectOf(fixture->GetBody());
        // The kind is tested as a bit mask here, whereas the hero test compares it whole.
        if (object && (object->kind & GameBody::ModifiableTerrain)) {
            hit = true;
            // Box2D ends the cast on 0 and carries on along the full ray on 1. Fixtures come in no
            // fixed order, so only the fact of a hit can be relied on, not which one is nearest.
            return 0;
        }
        return 1;
    }
    bool hit = false;
};

} // namespace

// Tests each rope the segment would cut, but only as far as its crossing. On a stroke from 0 to
// 100 with a rope at 60, terrain at 40 counts and terrain at 80 does not. One rope with terrain in
// front of it is enough for true.
bool GameScene::terrainBeforeRope(const Vector& from, int sinceFrame, const Vector& to) {
    bool anyRope = false;
    for (SceneRope* rope : objects.liveRopes()) {
        Vector crossing;
        if (!rope->canBeCutWithVector(from, to, sinceFrame, &crossing)) {
            continue;
        }
        anyRope = true;
        const b2Vec2 a = toWorld(from);
        const b2Vec2 b = toWorld(crossing);
        // Box2D needs a ray of non-zero length, and the crossing may coincide with the start.
        if (world && (b - a).LengthSquared() > 0) {
            TerrainRayCastCallback callback;
            world->RayCast(&callback, a, b);
            if (callback.hit) {
                return true;
            }
        }
    }
    // With a rope reached freely the end point is ignored, so the swipe can still cut it even if
    // it finishes on terrain. With no rope on the way, the end point alone decides.
    return anyRope ? false : pointOnTerrain(to);
}
