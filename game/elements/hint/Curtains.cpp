/*
 * Puts one copy of the same animation at the top of the screen and one at the bottom, and lets
 * them update and draw only while active is set. close() sets the flag and starts the closing
 * timeline. open() only starts the opening one, and the completion installed by init() clears the
 * flag when that timeline ends, so the opening is seen to its last frame.
 */
#include "game/elements/hint/Curtains.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"

Curtains* Curtains::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setSize(ScreenSizeMgr::SCREEN);
    struct Half {
        FlashAnimation** field;
        int parentAnchor;
        float shift;
        unsigned screenAnchor;
    };
    for (const Half& half : {Half{&top, HCENTER | TOP, -1, ScreenSizeMgr::TOP},
                             Half{&bottom, HCENTER | BOTTOM, 1, ScreenSizeMgr::BOTTOM}}) {
        FlashAnimation* made = FlashAnimation::createWithScenes(kTreeResource, kCloseTimeline, kOpenTimeline);
        if (!made) {
            continue;
        }
        made->setAnchors(HCENTER | VCENTER, half.parentAnchor);
        made->y += half.shift;
        if (half.field == &top) {
            made->scaleY = -1;
        } else {
            made->scaleX = -1;
        }
        // The callback holds the curtains weakly, so a timeline that ends after they are gone
        // finds null instead of a dangling pointer.
        if (Timeline* opened = made->getTimeline(kOpenTimeline)) {
            utility::weak<BaseElement> self(this);
            opened->completion = [self](Timeline*) {
                if (auto* curtains = static_cast<Curtains*>(self.get())) {
                    curtains->active = 0;
                }
            };
        }
        addChild(made);
        ScreenSizeMgr::attach(made, half.screenAnchor);
        *half.field = made;
    }
    return this;
}

void Curtains::dealloc() {
    for (FlashAnimation* half : {top, bottom}) {
        if (half) {
            ScreenSizeMgr::detach(half);
        }
    }
    BaseElement::dealloc();
}

void Curtains::update(float dt) {
    if (active) {
        BaseElement::update(dt);
    }
}

void Curtains::draw() {
    if (active) {
        BaseElement::draw();
    }
}

void Curtains::close() {
    // Must be set for the timelines to advance, since update() passes no time on while active is
    // 0.
    active = 1;
    for (FlashAnimation* half : {top, bottom}) {
        if (half) {
            half->playTimeline(kCloseTimeline);
        }
    }
}

void Curtains::open() {
    for (FlashAnimation* half : {top, bottom}) {
        if (half) {
            half->playTimeline(kOpenTimeline);
        }
    }
}
