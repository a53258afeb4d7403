/*
 * Draws a row of dot images along the line between start and end, which the owner sets. init
 * builds a fixed pool of dots once, and no dot is created afterwards. update only advances the
 * clock; placeDots derives visibility, alpha, scale and position from the clock and the two ends.
 * Both draw and collectPictures call it first, so each sees the dots for the current ends.
 */
#include "game/world/scene/CheesyPath.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kDotResource = 197;
constexpr int kDotQuad = kDotResource << 16;
constexpr float kCycle = 2.5f;
constexpr float kDesignDiagonal = 1153.8457f; // of the 640 x 960 design screen
} // namespace

CheesyPath* CheesyPath::create() {
    return autorelease(kaAlloc<CheesyPath>()->init());
}

CheesyPath* CheesyPath::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    Texture2D* texture = textureOfResource(kDotResource);
    if (!texture || texture->quadsCount < 2) {
        KaLog::error("CheesyPath: the path-dot picture is not loaded; the path has no dots");
        return this;
    }
    spacing = texture->quadRects[1].width;
    fadeLength = 7 * spacing;
    if (!(spacing > 0)) {
        return this;
    }
    // A spacing of 20 gives ceil(57.69) = 58 dots.
    const int count = static_cast<int>(std::ceil(kDesignDiagonal / spacing));
    for (int i = 0; i < count; ++i) {
        Image* dot = Image::createWithQuad(kDotQuad);
        if (!dot) {
            break;
        }
        dot->setAnchors(HCENTER | VCENTER);
        addChild(dot);
        dots.emplace_back(dot);
    }
    return this;
}

void CheesyPath::update(float dt) {
    clock += dt;
    BaseElement::update(dt);
}

void CheesyPath::placeDots() {
    const Vector d = end - start;
    // The line's length counted in spacings. Equal ends, or a spacing left at 0 by init, give n =
    // 0, which hides the whole pool and skips the division below.
    const float n = spacing > 0 ? std::sqrt(d.x * d.x + d.y * d.y) / spacing : 0;
    const Vector step = n > 0 ? d * (1 / n) : Vector();
    // Runs from 0 to 1 in each cycle: a clock of 3.0 gives 0.5 / 2.5 = 0.2. At the wrap dot k
    // takes the place dot k + 1 had just reached, so the positions show no jump.
    const float phase = std::fmod(clock, kCycle) / kCycle;
    for (size_t k = 0; k < dots.size(); ++k) {
        Image* dot = dots[k].get();
        const float i = static_cast<float>(k);
        if (!(i < n)) {
            dot->visible = false;
            continue;
        }
        dot->visible = true;
        // Dot 0 has alpha 0, which hides it while the phase carries it behind the start; dot 3 has
        // 3/7, and from dot 7 on the dots are opaque.
        dot->color.a = std::min(i / 7, 1.0f);
        dot->setScale(std::min(0.7f + 0.3f * i / 7, 1.0f));
        dot->setPos(start + step * (i - phase));
    }
}

void CheesyPath::collectPictures(std::vector<Texture2D*>& into) {
    placeDots();
    BaseElement::collectPictures(into);
}

void CheesyPath::draw() {
    placeDots();
    startBatchSingleTextureDrawing();
    preDraw();
    postDraw();
    finishBatchSingleTextureDrawing();
}
