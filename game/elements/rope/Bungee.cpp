/*
 * Turns the points of a rope into coloured triangles and burns the rope away once it is cut.
 * prepareToDraw reads the rope's points and cut state afresh, merges even curve samples with the
 * burn's colour stops, and emits triangles between neighbours on the curve. update polls the
 * rope's pieceCount, runs the burn timers that prepareToDraw reads, and calls destroy on the rope
 * at the end. The drawer joins the triangles of its registered strips in their order of adding; it
 * holds bare pointers, so a strip must leave it before it is freed.
 */
#include "game/elements/rope/Bungee.h"

#include "game/elements/rope/Rope.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kPi = 3.14159265358979f;
constexpr float kFadeSeconds = 2;
constexpr float kBurnStepSeconds = 0.15f;
constexpr int kSamplesPerSegment = 3;
// A rope of up to this many points is drawn as one Bezier curve through them all; a longer one as a chain of curves
// of kCurvePiecePoints each, sharing their ends: a point of one curve costs the square of its points, and a
// thousand-point rope drawn whole took 1.6 s a frame.
constexpr int kWholeCurvePoints = 48;
constexpr int kCurvePiecePoints = 16;

// The point at t (0 to 1) of the rope's curve through its points.
Vector ropeCurvePoint(const std::vector<Vector>& points, float t) {
    const int count = static_cast<int>(points.size());
    if (count <= kWholeCurvePoints) {
        return calcPathBezier(points.data(), count, t);
    }
    // Neighbouring pieces share a point, so each piece advances 15 points. With 49 points, (49 -
    // 2) / 15 + 1 = 4 pieces: 0-15, 15-30, 30-45 and 45-48.
    const int pieces = (count - 2) / (kCurvePiecePoints - 1) + 1;
    const float along = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(pieces);
    // At t = 1 the product equals pieces; the min keeps the last piece, whose own parameter is
    // then 1.
    const int piece = std::min(static_cast<int>(along), pieces - 1);
    const int first = piece * (kCurvePiecePoints - 1);
    const int last = std::min(first + kCurvePiecePoints - 1, count - 1);
    return calcPathBezier(points.data() + first, last - first + 1, along - static_cast<float>(piece));
}

// A point of the strip's curve; gradient points carry a colour stop and do not count as stripe samples.
struct BPoint {
    float position = 0;
    Vector point;
    bool gradient = false;
};

// Compares positions alone: the stable sort then leaves a stop ahead of a sample at the same
// place, as stops are added first.
bool bpcompare(const BPoint& a, const BPoint& b) {
    return a.position < b.position;
}

RGBAColor plus(RGBAColor a, RGBAColor b, float f) {
    return RGBAColor(a.r + b.r + f, a.g + b.g + f, a.b + b.b + f, a.a + b.a + f);
}

Vector normalOf(const Vector& a, const Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    return length > 0 ? Vector(-dy / length, dx / length) : Vector(0, 0);
}

Vector turned45(const Vector& v) {
    const float c = std::cos(kPi / 4), s = std::sin(kPi / 4);
    return Vector(v.x * c - v.y * s, v.x * s + v.y * c);
}

} // namespace

Bungee* Bungee::createWithRope(Rope* rope) {
    return autorelease(kaAlloc<Bungee>()->initWithRope(rope));
}

Bungee* Bungee::initWithRope(Rope* r) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    rope = r;
    fading = false;
    fadeTimer = 0;
    burnPhase = 0;
    return this;
}

void Bungee::dealloc() {
    MultipleBungeeDrawer::instance().remove(this);
    MultipleBungeeDrawer::instance().resetDrawArrays();
    BaseElement::dealloc();
}

void Bungee::update(float dt) {
    BaseElement::update(dt);
    Rope* r = rope.get();
    if (!r) {
        return;
    }
    if (!fading) {
        if (r->pieceCount < 2) {
            return;
        }
        fading = true;
        fadeTimer = kFadeSeconds;
        burnPhase = 0;
    }
    burnPhase += dt / kBurnStepSeconds;
    fadeTimer = std::max(0.0f, fadeTimer - dt);
    if (fadeTimer <= 0) {
        r->destroy();
        // Dropping the reference makes later updates and draws return early, so destroy is called
        // once.
        rope = nullptr;
    }
}

void Bungee::draw() {
    prepareToDraw();
    if (vertices.empty()) {
        return;
    }
    applyBlendingMode(BLENDING_ALPHA);
    drawColoredPolygonWOBorder(vertices.data(), colors.data(), static_cast<int>(vertices.size()), 0);
    applyBlendingMode(BLENDING_PREMULTIPLIED);
}

void Bungee::prepareToDraw() {
    vertices.clear();
    colors.clear();
    Rope* r = rope.get();
    if (!r || !r->visible) {
        return;
    }
    if (!r->strongPull) {
        if (!r->isCut()) {
            prepareToDraw(r->getSegment(0), kSamplesPerSegment, PLAIN);
            return;
        }
        const std::vector<Vector> first = r->getSegment(0);
        const std::vector<Vector> second = r->getSegment(1);
        if (!first.empty()) {
            prepareToDraw(first, kSamplesPerSegment, CUT_AT_END);
        }
        if (!second.empty()) {
            prepareToDraw(second, kSamplesPerSegment, CUT_AT_START);
        }
        return;
    }
    if (r->isCut() || !r->firstBody || !r->secondBody) {
        return;
    }
    // Under a strong pull the rope is drawn as one straight line. Three samples for each of its
    // pointCount - 1 links keep as many stripes as the curved drawing has.
    const std::vector<Vector> straight = {r->getBodyPosition(0), r->getBodyPosition(r->pointCount - 1)};
    prepareToDraw(straight, 3 * r->pointCount - 3, PLAIN);
}

void Bungee::prepareToDraw(const std::vector<Vector>& points, int samples, Direction direction) {
    Rope* r = rope.get();
    if (!r || points.size() < 2 || samples <= 0) {
        return;
    }
    const float alpha = KaGLBatch::topColor().a * color.a;
    RGBAColor light = r->lightColor;
    RGBAColor dark = r->darkColor;
    light.a *= alpha;
    dark.a *= alpha;
    const float u = fading ? fadeTimer * 0.5f : 1;
    // The burn front runs fast at first, then slows: a is 0 at the cut, 0.5 * ln 6 = 0.90 after
    // 0.15 s and about 2.1 after 2 s.
    const float a = 0.5f * std::log(5 * burnPhase + 1);

    std::vector<GradientPoint> stops;
    auto stop = [&](float r0, float g0, float b0, float a0, float at) {
        stops.push_back(GradientPoint{RGBAColor(r0, g0, b0, a0), at});
    };
    // Stops are added to the stripe colour: black leaves it alone, and alpha -1 cancels an opaque
    // stripe. At a = 0.9 white sits at 0.1, orange at 0.3 and black at 0.5; from there the strip
    // thins out towards 1.3, beyond its end.
    if (direction == CUT_AT_END) {
        stop(0, 0, 0, u, 0);
        stop(0, 0, 0, u, 0.99f - a);
        stop(1, 1, 1, u, 1 - a);
        stop(0.99f, 0.76f, 0.12f, u, 1.2f - a);
        stop(0, 0, 0, u, 1.4f - a);
        stop(0, 0, 0, -1, 2.2f - a);
    } else if (direction == CUT_AT_START) {
        // The same stops mirrored, since this piece has its cut end at 0: white at a, orange at a
        // - 0.2.
        stop(0, 0, 0, -1, 0);
        stop(0, 0, 0, -1, a - 1.2f);
        stop(0, 0, 0, u, a - 0.4f);
        stop(0.99f, 0.76f, 0.12f, u, a - 0.2f);
        stop(1, 1, 1, u, a);
        stop(0, 0, 0, u, a + 0.01f);
        stop(0, 0, 0, u, 1);
    }
    // The stops must rise for the interpolation; early in the burn the first two cross.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientPoint& x, const GradientPoint& y) { return x.position < y.position; });

    const int n = samples * static_cast<int>(points.size() - 1);
    std::vector<BPoint> curve;
    curve.reserve(stops.size() + static_cast<size_t>(n) + 1);
    for (const GradientPoint& g : stops) {
        // Each stop becomes a curve point too, so that a triangle edge falls where the colour
        // turns; colours between vertices are blended in a straight line.
        curve.push_back(BPoint{g.position, ropeCurvePoint(points, g.position), true});
    }
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        curve.push_back(BPoint{t, ropeCurvePoint(points, t), false});
    }
    std::stable_sort(curve.begin(), curve.end(), bpcompare);

    const float flash = burnPhase <= 1 ? std::sin(burnPhase * kPi) : 0;
    float stretch = 0;
    if (!fading) {
        // At 1.5 times its length stretch is ln 1.5 = 0.41: red and alpha rise by that much, and
        // the half width falls from 4 to 4 * (1 - 0.16) = 3.35.
        const float h = r->ropeLength > 0 ? std::clamp(r->getActualLength() / r->ropeLength, 1.0f, 10.0f) : 1;
        stretch = std::log(h);
    }
    const float w = fading ? 4 : 4 * (1 - 0.4f * stretch);

    int sampleIndex = 0;
    Vector previousFar;
    bool first = true;
    for (size_t k = 0; k + 1 < curve.size(); ++k) {
        const BPoint& p0 = curve[k];
        const BPoint& p1 = curve[k + 1];
        // Counted before any pair is skipped, and for samples only, so the stops moving along the
        // rope do not shift the stripes; a stripe is three samples long.
        if (!p0.gradient) {
            ++sampleIndex;
        }
        // Stops may lie outside the curve, and a stop may coincide with a sample, which leaves no
        // direction for a normal. The samples at 0 and 1 keep the strip whole when such pairs are
        // skipped.
        if (p0.position < 0 || p0.position > 1 || p1.position < 0 || p1.position > 1 ||
            std::fabs(p1.position - p0.position) <= kEpsilon) {
            continue;
        }
        const RGBAColor stripe = ((sampleIndex - 1) / 3) % 2 == 0 ? dark : light;
        RGBAColor c0 = stripe, c1 = stripe;
        if (direction != PLAIN) {
            c0 = plus(stripe, calcGradientColor(stops, p0.position), flash);
            c1 = plus(stripe, calcGradientColor(stops, p1.position), flash);
        }
        if (!fading) {
            c0.r += stretch;
            c0.a += stretch;
            c1.r += stretch;
            c1.a += stretch;
        }
        const Vector normal = normalOf(p0.point, p1.point);
        Vector nearOffset = normal;
        if (!first) {
            const float length = std::hypot(previousFar.x, previousFar.y);
            // Starts from the edge where the last quad ended, so neighbours share their corners
            // and no gap opens at a bend.
            nearOffset = length > 0 ? Vector(previousFar.x / length * 1.41f, previousFar.y / length * 1.41f) : normal;
        }
        const Vector t45 = turned45(normal);
        // 1.41 is about the root of 2: turned by 45 degrees, the offset still reaches one unit
        // sideways, and also one along the strip, which gives the twisted look.
        const Vector farOffset(t45.x * 1.41f, t45.y * 1.41f);
        previousFar = farOffset;
        first = false;

        auto at = [](const Vector& p, const Vector& o, float s) { return Vector(p.x + o.x * s, p.y + o.y * s); };
        RGBAColor e0 = c0, e1 = c1;
        e0.a = 0;
        e1.a = 0;
        // Three bands of two triangles: a soft outer edge, the core, the other soft edge.
        const float bands[3][2] = {{w, w - 1}, {w - 1, -(w - 1)}, {-(w - 1), -w}};
        for (int b = 0; b < 3; ++b) {
            const float s0 = bands[b][0], s1 = bands[b][1];
            // For w = 4 the bands run 4 to 3, 3 to -3 and -3 to -4; the outermost edges have alpha
            // 0, the inner ones the full colour.
            const RGBAColor outer0 = b == 0 ? e0 : c0, outer1 = b == 0 ? e1 : c1;
            const RGBAColor inner0 = b == 2 ? e0 : c0, inner1 = b == 2 ? e1 : c1;
            const Vector a0 = at(p0.point, nearOffset, s0), b0 = at(p0.point, nearOffset, s1);
            const Vector a1 = at(p1.point, farOffset, s0), b1 = at(p1.point, farOffset, s1);
            vertices.insert(vertices.end(), {a0, b0, a1, b0, a1, b1});
            colors.insert(colors.end(), {outer0, inner0, outer1, inner0, outer1, inner1});
        }
    }
}

MultipleBungeeDrawer& MultipleBungeeDrawer::instance() {
    static MultipleBungeeDrawer drawer;
    return drawer;
}

void MultipleBungeeDrawer::add(Bungee* strip) {
    if (strip && std::find(strips_.begin(), strips_.end(), strip) == strips_.end()) {
        strips_.push_back(strip);
    }
}

void MultipleBungeeDrawer::remove(Bungee* strip) {
    strips_.erase(std::remove(strips_.begin(), strips_.end(), strip), strips_.end());
}

void MultipleBungeeDrawer::resetDrawArrays() {
    vertices_.clear();
    colors_.clear();
}

void MultipleBungeeDrawer::drawBungees() {
    resetDrawArrays();
    for (Bungee* strip : strips_) {
        strip->prepareToDraw();
        vertices_.insert(vertices_.end(), strip->vertices.begin(), strip->vertices.end());
        colors_.insert(colors_.end(), strip->colors.begin(), strip->colors.end());
    }
    if (vertices_.empty()) {
        return;
    }
    applyBlendingMode(BLENDING_ALPHA);
    drawColoredPolygonWOBorder(vertices_.data(), colors_.data(), static_cast<int>(vertices_.size()), 0);
    applyBlendingMode(BLENDING_PREMULTIPLIED);
}

PROCESS_HOOK_RESET(ProcessHook::BungeeDrawer, [] {
    // Strips are not owned here, so a fresh drawer only forgets them; instance() keeps returning
    // the same object.
    MultipleBungeeDrawer& drawer = MultipleBungeeDrawer::instance();
    drawer = MultipleBungeeDrawer();
})
