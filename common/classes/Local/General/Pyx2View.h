#pragma once
// Pyx2View: the base of the game's top-level screens. It carries the loading protocol through which the loading
// screen brings a screen up (pre-load, required resources, post-load, loaded, the view id), the loading parameters
// the root controller hands over at init, and the popups open on the screen, the most recently opened last, which
// widgets read to put an element on top of whatever is showing; the screens grow it.

#include "game/resourcemgr/ResourceBundle.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/View.h"

#include <vector>

class KaDictionary;

class Pyx2View : public View {
public:
    static Pyx2View* create();

    // Takes the root controller's loading parameters (ScreenFlow).
    Pyx2View* init() override;
    void dealloc() override;
    const char* className() const override { return "Pyx2View"; }

    // The loading protocol, in the order the loading screen calls it: startPreLoading once, isPleLoaded every
    // frame until true, requiredResources once, the resources loaded, startPostLoading once, isLoaded every frame
    // until true; then the screen is added under id() and shown.
    virtual void startPreLoading() {}
    virtual bool isPleLoaded() { return true; }
    virtual ResourceBundle requiredResources() { return ResourceBundle(); }
    virtual void startPostLoading() {}
    virtual bool isLoaded() { return true; }
    // The screen's view id among the root's screens; -1 for none.
    virtual int id() { return -1; }

    // Retained; may be null.
    KaDictionary* loadingParams = nullptr;

    // The popup opened last, or null.
    BaseElement* topPopup() const { return popups.empty() ? nullptr : popups.back().get(); }

    // Open popups (retained), last = top.
    std::vector<utility::shared<BaseElement>> popups;
};
