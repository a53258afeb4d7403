#pragma once
// Path: an element that draws a list of coloured triangles (one colour per vertex) at its position. Its owner
// fills both lists.

#include "kaframework/visual/BaseElement.h"

#include <vector>

class Path : public BaseElement {
public:
    static Path* create();

    Path* init() override;
    const char* className() const override { return "Path"; }
    void draw() override;

    // Three vertices per triangle, design pixels relative to the element; colours parallel to them.
    std::vector<Vector> vertices;
    std::vector<RGBAColor> colors;
};
