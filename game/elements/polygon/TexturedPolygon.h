#pragma once
// TexturedPolygon: the picture of one static level polygon. It draws nothing itself: from creation to dealloc it
// is registered with the polygon batch drawer, which builds its geometry once from the outline (fill triangles,
// border decorations, rim band) into its lists and draws every registered polygon together. Owned by its level
// polygon.

#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <vector>

class SmoothCyclePath;
class Texture2D;

class TexturedPolygon : public KaObject {
public:
    static TexturedPolygon* alloc();
    const char* className() const override { return "TexturedPolygon"; }
    // Registers with the drawer. outline: retained, in the owner's frame (design pixels); the owner stands at
    // `at` (scene pixels) turned by `angle` (radians). Textures retained; the atlas may be null (no decorations).
    TexturedPolygon* initWith(SmoothCyclePath* outline, Vector at, float angle, Texture2D* fillTexture,
                              Texture2D* borderAtlas);
    void dealloc() override;

    // A point of the owner's frame in scene pixels.
    Vector place(Vector local) const;

    SmoothCyclePath* outline = nullptr;
    Vector position;
    float angle = 0;
    Texture2D* fillTexture = nullptr;
    Texture2D* borderAtlas = nullptr;
    int referenceQuad = 9, flatFirst = 2, flatLast = 5, steepFirst = 6, steepLast = 8;

    // The outline's triangles (the owner's frame) when they were made with the body: the drawer takes them instead of
    // clipping the outline again on the first frame.
    std::vector<Vector> outlineTriangles;
    bool outlineTrianglesGiven = false;

    // Built by the drawer, once, in scene pixels.
    std::vector<Vector> fillVertices, fillTexCoords;
    std::vector<Vector> borderVertices, borderTexCoords;
    std::vector<Vector> rimVertices, rimTexCoords;
    std::vector<RGBAColor> rimColours;
    bool built = false;
};
