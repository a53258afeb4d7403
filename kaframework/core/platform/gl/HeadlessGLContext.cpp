/*
 * Gives the renderer an OpenGL ES 2.0 context with no window or EGL surface behind it; a
 * framebuffer object stands in for the screen. Creation goes from the shared display to a context,
 * makes that current, and then builds the screen buffers, since GL calls act on whatever context
 * the thread has current. Resizing replaces only the buffers, while recreating the context
 * replaces both and keeps the display. The same holds for drawing and reading pixels: the context
 * must be current on the calling thread.
 */
#include "kaframework/core/platform/gl/GLContextProvider.h"

#include "kaframework/ios/KaLog.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

namespace KaPlatform {

namespace {

// Finds a whole word in a space-separated list, where strstr alone would also accept a longer name
// that begins the same. Looking for GL_OES_depth in "GL_OES_depth24 GL_OES_depth_texture" hits
// both names, but the characters after them are '2' and '_', so the answer is false. A null list
// contains nothing.
bool hasWord(const char* list, const char* word) {
    if (!list) {
        return false;
    }
    const size_t n = std::strlen(word);
    for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word)) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) {
            return true;
        }
    }
    return false;
}

// The surfaceless display, initialised once and kept for the process's life, as any GL program keeps its
// display. Terminating it would unload Mesa's driver while the driver's own caches still hold memory (a scissored
// clear leaves some behind), which the leak checker then reports against us.
void* surfacelessDisplay() {
    // The initialiser runs once, so a failure is kept as well: after a null display, later calls
    // answer null without trying again or logging again.
    static void* display = []() -> void* {
        // Asked without a display, EGL lists its client extensions. An EGL that cannot do this
        // answers null, which hasWord takes as an empty list.
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!hasWord(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            KaLog::error("HeadlessGLContext: EGL has no surfaceless platform (client extensions: %s)",
                         clientExtensions ? clientExtensions : "none");
            return nullptr;
        }
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            KaLog::error("HeadlessGLContext: eglGetPlatformDisplayEXT is missing");
            return nullptr;
        }
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
            KaLog::error("HeadlessGLContext: the surfaceless EGL display cannot be initialised (EGL error 0x%x)",
                         eglGetError());
            return nullptr;
        }
        return d;
    }();
    return display;
}

} // namespace

std::unique_ptr<HeadlessGLContext> HeadlessGLContext::create(int width, int height) {
    if (width <= 0 || height <= 0) {
        KaLog::error("HeadlessGLContext: a %dx%d screen cannot be made", width, height);
        return nullptr;
    }
    // The size is stored first because createScreenBuffers allocates from it. If a step fails, the
    // unique_ptr destroys the half-built object, whose destructor copes with a context that was
    // never made.
    std::unique_ptr<HeadlessGLContext> context(new HeadlessGLContext);
    context->width_ = width;
    context->height_ = height;
    if (!context->createContext() || !context->createScreenBuffers()) {
        return nullptr;
    }
    return context;
}

HeadlessGLContext::~HeadlessGLContext() {
    destroyContext();
    // The display stays: see surfacelessDisplay. The thread's EGL state would otherwise outlive us.
    eglReleaseThread();
}

bool HeadlessGLContext::createContext() {
    if (!display_) {
        display_ = surfacelessDisplay();
        if (!display_) {
            return false;
        }
    }
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    // Needed because makeCurrent binds the context with no draw or read surface, which EGL
    // otherwise refuses.
    if (!hasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        KaLog::error("HeadlessGLContext: EGL_KHR_surfaceless_context is missing");
        return false;
    }
    // The bound API is per-thread state and decides what kind of context eglCreateContext makes,
    // so it is set for each new context.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        KaLog::error("HeadlessGLContext: OpenGL ES is not available (EGL error 0x%x)", eglGetError());
        return false;
    }
    // The surfaceless platform offers pbuffer configurations only.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // EGL reports success even when nothing matches, so the count has to be checked too.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        KaLog::error("HeadlessGLContext: no OpenGL ES 2.0 configuration (EGL error 0x%x)", eglGetError());
        return false;
    }
    // Without the version attribute EGL would make an OpenGL ES 1.x context.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        KaLog::error("HeadlessGLContext: the OpenGL ES 2.0 context cannot be made (EGL error 0x%x)", eglGetError());
        return false;
    }
    // Stored before makeCurrent, which reads it, and so that destroyContext can release it if that
    // fails.
    context_ = context;
    if (!makeCurrent()) {
        destroyContext();
        return false;
    }
    return true;
}

void HeadlessGLContext::destroyContext() {
    if (!context_) {
        return;
    }
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    // The order matters: the buffers are deleted while their context is still there, then the
    // context is released from the thread, because EGL puts off destroying one that is current.
    // Clearing context_ makes a second call do nothing, and display_ stays for createContext to
    // use again.
    destroyScreenBuffers();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    context_ = nullptr;
}

bool HeadlessGLContext::makeCurrent() {
    if (!context_ || !eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                                     static_cast<EGLContext>(context_))) {
        KaLog::error("HeadlessGLContext: the context cannot be made current (EGL error 0x%x)", eglGetError());
        return false;
    }
    return true;
}

bool HeadlessGLContext::createScreenBuffers() {
    // The extension string can be read only with the context current, which createContext has seen
    // to.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool rgba8 = hasWord(extensions, "GL_OES_rgb8_rgba8");
    const bool packed = hasWord(extensions, "GL_OES_packed_depth_stencil");
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colorRenderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    // The RGBA4 storage never becomes a usable screen: without RGBA8 the check below fails even if
    // the framebuffer is complete. It lets the log report the framebuffer status as well.
    glRenderbufferStorage(GL_RENDERBUFFER, rgba8 ? GL_RGBA8_OES : GL_RGBA4, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer_);
    glGenRenderbuffers(1, &depthStencilRenderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencilRenderbuffer_);
    // As the phone's GL view: one packed depth-stencil buffer, attached as the stencil attachment only.
    glRenderbufferStorage(GL_RENDERBUFFER, packed ? GL_DEPTH24_STENCIL8_OES : GL_STENCIL_INDEX8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilRenderbuffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || !rgba8) {
        KaLog::error("HeadlessGLContext: the %dx%d screen framebuffer is unusable (status 0x%x, RGBA8 %s)", width_,
                     height_, status, rgba8 ? "yes" : "no");
        destroyScreenBuffers();
        return false;
    }
    if (!packed) {
        KaLog::warning("HeadlessGLContext: no packed depth-stencil; the screen has a stencil buffer only");
    }
    // A context first made current without a surface starts with an empty viewport, and a resize
    // does not move it, so it is set to the full screen each time.
    glViewport(0, 0, width_, height_);
    return true;
}

void HeadlessGLContext::destroyScreenBuffers() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // The names are set to 0 at the end, so a repeated call deletes nothing and screenFramebuffer
    // answers 0 until new buffers are made.
    if (depthStencilRenderbuffer_) {
        glDeleteRenderbuffers(1, &depthStencilRenderbuffer_);
    }
    if (colorRenderbuffer_) {
        glDeleteRenderbuffers(1, &colorRenderbuffer_);
    }
    if (framebuffer_) {
        glDeleteFramebuffers(1, &framebuffer_);
    }
    framebuffer_ = colorRenderbuffer_ = depthStencilRenderbuffer_ = 0;
}

bool HeadlessGLContext::resize(int width, int height) {
    // A refused size leaves the present screen as it was. Past this check the old buffers are
    // gone, so if the new ones fail there is no screen framebuffer, though width_ and height_ hold
    // the new size. The framebuffer's name may change, so callers should ask screenFramebuffer
    // again.
    if (width <= 0 || height <= 0) {
        KaLog::error("HeadlessGLContext: resize to %dx%d refused", width, height);
        return false;
    }
    destroyScreenBuffers();
    width_ = width;
    height_ = height;
    return createScreenBuffers();
}

void HeadlessGLContext::present() {
    // There is no surface to swap; this waits until the GL has carried out all the drawing.
    glFinish();
}

// The new screen has the old size, as width_ and height_ are kept. Textures, programs and other GL
// objects must be made again by their owners.
bool HeadlessGLContext::recreateContext() {
    destroyContext();
    return createContext() && createScreenBuffers();
}

std::vector<uint8_t> HeadlessGLContext::readPixels() const {
    // Four bytes a pixel, multiplied as size_t so that a large screen does not overflow int: 480 x
    // 720 takes 1,382,400 bytes.
    std::vector<uint8_t> bottomUp(size_t(width_) * size_t(height_) * 4);
    GLint saved = 0;
    // The caller's framebuffer binding is put back after the read, whereas the pack alignment
    // stays at 1.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
    // GL's rows start at the bottom; the screen's at the top.
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = size_t(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        // With a height of 720, row 0 of the result comes from GL's row 719 and row 719 from GL's
        // row 0.
        std::memcpy(topDown.data() + size_t(y) * row, bottomUp.data() + size_t(height_ - 1 - y) * row, row);
    }
    return topDown;
}

std::string HeadlessGLContext::renderer() const {
    // Both strings are null when no context is current, and the answer is then "? / ?".
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(name ? name : "?") + " / " + (version ? version : "?");
}

} // namespace KaPlatform
