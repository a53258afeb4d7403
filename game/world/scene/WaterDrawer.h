#pragma once
// WaterDrawer: the grid through which the scene draws its finished frame again with a wavy distortion below the
// water line (20 x 20 cells over the whole physical screen, its outer ring grown by 2 design pixels, in static GL
// buffers), and the time that moves the waves. The scene keeps one while its level has water. Each corner of the
// grid is stored once and the cells' triangles name theirs: the wave of a corner is worked out once a frame, not
// once for each of the six triangles around it.

#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/Vector.h"

#include <vector>

class Texture2D;

class WaterDrawer : public KaObject {
public:
    static constexpr int kColumns = 20;
    static constexpr int kRows = 20;
    // The triangles' corners, two a cell.
    static constexpr int kVertexCount = kColumns * kRows * 6;
    static constexpr int kCornerCount = (kColumns + 1) * (kRows + 1);

    static WaterDrawer* allocAndAutorelease();
    // The design's distortion coefficients, the arrays and the three GL buffers; not filled, time 0.
    WaterDrawer* init() override;
    void dealloc() override;
    const char* className() const override { return "WaterDrawer"; }

    // Builds the grid over the screen and uploads it.
    void fillDataBuffers();
    // Whether the grid must be built (again) before the next draw.
    bool needsFilling() const;
    // After the context is made again: new buffer names, to be filled again.
    void nativeActivate();
    // The texture (the finished frame) through the grid with the water shader, the water line at `level`.
    void draw(Texture2D* frame, float level);

    unsigned positionBuffer = 0;
    unsigned texCoordBuffer = 0;
    unsigned indexBuffer = 0;
    // By corner, row after row.
    std::vector<Vector> positions;
    std::vector<Vector> texCoords;
    // The corners of the triangles, cell after cell.
    std::vector<unsigned short> indices;
    float xDistortion = 0.004f;
    float yDistortion = 1.0f;
    float texRect[4] = {0, 0, 0, 0};
    bool filled = false;
    float time = 0;
};
