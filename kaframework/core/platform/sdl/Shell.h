#pragma once
// The platform's application layer over SDL2: one window with an OpenGL ES 2.0 context, the display link
// that paces the frame loop, touches, the back button and the lifecycle. Nothing outside the platform folder
// sees SDL: the engine talks to it through ViewHost and ShellDelegate.
//
// Mouse (left button) and finger events become touches with positions in drawable pixels; Escape and
// Backspace are the back button, except that while a text field has focus (TextInput) the keyboard types into it:
// text input events, Backspace and Return go to the field; focus lost or window hidden = resign-active, focus gained or
// shown = become-active, quit (window closed, SIGTERM, SIGINT, SIGHUP, the game's QuitRequest) = resign-active when
// active, then terminate. A lost connection to the X server takes the same way out (what can be saved is saved), with
// status 1. Without a display (and no SDL_VIDEODRIVER chosen) it opens nothing and says how to run headless.

#include "kaframework/core/platform/TimeChangeWatch.h"
#include "kaframework/core/platform/ViewHost.h"

#include <cstdint>
#include <functional>

struct SDL_Window;

namespace KaNative {

class TextInputReceiver;

class Shell : public ViewHost {
public:
    // The touch key of the mouse; fingers have the top bit set.
    static constexpr uint64_t MOUSE_TOUCH = 0;

    Shell() = default;
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // The exit status of a failed open: the display is missing (nothing to open a window on) or broken.
    static constexpr int EXIT_NO_DISPLAY = 2;
    static constexpr int EXIT_DISPLAY_FAILED = 1;
    // The frame time the loop keeps itself to when the display cannot pace it.
    static constexpr double FALLBACK_REFRESH = 1.0 / 60.0;

    // Opens SDL, the window (resizable) and its GL ES 2.0 context with an 8-bit stencil and vsync.
    // False, with a log line, when any of them cannot be had (failureStatus() says which exit status fits).
    bool open(const ShellOptions& options);
    int failureStatus() const { return failureStatus_; }
    // Launch: the delegate builds its content, then DidFinishLaunching is posted, then the app becomes active.
    bool launch(ShellDelegate& delegate);
    // One turn of the loop: handles the waiting events, runs the calls of the main-thread queue, then fires
    // the display link once. With no display
    // link running it waits for an event first. False once the application has terminated.
    bool step();
    // launch, then step until terminated; the process's exit status (1 when the display was lost).
    int run(ShellDelegate& delegate);
    void close();

    bool isActive() const { return active_; }
    bool isTerminated() const { return terminated_; }
    bool displayLost() const { return displayLost_; }
    // True when the loop waits out each frame itself: the swap interval could not be set, or the driver shows
    // nothing (offscreen, dummy). Each present then also waits for the frame before it to be drawn.
    bool pacesItself() const { return !vsync_; }
    const char* videoDriver() const;
    // Whether the platform's text input runs (it follows the text focus at each step).
    bool isTextInputActive() const;

    bool makeContextCurrent() override;
    void clearCurrentContext() override;
    void drawableSize(float& width, float& height) override;
    bool createRenderbuffers(int width, int height) override;
    void destroyRenderbuffers() override;
    void bindFramebuffer() override;
    void present() override;
    void startDisplayLink(std::function<void(double)> target) override;
    void stopDisplayLink() override;
    bool hasDisplayLink() const override { return static_cast<bool>(displayLink_); }
    bool followsAnyShape() const override { return true; }
    double timestamp() override;
    void setTouchReceiver(TouchReceiver* receiver) override { touchReceiver_ = receiver; }

private:
    void handleEvent(const void* event);
    void handleWindowEvent(int kind);
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    void deliverTouch(int phase, uint64_t key, float x, float y);
    void typeKey(TextInputReceiver& field, int key, bool repeat);
    void followTextFocus();
    void paceFrame(double frameStart);
    // Back-pressure where no refresh holds the loop back: a swap returns before a software renderer has drawn the
    // frame, and frames left queued grow without bound. Waits for the previous frame's fence (one frame drawn while
    // the next is made), else for everything drawn (glFinish).
    void waitForPreviousFrame();
    void dropFrameFence();
    void watchTheClock();
    // The signals and the display's fate that reach the loop from outside it.
    void checkOutsideEvents();
    void watchTheDisplayConnection();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool sdlStarted_ = false;
    ShellDelegate* delegate_ = nullptr;
    TouchReceiver* touchReceiver_ = nullptr;
    std::function<void(double)> displayLink_;
    bool active_ = false;
    bool background_ = false;
    bool terminated_ = false;
    bool mouseDown_ = false;
    bool vsync_ = false;
    void* eglDisplay_ = nullptr; // the context's display, when it offers fences
    void* frameFence_ = nullptr; // the fence after the last presented frame, or null
    bool displayLost_ = false;
    int failureStatus_ = EXIT_DISPLAY_FAILED;
    TimeChangeWatch clockWatch_;
};

} // namespace KaNative
