/*
 * Runs the frame loop on a platform host: each display link tick enters renderFrame, which limits
 * the frame time, rebuilds the buffers if needed, then updates, draws and presents. Resigning
 * active drops buffers, link and current context; becoming active only restarts the link and
 * leaves the rebuild to the next frame. Touches arrive under the host's keys and leave for the
 * shared facade under small ids. The facade is looked up at each use and may be null.
 */
#include "kaframework/core/OpenGLView.h"

#include "kaframework/core/ApplicationFacade.h"
#include "kaframework/core/platform/NotificationCenter.h"

#include <algorithm>

using KaF::ApplicationFacade;
using KaNative::AppNotification;
using KaNative::NotificationCenter;

OpenGLView::OpenGLView(KaNative::ViewHost& host) : host_(host) {
    touchId.max_load_factor(1.0f);
    host_.setTouchReceiver(this);
    host_.makeContextCurrent();
    host_.startDisplayLink([this](double t) { renderFrame(t); });
    float width = 0.0f;
    float height = 0.0f;
    host_.drawableSize(width, height);
    // Launch is reported before any framebuffer exists; the first renderFrame below then makes the
    // buffers and reports the size through onPhysicalSizeChanged.
    if (ApplicationFacade::shared) {
        ApplicationFacade::shared->onApplicationDidFinishLaunching(width, height);
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, AppNotification::WillResignActive, [this] { applicationWillResignActive(); });
    center.addObserver(this, AppNotification::DidBecomeActive, [this] { applicationDidBecomeActive(); });
    // The first frame is drawn before launching returns.
    renderFrame(host_.timestamp());
}

OpenGLView::~OpenGLView() {
    // The observer callbacks and the display link capture this, so both must be gone before the
    // object is.
    NotificationCenter::defaultCenter().removeObserver(this);
    host_.makeContextCurrent();
    destroyRenderbuffers();
    host_.stopDisplayLink();
    host_.clearCurrentContext();
    host_.setTouchReceiver(nullptr);
}

void OpenGLView::renderFrame(double t) {
    host_.makeContextCurrent();
    // A gap of 0.25 s since the last tick is passed on as 0.1, and a timestamp that runs backwards
    // gives 0, so the game never sees a negative step or a huge one.
    double raw = firstFrame ? 0.0 : t - prevTime;
    double dt = std::max(0.0, std::min(raw, FRAME_TIME_UPPER_BOUND));
    prevTime = t;

    float width = 0.0f;
    float height = 0.0f;
    host_.drawableSize(width, height);
    bool sameSize = width == framebufferWidth && height == framebufferHeight;
    // On a phone a landscape (or square) drawable keeps the portrait buffers: only portrait sizes rebuild. A desktop
    // window follows whatever shape it is given, or the metrics and viewport would stay at the old size.
    bool followed = width < height || host_.followsAnyShape();
    // Three cases rebuild: no framebuffer yet, whatever the shape; a new size that is followed;
    // and an unchanged size whose colour storage was not obtained, which is tried again each
    // frame. On a phone, going from 640x960 to 960x640 therefore keeps the old buffers.
    if (!framebuffer || (!sameSize && followed) || (sameSize && !colorBuffer)) {
        destroyRenderbuffers();
        createRenderbuffers(width, height);
        if (ApplicationFacade::shared) {
            ApplicationFacade::shared->onPhysicalSizeChanged(width, height);
        }
    }
    host_.bindFramebuffer();
    if (ApplicationFacade::shared) {
        ApplicationFacade::shared->update(static_cast<float>(dt));
        ApplicationFacade::shared->draw();
    }
    host_.present();
    firstFrame = false;
}

void OpenGLView::createRenderbuffers(float width, float height) {
    framebuffer = true;
    colorBuffer = host_.createRenderbuffers(static_cast<int>(width), static_cast<int>(height));
    framebufferWidth = width;
    framebufferHeight = height;
}

void OpenGLView::destroyRenderbuffers() {
    if (framebuffer) {
        host_.destroyRenderbuffers();
    }
    framebuffer = false;
    colorBuffer = false;
}

void OpenGLView::applicationWillResignActive() {
    host_.makeContextCurrent();
    destroyRenderbuffers();
    host_.stopDisplayLink();
    host_.clearCurrentContext();
    // Keeps the time spent inactive out of the first frame after activation.
    firstFrame = true;
}

void OpenGLView::followDrawableSize() {
    if (host_.hasDisplayLink()) {
        return;
    }
    host_.makeContextCurrent();
    float width = 0.0f;
    float height = 0.0f;
    host_.drawableSize(width, height);
    // There is nothing to destroy first: resigning active and the end of this method both leave no
    // buffers behind.
    createRenderbuffers(width, height);
    if (ApplicationFacade::shared) {
        ApplicationFacade::shared->onPhysicalSizeChanged(width, height);
    }
    host_.bindFramebuffer();
    if (ApplicationFacade::shared) {
        ApplicationFacade::shared->draw();
    }
    host_.present();
    // Back as inactive left it: the first frame after activation rebuilds the buffers and reports the size.
    destroyRenderbuffers();
    host_.clearCurrentContext();
}

void OpenGLView::applicationDidBecomeActive() {
    firstFrame = true;
    // The constructor has already started the link, so an activation without a resign before it
    // must not start a second one.
    if (!host_.hasDisplayLink()) {
        host_.startDisplayLink([this](double t) { renderFrame(t); });
    }
}

void OpenGLView::touchesBegan(const std::vector<KaNative::TouchPoint>& touches) {
    for (const KaNative::TouchPoint& touch : touches) {
        auto found = touchId.find(touch.key);
        int id = 0;
        if (found != touchId.end()) {
            id = found->second;
        } else {
            id = nextTouchId++;
            touchId.emplace(touch.key, id);
        }
        if (ApplicationFacade::shared) {
            ApplicationFacade::shared->onTouchBegan(id, touch.x, touch.y);
        }
    }
}

void OpenGLView::touchesMoved(const std::vector<KaNative::TouchPoint>& touches) {
    for (const KaNative::TouchPoint& touch : touches) {
        // Keys not in the map are skipped, so after cancelAllTouches the remaining moves and ends
        // of the forgotten touches reach nobody.
        auto found = touchId.find(touch.key);
        if (found != touchId.end() && ApplicationFacade::shared) {
            ApplicationFacade::shared->onTouchMoved(found->second, touch.x, touch.y);
        }
    }
}

void OpenGLView::endTouches(const std::vector<KaNative::TouchPoint>& touches, bool cancelled) {
    for (const KaNative::TouchPoint& touch : touches) {
        auto found = touchId.find(touch.key);
        if (found == touchId.end()) {
            continue;
        }
        int id = found->second;
        // The id is copied and the entry erased before the facade is called, so a handler may call
        // cancelAllTouches without spoiling the iterator in use here.
        touchId.erase(found);
        if (!ApplicationFacade::shared) {
            continue;
        }
        if (cancelled) {
            ApplicationFacade::shared->onTouchCancelled(id, touch.x, touch.y);
        } else {
            ApplicationFacade::shared->onTouchEnded(id, touch.x, touch.y);
        }
    }
    // Ids restart only when the last touch is up. With touches 0 and 1 down, lifting 0 and putting
    // down another finger gives 2, so an id still in use is not handed out twice.
    if (touchId.empty()) {
        nextTouchId = 0;
    }
}

void OpenGLView::touchesEnded(const std::vector<KaNative::TouchPoint>& touches) {
    endTouches(touches, false);
}

void OpenGLView::touchesCancelled(const std::vector<KaNative::TouchPoint>& touches) {
    endTouches(touches, true);
}

void OpenGLView::cancelAllTouches() {
    touchId.clear();
    nextTouchId = 0;
}
