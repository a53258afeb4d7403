#pragma once
// RectangleElement fills (or outlines) its rectangle in its colour: backgrounds, dimmers and the full-screen
// overlay of the colour transitions. CircleElement draws a filled ellipse or a circle outline inside its rectangle.

#include "kaframework/visual/BaseElement.h"

class RectangleElement : public BaseElement {
public:
    static RectangleElement* create();

    RectangleElement* init() override;
    const char* className() const override { return "RectangleElement"; }
    BaseElement* clone(bool children, bool timelines, bool shareActions) override;
    void draw() override;

    bool filled = true;
    // Pushed on top of the element's own colour while the quad is drawn.
    RGBAColor rectangleColor{1, 1, 1, 1};
};

class CircleElement : public BaseElement {
public:
    static CircleElement* create();

    CircleElement* init() override;
    const char* className() const override { return "CircleElement"; }
    BaseElement* clone(bool children, bool timelines, bool shareActions) override;
    void draw() override;

    // 0: a circle outline of radius min(width, height) / 2 in the top-left square.
    bool filled = true;
    int segments = 32;
};
