/*
 * Draws the swipe traces and the glowing tip that goes with them. Swipe steps arrive through
 * addCut, which adds a segment to that finger's trace and moves the tip; the touch handlers switch
 * the tip and its sparks on and start or stop the sparks. update ages the segments and fades the
 * tip in or out according to fingerDown, and draw puts the traces beneath the tip and the sparks
 * on top. initWithMaximumFingersRopes must come first, since the other methods use the tip without
 * a null check.
 */
#include "game/elements/traces/FingerTraceSystem.h"

#include "game/elements/traces/FireflyParticles.h"
#include "game/resources/ElementNames.h"

#include "game/world/scene/GameCamera.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSegmentLife = 0.1f;
// These four are steps per update call, not per second. From nothing, the tip takes 13 updates to
// become opaque (13 x 0.08 > 1) and then about 10 more to reach full size.
constexpr float kTipFadeIn = 0.08f;
constexpr float kTipGrow = 0.1f;
constexpr float kTipFadeOut = 0.16f;
constexpr float kTipShrink = 0.2f;

} // namespace

FingerTrace* FingerTrace::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    maxWidth = 8;
    return this;
}

void FingerTrace::addSegment(Vector from, Vector to) {
    segments.push_back({from, to, kSegmentLife});
}

void FingerTrace::update(float dt) {
    BaseElement::update(dt);
    for (TraceSegment& s : segments) {
        s.life -= dt;
    }
    // Segments are appended with equal lives, so the oldest, at the front, run out first. When
    // none is alive the search gives end() and the erase empties the list.
    const auto firstAlive =
        std::find_if(segments.begin(), segments.end(), [](const TraceSegment& s) { return s.life > 0; });
    segments.erase(segments.begin(), firstAlive);
}

ClassicFingerTrace* ClassicFingerTrace::init() {
    if (!FingerTrace::init()) {
        return nullptr;
    }
    // Set after the base init, which would otherwise put its own 8 back.
    maxWidth = 6;
    return this;
}

// Takes the first segment's start and every segment's end as Bezier control points, so each
// segment is expected to begin where the last one ended. Three segments give 4 control points, 6
// samples and 5 quads, which is 20 vertices.
std::vector<Vector> ClassicFingerTrace::stripVertices() const {
    std::vector<Vector> strip;
    if (segments.empty()) {
        return strip;
    }
    std::vector<Vector> control;
    control.push_back(segments.front().from);
    for (const TraceSegment& s : segments) {
        control.push_back(s.to);
    }
    const int d = 2 * static_cast<int>(segments.size());
    std::vector<Vector> samples;
    for (int i = 0; i < d; ++i) {
        // t stops at (d - 1) / d, for example 5/6 with three segments, so the strip ends a little
        // short of the last control point.
        const float t = std::min(1.0f, static_cast<float>(i) / static_cast<float>(d));
        samples.push_back(calcPathBezier(control.data(), static_cast<int>(control.size()), t));
    }
    const float step = maxWidth / static_cast<float>(d);
    float nearHalf = 1;
    for (int j = 0; j + 1 < d; ++j) {
        const Vector a = samples[static_cast<size_t>(j)];
        const Vector b = samples[static_cast<size_t>(j) + 1];
        // Half-widths grow from the oldest end and close to 1 at the newest. With three segments
        // and maxWidth 6 the step is 1, so they run 1, 2, 3, 4, 5 and then 1. A single segment has
        // one quad, 1 at both ends.
        const float farHalf = j + 2 == d ? 1 : nearHalf + step;
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::hypot(dx, dy);
        // Two samples at the same point have no direction; a zero normal collapses the quad
        // instead of dividing by zero.
        const Vector p = length > 0 ? Vector(-dy / length, dx / length) : Vector(0, 0);
        strip.push_back(Vector(a.x + nearHalf * p.x, a.y + nearHalf * p.y));
        strip.push_back(Vector(a.x - nearHalf * p.x, a.y - nearHalf * p.y));
        strip.push_back(Vector(b.x + farHalf * p.x, b.y + farHalf * p.y));
        strip.push_back(Vector(b.x - farHalf * p.x, b.y - farHalf * p.y));
        nearHalf = farHalf;
    }
    return strip;
}

void ClassicFingerTrace::draw() {
    const std::vector<Vector> strip = stripVertices();
    if (strip.size() < 3) {
        return;
    }
    drawSolidPolygonWOBorder(strip.data(), static_cast<int>(strip.size()), RGBAColor(1, 1, 1, 1), GL_TRIANGLE_STRIP);
}

FingerTraceSystem* FingerTraceSystem::alloc() {
    return kaAlloc<FingerTraceSystem>();
}

void FingerTraceSystem::dealloc() {
    traces.clear();
    SceneFingerTraces::dealloc();
}

FingerTraceSystem* FingerTraceSystem::initWithMaximumFingersRopes(GameScene* s, int maximum) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    scene = s;
    maximumFingers = std::max(0, maximum);
    // Reads maximumFingers, so it has to follow the assignment above.
    chooseTrace(0);
    FlashAnimation* firefly = copyAnimationResource(kTipResource);
    // A plain element stands in when the animation is missing, so that the code using the tip
    // needs no second path.
    tip = firefly ? static_cast<BaseElement*>(firefly) : BaseElement::create();
    tip->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (firefly) {
        firefly->setTimelineLoopTypeRecursively(0, TIMELINE_REPLAY);
        firefly->playTimeline(0);
        if (BaseElement* glow = firefly->getChildWithName(ElementNames::hint_firefly::N_add_glow)) {
            glow->blendingMode = BLENDING_ADDITIVE;
        }
    }
    // Transparent and of no size, the state from which update brings the tip in at the first
    // touch.
    tip->color.a = 0;
    tip->scaleX = tip->scaleY = 0;
    addChild(tip);
    tip->setEnabled(false);
    sparks = FireflyParticles::createFollowing(tip);
    if (sparks) {
        addChild(sparks);
        sparks->setEnabled(false);
    }
    return this;
}

// The kind is ignored: each finger gets a ClassicFingerTrace. Segments still showing are dropped
// with the old traces.
void FingerTraceSystem::chooseTrace(int) {
    traces.clear();
    for (int i = 0; i < maximumFingers; ++i) {
        ClassicFingerTrace* trace = kaAlloc<ClassicFingerTrace>();
        trace->init();
        traces.emplace_back(trace);
        release(trace);
    }
}

void FingerTraceSystem::addCut(int finger, Vector from, Vector to) {
    // chooseTrace made exactly maximumFingers traces, so this check also keeps the index below in
    // range.
    if (finger < 0 || finger >= maximumFingers) {
        return;
    }
    traces[static_cast<size_t>(finger)]->addSegment(from, to);
    tip->x = to.x;
    tip->y = to.y;
}

bool FingerTraceSystem::processTouchDown(float tx, float ty, int) {
    fingerDown = true;
    // Touches come in screen coordinates and are converted when there is a camera; addCut uses its
    // points as they are.
    const Vector level = scene && scene->camera ? scene->camera->screenToLevel(Vector(tx, ty)) : Vector(tx, ty);
    tip->x = level.x;
    tip->y = level.y;
    tip->setEnabled(true);
    if (sparks) {
        // Placed by hand because the sparks would otherwise catch up with the tip only at their
        // next update.
        sparks->x = level.x;
        sparks->y = level.y;
        sparks->setEnabled(true);
        sparks->startSystem(0);
    }
    return false;
}

bool FingerTraceSystem::processTouchMove(float tx, float ty, int finger) {
    // A move with no touch down before it starts the tip itself. Later moves do nothing here, as
    // addCut carries the tip along.
    if (!fingerDown) {
        processTouchDown(tx, ty, finger);
    }
    return false;
}

bool FingerTraceSystem::processTouchUp(float, float, int) {
    // The tip stays enabled, so that update can still fade and shrink it.
    fingerDown = false;
    if (sparks) {
        sparks->stopSystem();
        sparks->resetSystem();
    }
    return false;
}

void FingerTraceSystem::update(float dt) {
    for (auto& trace : traces) {
        trace->update(dt);
    }
    if (tip->updateable) {
        // The tip goes first because the sparks copy its position in their own update.
        tip->update(dt);
        if (sparks) {
            sparks->update(dt);
        }
    }
    if (fingerDown) {
        // Growth waits until the tip is fully opaque. On the way out, below, fading and shrinking
        // run together.
        if (tip->color.a < 1) {
            tip->color.a = std::min(1.0f, tip->color.a + kTipFadeIn);
        } else if (tip->scaleX < 1) {
            tip->scaleX = tip->scaleY = std::min(1.0f, tip->scaleX + kTipGrow);
        }
    } else {
        if (tip->color.a > 0) {
            tip->color.a = std::max(0.0f, tip->color.a - kTipFadeOut);
        }
        if (tip->scaleX > 0) {
            tip->scaleX = tip->scaleY = std::max(0.0f, tip->scaleX - kTipShrink);
        }
    }
}

void FingerTraceSystem::draw() {
    if (!visible) {
        return;
    }
    for (auto& trace : traces) {
        trace->draw();
    }
    if (tip->visible) {
        tip->draw();
        if (sparks) {
            sparks->draw();
        }
    }
}
