#include "game/elements/flow/FlowRenderer.h"

#include "game/world/state/GameRandom.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPathPoints = 6;

float polylineLength(const std::vector<Vector>& points) {
    float total = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const Vector d = points[i] - points[i - 1];
        total += std::sqrt(d.x * d.x + d.y * d.y);
    }
    return total;
}

} // namespace

FlowMainRenderer::FlowMainRenderer(const FlowContinuousData* data) : data_(data) {
    float total = 0;
    for (size_t k = 0; data_ && k < guides_.size(); ++k) {
        const AkimaSpline& line = data_->splines[k];
        const std::vector<float> ts = flowBaseTs(line, data_->pivots.size());
        std::vector<Vector> points;
        for (size_t i = 0; i + 1 < ts.size(); ++i) {
            points.push_back(line.pointAt(ts[i]));
        }
        // One point just beyond the end, so that sparkles born near it run on past it.
        points.push_back(line.pointAt(1.0f) * 2 - line.pointAt(0.9f));
        guides_[k].buildSpline(points);
        total += polylineLength(points);
    }
    spawnRate_ = kFullRate * std::min(1.0f, total / 3 / kFullLength);
    sparkles_.reserve(kPoolCapacity);
    pathPoints_.reserve(kPathPoints);
}

FlowMainRenderer::~FlowMainRenderer() = default;

utility::shared<Image> FlowMainRenderer::takeImage() {
    if (!images_.empty()) {
        utility::shared<Image> image = std::move(images_.back());
        images_.pop_back();
        return image;
    }
    if (artMissing_) {
        return nullptr;
    }
    utility::shared<Image> image(Image::createWithQuad(quadId(kImageResource, kSparkleQuad)));
    // Without the art the sparkles still run, undrawn; the missing atlas is logged once.
    artMissing_ = !image;
    if (Image* made = image.get()) {
        made->setAnchors(HCENTER | VCENTER);
        // The renderer sets the blending of the whole batch.
        made->blendingMode = BLENDING_AS_IT_IS;
    }
    return image;
}

void FlowMainRenderer::spawn() {
    Live live;
    live.record = records_.take();
    Sparklet& s = *live.record;
    s.speed = static_cast<float>(7 + game_random::uniform(13)) / 1000;
    s.progress = 0;
    s.alpha = 0;
    s.size = static_cast<float>(400 + game_random::uniform(1201)) / 1000;
    live.image = takeImage();
    if (game_random::uniform(5) < 4) {
        s.size = static_cast<float>(400 + game_random::uniform(601)) / 1000;
        if (live.image) {
            live.image->setDrawQuad(kSparkleQuad);
        }
    } else if (live.image) {
        live.image->setDrawQuad(kStreakQuad);
    }
    s.scale = s.size;
    live.path = paths_.take();
    const float t0 = static_cast<float>(game_random::uniform(801)) / 1000;
    const AkimaSpline& bank =
        guides_[game_random::uniform(2) == 0 ? FlowContinuousData::kBankA : FlowContinuousData::kBankB];
    const AkimaSpline& centre = guides_[FlowContinuousData::kCentre];
    pathPoints_.clear();
    for (int j = 0; j < kPathPoints; ++j) {
        const float o = 0.2f * static_cast<float>(j);
        const float t = t0 + 0.2f * o * o;
        pathPoints_.push_back(bank.pointAt(t) * (1 - o) + centre.pointAt(t) * o);
    }
    live.path->buildSpline(pathPoints_);
    s.image = live.image.get();
    s.path = live.path.get();
    sparkles_.push_back(std::move(live));
}

void FlowMainRenderer::advance(float) {
    if (static_cast<float>(sparkles_.size()) < kPoolCapacity - spawnRate_ && spawnRate_ > 0) {
        for (float started = 0; started < spawnRate_; started += 1) {
            spawn();
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < sparkles_.size(); ++i) {
        Live& live = sparkles_[i];
        Sparklet& s = *live.record;
        s.progress += s.speed;
        if (s.progress > 1) {
            s.progress = 0;
            if (live.image) {
                images_.push_back(std::move(live.image));
                if (images_.size() > static_cast<size_t>(kPoolCapacity)) {
                    images_.pop_back();
                }
            }
            paths_.giveBack(std::move(live.path));
            records_.giveBack(std::move(live.record));
            continue;
        }
        s.scale = (1 - s.progress) * (s.size - 0.3f) + 0.3f;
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
    if (!flow || sparkles_.empty()) {
        return;
    }
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(flow->x, flow->y));
    GLint source = GL_ONE;
    GLint destination = GL_ONE_MINUS_SRC_ALPHA;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    glBlendFunc(GL_ONE, GL_ONE);
    startBatchSingleTextureDrawing();
    for (const Live& live : sparkles_) {
        Image* image = live.image.get();
        if (!image) {
            continue;
        }
        const Sparklet& s = *live.record;
        image->setPos(s.path->pointAt(s.progress));
        // Premultiplied art under additive blending: the fade scales every channel.
        image->color = RGBAColor(s.alpha, s.alpha, s.alpha, s.alpha);
        image->rotation = s.progress * 360;
        image->setScale(s.scale);
        image->draw();
    }
    finishBatchSingleTextureDrawing();
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    KaGLBatch::popMatrix();
}
