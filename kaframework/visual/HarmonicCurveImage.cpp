/*
 * Derives the horizontal position from accumulated time: update sets x from the time so far and
 * then advances it, so the first update of a new image puts x at 0.
 */
#include "kaframework/visual/HarmonicCurveImage.h"

#include "kaframework/visual/render/Texture2D.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace {

// 32 random bits; one generator for the process.
uint32_t random32() {
    static std::mt19937 generator;
    return static_cast<uint32_t>(generator());
}

} // namespace

HarmonicCurveImage* HarmonicCurveImage::allocAndAutorelease() {
    return kaAllocAndAutorelease<HarmonicCurveImage>();
}

HarmonicCurveImage* HarmonicCurveImage::initWithTexture(Texture2D* t) {
    if (!Image::initWithTexture(t)) {
        return nullptr;
    }
    time = 0;
    return this;
}

void HarmonicCurveImage::countX() {
    x = 40 * std::sin(5 * time);
}

void HarmonicCurveImage::update(float dt) {
    countX();
    time += dt;
    BaseElement::update(dt);
}

HarmonicCurveImage* HarmonicCurveImage::clone() {
    HarmonicCurveImage* copy = createOn<HarmonicCurveImage>(texture);
    if (copy) {
        cloneIvarsFor(copy);
    }
    return copy;
}

void HarmonicCurveImage::cloneIvarsFor(HarmonicCurveImage* copy) {
    copy->quadToDraw = quadToDraw;
    copy->restoreCutTransparency = restoreCutTransparency;
    BaseElement::cloneIvarsFor(copy, true, true, false);
    // Scales 32 random bits to about 0 to 2 seconds: 2147483648 gives 1.0. One sway lasts 2π / 5,
    // about 1.26 seconds, so a copy can start at any phase. countX then replaces the prototype's
    // x.
    copy->time = static_cast<float>(random32() * (1.0 / 4294967296.0) * 2);
    copy->countX();
}
