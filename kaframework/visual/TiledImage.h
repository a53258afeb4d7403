#pragma once
// TiledImage repeats its quad (or the whole texture) over its rectangle, optionally through the single-texture
// batch. XShiftTiledImage is a horizontally scrolling strip a screen and two tiles wide.

#include "kaframework/visual/Image.h"

class TiledImage : public Image {
public:
    static TiledImage* createWithQuad(int quadId, bool useBatch);

    const char* className() const override { return "TiledImage"; }
    void draw() override;
    // Without the batch.
    TiledImage* initWithTexture(Texture2D* t) override;
    virtual TiledImage* initWithTexture(Texture2D* t, bool batch);

    // Where the first column and row start inside the tile.
    float tileOffsetX = 0;
    float tileOffsetY = 0;
    bool useBatch = false;
};

class XShiftTiledImage : public TiledImage {
public:
    static XShiftTiledImage* createWithQuad(int quadId);

    const char* className() const override { return "XShiftTiledImage"; }
    void update(float dt) override;
    // With the batch.
    XShiftTiledImage* initWithTexture(Texture2D* t) override;
    using TiledImage::initWithTexture;

    float shift = 0;
    float tileWidth = 0;
    float leftLimit = 0;
    float fullWidth = 0;
    // Design units per second; negative scrolls to the left.
    float speed = 0;
};
