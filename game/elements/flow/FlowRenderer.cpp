/*
 * Draws a flow's current as a stream of small particles. The constructor rebuilds the data's three
 * lines as guide splines, derives the births per frame from their length, and samples the possible
 * paths into one flat table, so that a frame needs only table reads and blends. advance() then
 * gives birth, moves and recycles records in the live list, and draw() turns that list into one
 * batch of triangles. Movement does not depend on the art, which is looked up when draw() or
 * collectPictures() first needs it.
 */
#include "game/elements/flow/FlowRenderer.h"

#include "game/world/state/GameRandom.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

constexpr int kPathPoints = 6;
constexpr float kFlowPi = 3.14159265f;

float polylineLength(const std::vector<Vector>& points) {
    float total = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const Vector d = points[i] - points[i - 1];
        total += std::sqrt(d.x * d.x + d.y * d.y);
    }
    return total;
}

} // namespace

// Without data the loop does not run, the rate comes out 0 and the trail table stays empty;
// advance() then never spawns and placeOf() answers the origin.
FlowMainRenderer::FlowMainRenderer(const FlowContinuousData* data) : data_(data) {
    float total = 0;
    for (size_t k = 0; data_ && k < guides_.size(); ++k) {
        const AkimaSpline& line = data_->splines[k];
        const std::vector<float> ts = flowBaseTs(line, data_->pivots.size());
        std::vector<Vector> points;
        // The loop leaves out the last base point, because the point pushed after it takes its
        // place: the point at 0.9 mirrored through the line's end. If the end is at x 100 and the
        // point at 0.9 is at x 92, the guide ends at x 108.
        for (size_t i = 0; i + 1 < ts.size(); ++i) {
            points.push_back(line.pointAt(ts[i]));
        }
        // One point just beyond the end, so that sparkles born near it run on past it.
        points.push_back(line.pointAt(1.0f) * 2 - line.pointAt(0.9f));
        guides_[k].buildSpline(points);
        total += polylineLength(points);
    }
    // The rate follows the average length of the three guides and is capped at the full one. An
    // average of 480 gives half of 3.328, or 1.664.
    spawnRate_ = kFullRate * std::min(1.0f, total / 3 / kFullLength);
    sparkles_.reserve(kPoolCapacity);
    if (data_) {
        buildTrails();
    }
}

// The blend o goes from 0 to 1 in six steps while t moves on by at most 0.2, so a start of at most
// 0.8 keeps t within the line. For start 0.5 and j 3, o is 0.6 and t is 0.572: the point is 0.4 of
// the bank's and 0.6 of the centreline's.
AkimaSpline FlowMainRenderer::sparklePath(int bank, float start) const {
    const AkimaSpline& side = guides_[bank == 0 ? FlowContinuousData::kBankA : FlowContinuousData::kBankB];
    const AkimaSpline& centre = guides_[FlowContinuousData::kCentre];
    std::vector<Vector> points;
    points.reserve(kPathPoints);
    for (int j = 0; j < kPathPoints; ++j) {
        const float o = 0.2f * static_cast<float>(j);
        const float t = start + 0.2f * o * o;
        points.push_back(side.pointAt(t) * (1 - o) + centre.pointAt(t) * o);
    }
    AkimaSpline path;
    path.buildSpline(points);
    return path;
}

// The nesting bank, start, point fixes the table's layout, and placeOf() computes its index from
// the same order; change both together.
void FlowMainRenderer::buildTrails() {
    trails_.clear();
    trails_.reserve(static_cast<size_t>(2 * kTrailStarts * kTrailPoints));
    for (int bank = 0; bank < 2; ++bank) {
        for (int i = 0; i < kTrailStarts; ++i) {
            const AkimaSpline path = sparklePath(bank, static_cast<float>(i) * kTrailStartStep);
            for (int k = 0; k < kTrailPoints; ++k) {
                trails_.push_back(path.pointAt(static_cast<float>(k) / (kTrailPoints - 1)));
            }
        }
    }
}

Vector FlowMainRenderer::placeOf(const Sparklet& s) const {
    if (trails_.empty()) {
        return Vector(0, 0);
    }
    // Between the two kept curves around its start, and between the two points around its progress on each.
    const float along = std::clamp(s.start / kTrailStartStep, 0.0f, static_cast<float>(kTrailStarts - 1));
    // Stopping one short of the last curve and the last point keeps the neighbours inside the same
    // bank and the same curve. Start 0.503 gives along 100.6, so curves 100 and 101 are mixed 0.4
    // to 0.6; start 0.8 gives curve 159 with weight 1 on curve 160.
    const int i = std::min(static_cast<int>(along), kTrailStarts - 2);
    const float wi = along - static_cast<float>(i);
    const float on = std::clamp(s.progress, 0.0f, 1.0f) * (kTrailPoints - 1);
    const int k = std::min(static_cast<int>(on), kTrailPoints - 2);
    const float wk = on - static_cast<float>(k);
    const Vector* first = &trails_[static_cast<size_t>((s.bank * kTrailStarts + i) * kTrailPoints + k)];
    const Vector* second = first + kTrailPoints;
    const Vector a = first[0] * (1 - wk) + first[1] * wk;
    const Vector b = second[0] * (1 - wk) + second[1] * wk;
    return a * (1 - wi) + b * wi;
}

FlowMainRenderer::~FlowMainRenderer() = default;

void FlowMainRenderer::collectPictures(std::vector<Texture2D*>& into) {
    if (findArt()) {
        BaseElement::addPicture(into, atlas_->texture);
    }
}

bool FlowMainRenderer::findArt() {
    if (atlas_) {
        return true;
    }
    // A miss is remembered for the life of this renderer, so a frame without art costs only this
    // test.
    if (artMissing_) {
        return false;
    }
    // Without the art the sparkles still run, undrawn; the missing atlas is logged once.
    atlas_ = utility::shared<Image>(Image::createWithQuad(quadId(kImageResource, kSparkleQuad)));
    Texture2D* texture = atlas_ ? atlas_->texture : nullptr;
    // Both quads are indexed below without further checks, so the atlas has to reach the higher of
    // the two numbers.
    if (!texture || texture->quadsCount <= std::max(kSparkleQuad, kStreakQuad)) {
        artMissing_ = true;
        atlas_ = nullptr;
        return false;
    }
    for (auto [quad, art] : {std::pair{kSparkleQuad, &sparkleArt_}, std::pair{kStreakQuad, &streakArt_}}) {
        const Rectangle& r = texture->quadRects[static_cast<size_t>(quad)];
        art->half = Vector(r.width / 2, r.height / 2);
        const Quad2D t = texture->getTextureCoordinates(quad, Rectangle{0, 0, r.width, r.height});
        // The order of a textured quad's two triangles: TR-TL-BR and TL-BL-BR.
        const Vector order[6] = {t.tr, t.tl, t.br, t.tl, t.bl, t.br};
        std::copy(std::begin(order), std::end(order), art->texCoords);
    }
    return true;
}

bool FlowMainRenderer::sparkleVertices(const Sparklet& s, Vector* positions) const {
    if (!atlas_ || trails_.empty()) {
        return false;
    }
    const QuadArt& art = s.quad == kStreakQuad ? streakArt_ : sparkleArt_;
    const Vector at = placeOf(s);
    // One full turn over the sparkle's life, whatever its speed: progress 0.25 is a quarter turn.
    // The scale is folded into the sine and cosine, so each corner is turned and scaled in one
    // step.
    const float turn = s.progress * 360 * kFlowPi / 180;
    const float c = std::cos(turn) * s.scale;
    const float n = std::sin(turn) * s.scale;
    const auto corner = [&](float dx, float dy) { return Vector(at.x + c * dx - n * dy, at.y + n * dx + c * dy); };
    const Vector tl = corner(-art.half.x, -art.half.y);
    const Vector tr = corner(art.half.x, -art.half.y);
    const Vector bl = corner(-art.half.x, art.half.y);
    const Vector br = corner(art.half.x, art.half.y);
    // Must match the corner order of the texture coordinates in findArt(), since the two arrays
    // are paired index by index.
    const Vector order[6] = {tr, tl, br, tl, bl, br};
    std::copy(std::begin(order), std::end(order), positions);
    return true;
}

// Records come back from the pool with their old values, so every field has to be set here. The
// draws come from game_random, the sequence that other level objects use too, so adding or
// reordering one shifts what they get.
void FlowMainRenderer::spawn() {
    std::unique_ptr<Sparklet> record = records_.take();
    Sparklet& s = *record;
    // Between 0.007 and 0.019 of the path per frame, which is a life of about 143 down to 53
    // frames.
    s.speed = static_cast<float>(7 + game_random::uniform(13)) / 1000;
    s.progress = 0;
    s.alpha = 0;
    s.size = static_cast<float>(400 + game_random::uniform(1201)) / 1000;
    // Four in five are sparkles, with the size drawn again between 0.4 and 1; the streaks keep the
    // first draw, which reaches 1.6.
    if (game_random::uniform(5) < 4) {
        s.size = static_cast<float>(400 + game_random::uniform(601)) / 1000;
        s.quad = kSparkleQuad;
    } else {
        s.quad = kStreakQuad;
    }
    s.scale = s.size;
    s.start = static_cast<float>(game_random::uniform(801)) / 1000;
    s.bank = game_random::uniform(2) == 0 ? 0 : 1;
    sparkles_.push_back(std::move(record));
}

void FlowMainRenderer::advance(float) {
    // Births round the rate up: 3.328 starts four a frame. The test leaves room for them, since it
    // passes at 252 live sparkles at most and four more make exactly 256.
    if (static_cast<float>(sparkles_.size()) < kPoolCapacity - spawnRate_ && spawnRate_ > 0) {
        for (float started = 0; started < spawnRate_; started += 1) {
            spawn();
        }
    }
    // Compacts in place: survivors slide down over the recycled slots in their old order, and
    // resize() cuts off the emptied tail.
    size_t kept = 0;
    for (size_t i = 0; i < sparkles_.size(); ++i) {
        std::unique_ptr<Sparklet>& live = sparkles_[i];
        Sparklet& s = *live;
        s.progress += s.speed;
        if (s.progress > 1) {
            s.progress = 0;
            records_.giveBack(std::move(live));
            continue;
        }
        // Shrinks in a straight line from the birth size to 0.3; size 1 is at 0.65 halfway.
        s.scale = (1 - s.progress) * (s.size - 0.3f) + 0.3f;
        // Fades in over the first tenth and out over the last fifth. In between nothing is
        // written, so alpha holds its last fade-in value: at speed 0.019 that is from progress
        // 0.095, about 0.81.
        if (s.progress < 0.1f) {
            s.alpha = 0.85f * s.progress / 0.1f;
        } else if (s.progress > 0.8f) {
            s.alpha = 0.85f * (1 - (s.progress - 0.8f) / 0.2f);
        }
        if (kept != i) {
            sparkles_[kept] = std::move(live);
        }
        ++kept;
    }
    sparkles_.resize(kept);
}

void FlowMainRenderer::draw(BaseElement* flow) {
    // The art is tested last, so a flow with no live sparkles does not trigger the lookup.
    if (!flow || sparkles_.empty() || !findArt()) {
        return;
    }
    Texture2D* texture = atlas_->texture;
    texture->generateGLTexture(false);
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(flow->x, flow->y));
    // Asked for, not set: over a level's opaque frame the sparkles then join the run of quads around them.
    const BlendFunction before = requestedBlendFunction();
    requestBlendFunction(GL_ONE, GL_ONE);
    startBatchSingleTextureDrawing();
    Vector positions[6];
    for (const std::unique_ptr<Sparklet>& live : sparkles_) {
        const Sparklet& s = *live;
        if (s.alpha == 0 || !sparkleVertices(s, positions)) {
            continue;
        }
        // Premultiplied art under additive blending: the white of alpha a, premultiplied once, scales every channel
        // by a.
        KaGLBatch::applyAndPushColor(RGBAColor(s.alpha, s.alpha, s.alpha, s.alpha));
        const QuadArt& art = s.quad == kStreakQuad ? streakArt_ : sparkleArt_;
        appendToSingleTextureBatch(texture->name, positions, art.texCoords, 6);
        KaGLBatch::popColor();
    }
    finishBatchSingleTextureDrawing();
    // Puts back the blending asked for before, so that later elements do not inherit the additive
    // one.
    requestBlendFunction(before.sourceRGB, before.destinationRGB);
    KaGLBatch::popMatrix();
}
