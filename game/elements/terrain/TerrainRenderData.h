#pragma once
// ModifiableTerrainRenderData: the pictures of one modifiable terrain: the ice-textured fill, a lit band along the
// sides of every contour that face the light, and the dig highlight of the strokes in progress. Owned by its
// terrain; main thread only (the worker never touches it).

#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <box2d/b2_math.h>

#include <map>
#include <vector>

class Texture2D;

class ModifiableTerrainRenderData {
public:
    // Retains the fill texture (may be null: the fill is then drawn in the rim colour).
    explicit ModifiableTerrainRenderData(Texture2D* fillTexture);
    ~ModifiableTerrainRenderData();
    ModifiableTerrainRenderData(const ModifiableTerrainRenderData&) = delete;
    ModifiableTerrainRenderData& operator=(const ModifiableTerrainRenderData&) = delete;

    // Rebuilds the fill and rim from the contours (terrain-local pixels) and triangles (metres); drops the
    // highlight.
    void setData(const std::vector<std::vector<Vector>>& contours, const std::vector<b2Vec2>& triangles);
    // Per stroke, triangles in metres.
    void setDigHighlight(const std::map<int, std::vector<b2Vec2>>& strokes);
    // In the terrain's frame (the caller has moved to its position).
    void draw();

    // The light's direction (up and to the left on screen).
    static Vector lightDirection();

    Texture2D* fillTexture = nullptr;
    RGBAColor rimColour{0.82f, 1.0f, 0.96f, 1.0f};
    RGBAColor highlightColour{1, 1, 1, 1};
    std::vector<Vector> fillVertices;
    std::vector<Vector> fillTexCoords;
    std::map<int, std::vector<Vector>> digHighlight;
    // One triangle strip for every contour.
    std::vector<Vector> rimStrip;
    std::vector<std::vector<Vector>> contours;
};

// The rim strip of the contours, appended to strip: a band of width 5 w inside each contour along the sides whose
// outward normal m gives w = light . m > 0, degenerate triangles elsewhere.
void buildTerrainRimStrip(const std::vector<std::vector<Vector>>& contours, std::vector<Vector>& strip);
