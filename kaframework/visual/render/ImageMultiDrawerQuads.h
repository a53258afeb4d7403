#pragma once
// The quads behind the multi-image drawer elements (ImageMultiDrawer, ImageMultiDrawerWithColors): many quads of
// one texture, each with its own position, texture coordinates and colour, drawn in one GL call (or quad by quad
// through the texture). The element classes hold one and forward to it; it needs nothing of the element tree.
// Retains its texture. Main thread.

#include "kaframework/visual/render/Geometry.h"

#include <vector>

class Texture2D;
class TexturedShader;

class ImageMultiDrawerQuads {
public:
    ImageMultiDrawerQuads() = default;
    ~ImageMultiDrawerQuads();
    ImageMultiDrawerQuads(const ImageMultiDrawerQuads&) = delete;
    ImageMultiDrawerQuads& operator=(const ImageMultiDrawerQuads&) = delete;

    // Retains t; n zeroed entries, white colours; quadsToDraw = -1.
    void initWithTextureandCapacity(Texture2D* t, int n);
    // Entry i: the quad's stored texture coordinates on the rectangle of the quad's size at quad offset + (x, y).
    // An index at or beyond the capacity grows it first.
    void mapTextureQuadAtXYatIndex(int quad, float x, float y, int i);
    void setTextureQuadatVertexQuadatIndex(const Quad2D* texQuad, const Quad2D* vertexQuad, int i);
    void setColorAtIndex(RGBAColor color, int i);
    // The flag changes nothing.
    void drawNumberOfQuads(int n, bool unused);
    // Entries first .. n - 1: one coloured draw call, or each through the texture's own draw (current colour).
    void drawNumberOfQuadsStartingFrom(int n, int first, bool quadByQuad);
    void drawAllQuads();
    // New entries are zero quads and white colours. Negative or huge sizes are refused with a log line.
    void resizeCapacity(int n);
    // What the element's draw does between its preDraw and postDraw: -1 all, n > 0 that many, 0 none.
    void drawContent();

    // Upper bound of the capacity.
    static constexpr int kMaxCapacity = 1 << 20;

    Texture2D* texture = nullptr;
    // Not retained; null draws with the coloured-textured shader.
    TexturedShader* shader = nullptr;
    int capacity = 0;
    std::vector<Quad2D> textureQuads;
    std::vector<Quad2D> vertexQuads;
    std::vector<RGBAColor> colors;
    int quadsToDraw = -1;

private:
    bool ensureIndex(int i);
    std::vector<Vector> positions_;
    std::vector<Vector> texCoords_;
    std::vector<RGBAColor> vertexColors_;
};
