#pragma once
// A fence after the GL commands issued so far on the current context (EGL_KHR_fence_sync), to ask without waiting
// whether the renderer has carried them out. Tests of the frame loop use it; EGL stays inside this support library.

namespace brixtest {

class GLFence {
public:
    // Whether the current context's display offers fences.
    static bool available();
    // A fence after everything issued so far; invalid without a current context that offers fences.
    GLFence();
    ~GLFence();
    GLFence(const GLFence&) = delete;
    GLFence& operator=(const GLFence&) = delete;

    bool valid() const { return fence_ != nullptr; }
    // Whether the commands before the fence are done, asked without waiting.
    bool signalled() const;

private:
    void* display_ = nullptr;
    void* fence_ = nullptr;
};

} // namespace brixtest
