/*
 * Leads the player through the bowl's first collect and restart. postUnlock() blocks the map,
 * glides to the panel and fills the bowl; once the glide and a short wait are over, addFirstStep()
 * handles the collect and schedules addSecondStep() for the start, whose press frees scrolling and
 * unblocks the map. In both steps a TutorialBlocker takes the touch and passes it by hand to the
 * bowl's current button. The callbacks outlive the calls that set them up, so they hold the map
 * and finger weakly and look the bowl up again.
 */
#include "game/screens/mapoverlays/BowlTutorial.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "game/elements/tutorial/TutorialFinger.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/BossPresentation.h"
#include "game/screens/mapoverlays/Bowl.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ScrollableContainer.h"

namespace {

// A null map gives a null bowl, so callers can pass a weak pointer's result unchecked.
Bowl* mapBowl(MapView* map) {
    return map ? static_cast<Bowl*>(map->bowl) : nullptr;
}

// The finger, then the button, each given a whole tap.
void pressThroughFinger(TutorialFinger* finger, BaseElement* button, float x, float y, int touchId) {
    if (finger) {
        finger->processTouchDown(x, y, touchId);
        finger->processTouchUp(x, y, touchId);
    }
    // A press can make the bowl replace its button, so the button is held until its touch-up has
    // returned.
    KaKeepAlive alive(button);
    button->processTouchDown(x, y, touchId);
    button->processTouchUp(x, y, touchId);
}

// Undoes the pinning done in addFirstStep().
void freeScrolling(MapView* map) {
    if (map->scrollContainer) {
        map->scrollContainer->positionLimits = false;
        map->scrollContainer->dragDisabled = false;
    }
}

void addBlocker(MapView* map, TutorialBlocker::Handler handler) {
    TutorialBlocker* blocker = TutorialBlocker::create();
    blocker->bowl = mapBowl(map);
    blocker->hud = map->hud;
    blocker->handler = std::move(handler);
    blocker->setSize(Vector(map->width, map->height));
    map->addChild(blocker);
}

void addSecondStep(MapView* map);

// The collect: the view stays frozen on the panel until the bowl is started again.
void addFirstStep(MapView* map, TutorialFinger* finger) {
    utility::weak<MapView> self(map);
    utility::weak<TutorialFinger> pointer(finger);
    addBlocker(map, [self, pointer](float x, float y, int touchId, TutorialBlocker* blocker) {
        MapView* m = self.get();
        Bowl* bowl = mapBowl(m);
        // A dead map gives no bowl, so this check also covers the uses of m below.
        if (!bowl || !bowl->button || !bowl->button->isInTouchZoneXYforTouchDown(x, y, true)) {
            return true;
        }
        KaKeepAlive alive(m);
        pressThroughFinger(pointer.get(), bowl->button, x, y, touchId);
        // Only marked here, because this handler belongs to the blocker and is still running.
        blocker->markedForRemoval = true;
        if (ScrollableContainer* scroll = m->scrollContainer) {
            const Vector offset = scroll->getScroll();
            // The limits are container positions, the negative of the scroll offset: a scroll of
            // 300 pins x at -300. Equal minimum and maximum leave no room to move.
            const Vector here(-offset.x, -offset.y);
            scroll->minimumPosition = here;
            scroll->maximumPosition = here;
            scroll->positionLimits = true;
            scroll->dragDisabled = true;
        }
        // The pinned scroll keeps the panel in view during the wait, and addSecondStep() then
        // reads the bowl's button afresh.
        m->scheduleCommand(BowlTutorial::kSecondStepWait, [self] {
            if (MapView* later = self.get()) {
                addSecondStep(later);
            }
        });
        return false;
    });
}

// The start: then the map is the player's again.
void addSecondStep(MapView* map) {
    Bowl* bowl = mapBowl(map);
    // Without a button there is no finger, but the blocker is still added; its handler deals with
    // both cases.
    utility::weak<TutorialFinger> pointer(bowl ? BowlTutorial::bowlButtonFingerbang(bowl->button) : nullptr);
    utility::weak<MapView> self(map);
    addBlocker(map, [self, pointer](float x, float y, int touchId, TutorialBlocker* blocker) {
        MapView* m = self.get();
        Bowl* b = mapBowl(m);
        if (!m) {
            return false;
        }
        KaKeepAlive alive(m);
        // With no button left to press the tutorial could never end, so the first touch gives
        // everything back to the player and passes on.
        if (!b || !b->button) {
            blocker->markedForRemoval = true;
            freeScrolling(m);
            BossPresentation::unblock(m);
            return false;
        }
        if (!b->button->isInTouchZoneXYforTouchDown(x, y, true)) {
            return true;
        }
        pressThroughFinger(pointer.get(), b->button, x, y, touchId);
        freeScrolling(m);
        blocker->markedForRemoval = true;
        BossPresentation::unblock(m);
        return true;
    });
}

} // namespace

TutorialBlocker* TutorialBlocker::create() {
    TutorialBlocker* blocker = kaAllocAndAutorelease<TutorialBlocker>();
    blocker->init();
    return blocker;
}

bool TutorialBlocker::processTouchDown(float x, float y, int touchId) {
    // The handler is a member and receives this, so the blocker must live until the call returns.
    KaKeepAlive alive(this);
    return handler ? handler(x, y, touchId, this) : false;
}

void BowlTutorial::preUnlock(MapView* map) {
    BossPresentation::block(map);
}

void BowlTutorial::postUnlock(MapView* map) {
    Bowl* bowl = mapBowl(map);
    // COMMON_BOWL_USED is set by the first setReward() that has to choose, not by this tutorial's
    // own fill.
    if (!map || CommonProps::COMMON_BOWL_USED.get() || !bowl || !bowl->button) {
        // The node's opening blocked the map; nothing follows to unblock it.
        BossPresentation::unblock(map);
        return;
    }
    map->setScrollLimits(false);
    CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
    BossPresentation::block(map);
    map->tweenActive = true;
    map->prepareScrollTweener(0, kGlideSpeed);
    // Filled as the glide is set up, so the collect button has the glide and kFingerWait to appear
    // before the finger needs it.
    bowl->forceFull();
    if (!map->scrollTween) {
        return;
    }
    utility::weak<MapView> self(map);
    // Set after prepareScrollTweener(), which provides the tween this hangs on.
    map->scrollTween->onFinished = [self] {
        MapView* m = self.get();
        if (!m) {
            return;
        }
        m->scheduleCommand(kFingerWait, [self] {
            MapView* later = self.get();
            Bowl* b = mapBowl(later);
            if (!later) {
                return;
            }
            KaKeepAlive alive(later);
            TutorialFinger* finger = b ? bowlButtonFingerbang(b->button) : nullptr;
            later->tweenActive = false;
            addFirstStep(later, finger);
        });
    };
}

// The finger takes the button's anchors and position, which are relative to the holder, so it
// needs a parent with the holder's own placement. Returns null unless the button has both a parent
// and a grandparent.
TutorialFinger* BowlTutorial::bowlButtonFingerbang(BaseElement* button) {
    BaseElement* holder = button ? button->parent : nullptr;
    BaseElement* above = holder ? holder->parent : nullptr;
    if (!above) {
        return nullptr;
    }
    TutorialFinger* finger =
        TutorialFinger::allocAndAutorelease()->initWith(nullptr, 0, 0, 0, kFingerAngle, TutorialFinger::TAP);
    if (!finger) {
        return nullptr;
    }
    finger->setAnchors(button->anchor, button->parentAnchor);
    finger->x = button->x;
    finger->y = button->y;
    // The clone brings the holder's placement; its timelines are stopped so it stays put, and its
    // children removed so that no second button is drawn. Added last to the holder's parent, it
    // lies above the real button.
    BaseElement* copy = holder->clone(true, true, false);
    copy->stopAllTimelines();
    copy->removeAllChildren();
    copy->addChild(finger);
    above->addChild(copy);
    return finger;
}
