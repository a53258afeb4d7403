#pragma once
// ImageMultiDrawer: an element that draws many quads of one texture, each with its own position and texture
// coordinates, in one GL call; ImageMultiDrawerWithColors gives each quad its own colour too. The quads live in
// the render layer's ImageMultiDrawerQuads; this adds the element around them. The texture is retained.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/ImageMultiDrawerQuads.h"

class ImageMultiDrawer : public BaseElement, public ImageMultiDrawerQuads {
public:
    static ImageMultiDrawer* createWithTextureandCapacity(Texture2D* t, int n);

    // n zeroed entries with white colours; draws every entry (quadsToDraw = -1).
    virtual ImageMultiDrawer* initWithTextureandCapacity(Texture2D* t, int n);
    // preDraw, the entries quadsToDraw asks for, postDraw.
    void draw() override;
    void collectPictures(std::vector<Texture2D*>& into) override;
    void dealloc() override;
    const char* className() const override { return "ImageMultiDrawer"; }
};

// Every entry keeps its own colour (new entries white); the one-call draw uses them.
class ImageMultiDrawerWithColors : public ImageMultiDrawer {
public:
    static ImageMultiDrawerWithColors* createWithTextureandCapacity(Texture2D* t, int n);

    const char* className() const override { return "ImageMultiDrawerWithColors"; }
};
