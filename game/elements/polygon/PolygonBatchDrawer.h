#pragma once
// MultipleTexturedPolygonDrawer: the process-wide drawer of every static level polygon in one pass. It builds each
// polygon's geometry once (fill, randomly placed border decorations, rim band), gathers all of it into shared lists
// whenever the set of polygons changes, and draws with a few calls: the decorations, the fill (marking stencil bit
// 8), the rim band (bit 4), a soft shadow in alpha, then the lit edge in the decor's highlight colour where the
// band is not covered by the fill shifted along the light. Main thread only.

#include "game/elements/polygon/PolygonDecor.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <vector>

class GameSceneDecorator;
class SurfaceObject;
class Texture2D;
class TexturedPolygon;

class MultipleTexturedPolygonDrawer {
public:
    static MultipleTexturedPolygonDrawer* getInstance();

    void addPolygonToDraw(TexturedPolygon* polygon);
    void removePolygon(TexturedPolygon* polygon);
    // The gathered lists are dropped; the next draw gathers again, reusing each polygon's own geometry.
    void resetDrawArrays();
    void setHighlight(RGBAColor colour) { highlight = colour; }
    // Retains the level's decorator (null between levels) and takes its highlight.
    void setDecorator(GameSceneDecorator* decorator);
    // Surface objects in the order they were built; a removal drops the first occurrence.
    void addSurface(SurfaceObject* surface);
    void removeSurface(SurfaceObject* surface);
    // The strokes of the surface objects, the polygons, then the surface objects' pictures.
    void drawPolygons();

    // Builds one polygon's geometry from its outline when it has none (decorations from the random source).
    static void buildGeometry(TexturedPolygon* polygon);
    // Builds what is missing, polygon by polygon in the order they were added, and gathers it into the shared
    // lists when they were dropped. No GL.
    void gatherGeometry();

    GameSceneDecorator* decorator = nullptr;
    // In the order they were added: the random decorations are built in this order, so a level looks the same
    // on every run whatever addresses its polygons were given.
    std::vector<TexturedPolygon*> polygons;
    std::vector<SurfaceObject*> surfaces;
    RGBAColor highlight{0.82f, 1.0f, 0.96f, 1.0f};
    std::vector<Vector> fillVertices, fillTexCoords;
    std::vector<Vector> borderVertices, borderTexCoords;
    std::vector<Vector> rimVertices, rimTexCoords;
    std::vector<RGBAColor> rimColours;
    void drawSurfaces(bool strokes);
    // The fill texture and border atlas of the level's decor (the decorator's configuration), else of the polygons.
    void decorTextures(Texture2D*& fill, Texture2D*& atlas) const;

    unsigned fillTexture = 0;
    unsigned atlasTexture = 0;
};

// The factor on the fill textures' coordinates: 1.56 at the 1.5 scale's resolution, else 1.
float fillTextureFactor();

// The decorations along an outline of length len: int(len / 150) + 1 slots.
int borderDecorationSlots(float length);

// The decor's border pieces: the atlas and its quads (placing reference, gentle-slope range, steep range).
struct BorderPieceStyle {
    Texture2D* atlas = nullptr;
    int referenceQuad = 9, flatFirst = 2, flatLast = 5, steepFirst = 6, steepLast = 8;
    // Whether the atlas holds every quad named.
    bool usable() const;
};
// Border pieces along one closed contour that changes piece by piece (a terrain being dug): the pieces stand in
// slots every 150 pixels along the line each side lies on, drawn from a hash of the line and the slot, so what a
// dig leaves of a side keeps its pieces and only new sides get new ones. None within 20 pixels per radian of turn
// from a corner; never the same piece twice in a row along a side.
void placeContourBorderPieces(const std::vector<Vector>& contour, const BorderPieceStyle& style,
                              std::vector<Vector>& vertices, std::vector<Vector>& texCoords);

class GameScene;
// The scene's polygon pass: the decor's highlight, then every registered polygon.
void drawStaticPolygons(GameScene* scene);
