#pragma once
// TexturedPolygon: the picture of one static level polygon. It draws nothing itself: from creation to dealloc it
// is registered with the polygon batch drawer, which builds its geometry once (fill triangles, border decorations,
// rim band) into its lists and draws every registered polygon together. Owned by its level polygon.

#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <vector>

class Texture2D;

class TexturedPolygon : public KaObject {
public:
    static TexturedPolygon* alloc();
    const char* className() const override { return "TexturedPolygon"; }
    // Registers with the drawer. fill: triangles, three corners each; outline: the closed outline; both in scene
    // pixels. Textures retained; the atlas may be null (no decorations).
    TexturedPolygon* initWith(std::vector<Vector> fill, std::vector<Vector> outline, Texture2D* fillTexture,
                              Texture2D* borderAtlas);
    void dealloc() override;

    std::vector<Vector> fillTriangles;
    std::vector<Vector> outline;
    Texture2D* fillTexture = nullptr;
    Texture2D* borderAtlas = nullptr;
    int referenceQuad = 9, flatFirst = 2, flatLast = 5, steepFirst = 6, steepLast = 8;

    // Built by the drawer, once.
    std::vector<Vector> fillVertices, fillTexCoords;
    std::vector<Vector> borderVertices, borderTexCoords;
    std::vector<Vector> rimVertices, rimTexCoords;
    std::vector<RGBAColor> rimColours;
    bool built = false;
};
