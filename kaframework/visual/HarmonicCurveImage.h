#pragma once
// HarmonicCurveImage sways left and right: x = 40 sin(5 t) with t its own accumulated time. Copies start at a
// random time, so clones of one prototype sway out of step.

#include "kaframework/visual/Image.h"

class HarmonicCurveImage : public Image {
public:
    static HarmonicCurveImage* allocAndAutorelease();

    const char* className() const override { return "HarmonicCurveImage"; }
    void update(float dt) override;
    HarmonicCurveImage* initWithTexture(Texture2D* t) override;

    virtual HarmonicCurveImage* clone();
    using Image::clone;
    virtual void cloneIvarsFor(HarmonicCurveImage* copy);
    using BaseElement::cloneIvarsFor;
    virtual void countX();

    float time = 0;
};
