/*
 * Puts a fence into the GL command stream through the EGL fence extension and polls it without
 * waiting. The extension's calls are looked up at run time, and creating, querying and destroying
 * a fence go through that one lookup. The display a fence was made on is kept, so a later query
 * does not depend on what is current then.
 */
#include "tests/support/GLFence.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace brixtest {
namespace {

struct FenceCalls {
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLGETSYNCATTRIBKHRPROC attribute = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
};

// The calls of the current display, or null when it has no fences.
const FenceCalls* fenceCalls(EGLDisplay display) {
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // The extension string is asked first, since eglGetProcAddress may return a non-null pointer
    // even for a function the display does not support.
    if (!extensions || !std::strstr(extensions, "EGL_KHR_fence_sync")) {
        return nullptr;
    }
    static const FenceCalls calls = {
        reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR")),
        reinterpret_cast<PFNEGLGETSYNCATTRIBKHRPROC>(eglGetProcAddress("eglGetSyncAttribKHR")),
        reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR")),
    };
    return calls.create && calls.attribute && calls.destroy ? &calls : nullptr;
}

} // namespace

bool GLFence::available() {
    return fenceCalls(eglGetCurrentDisplay()) != nullptr;
}

GLFence::GLFence() {
    EGLDisplay display = eglGetCurrentDisplay();
    const FenceCalls* calls = fenceCalls(display);
    if (!calls) {
        return;
    }
    EGLSyncKHR fence = calls->create(display, EGL_SYNC_FENCE_KHR, nullptr);
    if (fence != EGL_NO_SYNC_KHR) {
        display_ = display;
        fence_ = fence;
    }
}

GLFence::~GLFence() {
    if (fence_) {
        fenceCalls(display_)->destroy(display_, fence_);
    }
}

bool GLFence::signalled() const {
    // Stays 0 when the query fails, which reads as not signalled.
    EGLint status = 0;
    return fence_ && fenceCalls(display_)->attribute(display_, fence_, EGL_SYNC_STATUS_KHR, &status) == EGL_TRUE &&
           status == EGL_SIGNALED_KHR;
}

} // namespace brixtest
