#pragma once
// The GL context behind the renderer: an OpenGL ES 2.0 context and the framebuffer that stands for the screen.
// The headless one renders with Mesa's llvmpipe without any display; the windowed one comes with the shell.
// EGL stays in the platform folder (here and in the SDL shell); nothing above it includes EGL.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KaPlatform {

class GLContextProvider {
public:
    virtual ~GLContextProvider() = default;

    // Makes the context current on the calling thread.
    virtual bool makeCurrent() = 0;
    // The screen's size in pixels.
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    // The framebuffer that stands for the screen (bound after makeCurrent and after each resize).
    virtual unsigned screenFramebuffer() const = 0;
    // New screen buffers of the given size; their content is lost.
    virtual bool resize(int width, int height) = 0;
    // Shows the frame (a finish for the headless context).
    virtual void present() = 0;
};

// The headless context: EGL on Mesa's surfaceless platform, an OpenGL ES 2.0 context, the screen an FBO with an
// RGBA8 colour renderbuffer and a packed depth24-stencil8 renderbuffer attached as the stencil attachment.
class HeadlessGLContext : public GLContextProvider {
public:
    // Null when no context can be made; the log says why.
    static std::unique_ptr<HeadlessGLContext> create(int width, int height);
    ~HeadlessGLContext() override;

    bool makeCurrent() override;
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    unsigned screenFramebuffer() const override { return framebuffer_; }
    bool resize(int width, int height) override;
    void present() override;

    // Drops the GL context and makes a fresh one, as a lost context would: every GL name of the old one is gone.
    bool recreateContext();
    // The screen's pixels, RGBA, rows from the top of the screen down.
    std::vector<uint8_t> readPixels() const;
    std::string renderer() const;

private:
    HeadlessGLContext() = default;
    bool createContext();
    bool createScreenBuffers();
    void destroyScreenBuffers();
    void destroyContext();

    void* display_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    unsigned framebuffer_ = 0;
    unsigned colorRenderbuffer_ = 0;
    unsigned depthStencilRenderbuffer_ = 0;
};

} // namespace KaPlatform
