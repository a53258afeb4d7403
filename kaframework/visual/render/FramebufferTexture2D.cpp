#include "kaframework/visual/render/FramebufferTexture2D.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/GLExtensions.h"
#include "kaframework/visual/render/Shader.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

FramebufferTexture2D* FramebufferTexture2D::allocAndAutorelease() {
    return kaAllocAndAutorelease<FramebufferTexture2D>();
}

FramebufferTexture2D* FramebufferTexture2D::initFullScreen() {
    return initWithWidthAndHeight(ScreenSizeMgr::PHYSICAL_SCREEN.x, ScreenSizeMgr::PHYSICAL_SCREEN.y);
}

FramebufferTexture2D* FramebufferTexture2D::initWithWidthAndHeight(float w, float h) {
    const unsigned uw = w > 0 ? static_cast<unsigned>(w) : 0;
    const unsigned uh = h > 0 ? static_cast<unsigned>(h) : 0;
    Texture2D::initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, uw, uh, false, false);
    initBuffers();
    // The whole physical screen in design units, clockwise from the top-left; the texture upside down,
    // as render targets have their origin at the bottom-left.
    const float ox = SCREEN_OFFSET.x, oy = SCREEN_OFFSET.y, W = FULLSCREEN.x, H = FULLSCREEN.y;
    screenPositions[0] = Vector(-ox, -oy);
    screenPositions[1] = Vector(W - ox, -oy);
    screenPositions[2] = Vector(W - ox, H - oy);
    screenPositions[3] = Vector(-ox, H - oy);
    screenTexCoords[0] = Vector(0, 1);
    screenTexCoords[1] = Vector(1, 1);
    screenTexCoords[2] = Vector(1, 0);
    screenTexCoords[3] = Vector(0, 0);
    return this;
}

void FramebufferTexture2D::saveBindings() {
    GLint saved = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    savedFramebuffer = static_cast<unsigned>(saved);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &saved);
    savedRenderbuffer = static_cast<unsigned>(saved);
}

void FramebufferTexture2D::initBuffers() {
    flushHeldTexturedQuads();
    saveBindings();
    // Left-over GL errors would be taken for ours.
    while (glGetError() != GL_NO_ERROR) {
    }

    complete = false;
    if (width == 0 || height == 0) {
        KaLog::error("FramebufferTexture2D: a %ux%u render target cannot be built", width, height);
        return;
    }
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    generateGLTexture(false);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    glGenRenderbuffers(1, &depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    if (GLExtensions::has("GL_OES_packed_depth_stencil")) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);
        complete = glGetError() == GL_NO_ERROR;
        if (complete) {
            stencilRenderbuffer = depthRenderbuffer;
        }
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
        complete = glGetError() == GL_NO_ERROR;
        if (complete) {
            glGenRenderbuffers(1, &stencilRenderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, stencilRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
            complete = glGetError() == GL_NO_ERROR;
        }
    }
    if (complete) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            KaLog::error("FramebufferTexture2D: the %ux%u target is incomplete (status 0x%x)", width, height, status);
            complete = false;
        }
    } else {
        KaLog::error("FramebufferTexture2D: no depth or stencil storage for a %ux%u target", width, height);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, savedFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, savedRenderbuffer);
    if (savedScissor) {
        glEnable(GL_SCISSOR_TEST);
    }
}

void FramebufferTexture2D::startRenderingToTexture(bool) {
    // What was drawn before belongs to the target left here.
    flushHeldTexturedQuads();
    saveBindings();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer);
    savedScissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void FramebufferTexture2D::finishRenderingToTexture() {
    flushHeldTexturedQuads();
    glBindFramebuffer(GL_FRAMEBUFFER, savedFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, savedRenderbuffer);
    if (savedScissor) {
        glEnable(GL_SCISSOR_TEST);
    }
}

void FramebufferTexture2D::renderToTexture(const std::function<void()>& drawContent) {
    if (!complete) {
        KaLog::error("FramebufferTexture2D: rendering into an incomplete target refused");
        return;
    }
    startRenderingToTexture(true);
    if (drawContent) {
        drawContent();
    }
    finishRenderingToTexture();
}

void FramebufferTexture2D::draw() {
    generateGLTexture(false);
    drawTexturedPolygonWithShader(screenPositions, screenTexCoords, 4, GL_TRIANGLE_FAN, name,
                                  TexturedShader::instance(false));
}

void FramebufferTexture2D::rebind() {
    // The old buffers died with the old context: their names are forgotten, not deleted.
    framebuffer = depthRenderbuffer = stencilRenderbuffer = 0;
    generateGLTexture(false);
    initBuffers();
}

void FramebufferTexture2D::deleteBuffers() {
    flushHeldTexturedQuads();
    if (stencilRenderbuffer && stencilRenderbuffer != depthRenderbuffer) {
        glDeleteRenderbuffers(1, &stencilRenderbuffer);
    }
    if (depthRenderbuffer) {
        glDeleteRenderbuffers(1, &depthRenderbuffer);
    }
    if (framebuffer) {
        glDeleteFramebuffers(1, &framebuffer);
    }
    framebuffer = depthRenderbuffer = stencilRenderbuffer = 0;
}

void FramebufferTexture2D::dealloc() {
    unlinkFromLiveList();
    deleteBuffers();
    Texture2D::dealloc();
}
