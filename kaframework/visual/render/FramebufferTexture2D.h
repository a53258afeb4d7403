#pragma once
// FramebufferTexture2D: a render target. A texture with its own framebuffer and a depth-stencil attachment, into
// which a screen or a scene draws once, and which then draws itself over the whole screen.

#include "kaframework/visual/render/Texture2D.h"

#include <functional>

class FramebufferTexture2D : public Texture2D {
public:
    static FramebufferTexture2D* allocAndAutorelease();

    void dealloc() override;
    const char* className() const override { return "FramebufferTexture2D"; }
    // After a context rebuild: fresh GL storage of the same size (empty) and new buffers.
    void rebind() override;

    // The physical screen's size in pixels.
    virtual FramebufferTexture2D* initFullScreen();
    virtual FramebufferTexture2D* initWithWidthAndHeight(float w, float h);
    // The captured picture over the whole physical screen, with the current matrix and colour.
    virtual void draw();

    // Builds the framebuffer and its renderbuffers; `complete` says whether that worked.
    void initBuffers();
    // Saves the current framebuffer and renderbuffer bindings, binds the target and clears colour and stencil.
    // The flag changes nothing (every start clears). The viewport is left as it is.
    void startRenderingToTexture(bool clear);
    // Binds the saved framebuffer and renderbuffer again.
    void finishRenderingToTexture();
    // start, the caller's drawing, finish: the element tree hands its draw here.
    void renderToTexture(const std::function<void()>& drawContent);

    Vector screenPositions[4];
    Vector screenTexCoords[4];
    unsigned savedRenderbuffer = 0;
    unsigned savedFramebuffer = 0;
    // The screen's clip box is the screen's: the target is drawn whole, and the box is back after it.
    bool savedScissor = false;
    unsigned depthRenderbuffer = 0;
    unsigned framebuffer = 0;
    // The same name as depthRenderbuffer when one packed depth-stencil buffer serves both.
    unsigned stencilRenderbuffer = 0;
    bool complete = false;

private:
    // Keeps the current framebuffer and renderbuffer bindings for finishRenderingToTexture.
    void saveBindings();
    void deleteBuffers();
};
