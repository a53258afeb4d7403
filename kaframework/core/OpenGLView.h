#pragma once
// OpenGLView: the one view the whole game is drawn in. It keeps the GL context current, the framebuffer
// sized to the drawable and the display link that drives the frame loop: every refresh it measures the
// frame time and calls the facade's update and draw. It gives platform touches small integer ids counted
// from 0 while any touch is down and hands them to the facade in physical pixels.
// The root view controller makes it; it lives for the process.

#include "kaframework/core/platform/ViewHost.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class OpenGLView : public KaNative::TouchReceiver {
public:
    static constexpr double FRAME_TIME_UPPER_BOUND = 0.1;

    // Makes the context current, starts the display link, reports launch to the facade with the drawable's
    // pixel size, observes resign-active and become-active, and renders the first frame, in that order.
    explicit OpenGLView(KaNative::ViewHost& host);
    // Stops observing, frees the renderbuffers, stops the display link and clears the current context.
    ~OpenGLView() override;
    OpenGLView(const OpenGLView&) = delete;
    OpenGLView& operator=(const OpenGLView&) = delete;

    // One frame at the display link's timestamp t (seconds).
    void renderFrame(double t);
    void createRenderbuffers(float width, float height);
    void destroyRenderbuffers();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    // The drawable took another size. With the display link running the next frame follows it; without one (the
    // application is inactive) the view follows now: the metrics and the layout take the new size, and one frame
    // is drawn without an update, so that the whole window shows the picture again.
    void followDrawableSize();

    void touchesBegan(const std::vector<KaNative::TouchPoint>& touches) override;
    void touchesMoved(const std::vector<KaNative::TouchPoint>& touches) override;
    void touchesEnded(const std::vector<KaNative::TouchPoint>& touches) override;
    void touchesCancelled(const std::vector<KaNative::TouchPoint>& touches) override;
    // Forgets every touch in progress; nobody is told.
    void cancelAllTouches();

    // The next frame is the first after creation or activation: its frame time is 0.
    bool firstFrame = true;
    int nextTouchId = 0;
    double prevTime = 0.0;
    // The framebuffer exists, and its colour storage was had from the drawable.
    bool framebuffer = false;
    bool colorBuffer = false;
    double framebufferWidth = 0.0;
    double framebufferHeight = 0.0;
    std::unordered_map<uint64_t, int> touchId;

private:
    void endTouches(const std::vector<KaNative::TouchPoint>& touches, bool cancelled);

    KaNative::ViewHost& host_;
};
