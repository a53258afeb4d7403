/*
 * Runs a screen that stands still while popups are open: updates go to all popups, input and
 * drawing to the top one, and a snapshot replaces the live view. pushPopup requests the snapshot,
 * the next draw takes it, and update removes popups marked as closed. On activation the screen can
 * also reopen a path of child views, one level per screen, with its transition swapped out until
 * the switch finishes.
 */
#include "common/classes/Local/General/Pyx2View.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/ViewTransitions.h"
#include "kaframework/visual/render/FramebufferTexture2D.h"

#include <algorithm>

std::function<KaDictionary*()> Pyx2View::rootLoadingParams;

Pyx2View* Pyx2View::create() {
    return autorelease(kaAlloc<Pyx2View>()->init());
}

Pyx2View* Pyx2View::init() {
    if (!View::init()) {
        return nullptr;
    }
    retainInto(loadingParams, rootLoadingParams ? rootLoadingParams() : nullptr);
    popups.clear();
    childPath.clear();
    // The snapshot's GL target is made at the first capture: most screens never open a popup.
    snapshotRequest = false;
    return this;
}

void Pyx2View::dealloc() {
    popups.clear();
    releaseAndNull(loadingParams);
    releaseAndNull(savedTransition);
    releaseAndNull(snapshot);
    View::dealloc();
}

void Pyx2View::pushPopup(BaseElement* popup) {
    if (!popup) {
        return;
    }
    popups.emplace_back(popup);
    snapshotRequest = true;
}

void Pyx2View::update(float dt) {
    if (popups.empty()) {
        View::update(dt);
        return;
    }
    // The popups are filtered after the walk, so the screen must survive a popup that releases it.
    KaKeepAlive alive(this);
    // A popup may open or close others while it updates: walk a copy, each entry held for the walk.
    const std::vector<utility::shared<BaseElement>> open = popups;
    // A popup pushed during the walk gets its first update next frame; one closed by an earlier
    // popup still gets this one.
    for (const utility::shared<BaseElement>& popup : open) {
        popup->update(dt);
    }
    popups.erase(std::remove_if(popups.begin(), popups.end(),
                                [](const utility::shared<BaseElement>& p) { return p->markedForRemoval; }),
                 popups.end());
}

void Pyx2View::draw() {
    const Vector window = ScreenSizeMgr::PHYSICAL_SCREEN;
    // This comes before the request is served, so one draw both drops and remakes the picture:
    // going from 1000 by 600 to 600 by 1000 stores the new size below.
    if (snapshot && !popups.empty() && (snapshotSize.x != window.x || snapshotSize.y != window.y)) {
        // The window changed under the popup: the old picture has the old size and the screen's old layout.
        releaseAndNull(snapshot);
        snapshotRequest = true;
    }
    if (snapshotRequest) {
        // Cleared even without popups, so a popup that came and went between two draws leaves no
        // stale request.
        snapshotRequest = false;
        if (!popups.empty()) {
            // An existing target of the right size is drawn into again for the next popup.
            if (!snapshot) {
                snapshot = kaAlloc<FramebufferTexture2D>()->initFullScreen();
                snapshotSize = window;
            }
            if (snapshot && snapshot->complete) {
                // The qualified call draws the screen alone; the virtual draw would re-enter this
                // method.
                snapshot->renderToTexture([this] { View::draw(); });
            }
        }
    }
    if (popups.empty()) {
        View::draw();
        return;
    }
    if (snapshot && snapshot->complete) {
        snapshot->draw();
    } else {
        // No render target on this context: the screen is drawn live under its popup.
        View::draw();
    }
    KaKeepAlive top(popups.back().get());
    // Popups below the top one are not drawn, and the snapshot does not contain them either.
    popups.back()->draw();
}

// The top popup's answer is final: a press it declines does not fall through to the screen. The
// touch methods below follow the same rule, each asking for the top popup anew, so a touch begun
// on the screen can end in a popup opened meanwhile.
bool Pyx2View::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    if (BaseElement* popup = topPopup()) {
        KaKeepAlive alive(popup);
        return popup->processButtonDown(event);
    }
    return View::processButtonDown(event);
}

bool Pyx2View::processTouchDown(float x, float y, int touchId) {
    if (BaseElement* popup = topPopup()) {
        KaKeepAlive alive(popup);
        return popup->processTouchDown(x, y, touchId);
    }
    return View::processTouchDown(x, y, touchId);
}

bool Pyx2View::processTouchUp(float x, float y, int touchId) {
    if (BaseElement* popup = topPopup()) {
        KaKeepAlive alive(popup);
        return popup->processTouchUp(x, y, touchId);
    }
    return View::processTouchUp(x, y, touchId);
}

bool Pyx2View::processTouchMove(float x, float y, int touchId) {
    if (BaseElement* popup = topPopup()) {
        KaKeepAlive alive(popup);
        return popup->processTouchMove(x, y, touchId);
    }
    return View::processTouchMove(x, y, touchId);
}

bool Pyx2View::processTouchCancel(float x, float y, int touchId) {
    if (BaseElement* popup = topPopup()) {
        KaKeepAlive alive(popup);
        return popup->processTouchCancel(x, y, touchId);
    }
    return View::processTouchCancel(x, y, touchId);
}

// With childPath {7, 3} this shows view 3 and hands it {7}, which it opens on its own activation.
// If view 3 is no Pyx2View, the rest of the path is dropped.
void Pyx2View::onActivated() {
    if (childPath.empty()) {
        return;
    }
    std::vector<int> path = childPath;
    const int target = path.back();
    path.pop_back();
    retainInto(savedTransition, transition);
    setTransition(NoDrawLegacyImmediateTransition::create(this));
    showView(target);
    if (auto* child = dynamic_cast<Pyx2View*>(getView(target))) {
        child->childPath = path;
    }
    childPath.clear();
}

void Pyx2View::onTransitionFinished(View* from, View* to) {
    // Null after ordinary switches, which leave the transition as it is.
    if (savedTransition) {
        setTransition(savedTransition);
        releaseAndNull(savedTransition);
    }
}

PROCESS_HOOK_RESET(ProcessHook::ScreenBase, [] { Pyx2View::rootLoadingParams = nullptr; })
