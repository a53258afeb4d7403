#pragma once
// MaskedImage draws its quad with inset edges (progress bars): only the part inside the insets shows, at its place
// in the whole quad. MaskedImage2 draws its other children only where a mask picture is opaque, through the stencil
// buffer (the frame buffer needs a stencil attachment).

#include "kaframework/visual/Image.h"

class MaskedImage : public Image {
public:
    static MaskedImage* createWithQuad(int quadId);

    const char* className() const override { return "MaskedImage"; }
    void drawQuad(int quad) override;

    // x from the left, y from the top, width from the right, height from the bottom.
    virtual void setCutSizes(Rectangle r);
    virtual Rectangle getCutSizes();

    Rectangle cutSizes;
};

class MaskedImage2 : public BaseElement {
public:
    const char* className() const override { return "MaskedImage2"; }
    void draw() override;
    // The mask is a hidden first child showing the quad; content goes in as further children. Without the quad's
    // resource the element draws its children unmasked (with an error line).
    virtual MaskedImage2* init(int quadId);
    using BaseElement::init;

    Image* image = nullptr; // the first child
};
