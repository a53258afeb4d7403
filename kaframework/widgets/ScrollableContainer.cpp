/*
 * Scrolls one content element behind a clipping window by changing the content's x and y, so a
 * scroll offset is the negated content position. A touch down is noted in delayedTouch until
 * update's timer, a quick release or a drag settles whether the content gets it. Drags go through
 * moveContainerBy, and the last applied movement becomes the velocity that update lets fade after
 * the release. Bounces and glides to scroll points go through moveToPointDeltaSpeed, which clears
 * that velocity, so coasting gives way to them. draw and postDraw do the clipping and keep the
 * positions of undrawn children current.
 */
#include "kaframework/widgets/ScrollableContainer.h"

#include "kaframework/core/platform/Device.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/ClipScope.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks a value as unset. NaN equals nothing, itself included, so it has to be tested with
// std::isnan, and a > comparison with it is false.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDegrees = 180.0f / 3.14159265358979f;

bool isNoTouch(Vector p) {
    return p.x == ScrollableContainer::kNoTouch.x && p.y == ScrollableContainer::kNoTouch.y;
}

// The angle of the vector in degrees, in 0..360.
float angleOf(Vector v) {
    float a = std::atan2(v.y, v.x) * kDegrees;
    // atan2 answers -180..180, so the negative half is shifted up: -90 becomes 270. A zero vector
    // comes out as 0 degrees.
    if (a < 0) {
        a += 360;
    }
    return a;
}

// What the element's postDraw does with its blending after its children.
void restoreBlending(BaseElement* e) {
    if (e->blendingMode == 7) {
        return;
    }
    if (e->blendingMode == 6) {
        requestBlending(true);
    }
    // A saved mode outside 0..5 leaves the current blending as it is.
    if (e->savedBlendingMode >= 0 && e->savedBlendingMode <= 5) {
        applyBlendingMode(e->savedBlendingMode);
    }
}

float lengthOf(Vector v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Draw positions of the element's whole subtree, for hit tests on children that are not drawn.
void placeSubtree(BaseElement* e) {
    // Parents are placed before their children, and empty slots in the list are passed over.
    calculateTopLeft(e, false);
    KaArray<BaseElement>* list = e->children;
    for (int i = 0; list && i <= list->lastIndex; ++i) {
        if (BaseElement* child = list->items[i]) {
            placeSubtree(child);
        }
    }
}

} // namespace

ScrollableContainer* ScrollableContainer::allocAndAutorelease() {
    return kaAllocAndAutorelease<ScrollableContainer>();
}

ScrollableContainer* ScrollableContainer::initWithWidthHeightContainer(float w, float h, BaseElement* content) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    const float density = Device::getDensity();
    touchState = 0;
    dragStartThresholdX = dragStartThresholdY = 0;
    edgeResistance = 2;
    overscrollMarginX = overscrollMarginY = 0;
    inertiaMultiplier = 50;
    inertiaWindow = 0.1f;
    dragScale = 1;
    snapWhileCoasting = bounceHorizontally = bounceVertically = false;
    // Finger distances scale with the density: at a density of 200 a drag has to pass 14 units to
    // count as a scroll, and one move event shifts the content by at most 140.
    cancelDistanceX = cancelDistanceY = 0.07f * density;
    maxDragStep = 0.7f * density;
    touchDelay = 0.1f;
    resetOnShow = true;
    childrenFirstDown = childrenFirstMove = childrenFirstUp = false;
    alwaysCancel = dragDisabled = false;
    // With both thresholds unset, a release without snapWhileCoasting looks for the nearest point
    // whatever the fling's direction.
    snapVelocityThresholdX = snapVelocityThresholdY = kNaN;
    lastTouch = kNoTouch;
    touchDownPoint = Vector(kNaN, kNaN);
    velocity = lastMoveDelta = accumulatedDrag = Vector();
    moveWindowTimer = 0;
    movingToScrollPoint = false;
    targetScrollPoint = previousTargetScrollPoint = -1;
    moveSpeedMultiplier = 1;
    scrollPoints.clear();
    // -1 stands for scroll points off and 0 for on but still empty, so code that needs a point
    // tests for more than 0.
    scrollPointCount = -1;
    delayedTouchPassed = false;
    delayTimer = 0;
    positionLimits = false;
    pendingTouchUps.clear();
    width = w;
    height = h;
    container = content ? content : BaseElement::create();
    container->parentAnchor = TOP | LEFT;
    // The base version is called by name: this class's own addChildwithID would already see a
    // container and add it to itself.
    BaseElement::addChildwithID(container, 0);
    touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    return this;
}

ScrollableContainer* ScrollableContainer::initWithWidthHeightContainerWidthHeight(float w, float h, float cw,
                                                                                  float ch) {
    BaseElement* content = BaseElement::create();
    content->width = cw;
    content->height = ch;
    return initWithWidthHeightContainer(w, h, content);
}

void ScrollableContainer::dealloc() {
    scrollPoints.clear();
    pendingTouchUps.clear();
    scrollPointReachedHandler = nullptr;
    scrollPointTargetedHandler = nullptr;
    BaseElement::dealloc();
}

// ---- children go into the container ----

void ScrollableContainer::addChildwithID(BaseElement* child, int id) {
    // Until init has set the container, children go to this element itself. Afterwards ids belong
    // to the container's list, so a child with id 0 does not clash with the container's own id 0.
    if (!container) {
        BaseElement::addChildwithID(child, id);
        return;
    }
    container->addChildwithID(child, id);
    // The anchor is set after the add and replaces the caller's choice, so child positions count
    // from the content's top left corner.
    if (child) {
        child->parentAnchor = TOP | LEFT;
    }
}

int ScrollableContainer::addChild(BaseElement* child) {
    if (!container) {
        return BaseElement::addChild(child);
    }
    int slot = container->addChild(child);
    if (child) {
        child->parentAnchor = TOP | LEFT;
    }
    return slot;
}

void ScrollableContainer::removeChildWithID(int id) {
    if (container) {
        container->removeChildWithID(id);
    }
}

void ScrollableContainer::removeChild(BaseElement* child) {
    if (container) {
        container->removeChild(child);
    }
}

BaseElement* ScrollableContainer::getChild(int id) {
    return container ? container->getChild(id) : nullptr;
}

BaseElement* ScrollableContainer::getChildWithName(const KaString* name) {
    return container ? container->getChildWithName(name) : nullptr;
}

int ScrollableContainer::childrenCount() {
    return container ? container->childrenCount() : 0;
}

// ---- scroll position ----

Vector ScrollableContainer::position() const {
    return container ? Vector(container->x, container->y) : Vector();
}

void ScrollableContainer::setPosition(Vector p) {
    if (container) {
        container->x = p.x;
        container->y = p.y;
    }
}

Vector ScrollableContainer::getScroll() {
    Vector p = position();
    return Vector(-p.x, -p.y);
}

// Jumps without the limits of moveContainerBy and ends any coasting or glide. A scroll of (0, 120)
// puts the content at y = -120.
void ScrollableContainer::setScroll(Vector s) {
    setPosition(Vector(-s.x, -s.y));
    velocity = Vector();
    movingToScrollPoint = false;
    targetScrollPoint = previousTargetScrollPoint = -1;
}

// An axis whose content is smaller than the window gives a negative value: content 100 in a window
// of 300 gives -200.
Vector ScrollableContainer::getMaxScroll() {
    return container ? Vector(container->width - width, container->height - height) : Vector();
}

void ScrollableContainer::provideScrollPosMaxScrollPosScrollCoeff(Vector* scroll, Vector* maxScroll,
                                                                  Vector* coefficient) {
    // Each output is optional and a null pointer skips it. The coefficient is content size over
    // window size, so content 900 in a window of 300 gives 3, and a window side of 0 gives 0
    // instead of a division by zero.
    if (scroll) {
        *scroll = getScroll();
    }
    if (maxScroll) {
        *maxScroll = getMaxScroll();
    }
    if (coefficient && container) {
        *coefficient = Vector(width != 0 ? container->width / width : 0, height != 0 ? container->height / height : 0);
    }
}

// The limits may shorten the movement. Answering the applied part means that a drag held by an
// edge leaves nothing for processTouchUp to turn into a fling.
Vector ScrollableContainer::moveContainerBy(Vector delta) {
    if (!container) {
        return Vector();
    }
    const Vector old = position();
    Vector p = old + delta;
    auto clampAxis = [](float value, bool bouncing, float margin, float window, float content) {
        if (bouncing) {
            // A margin of 0 leaves a bouncing axis unlimited here, and update pulls it back later.
            // Window 100, content 300 and margin 20 allow -220..20. The inner min keeps the lower
            // bound from passing the upper one, which std::clamp requires.
            return margin > 0 ? std::clamp(value, std::min(window - content - margin, margin), margin) : value;
        }
        if (content < window) {
            return 0.0f;
        }
        // Window 100 and content 300 allow -200..0: at -200 the content's far edge meets the
        // window's.
        return std::clamp(value, window - content, 0.0f);
    };
    p.x = clampAxis(p.x, bounceHorizontally, overscrollMarginX, width, container->width);
    p.y = clampAxis(p.y, bounceVertically, overscrollMarginY, height, container->height);
    if (positionLimits) {
        // These limits come last and so win over the edges above. A maximum below the minimum is
        // raised to it, since std::clamp needs ordered bounds.
        p.x = std::clamp(p.x, minimumPosition.x, std::max(minimumPosition.x, maximumPosition.x));
        p.y = std::clamp(p.y, minimumPosition.y, std::max(minimumPosition.y, maximumPosition.y));
    }
    setPosition(p);
    return p - old;
}

// Splits speed * dt over the axes in proportion to their distances, so the path is straight: from
// (0, 0) to (30, 40) at speed 100 for 0.1 s moves 6 and 8. No edge limits apply here.
void ScrollableContainer::moveToPointDeltaSpeed(Vector point, float dt, float speed) {
    velocity = Vector();
    const Vector p = position();
    const Vector d = point - p;
    const float length = lengthOf(d);
    if (length == 0) {
        return;
    }
    auto step = [](float from, float to, float amount) {
        // Landing exactly on the target, never past it, lets update compare the position with the
        // scroll point for equality.
        if (std::fabs(to - from) <= amount) {
            return to;
        }
        return from + (to > from ? amount : -amount);
    };
    setPosition(Vector(step(p.x, point.x, std::fabs(d.x / length) * speed * dt),
                       step(p.y, point.y, std::fabs(d.y / length) * speed * dt)));
}

// ---- scroll points ----

void ScrollableContainer::turnScrollPointsOnWithCapacity(int capacity) {
    // Earlier points are thrown away and the slots start at (0, 0). A negative capacity counts as
    // 0.
    scrollPoints.assign(static_cast<size_t>(std::max(capacity, 0)), Vector());
    scrollPointCount = 0;
}

void ScrollableContainer::addScrollPointAtXYwithID(float px, float py, int index) {
    if (index < 0 || index >= static_cast<int>(scrollPoints.size())) {
        KaLog::error("ScrollableContainer: scroll point %d is beyond the capacity %d", index,
                     static_cast<int>(scrollPoints.size()));
        return;
    }
    // Stored negated, as a content position that setPosition can take directly.
    scrollPoints[static_cast<size_t>(index)] = Vector(-px, -py);
    // The count follows the highest index: setting index 3 first gives 4, and the unset slots 0 to
    // 2 then count as points at (0, 0).
    if (index >= scrollPointCount) {
        scrollPointCount = index + 1;
    }
}

int ScrollableContainer::addScrollPointAtXY(float px, float py) {
    const int index = std::max(scrollPointCount, 0);
    addScrollPointAtXYwithID(px, py, index);
    return index;
}

int ScrollableContainer::getTotalScrollPoints() {
    return scrollPointCount;
}

Vector ScrollableContainer::getScrollPoint(int index) {
    if (index < 0 || index >= scrollPointCount) {
        KaLog::error("ScrollableContainer: no scroll point %d", index);
        return Vector();
    }
    return scrollPoints[static_cast<size_t>(index)];
}

void ScrollableContainer::reachedScrollPoint(int index) {
    // A listener may drop the last reference to this element, so it is kept alive until both have
    // run.
    KaKeepAlive alive(this);
    if (delegate) {
        delegate->scrollPointReached(this, index);
    }
    if (scrollPointReachedHandler) {
        // The copy keeps the callable intact if it replaces or clears scrollPointReachedHandler
        // while it runs.
        auto handler = scrollPointReachedHandler;
        handler(index);
    }
}

void ScrollableContainer::targetedScrollPoint(int index) {
    KaKeepAlive alive(this);
    if (delegate) {
        delegate->scrollPointTargeted(this, index);
    }
    if (scrollPointTargetedHandler) {
        auto handler = scrollPointTargetedHandler;
        handler(index);
    }
}

void ScrollableContainer::placeToScrollPoint(int index) {
    if (index < 0 || index >= scrollPointCount) {
        KaLog::error("ScrollableContainer: no scroll point %d to place at", index);
        return;
    }
    velocity = Vector();
    setPosition(scrollPoints[static_cast<size_t>(index)]);
    movingToScrollPoint = false;
    targetScrollPoint = -1;
    previousTargetScrollPoint = index;
    // Called last, so that a move started by a listener is not overwritten by the resets above.
    reachedScrollPoint(index);
}

void ScrollableContainer::moveToScrollPointmoveMultiplier(int index, float multiplier) {
    if (scrollPointCount <= 0) {
        return;
    }
    index = std::clamp(index, 0, scrollPointCount - 1);
    movingToScrollPoint = true;
    targetScrollPoint = index;
    moveSpeedMultiplier = multiplier;
    // A repeated call for the same target stays quiet. Arriving resets previousTargetScrollPoint,
    // after which the same index is announced again.
    if (index != previousTargetScrollPoint) {
        targetedScrollPoint(index);
    }
    previousTargetScrollPoint = index;
}

void ScrollableContainer::startMovingToSpointInDirection(Vector direction) {
    // Set before the search, because the search clears it when it finds nothing. Forgetting the
    // previous target makes a found point be announced even if it is the same as before.
    movingToScrollPoint = true;
    targetScrollPoint = previousTargetScrollPoint = -1;
    calculateNearsetScrollPointInDirection(direction);
}

// Takes the nearest point within 90 degrees of the direction, or else the nearest one overall.
// Points the content cannot scroll to are left out: with window 100 and content 300 only x from
// -200 to 0 qualifies. Besides answering the index it sets the target and glide speed, announces a
// new target and may clear the velocity.
int ScrollableContainer::calculateNearsetScrollPointInDirection(Vector direction) {
    if (!container || scrollPointCount <= 0) {
        targetScrollPoint = -1;
        movingToScrollPoint = false;
        return -1;
    }
    const Vector p = position();
    // The positions the container can take; an axis whose content fits the window stays at 0.
    const float minX = std::min(width - container->width, 0.0f);
    const float minY = std::min(height - container->height, 0.0f);
    const bool anyDirection = direction.x == 0 && direction.y == 0;
    const float a = angleOf(direction);
    auto choose = [&](bool directed) {
        int best = -1;
        float bestDistance = 0;
        for (int i = 0; i < scrollPointCount; ++i) {
            const Vector s = scrollPoints[static_cast<size_t>(i)];
            if (s.x > 0 || s.x < minX || s.y > 0 || s.y < minY) {
                continue;
            }
            if (directed) {
                // The shorter way round the circle: 350 and 10 degrees lie 20 apart.
                float diff = std::fabs(angleOf(s - p) - a);
                diff = std::min(diff, 360 - diff);
                if (diff > 90) {
                    continue;
                }
            }
            const float distance = lengthOf(s - p);
            // Strictly less, so the lower index wins between points at equal distance.
            if (best == -1 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    };
    int found = choose(!anyDirection);
    if (found == -1 && !anyDirection) {
        found = choose(false);
    }
    // A new target ends the coasting first; the glide's speed below reads the velocity that is left, so a fling
    // that changed the target glides at the base speed rather than at its own.
    if (!snapWhileCoasting && found != targetScrollPoint) {
        velocity = Vector();
    }
    targetScrollPoint = found;
    if (found == -1) {
        // Nothing within reach: no glide.
        movingToScrollPoint = false;
        return -1;
    }
    if (found != previousTargetScrollPoint) {
        targetedScrollPoint(found);
    }
    float d = angleOf(velocity) - angleOf(scrollPoints[static_cast<size_t>(found)] - p);
    while (d < 0) {
        d += 360;
    }
    while (d >= 360) {
        d -= 360;
    }
    // Only a d below 90 makes use of the velocity: a length of 1000 gives 2, and 500 or less gives
    // 1.
    moveSpeedMultiplier = d < 90 ? std::max(1.0f, lengthOf(velocity) / 500) : 0.5f;
    previousTargetScrollPoint = found;
    return found;
}

// ---- frame ----

void ScrollableContainer::onViewShown() {
    BaseElement::onViewShown();
    // A held touch or a waiting release from an earlier showing must not reach the content now.
    delayTimer = 0;
    delayedTouchPassed = false;
    pendingTouchUps.clear();
    velocity = Vector();
    if (resetOnShow) {
        setScroll(Vector());
    }
}

bool ScrollableContainer::passDown(float px, float py, int touchId) {
    return container && (container->touchFlags & TOUCH_FLAG_TOUCHABLE) && container->processTouchDown(px, py, touchId);
}

void ScrollableContainer::update(float dt) {
    KaKeepAlive alive(this);
    BaseElement::update(dt);
    if (!container) {
        return;
    }
    if (delayTimer > 0) {
        delayTimer -= dt;
        if (delayTimer <= 0) {
            delayedTouchPassed = true;
            // Content that takes the touch ends the drag state, so later moves go to it and no
            // longer scroll.
            if (passDown(delayedTouch.x, delayedTouch.y, delayedTouchId)) {
                touchState = 0;
            }
        }
    }
    if (!pendingTouchUps.empty()) {
        // Due releases are first taken out of the list, because processTouchUp may run code that
        // changes pendingTouchUps and would upset the iteration.
        std::vector<PendingTouchUp> due;
        for (auto it = pendingTouchUps.begin(); it != pendingTouchUps.end();) {
            it->delay -= dt;
            if (it->delay <= 0) {
                due.push_back(*it);
                it = pendingTouchUps.erase(it);
            } else {
                ++it;
            }
        }
        for (const PendingTouchUp& up : due) {
            container->processTouchUp(up.x, up.y, up.touchId);
        }
    }
    // The bounce waits while a finger holds the content. 20 units past the edge give 5 * 20 + 50 =
    // 150 units per second, and the constant part keeps the last stretch from creeping.
    if (touchState == 0) {
        const float lx = width - container->width;
        const float ly = height - container->height;
        if (bounceHorizontally) {
            const float px = container->x;
            // The px < 0 test matters for content narrower than the window: lx is then positive,
            // and content resting at 0 would otherwise be pulled towards it.
            if (px > 0) {
                moveToPointDeltaSpeed(Vector(0, container->y), dt, kBounceFactor * std::fabs(px) + kBounceBase);
            } else if (px < 0 && px < lx) {
                moveToPointDeltaSpeed(Vector(lx, container->y), dt, kBounceFactor * std::fabs(lx - px) + kBounceBase);
            }
        }
        if (bounceVertically) {
            const float py = container->y;
            if (py > 0) {
                moveToPointDeltaSpeed(Vector(container->x, 0), dt, kBounceFactor * std::fabs(py) + kBounceBase);
            } else if (py < 0 && py < ly) {
                moveToPointDeltaSpeed(Vector(container->x, ly), dt, kBounceFactor * std::fabs(ly - py) + kBounceBase);
            }
        }
    }
    if (movingToScrollPoint) {
        if (targetScrollPoint < 0 || targetScrollPoint >= scrollPointCount) {
            movingToScrollPoint = false;
            targetScrollPoint = -1;
        } else {
            const Vector point = scrollPoints[static_cast<size_t>(targetScrollPoint)];
            // The glide slows as it nears the point: 200 units away gives 800 per second at
            // multiplier 1, and from 25 units on it stays at 100 so that it arrives.
            const float speed = std::max(4 * lengthOf(point - position()) * moveSpeedMultiplier, 100.0f);
            moveToPointDeltaSpeed(point, dt, speed);
            if (position() == point) {
                // The glide's state is cleared before the listeners run, so one of them can start
                // the next move.
                const int reached = targetScrollPoint;
                movingToScrollPoint = false;
                targetScrollPoint = previousTargetScrollPoint = -1;
                velocity = Vector();
                reachedScrollPoint(reached);
            }
        }
    } else if (snapWhileCoasting && scrollPointCount > 0 && targetScrollPoint == -1 &&
               (velocity.x != 0 || velocity.y != 0) && lengthOf(velocity) < 150) {
        // Coasting has become slow enough to snap onwards in the same direction. The glide step of
        // the next update clears the velocity that is left.
        startMovingToSpointInDirection(velocity);
    }
    if (velocity.x != 0 || velocity.y != 0) {
        // 600 at a dt of 0.1 becomes 480, a step of 48. Each axis stops by itself once its step
        // falls below 0.2 units, which is 12 units per second at 60 frames.
        velocity = velocity * (1 - 2 * dt);
        Vector step = velocity * dt;
        if (std::fabs(step.x) < 0.2f) {
            step.x = 0;
            velocity.x = 0;
        }
        if (std::fabs(step.y) < 0.2f) {
            step.y = 0;
            velocity.y = 0;
        }
        moveContainerBy(step);
    }
    // Runs from the last drag step, so a finger that rests longer than inertiaWindow before
    // lifting gives no fling.
    if (moveWindowTimer > 0) {
        moveWindowTimer -= dt;
    }
}

// ---- touches ----

bool ScrollableContainer::processTouchDown(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    if (!acceptsTouch(touchId) || !container || !isInTouchZone(px, py)) {
        return false;
    }
    touchDownPoint = Vector(px, py);
    // With no delay the content is asked at once. If it takes the touch while childrenFirstDown is
    // set, touchState stays as it was and the touch starts no drag.
    if (touchDelay > 0) {
        delayTimer = touchDelay;
        delayedTouch = Vector(px, py);
        delayedTouchId = touchId;
        accumulatedDrag = Vector();
        delayedTouchPassed = false;
    } else if (passDown(px, py, touchId) && childrenFirstDown) {
        return true;
    }
    touchState = 1;
    lastTouch = Vector(px, py);
    return true;
}

bool ScrollableContainer::processTouchMove(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    if (!acceptsTouch(touchId) || !container) {
        return false;
    }
    // The dead zone ends as soon as either axis reaches its threshold, and the NaN then switches
    // the test off for the rest of the touch. With thresholds of 0 the first move passes.
    if (!std::isnan(touchDownPoint.x)) {
        if (std::fabs(touchDownPoint.x - px) < dragStartThresholdX &&
            std::fabs(touchDownPoint.y - py) < dragStartThresholdY) {
            return false;
        }
        touchDownPoint = Vector(kNaN, kNaN);
    }
    // Moves are passed on only once the content has been offered the down; during the delay they
    // count for the drag alone.
    if (touchDelay <= 0 || delayedTouchPassed) {
        if (container->processTouchMove(px, py, touchId) && childrenFirstMove) {
            return true;
        }
    }
    if (isNoTouch(lastTouch) && !(px >= drawX && px <= drawX + width && py >= drawY && py <= drawY + height)) {
        return false;
    }
    if (touchState == 0 || dragDisabled) {
        return false;
    }
    touchState = 2;
    if (isNoTouch(lastTouch)) {
        return false;
    }
    Vector delta = (Vector(px, py) - lastTouch) * dragScale;
    delta.x = std::clamp(delta.x, -maxDragStep, maxDragStep);
    delta.y = std::clamp(delta.y, -maxDragStep, maxDragStep);
    // Takes the full finger position even when the step was cut, so the cut part is lost rather
    // than made up by later moves.
    lastTouch = Vector(px, py);
    accumulatedDrag = accumulatedDrag + delta;
    if (delayTimer > 0 || alwaysCancel) {
        if (std::fabs(accumulatedDrag.x) > cancelDistanceX || std::fabs(accumulatedDrag.y) > cancelDistanceY) {
            // The gesture is a scroll: the held-back touch never reaches the content.
            delayTimer = 0;
            movingToScrollPoint = false;
            targetScrollPoint = -1;
            BaseElement::processTouchUp(-1, -1, -1);
        }
    }
    // A resistance of 0 would divide by zero and falls back to 2, where a finger movement of 10
    // past the edge shifts the content by 5.
    const float resistance = edgeResistance == 0 ? 2 : edgeResistance;
    const Vector p = position();
    if (container->width <= width) {
        delta.x = 0;
    } else if (bounceHorizontally && (p.x > 0 || p.x < width - container->width)) {
        delta.x /= resistance;
    }
    if (container->height <= height) {
        delta.y = 0;
    } else if (bounceVertically && (p.y > 0 || p.y < height - container->height)) {
        delta.y /= resistance;
    }
    // Keeps what was really moved, not what the finger asked for, since the fling is built from
    // it. The velocity stays 0 under the finger so that update adds no coasting to the drag.
    lastMoveDelta = moveContainerBy(delta);
    velocity = Vector();
    moveWindowTimer = inertiaWindow;
    return true;
}

bool ScrollableContainer::processTouchUp(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    if (!acceptsTouch(touchId) || !container) {
        return false;
    }
    touchDownPoint = Vector(kNaN, kNaN);
    if (touchDelay <= 0 || delayedTouchPassed) {
        if (container->processTouchUp(px, py, touchId) && childrenFirstUp) {
            return true;
        }
    }
    if (delayTimer > 0) {
        // A tap shorter than the delay: the content gets it now, its release a moment later.
        const bool taken = passDown(delayedTouch.x, delayedTouch.y, delayedTouchId);
        // The release repeats the position and id of the noted down, so the content sees a tap on
        // one spot even if the finger moved a little.
        pendingTouchUps.push_back({delayedTouch.x, delayedTouch.y, delayedTouchId, kDelayedTouchUp});
        delayTimer = 0;
        touchState = 0;
        lastTouch = kNoTouch;
        return childrenFirstDown && taken;
    }
    // The content has taken the delayed down, or no drag was begun, so there is neither a fling
    // nor snapping.
    if (touchState == 0) {
        lastTouch = kNoTouch;
        return false;
    }
    touchState = 0;
    // The fling weakens with the time since the last move: a last step of 4, half the window left
    // and a multiplier of 50 give 4 * 0.5 * 50 = 100 units per second.
    if (moveWindowTimer > 0) {
        velocity = lastMoveDelta * (moveWindowTimer / inertiaWindow * inertiaMultiplier);
    }
    if (scrollPointCount > 0) {
        if (snapWhileCoasting) {
            // A fling is left to update, which snaps once it has slowed down; a release without
            // velocity snaps at once.
            if (velocity.x == 0 && velocity.y == 0) {
                startMovingToSpointInDirection(Vector());
            }
        } else {
            // An unset threshold makes its comparison false, so that axis alone cannot trigger a
            // directed snap.
            const bool thresholds = !std::isnan(snapVelocityThresholdX) || !std::isnan(snapVelocityThresholdY);
            if (thresholds &&
                (std::fabs(velocity.x) > snapVelocityThresholdX || std::fabs(velocity.y) > snapVelocityThresholdY)) {
                startMovingToSpointInDirection(velocity);
            } else {
                startMovingToSpointInDirection(Vector());
            }
        }
    }
    lastTouch = kNoTouch;
    return true;
}

// ---- drawing ----

void ScrollableContainer::draw() {
    if (!container) {
        BaseElement::draw();
        return;
    }
    const Vector exact = position();
    // Whole units while drawing: content moving by fractions would shimmer.
    setPosition(Vector(std::round(exact.x), std::round(exact.y)));
    preDraw();
    // The clip rectangle needs the scales of all ancestors, because width and height are in this
    // element's own units.
    float sx = 1;
    float sy = 1;
    for (BaseElement* e = this; e; e = e->parent) {
        sx *= e->scaleX;
        sy *= e->scaleY;
    }
    const Vector corner = KaGLBatch::topMatrix().transform({drawX, drawY});
    {
        ClipScope clip(corner.x, corner.y, width * sx, height * sy);
        postDraw();
    }
    // Putting the exact position back keeps the fractions: a step of 0.4 per frame would otherwise
    // be rounded away each time and the motion would stall.
    setPosition(exact);
}

void ScrollableContainer::postDraw() {
    // Even with nothing to show, what preDraw set up for colour, transformation and blending has
    // to be undone.
    if (!container || !container->visible) {
        restoreTransformations(this);
        KaGLBatch::popColor();
        restoreBlending(this);
        return;
    }
    BaseElement* content = container;
    content->preDraw();
    // The content's own colour is dropped: its children draw in the scroll container's colour, or in the colour
    // around the scroll container when the content does not pass its colour on.
    KaGLBatch::popColor();
    bool ownColourPopped = false;
    if (!content->passColorToChildren) {
        KaGLBatch::popColor();
        ownColourPopped = true;
    }
    // The content's transformation is undone exactly once: here, before the children, or after the
    // loop when they inherit it.
    if (!content->passTransformationsToChildren) {
        restoreTransformations(content);
    }
    const float left = drawX;
    const float top = drawY;
    const float right = drawX + width;
    const float bottom = drawY + height;
    KaArray<BaseElement>* list = content->children;
    for (int i = 0; i <= list->lastIndex; ++i) {
        BaseElement* child = list->items[i];
        if (!child) {
            continue;
        }
        // The test below needs the child's place in this frame, not the one from its last drawing.
        // A child that merely touches a window edge counts as outside.
        calculateTopLeft(child, false);
        const bool inside = child->drawX < right && child->drawX + child->width > left && child->drawY < bottom &&
                            child->drawY + child->height > top;
        if (child->visible && inside) {
            child->draw();
        } else {
            placeSubtree(child);
        }
    }
    if (content->passTransformationsToChildren) {
        restoreTransformations(content);
    }
    restoreBlending(content);
    restoreTransformations(this);
    if (!ownColourPopped) {
        KaGLBatch::popColor();
    }
    restoreBlending(this);
}
