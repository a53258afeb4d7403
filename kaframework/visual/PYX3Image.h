#pragma once
// PYX3Image: an image that can draw its quad with the replace-colour shader: the quad's shape in the current
// colour. It blends with SRC_ALPHA / ONE_MINUS_SRC_ALPHA.

#include "kaframework/visual/Image.h"

class PYX3Image : public Image {
public:
    static PYX3Image* createWithQuad(int quadId, bool replaceColor);

    const char* className() const override { return "PYX3Image"; }
    // The quad's size at the draw position, no quad offset.
    void drawQuad(int quad) override;

    bool useReplaceColorShader = false;
};
