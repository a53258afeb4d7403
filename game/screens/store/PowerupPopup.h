#pragma once
// PowerupPopup: the short animation the level shows when a power-up is used. The level's controller makes it,
// becomes its delegate and adds it; it plays once, tells the delegate and leaves. Autoreleased; main thread only.

#include "game/world/state/Challenge.h"
#include "kaframework/widgets/Popup.h"

class PowerupPopup : public Popup {
public:
    static constexpr int kTree = 61;

    static PowerupPopup* create(Power power);
    const char* className() const override { return "PowerupPopup"; }

    // Only the hint replay (power 1) has an animation; any other power shows the still tree until removed.
    PowerupPopup* initWith(Power power);
    using Popup::init;
    void timelineFinished(Timeline* t) override;

    bool told = false;
};
