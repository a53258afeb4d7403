#pragma once
// CroppedImage shows only the lower part of its picture (visibleFraction of its height), through the scissor
// test; its children are clipped too. Rotations are not taken into account.

#include "kaframework/visual/Image.h"

class CroppedImage : public Image {
public:
    const char* className() const override { return "CroppedImage"; }
    void draw() override;
    CroppedImage* initWithTexture(Texture2D* t) override;

    // 0 shows nothing, 1 everything.
    float visibleFraction = 1;
};
