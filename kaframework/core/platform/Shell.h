#pragma once
// The platform's application layer over SDL2: one window with an OpenGL ES 2.0 context, the display link
// that paces the frame loop, touches, the back button and the lifecycle. Nothing above this folder sees SDL.
//
// Mouse (left button) and finger events become touches with positions in drawable pixels; Escape and
// Backspace are the back button; focus lost or window hidden = resign-active, focus gained or shown =
// become-active, quit (window closed, SIGTERM, SIGINT) = resign-active when active, then terminate.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace KaNative {

// One touch of a touch event: key names the platform's touch (the mouse, or a finger); x, y in pixels.
struct TouchPoint {
    uint64_t key;
    float x;
    float y;
};

// What the one GL view gets from the window system: its drawable and its display link.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual bool makeContextCurrent() = 0;
    virtual void clearCurrentContext() = 0;
    // The drawable's size in pixels.
    virtual void drawableSize(float& width, float& height) = 0;
    // Colour storage plus packed depth-stencil storage (stencil attached) for a drawable of that size.
    virtual bool createRenderbuffers(int width, int height) = 0;
    virtual void destroyRenderbuffers() = 0;
    virtual void bindFramebuffer() = 0;
    virtual void present() = 0;
    // While started, target is called once per display refresh with the refresh's timestamp (seconds).
    virtual void startDisplayLink(std::function<void(double)> target) = 0;
    virtual void stopDisplayLink() = 0;
    virtual bool hasDisplayLink() const = 0;
    virtual double timestamp() = 0;
    // Where touches go; null = nowhere.
    virtual void setTouchReceiver(class TouchReceiver* receiver) = 0;
};

class TouchReceiver {
public:
    virtual ~TouchReceiver() = default;
    virtual void touchesBegan(const std::vector<TouchPoint>& touches) = 0;
    virtual void touchesMoved(const std::vector<TouchPoint>& touches) = 0;
    virtual void touchesEnded(const std::vector<TouchPoint>& touches) = 0;
    virtual void touchesCancelled(const std::vector<TouchPoint>& touches) = 0;
};

// The application's side of the loop: the delegate's messages, in the platform's order. After each
// lifecycle message the shell posts the matching notification (NotificationCenter).
class ShellDelegate {
public:
    virtual ~ShellDelegate() = default;
    // Builds the window's content (the GL view, which reports launch and draws its first frame).
    virtual bool didFinishLaunching(ViewHost& host) = 0;
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void didBecomeActive() {}
    virtual void willTerminate() {}
    virtual void didReceiveMemoryWarning() {}
    virtual void backButtonPressed() {}
};

struct ShellOptions {
    int width = 480;
    int height = 720;
    std::string title = "Brix";
};

class Shell : public ViewHost {
public:
    // The touch key of the mouse; fingers have the top bit set.
    static constexpr uint64_t MOUSE_TOUCH = 0;

    Shell() = default;
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Opens SDL, the window (resizable) and its GL ES 2.0 context with an 8-bit stencil and vsync.
    // False, with a log line, when any of them cannot be had.
    bool open(const ShellOptions& options);
    // Launch: the delegate builds its content, then DidFinishLaunching is posted, then the app becomes active.
    bool launch(ShellDelegate& delegate);
    // One turn of the loop: handles the waiting events, runs the calls of the main-thread queue, then fires
    // the display link once. With no display
    // link running it waits for an event first. False once the application has terminated.
    bool step();
    // launch, then step until terminated; the process's exit status.
    int run(ShellDelegate& delegate);
    void close();

    bool isActive() const { return active_; }
    bool isTerminated() const { return terminated_; }
    const char* videoDriver() const;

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
    void paceFrame(double frameStart);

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
};

} // namespace KaNative
