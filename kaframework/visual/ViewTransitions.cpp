/*
 * Runs a switch between two views as a small state machine that the owning view starts and then
 * updates and draws. Each kind keeps its own mark of being idle: switched set to true, progress at
 * -1, or phase 2. That mark is set back before transitionFinished goes out, so the delegate finds
 * the transition free inside that callback and can start the next switch from there. The views and
 * the delegate are weak references, so they are looked up again at each step and may have become
 * null in the middle of a switch.
 */
#include "kaframework/visual/ViewTransitions.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/ResourceProvider.h"

#include <algorithm>
#include <cmath>

namespace {

// A full-screen rectangle: the design area's margins included.
RectangleElement* newFullScreenOverlay(RGBAColor colour) {
    // The caller owns the returned rectangle: it is not autoreleased, and the two colour fades
    // give it up in their dealloc.
    RectangleElement* overlay = kaAlloc<RectangleElement>()->init();
    overlay->setPos({-SCREEN_OFFSET.x, -SCREEN_OFFSET.y});
    overlay->setSize(FULLSCREEN);
    overlay->color = colour;
    return overlay;
}

// The outgoing view is always told first, so at no moment are both views active. A null from is
// passed on as it is.
void switchNow(ViewTransitionDelegate* d, View* from, View* to) {
    if (d) {
        d->viewDeactivated(from);
        d->viewActivated(to);
    }
}

} // namespace

// ---- immediate ----

ImmediateTransition* ImmediateTransition::createWithDelegate(ViewTransitionDelegate* d) {
    ImmediateTransition* t = autorelease(kaAlloc<ImmediateTransition>());
    t->delegate = d;
    return t;
}

void ImmediateTransition::startTransition(View* from, View* to) {
    if (!delegate) {
        return;
    }
    // A callback may make the delegate let go of this transition, while the lines below still read
    // its fields.
    KaKeepAlive alive(this);
    delegate->transitionStarted(from, to);
    switchNow(delegate, from, to);
    delegate->transitionFinished(from, to);
}

LegacyImmediateTransition* LegacyImmediateTransition::create(ViewTransitionDelegate* d) {
    LegacyImmediateTransition* t = autorelease(kaAlloc<LegacyImmediateTransition>());
    t->delegate = d;
    return t;
}

NoDrawLegacyImmediateTransition* NoDrawLegacyImmediateTransition::create(ViewTransitionDelegate* d) {
    NoDrawLegacyImmediateTransition* t = autorelease(kaAlloc<NoDrawLegacyImmediateTransition>());
    t->delegate = d;
    return t;
}

void LegacyImmediateTransition::startTransition(View* f, View* t) {
    if (delegate) {
        delegate->transitionStarted(f, t);
    }
    from = f;
    to = t;
    switched = false;
}

void LegacyImmediateTransition::switchViews() {
    // The view may drop this transition from inside a callback: keep it for the rest of the frame.
    retain(this);
    autorelease(this);
    if (delegate) {
        if (from) {
            delegate->viewDeactivated(from.get());
        }
        delegate->viewActivated(to.get());
    }
    // This comes before transitionFinished: a switch started from that callback sets switched back
    // to false, and it must stay false for the next update to carry it out.
    switched = true;
    if (delegate) {
        delegate->transitionFinished(from.get(), to.get());
    }
}

void LegacyImmediateTransition::update(float dt) {
    if (!switched) {
        switchViews();
    }
}

void LegacyImmediateTransition::draw() {
    View* v = switched ? to.get() : from.get();
    if (v) {
        v->draw();
    }
}

// ---- timed ----

void ViewTransition::startTransition(View* f, View* t) {
    // A queued pair is not announced yet: its transitionStarted goes out when its turn comes. If A
    // to B is running and B to C is asked for, B to C starts in the update that ends A to B.
    if (inProgress()) {
        pending.push_back({f, t});
        return;
    }
    if (delegate) {
        delegate->transitionStarted(f, t);
    }
    from = f;
    to = t;
    // This call is virtual, so a subclass resets its own state for queued switches as well as
    // direct ones.
    initTransitionParams();
}

void ViewTransition::initTransitionParams() {
    progress = 0;
    elapsed = 0;
}

void ViewTransition::advance(float dt) {
    elapsed += dt;
    // The result is not capped: 0.6 s into a 0.5 s transition gives 1.2, so callers test for 1 or
    // more.
    progress = duration > 0 ? elapsed / duration : 1;
}

void ViewTransition::startPending() {
    if (pending.empty()) {
        return;
    }
    // The pair is copied because pop_front destroys the entry. Its views may have gone while it
    // waited and then read as null.
    TransitionParams next = pending.front();
    pending.pop_front();
    startTransition(next.from.get(), next.to.get());
}

void ViewTransition::update(float dt) {
    KaKeepAlive alive(this);
    advance(dt);
    if (progress >= 1) {
        // With progress at -1 the transition no longer counts as running; otherwise startPending
        // would put the next pair back in the queue instead of starting it.
        progress = -1;
        if (delegate) {
            delegate->transitionFinished(from.get(), to.get());
        }
        startPending();
    }
}

ColorTransition* ColorTransition::createWithDelegate(ViewTransitionDelegate* d, float length) {
    ColorTransition* t = autorelease(kaAlloc<ColorTransition>());
    t->delegate = d;
    t->duration = length;
    t->progress = -1;
    t->overlay = newFullScreenOverlay({1, 1, 1, 1});
    return t;
}

void ColorTransition::dealloc() {
    releaseAndNull(overlay);
    ViewTransition::dealloc();
}

void ColorTransition::initTransitionParams() {
    ViewTransition::initTransitionParams();
    // Without this reset a second fade would find switched still true and never activate its
    // incoming view.
    switched = false;
}

void ColorTransition::update(float dt) {
    KaKeepAlive alive(this);
    advance(dt);
    if (progress >= 1) {
        progress = -1;
        if (View* incoming = to.get()) {
            incoming->setPos({0, 0});
        }
        // One long frame can jump over the whole second half: with a length of 0.5 s, a first
        // frame of 0.6 s gives 1.2. The switch is then made here, so that it still comes before
        // transitionFinished.
        if (!switched) {
            switchNow(delegate, from.get(), to.get());
            switched = true;
        }
        if (delegate) {
            delegate->transitionFinished(from.get(), to.get());
        }
        startPending();
    } else if (progress < 0.5f) {
        if (View* outgoing = from.get()) {
            outgoing->update(dt);
        }
    } else {
        if (!switched) {
            switchNow(delegate, from.get(), to.get());
            switched = true;
        }
        if (View* incoming = to.get()) {
            incoming->update(dt);
        }
    }
}

void ColorTransition::draw() {
    if (progress == -1) {
        return;
    }
    View* v = progress < 0.5f ? from.get() : to.get();
    if (v) {
        v->draw();
    }
    if (overlay) {
        // The overlay's alpha climbs to the middle and falls again: 0 at progress 0, 0.5 at 0.25,
        // 1 at 0.5 and 0.5 at 0.75. The views change places while it is opaque.
        overlay->color.a = 1 - 2 * std::fabs(progress - 0.5f);
        overlay->draw();
    }
}

// ---- legacy colour fade ----

LegacyColorTransition* LegacyColorTransition::create(ViewTransitionDelegate* d, float length, RGBAColor colour,
                                                     bool clamp) {
    LegacyColorTransition* t = autorelease(kaAlloc<LegacyColorTransition>());
    t->delegate = d;
    t->duration = length;
    t->clampFrameTime = clamp;
    t->progress = -1;
    t->overlay = newFullScreenOverlay(colour);
    return t;
}

void LegacyColorTransition::dealloc() {
    releaseAndNull(overlay);
    ViewTransitionInterface::dealloc();
}

// There is no queue here: a start during a running fade replaces its pair of views and begins
// again from 0.
void LegacyColorTransition::startTransition(View* f, View* t) {
    if (delegate) {
        delegate->transitionStarted(f, t);
    }
    from = f;
    to = t;
    progress = 0;
    elapsed = 0;
    switched = false;
}

void LegacyColorTransition::switchViews() {
    if (delegate && from) {
        delegate->viewDeactivated(from.get());
    }
    // The switch lands on the midpoint, however far the frame overshot it.
    progress = 0.5f;
    // Elapsed time goes back together with progress, or the next update would jump ahead again.
    // With a length of 1 s, a frame that reaches 0.58 is set back to 0.5, so the incoming half
    // keeps its full length.
    elapsed = duration * 0.5f;
    if (delegate) {
        delegate->viewActivated(to.get());
    }
    switched = true;
}

void LegacyColorTransition::update(float dt) {
    KaKeepAlive alive(this);
    previousProgress = progress;
    if (clampFrameTime) {
        // A stall of 0.5 s then moves a 1 s fade by only 0.032. The shortened time is also what
        // the view below is updated with.
        dt = std::min(dt, 0.032f);
    }
    elapsed += dt;
    progress = duration > 0 ? elapsed / duration : 1;
    if (progress >= 1) {
        if (!switched) {
            switchViews();
        }
        // This overrides the 0.5 that switchViews may just have set, so a fade that overran its
        // end switches and finishes in the same update.
        progress = -1;
        if (delegate) {
            delegate->transitionFinished(from.get(), to.get());
        }
    }
    if (progress >= 0.5f && previousProgress < 0.5f && !switched) {
        switchViews();
    }
    if (progress >= 0) {
        View* v = progress < 0.5f ? from.get() : to.get();
        if (v) {
            v->update(dt);
        }
    }
}

void LegacyColorTransition::draw() {
    View* v = progress < 0.5f ? from.get() : to.get();
    if (v) {
        v->draw();
    }
    if (!overlay) {
        return;
    }
    float a;
    // The overlay stays solid from about 0.45 to 0.55, and each ramp takes the remaining 0.45:
    // progress 0.225 and 0.775 both give an alpha of 0.5.
    if (std::fabs(progress - 0.5f) < 0.05f) {
        a = 1;
    } else if (progress < 0.5f) {
        a = progress / 0.45f;
    } else {
        a = (1 - progress) / 0.45f;
    }
    overlay->color.a = a;
    overlay->draw();
}

// ---- iris ----

AppertureTransition* AppertureTransition::create(ViewTransitionDelegate* d) {
    AppertureTransition* t = autorelease(kaAlloc<AppertureTransition>());
    t->delegate = d;
    t->container = kaAlloc<BaseElement>()->init();
    t->container->setSize(ScreenSizeMgr::SCREEN);
    // Phase 2 also holds when a return below leaves iris null; startTransition then takes its
    // direct path and never enters phase 0.
    t->phase = 2;
    BaseElement* tree = elementTreeOfResource(kIrisResourceId);
    if (!tree) {
        KaLog::error("AppertureTransition: no iris; its switches happen at once");
        return t;
    }
    // Without its closing and opening clips the iris would never report an end, and the view would stay in the
    // transition for good.
    if (!tree->getTimeline(0) || !tree->getTimeline(1)) {
        KaLog::error("AppertureTransition: the iris has no closing or opening timeline; its switches happen at once");
        return t;
    }
    // The colour, the anchors and the timeline delegates are set on a copy, so the tree that the
    // resource lookup returned keeps its own.
    BaseElement* iris = tree->clone(true, true, true);
    iris->color = RGBAColor(55 / 255.0f, 5 / 255.0f, 19 / 255.0f, 1);
    // The root's own timelines report to the transition (what FlashAnimation::setDelegate does).
    for (Timeline* timeline : *iris->getTimelines()) {
        if (timeline) {
            timeline->delegate = t;
        }
    }
    iris->setAnchors(HCENTER | VCENTER);
    t->container->addChild(iris);
    t->iris = iris;
    return t;
}

void AppertureTransition::dealloc() {
    // The iris is only dropped here, not released: it belongs to the container's tree.
    iris = nullptr;
    releaseAndNull(container);
    ViewTransitionInterface::dealloc();
}

void AppertureTransition::startTransition(View* f, View* t) {
    KaKeepAlive alive(this);
    if (delegate) {
        delegate->transitionStarted(f, t);
    }
    from = f;
    to = t;
    if (!iris) {
        switchNow(delegate, f, t);
        if (delegate) {
            delegate->transitionFinished(f, t);
        }
        return;
    }
    phase = 0;
    iris->playTimeline(0);
}

void AppertureTransition::update(float dt) {
    KaKeepAlive alive(this);
    // The view is picked before the container is updated, because the iris may finish a clip
    // during that update and change the phase.
    View* v = phase == 0 ? from.get() : phase == 1 ? to.get() : nullptr;
    if (v) {
        v->update(dt);
    }
    container->update(dt);
}

void AppertureTransition::draw() {
    View* v = phase == 0 ? from.get() : phase == 1 ? to.get() : nullptr;
    if (v) {
        v->draw();
    }
    // The container is drawn last so that the iris lies over the view.
    container->draw();
}

// The phase, not the argument, tells which clip has ended: 0 means the closing one and 1 the
// opening one. A report in phase 2 is ignored.
void AppertureTransition::timelineFinished(Timeline* timeline) {
    if (phase == 0) {
        // The opening phase is set and its clip started before the views are told, so the
        // delegate's callbacks already see the transition in its second half.
        phase = 1;
        iris->playTimeline(1);
        switchNow(delegate, from.get(), to.get());
    } else if (phase == 1) {
        phase = 2;
        if (delegate) {
            delegate->transitionFinished(from.get(), to.get());
        }
    }
}
