/*
 * Drives a body along a smoothed path, and lets collectible items be caught once. initWith chooses
 * a movement mode from the design and works out the speed and braking distance; each update then
 * advances travelled, derives parameter from it and sets the body's velocity, so the physics step
 * does the moving. Cyclic paths run at constant speed, the other modes go through easedSpeed and
 * steerAlongPath. CollectibleItem reacts to the start of a contact and reports to its listeners.
 */
#include "game/world/scene/MovableBodyObject.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/LevelCost.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/ResourceProvider.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;
// The path dot picture: resource 197, quad 0.
constexpr int kPathDotQuad = 0xc50000;
} // namespace

MovableBodyObject* MovableBodyObject::initWith(GameScene* owner, KaDictionary* design, unsigned long long objectId) {
    if (!SingleBodyObject::initWith(owner, objectId)) {
        return nullptr;
    }
    showPath = design::flag(design, "showPath", false);
    // Writes into the caller's design, and comes before the path is created from that same design.
    setMovementKeys(design);
    mode = pendingMode = Still;
    KaString* pathText = design::text(design, "path");
    hasPath = pathText && pathText->length() > 0;
    if (hasPath) {
        const bool startOnContact = design::flag(design, "startOnContact", false);
        int chosen;
        if (design::flag(design, "cyclePath", false)) {
            retainInto(path, static_cast<SmoothPath*>(SmoothCyclePath::createWith(design)));
            chosen = Cyclic;
        } else {
            retainInto(path, SmoothPath::createWith(design));
            chosen = design::flag(design, "oneWay", false) ? OneWay : BackAndForth;
            easePhase = SpeedingUp;
        }
        // Written as a negated test so that a NaN length is refused too. The speed below is
        // divided by this length.
        if (!path || !(path->getSpline().length > 0)) {
            KaLog::warning("MovableBodyObject: the path of %s has no length; it stays still", className());
            chosen = Still;
        }
        (startOnContact ? pendingMode : mode) = chosen;
    }
    if (mode != Still || pendingMode != Still) {
        makePathDots();
        const float length = path->getSpline().length;
        // From here on speed is a share of the path per second: "speed" 2 on a path of length 400
        // gives 2 * 100 / 400 = 0.5, two seconds from end to end at full speed.
        speed = design::number(design, "speed", 0) * 100 / length;
        brakingDistance = 0;
        // Sums the braking curve of easedSpeed over one second in 60 steps, which comes to about
        // 0.34 * length * speed: some 68 for length 400 and speed 0.5.
        for (int j = 0; j < 60; ++j) {
            const float r = static_cast<float>(j) / 60;
            brakingDistance += length * speed * (1 - r) * (1 - r) / 60;
        }
    }
    direction = 1;
    return this;
}

void MovableBodyObject::setMovementKeys(KaDictionary* design) {
    if (!design) {
        return;
    }
    design::setText(design, "normalizeShape", "false");
    design::setText(design, "smoothFactor", "10");
    KaString* pathText = design::text(design, "path");
    // A cyclic path is also entered as the design's polygon, replacing a shape the design already
    // had.
    if (pathText && pathText->length() > 0 && design::flag(design, "cyclePath", false)) {
        design::setText(design, "polygon", pathText);
        design::setText(design, "shapeType", "polygon");
    }
}

void MovableBodyObject::addPathCost(LevelCost& cost, KaDictionary* design) {
    KaString* pathText = design::text(design, "path");
    if (pathText && pathText->length() > 0) {
        // Takes smoothFactor as the design has it, so setMovementKeys must have run on the design
        // for its 10 to be counted.
        cost.addPath(pathText, design::integer(design, "smoothFactor", 0));
    }
}

// Needs a path with a length, which initWith checks first. Without the texture the array stays
// empty and drawPath draws nothing.
void MovableBodyObject::makePathDots() {
    retainInto(pathDots, KaArray<Image>::create());
    if (!textureOfResource(kPathDotQuad >> 16)) {
        return;
    }
    const float length = path->getSpline().length;
    // One dot per 26 units: length 400 gives 15 dots at t = 0, 1/15 and so on to 14/15; below 26
    // the loop adds none.
    const int count = static_cast<int>(std::floor(length / 26));
    // Both fields are checked because a path that starts on contact still has its mode in
    // pendingMode.
    const bool cyclic = mode == Cyclic || pendingMode == Cyclic;
    auto addDot = [&](float t, float factor) {
        Image* dot = Image::createWithQuad(kPathDotQuad);
        if (!dot) {
            return;
        }
        const Vector d = path->getSpline().derivativeAt(t);
        dot->setAnchors(HCENTER | VCENTER);
        // Random sizes, 0.55 to 0.65 across and 0.55 to 0.75 along, keep the dots from looking
        // alike; factor shrinks and fades them together.
        dot->scaleX = static_cast<float>(55 + arc4random_uniform(11)) / 100 * factor;
        dot->scaleY = static_cast<float>(55 + arc4random_uniform(21)) / 100 * factor;
        // The quarter turn lays the picture's upright axis along the path.
        dot->rotation = std::atan2(d.y, d.x) * kRadiansToDegrees + 90;
        dot->color = RGBAColor(1, 1, 1, factor);
        const Vector p = pathPointAt(t);
        dot->setPos(p);
        pathDots->addObject(dot);
    };
    for (int j = 0; j < count; ++j) {
        float factor = 1;
        if (!cyclic) {
            // Dots near the ends of an open path are smaller and fainter: 0.6 at the end, about
            // 0.8 three dots in, full from the sixth on.
            const int edge = std::min(j, count - j);
            factor = edge > 5 ? 1.0f : 0.6f + 0.0666f * static_cast<float>(edge);
        }
        addDot(static_cast<float>(j) / static_cast<float>(count), factor);
    }
    // The loop stops short of t = 1, so the far turning point gets its own dot.
    if (mode == BackAndForth || pendingMode == BackAndForth) {
        addDot(1, 0.6f);
    }
}

void MovableBodyObject::dealloc() {
    releaseAndNull(path);
    releaseAndNull(pathDots);
    SingleBodyObject::dealloc();
}

// Spline points are relative to the path's own position, which is added here.
Vector MovableBodyObject::pathPointAt(float t) const {
    const Vector p = path->getSpline().pointAt(t);
    return Vector(p.x + path->x, p.y + path->y);
}

void MovableBodyObject::draw() {
    preDraw();
    postDraw();
}

void MovableBodyObject::drawPath() {
    if (!hasPath || !showPath || !pathDots) {
        return;
    }
    for (Image* dot : *pathDots) {
        if (dot) {
            dot->draw();
        }
    }
}

// Returns the speed for this step, as a share of the path per second, and advances the easing. It
// rises with the square of the time for one second (a quarter of full speed after half a second),
// cruises, then falls along the mirrored curve. One call can pass through several phases, so no
// step is lost at a change. It reads parameter as the previous update left it.
float MovableBodyObject::easedSpeed(float dt) {
    const float length = path->getSpline().length;
    // Mode 1 brakes for the end it is heading to; mode 2 only when the whole path is shorter than the braking.
    auto remaining = [&] {
        if (mode == OneWay) {
            return length;
        }
        return direction < 0 ? length * parameter : length * (1 - parameter);
    };
    const float t = phaseTime;
    if (easePhase == SpeedingUp) {
        if (t < 1) {
            phaseTime += dt;
            return speed * t * t;
        }
        easePhase = Cruising;
    }
    if (easePhase == Cruising) {
        if (!(remaining() < brakingDistance)) {
            return speed;
        }
        easePhase = SlowingDown;
        phaseTime = 0;
    }
    const float slowing = phaseTime;
    phaseTime += dt;
    // If the end is not reached within the second, the braking curve starts over from full speed;
    // update returns to SpeedingUp at the turn.
    if (phaseTime >= 1) {
        phaseTime = 0;
    }
    const float left = 1 - std::min(slowing, 1.0f);
    return speed * left * left;
}

void MovableBodyObject::steerAlongPath(float factor) {
    if (!body || body->GetType() == b2_staticBody) {
        return;
    }
    const float length = path->getSpline().length;
    const Vector d = path->getSpline().derivativeAt(parameter);
    const Vector p = pathPointAt(parameter);
    const b2Vec2 at = body->GetPosition();
    // The path's own velocity plus the body's distance from its place on the path, taken as a
    // speed: a body 10 units off is drawn back at 10 units per second, so drift does not build up.
    const b2Vec2 v(toWorld(d.x * factor * direction * length + (p.x - toDesign(at.x))),
                   toWorld(d.y * factor * direction * length + (p.y - toDesign(at.y))));
    // A NaN or infinite velocity is dropped and the body keeps its last one.
    if (v.IsValid()) {
        body->SetLinearVelocity(v);
    }
}

void MovableBodyObject::update(float dt) {
    SingleBodyObject::update(dt);
    if (mode == Still || !path) {
        return;
    }
    if (mode == Cyclic) {
        travelled += speed * dt;
        if (travelled > 1) {
            // Subtracting keeps the overshoot: 1.02 goes on from 0.02 instead of jumping back to
            // the start.
            travelled -= 1;
        }
        parameter = travelled;
        if (body && body->GetType() != b2_staticBody) {
            const Vector d = path->getSpline().derivativeAt(parameter);
            const float scale = toWorld(speed * direction * path->getSpline().length);
            const b2Vec2 v(d.x * scale, d.y * scale);
            if (v.IsValid()) {
                body->SetLinearVelocity(v);
            }
        }
        return;
    }
    const float factor = easedSpeed(dt);
    travelled += factor * dt;
    if (travelled >= 1) {
        if (mode == OneWay) {
            // The velocity must be cleared as well, since later updates return early and the body
            // would coast on.
            mode = Still;
            if (body && body->GetType() != b2_staticBody) {
                body->SetLinearVelocity(b2Vec2(0, 0));
            }
            return;
        }
        // travelled counts from 0 to 1 on each leg, whichever way it goes, so the overshoot
        // carries into the way back.
        travelled -= 1;
        direction = -direction;
        easePhase = SpeedingUp;
        phaseTime = 0;
    }
    // On the way back the parameter runs down: travelled 0.02 is the point 0.98.
    parameter = mode == OneWay || direction > 0 ? travelled : 1 - travelled;
    steerAlongPath(factor);
}

// Returns true just for the contact that catches the item. The item must be the second object of
// the pair, and the other's kind must share a bit with collectorMask.
bool CollectibleItem::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) {
    if (b != this || collected || (a->kind & collectorMask) == 0) {
        return false;
    }
    // Set before the listeners and onCollect run, so a further contact reported meanwhile cannot
    // catch it twice.
    collected = true;
    const GameBodyType collector = a->kind;
    notify([this, collector](RecordableObjectListener* listener) { listener->onStarCaught(this, collector); });
    onCollect(collector, false);
    return true;
}

void CollectibleItem::dumpObjectState(BodyState* state, int frame, bool) {
    if (!body || !state) {
        return;
    }
    // The position is in the physics world's units, not design units. Without a body, neither the
    // state nor the last saved values change.
    const b2Vec2 p = body->GetPosition();
    state->x = p.x;
    state->y = p.y;
    lastSavedFrame = frame;
    lastSavedX = p.x;
    lastSavedY = p.y;
}
