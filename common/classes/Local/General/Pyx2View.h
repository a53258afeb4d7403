#pragma once
// Pyx2View: the base of the game's screens. It adds to View the loading protocol through which a loading screen
// brings a screen up (pre-load, the set of required resources, post-load, loaded, the screen's view id), the loading
// parameters the root controller hands to each screen it makes, a stack of open popups that freezes the screen
// beneath them behind a snapshot of it, and a path of child views to open again when the screen is activated.
// Main thread only.

#include "kaframework/core/ResourceBundle.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/View.h"

#include <functional>
#include <vector>

class FramebufferTexture2D;
class KaDictionary;

class Pyx2View : public View {
public:
    // The loading parameters the root controller holds now (borrowed, may be null); the root controller installs
    // it. A process-wide hook.
    static std::function<KaDictionary*()> rootLoadingParams;

    static Pyx2View* create();

    // View::init, then the root controller's current loading parameters (retained).
    Pyx2View* init() override;
    void dealloc() override;
    const char* className() const override { return "Pyx2View"; }
    void draw() override;
    void update(float dt) override;
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchCancel(float x, float y, int touchId) override;
    // Opens the child path again, if any, without a visible switch.
    void onActivated() override;
    // Puts back the transition the child path's switch replaced.
    void onTransitionFinished(View* from, View* to) override;

    // The loading protocol, as a loading screen calls it: startPreLoading once; isPleLoaded every frame until true;
    // requiredResources once (every id the screen needs while it is shown; what earlier screens loaded and this one
    // does not list is freed); after those are loaded startPostLoading once; isLoaded every frame until true; then
    // the screen is added under id() and shown.
    virtual void startPreLoading() {}
    virtual bool isPleLoaded() { return true; }
    virtual ResourceBundle requiredResources() { return ResourceBundle(); }
    virtual void startPostLoading() {}
    virtual bool isLoaded() { return true; }
    // The screen's view id among the root's children; -1 for a screen without one.
    virtual int id() { return -1; }

    // Opens a popup over the screen (retained on the stack) and asks for a new snapshot of the screen. The popup
    // leaves the stack by itself: once it carries the remove-me mark (what a popup's close sets), the next update
    // drops it.
    void pushPopup(BaseElement* popup);
    // The popup opened last, or null.
    BaseElement* topPopup() const { return popups.empty() ? nullptr : popups.back().get(); }

    KaDictionary* loadingParams = nullptr; // retained, may be null
    // View ids to open on activation: the last is this screen's child, the one before it that child's child.
    std::vector<int> childPath;
    ViewTransitionInterface* savedTransition = nullptr; // retained
    // Open popups (retained), last = top.
    std::vector<utility::shared<BaseElement>> popups;
    // The frozen picture of the screen under its popups; made on the first capture (retained).
    FramebufferTexture2D* snapshot = nullptr;
    bool snapshotRequest = false;
    // The window's size in pixels when the snapshot was taken: a resize under a popup takes it again.
    Vector snapshotSize{0, 0};
};
