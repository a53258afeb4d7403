/*
 * Stacks flash layers into one card and moves them together between idle, pressed and released
 * scenes. The touch handlers drive it: a touch down takes the shared lock and sets held, and
 * leaving, lifting or cancelling goes through release, which starts the released scenes. The lock
 * opens when the first layer's released scene ends, not when the finger lifts.
 */
#include "game/screens/store/StoreButton.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"

StoreButton* StoreButton::create(int resource, const std::vector<ScenesSet>& sets,
                                 const std::vector<int>& staticScenes) {
    StoreButton* button = kaAllocAndAutorelease<StoreButton>();
    return button->initWith(resource, sets, staticScenes);
}

bool& StoreButton::lock() {
    static bool locked = false;
    return locked;
}

StoreButton* StoreButton::initWith(int resource, const std::vector<ScenesSet>& sets,
                                   const std::vector<int>& staticScenes) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    // Building a card opens the lock, so one left set by a card removed in the middle of its
    // release cannot block a newly opened store.
    lock() = false;
    bool first = true;
    for (const ScenesSet& set : sets) {
        FlashAnimation* layer = FlashAnimation::createWithScenes(resource, set.idle, set.pressed, set.released);
        if (!layer) {
            continue;
        }
        layer->playTimeline(set.idle);
        layer->setAnchors(HCENTER | VCENTER);
        addChild(layer);
        pressedScenes.emplace_back(layer, set.pressed);
        releasedScenes.emplace_back(layer, set.released);
        if (set.idle == kSaleScene) {
            sale = true;
        }
        // The first layer that could be made carries the unlocking; sets whose layer failed are
        // passed over.
        if (first) {
            first = false;
            if (Timeline* end = layer->getTimeline(set.released)) {
                end->completion = [](Timeline*) { lock() = false; };
            }
        }
    }
    for (int scene : staticScenes) {
        if (FlashAnimation* still = FlashAnimation::createWithScenes(resource, scene)) {
            still->playTimeline(scene);
            still->setAnchors(HCENTER | VCENTER);
            addChild(still);
        }
    }
    addTouchHandler(KA_TOUCH_DOWN, [this](float x, float y, int) {
        if (held || lock() || !isInTouchZone(x, y)) {
            return false;
        }
        lock() = true;
        held = true;
        for (auto& [layer, scene] : pressedScenes) {
            // The idle or released scene may still be running, so it is stopped before the pressed
            // one starts.
            layer->stopAllTimelines();
            layer->playTimeline(scene);
        }
        return true;
    });
    addTouchHandler(KA_TOUCH_MOVE, [this](float x, float y, int) {
        if (!held) {
            return false;
        }
        if (!isInTouchZone(x, y)) {
            // Clears held, so lifting the finger after dragging out fails the test in the touch-up
            // handler and the press handler does not run.
            release();
        }
        return true;
    });
    addTouchHandler(KA_TOUCH_UP, [this](float x, float y, int) {
        if (!held || !isInTouchZone(x, y)) {
            return false;
        }
        // The press handler may drop the last reference to this card, which must last until the
        // lambda returns.
        KaKeepAlive alive(this);
        release();
        if (pressHandler) {
            // A copy: the handler may replace itself or close the popup.
            std::function<void()> press = pressHandler;
            press();
        }
        return true;
    });
    // A list that takes the touch for a scroll cancels it: released, nothing bought.
    addTouchHandler(KA_TOUCH_CANCEL, [this](float, float, int) {
        if (!held) {
            return false;
        }
        release();
        return true;
    });
    return this;
}

void StoreButton::release() {
    held = false;
    for (auto& [layer, scene] : releasedScenes) {
        layer->stopAllTimelines();
        layer->playTimeline(scene);
    }
    // Without layers no released scene will end and open the lock, so it is opened here.
    if (releasedScenes.empty()) {
        lock() = false;
    }
}
