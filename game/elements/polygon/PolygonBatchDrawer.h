#pragma once
// MultipleTexturedPolygonDrawer: the process-wide drawer of every static level polygon in one pass. It builds each
// polygon's geometry once (fill, randomly placed border decorations, rim band), gathers all of it into shared lists
// whenever the set of polygons changes, and draws with a few calls: the decorations, the fill (marking stencil bit
// 8), the rim band (bit 4), a soft shadow in alpha, then the lit edge in the decor's highlight colour where the
// band is not covered by the fill shifted along the light. Main thread only.

#include "game/elements/polygon/PolygonDecor.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <set>
#include <vector>

class TexturedPolygon;

class MultipleTexturedPolygonDrawer {
public:
    static MultipleTexturedPolygonDrawer* getInstance();

    void addPolygonToDraw(TexturedPolygon* polygon);
    void removePolygon(TexturedPolygon* polygon);
    // The gathered lists are dropped; the next draw gathers again, reusing each polygon's own geometry.
    void resetDrawArrays();
    void setHighlight(RGBAColor colour) { highlight = colour; }
    void drawPolygons();

    // Builds one polygon's geometry when it has none (decorations from the random source).
    static void buildGeometry(TexturedPolygon* polygon);

    std::set<TexturedPolygon*> polygons;
    RGBAColor highlight{0.82f, 1.0f, 0.96f, 1.0f};
    std::vector<Vector> fillVertices, fillTexCoords;
    std::vector<Vector> borderVertices, borderTexCoords;
    std::vector<Vector> rimVertices, rimTexCoords;
    std::vector<RGBAColor> rimColours;
    unsigned fillTexture = 0;
    unsigned atlasTexture = 0;
};

// The decorations along an outline of length len: int(len / 150) + 1 slots.
int borderDecorationSlots(float length);

class GameScene;
// The scene's polygon pass: the decor's highlight, then every registered polygon.
void drawStaticPolygons(GameScene* scene);
