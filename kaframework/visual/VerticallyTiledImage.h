#pragma once
// Columns made of a top piece, a middle and a bottom piece, all centred: VerticallyTiledImage repeats the middle,
// VerticallyStretchableImage stretches it. Shorter than top and bottom together, both show the top rows of the top
// piece and the last rows of the bottom piece.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/Image.h"

#include <vector>

class VerticallyTiledImage : public Image {
public:
    const char* className() const override { return "VerticallyTiledImage"; }
    void draw() override;
    // Its three pieces' textures too.
    void collectPictures(std::vector<Texture2D*>& into) override;
    void dealloc() override;
    // Without the batch.
    VerticallyTiledImage* initWithTexture(Texture2D* t) override;
    virtual VerticallyTiledImage* initWithTexture(Texture2D* t, bool batch);
    // Three whole textures and no image texture; the centre texture's last row is left out of the tiling.
    virtual VerticallyTiledImage* initWithTextures(Texture2D* top, Texture2D* center, Texture2D* bottom, bool batch);
    // Three quads of the image's own texture.
    virtual void setTileVerticallyTopCenterBottom(int top, int center, int bottom);
    // Centres the pieces by the three textures' widths.
    virtual void setTileVerticallyTopCenterBottom(Texture2D* top, Texture2D* center, Texture2D* bottom);

    int topQuad = -1;
    int centerQuad = -1;
    int bottomQuad = -1;
    float topOffset = 0;
    float centerOffset = 0;
    float bottomOffset = 0;
    bool useBatch = false;
    // Retained while the image lives.
    Texture2D* topTexture = nullptr;
    Texture2D* centerTexture = nullptr;
    Texture2D* bottomTexture = nullptr;

protected:
    // width = the widest piece; each piece's offset centres it.
    void calculateOffsets(float top, float center, float bottom);
};

class VerticallyStretchableImage : public Image {
public:
    const char* className() const override { return "VerticallyStretchableImage"; }
    void draw() override;
    // The textures of its three pieces too.
    void collectPictures(std::vector<Texture2D*>& into) override;
    void dealloc() override;
    VerticallyStretchableImage* initWithTexture(Texture2D* t) override;
    // Three quad ids of any resources; the textures are held until the next call or dealloc.
    virtual void setStretchVerticallyTopCenterBottom(int top, int center, int bottom);

    std::vector<utility::shared<Texture2D>> textures;
    int topQuad = -1;
    int centerQuad = -1;
    int bottomQuad = -1;
    float topOffset = 0;
    float centerOffset = 0;
    float bottomOffset = 0;
};
