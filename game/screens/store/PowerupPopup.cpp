/*
 * Plays scene 0 once for POWER_HINT, then tells the delegate and marks itself for removal; for
 * another power no timeline is started here, so the popup stays until something else removes it.
 */
#include "game/screens/store/PowerupPopup.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/visual/FlashAnimation.h"

PowerupPopup* PowerupPopup::create(Power power) {
    PowerupPopup* popup = kaAllocAndAutorelease<PowerupPopup>();
    return popup->initWith(power);
}

PowerupPopup* PowerupPopup::initWith(Power power) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    delegate = nullptr;
    setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (FlashAnimation* clone = FlashAnimation::createWithScenes(kTree, 0)) {
        clone->setDelegate(this);
        addChild(clone);
        if (power == POWER_HINT) {
            clone->playTimeline(0);
        }
    }
    return this;
}

void PowerupPopup::timelineFinished(Timeline*) {
    if (told) {
        return;
    }
    // Set before the delegate is called, so a second finish arriving during that call is ignored.
    told = true;
    KaKeepAlive alive(this);
    if (delegate) {
        delegate->popupClosed(this);
    }
    markedForRemoval = true;
}
