#pragma once
// Pyx2View: the base of the game's top-level screens. For now it keeps the popups open on the screen, the most
// recently opened last, which widgets read to put an element on top of whatever is showing; the screens grow it.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/View.h"

#include <vector>

class Pyx2View : public View {
public:
    static Pyx2View* create();

    Pyx2View* init() override;
    void dealloc() override;
    const char* className() const override { return "Pyx2View"; }

    // The popup opened last, or null.
    BaseElement* topPopup() const { return popups.empty() ? nullptr : popups.back().get(); }

    // Open popups (retained), last = top.
    std::vector<utility::shared<BaseElement>> popups;
};
