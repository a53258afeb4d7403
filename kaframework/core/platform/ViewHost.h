#pragma once
// The portable side of the platform's application layer: what the one GL view gets from the window system (its
// drawable and its display link), where touches go, and the application delegate's messages in the platform's
// order. The SDL implementation is sdl/Shell; tests drive the view through hosts of their own.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace KaNative {

// One touch of a touch event: key names the platform's touch (the mouse, or a finger); x, y in pixels.
struct TouchPoint {
    uint64_t key;
    float x;
    float y;
};

class TouchReceiver;

// What the one GL view gets from the window system: its drawable and its display link.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual bool makeContextCurrent() = 0;
    virtual void clearCurrentContext() = 0;
    // The drawable's size in pixels.
    virtual void drawableSize(float& width, float& height) = 0;
    // A desktop window: the drawable takes any shape the user gives the window, and the view follows it. A phone's
    // drawable only turns to landscape under a landscape screen of its own, which the view does not follow.
    virtual bool followsAnyShape() const { return false; }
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
    virtual void setTouchReceiver(TouchReceiver* receiver) = 0;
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
    // The wall clock jumped, the local date or the time zone changed (TimeChangeWatch decides).
    virtual void significantTimeChange() {}
    virtual void backButtonPressed() {}
    // The window's drawable took another size (the user resized it, whatever the application's state).
    virtual void drawableSizeChanged() {}
};

// The window's size when the command line names none: the 640 x 960 design area at 0.75.
constexpr int DEFAULT_WINDOW_WIDTH = 480;
constexpr int DEFAULT_WINDOW_HEIGHT = 720;

struct ShellOptions {
    int width = DEFAULT_WINDOW_WIDTH;
    int height = DEFAULT_WINDOW_HEIGHT;
    std::string title = "Brix";
};

} // namespace KaNative
