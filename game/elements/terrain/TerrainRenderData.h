#pragma once
// ModifiableTerrainRenderData: the pictures of one modifiable terrain: the ice-textured fill, a lit band along the
// sides of every contour that face the light with glints where it is brightest, the decor's border pieces along
// every contour, the dig highlight of the strokes in progress, and the ice chips where a finger digs and where a
// cut lands. Owned by its terrain; main thread only (the worker never touches it).

#include "game/elements/polygon/PolygonBatchDrawer.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <box2d/b2_math.h>

#include <map>
#include <random>
#include <vector>

class BaseElement;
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
    // The decor's border pieces (atlas retained; none without one), placed on the contours at every setData.
    void setBorderPieces(const BorderPieceStyle& style);
    // A finger digging at a scene point: chips fly there unless the stroke's last chips are close by.
    void addTouchPoint(Vector point, int stroke);
    // In the terrain's frame (the caller has moved to its position).
    void draw();
    // The chips, in scene coordinates.
    void drawEffects();
    void update(float dt);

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
    // Where glints sit on the rim, terrain-local pixels.
    std::vector<Vector> shines;
    // Per stroke, the scene points where chips flew since the last cut.
    std::map<int, std::vector<Vector>> digPoints;
    // Parent of the chips and bursts (scene coordinates); owned.
    BaseElement* effects = nullptr;
    BorderPieceStyle borderStyle;
    std::vector<Vector> borderVertices, borderTexCoords;
    // decor_ice, retained: its first quad is the glint.
    Texture2D* shineAtlas = nullptr;
    // Spacing of the chips: a source of its own, so that looks never change the game's random sequence.
    std::minstd_rand chipSpacing{7};
    void startEffect(int name, Vector point);
    void placeBorderPieces();
    void drawShines();

    // Bursts started and cut sounds played (a cut with no dig points plays none).
    int bursts = 0;
    int cutSounds = 0;
};

// The rim strip of the contours, appended to strip: a band of width 5 w inside each contour along the sides whose
// outward normal m gives w = light . m > 0, degenerate triangles elsewhere. Where w >= 0.99 a glint goes (when
// shines is given), at least 100 pixels from the contour's previous one.
void buildTerrainRimStrip(const std::vector<std::vector<Vector>>& contours, std::vector<Vector>& strip,
                          std::vector<Vector>* shines = nullptr);
