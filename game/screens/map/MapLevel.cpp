/*
 * Builds a level node from a resource pack and a level's state, then plays the timelines and
 * sounds that go with later changes. createWith picks the starting timeline and the touch zone;
 * the play methods switch timelines on the same tree, and a -1 in the pack makes the boss-only
 * ones return without effect. A touch down sets the pressed flag that the matching touch up needs
 * before it calls the page back. The post-unlock hook is taken out of its member when used, so
 * whichever opening method comes first spends it.
 */
#include "game/screens/map/MapLevel.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <utility>

namespace {

// The star parts of a won node live in this scene of the node's tree.
constexpr int STARS_SCENE = 3;
// Indexes both the scene and the timeline in the ring's own tree, RING_RESOURCE, not in the node's
// tree.
constexpr int RING_SCENE = 0;

// Delays of the nodes' sounds, in seconds.
constexpr float OPENED_SOUND_DELAY_BOSS = 1.2f;
constexpr float OPENED_SOUND_DELAY = 0.01f;
constexpr float BOSS_WON_SOUND_DELAY = 0.6f;
constexpr float BOSS_LEAVES_SOUND_DELAY = 2.3f;
constexpr float BOSS_ARRIVES_SOUND_DELAY = 0.3f;
constexpr float BOSS_WAITS_SOUND_DELAY = 15.0f;

void loopAndPlay(FlashAnimation* animation, int timeline) {
    animation->setTimelineLoopType(timeline, TIMELINE_REPLAY);
    animation->playTimeline(timeline);
}

float timelineLength(BaseElement* element, int index) {
    Timeline* t = element ? element->getTimeline(index) : nullptr;
    return t ? t->getLength() : 0;
}

void scheduleSound(BaseElement* holder, float delay, int sound) {
    holder->scheduleCommand(delay, [sound] { playSound(sound); });
}

// Runs the hook once and leaves a function that does nothing in its place.
void runOnce(std::function<void()>& hook) {
    // The hook is swapped out before the call, so one that leads back to this node cannot run
    // twice, and a new hook it installs is kept.
    std::function<void()> once = std::exchange(hook, [] {});
    if (once) {
        once();
    }
}

} // namespace

const MapLevelResourcePack& MapLevelResourcePack::boss() {
    // The values follow the field order of MapLevelResourcePack: tree 37, available 9, opening 8,
    // locked 7, tap 10, arrival 6, occupied 5, completed 11, then highlight tree 38 with scene 0.
    // The ordinary pack shares tree 37 but has its own timelines, and -1 from the arrival to the
    // highlight scene.
    static const MapLevelResourcePack pack{37, 9, 8, 7, 10, 6, 5, 11, 38, 0, {"star_01", "star_02", "star_03"}};
    return pack;
}

const MapLevelResourcePack& MapLevelResourcePack::ordinary() {
    static const MapLevelResourcePack pack{37, 2, 1, 0, 4, -1, -1, -1, -1, -1, {"star_01", "star_02", "star_03"}};
    return pack;
}

MapLevel* MapLevel::allocAndAutorelease() {
    return kaAllocAndAutorelease<MapLevel>();
}

MapLevel* MapLevel::createWith(const MapLevelResourcePack& kind, const LevelInfo& info) {
    MapLevel* node = allocAndAutorelease()->init();
    if (!node) {
        return nullptr;
    }
    // Only the address is kept, so the pack must outlive the node; boss() and ordinary() return
    // statics that do.
    node->resources = &kind;
    BaseElement* container = BaseElement::create();
    container->setAnchors(HCENTER | VCENTER);

    if (kind.highlightResource != -1) {
        node->highlight = FlashAnimation::createWithScenes(kind.highlightResource, kind.highlightScene);
        if (node->highlight) {
            node->highlight->setToInitialStateOfTimeline(kind.highlightScene);
            loopAndPlay(node->highlight, kind.highlightScene);
            node->highlight->setAnchors(HCENTER | VCENTER);
            container->addChild(node->highlight);
        }
    }

    node->animation = copyAnimationResource(kind.resource);
    if (!node->animation) {
        KaLog::error("map: no level node tree %d", kind.resource);
        return nullptr;
    }
    node->animation->setAnchors(HCENTER | VCENTER);

    switch (info.state) {
    case LevelInfo::WON:
        node->animation->playTimeline(kind.availableTimeline);
        if (FlashAnimation* stars =
                FlashAnimation::createWithScenes(kind.resource, true, std::vector<int>{STARS_SCENE})) {
            stars->setToInitialStateOfTimeline(STARS_SCENE);
            stars->setAnchors(HCENTER | VCENTER);
            for (size_t i = 0; i < kind.starParts.size(); ++i) {
                if (BaseElement* part = stars->getChildWithName(KaString::createWithAscii(kind.starParts[i]))) {
                    // With 2 stars, parts 0 and 1 show and part 2 is hidden.
                    part->visible = static_cast<int>(i) < info.stars;
                }
            }
            container->addChild(stars);
        }
        break;
    case LevelInfo::OPEN:
        node->animation->playTimeline(kind.availableTimeline);
        node->ring = FlashAnimation::createWithScenes(RING_RESOURCE, true, std::vector<int>{RING_SCENE});
        if (node->ring) {
            node->ring->setAnchors(HCENTER | VCENTER);
            loopAndPlay(node->ring, RING_SCENE);
        }
        break;
    default:
        node->animation->playTimeline(kind.lockedTimeline);
        node->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
        break;
    }

    // Only the middle half of the node in each direction takes taps.
    node->setSize(Vector(node->animation->width, node->animation->height));
    // A negative margin shrinks the zone: a node 200 wide gets -50 on each side, which leaves the
    // middle 100.
    node->touchMarginX = -node->width / 4;
    node->touchMarginY = -node->height / 4;
    container->setSize(Vector(node->width, node->height));
    container->addChild(node->animation);
    node->setAnchors(TOP | LEFT);
    if (node->ring) {
        node->addChild(node->ring);
    }
    node->addChild(container);
    node->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    return node;
}

MapLevel* MapLevel::init() {
    return BaseElement::init() ? this : nullptr;
}

void MapLevel::dealloc() {
    // The callbacks go first, so whatever they captured is released before the base class tears
    // the node down.
    onTap = nullptr;
    m_onPostUnlocked = nullptr;
    m_onPreUnlocked = nullptr;
    BaseElement::dealloc();
}

bool MapLevel::processTouchDown(float x, float y, int touchId) {
    if (touchId == 0 && isInTouchZone(x, y)) {
        pressed = true;
        return true;
    }
    return BaseElement::processTouchDown(x, y, touchId);
}

bool MapLevel::processTouchUp(float x, float y, int touchId) {
    if (touchId == 0 && pressed && onTap && isInTouchZone(x, y)) {
        // A chosen level leads away from the map; a later touch starts afresh either way.
        pressed = false;
        // An occupied node keeps the animation it is playing; the tap is still reported.
        if (!occupied && animation && resources) {
            animation->playTimeline(resources->tapTimeline);
        }
        // The page may rebuild itself from the callback: keep this node alive until it returns.
        KaKeepAlive alive(this);
        // The call goes through a copy, because the callback may clear or replace onTap while it
        // is running.
        auto tap = onTap;
        tap(this);
        return true;
    }
    pressed = false;
    return BaseElement::processTouchUp(x, y, touchId);
}

void MapLevel::playAvailable() {
    if (animation && resources) {
        animation->stopAllTimelines();
        animation->playTimeline(resources->availableTimeline);
    }
    occupied = false;
    runOnce(m_onPostUnlocked);
}

void MapLevel::playBecomeAvailable() {
    runOnce(m_onPreUnlocked);
    if (!animation || !resources) {
        return;
    }
    animation->stopAllTimelines();
    // The ring is held still during the opening. It starts in the completion below, or at once
    // when the tree lacks the opening timeline.
    if (ring) {
        ring->stopAllTimelines();
        ring->setTimelineLoopType(RING_SCENE, TIMELINE_REPLAY);
    }
    const int opening = resources->becomeAvailableTimeline;
    animation->playTimeline(opening);
    if (Timeline* t = animation->getTimeline(opening)) {
        utility::weak<MapLevel> self(this);
        t->completion = [self](Timeline*) {
            if (MapLevel* node = self) {
                node->occupied = false;
                if (node->ring) {
                    node->ring->playTimeline(RING_SCENE);
                }
            }
        };
    } else {
        occupied = false;
        if (ring) {
            ring->playTimeline(RING_SCENE);
        }
    }
    // Taken out now so that no later call can run it again. It fires after the opening's length,
    // or with no delay when the tree has no such timeline.
    std::function<void()> post = std::exchange(m_onPostUnlocked, [] {});
    animation->scheduleCommand(timelineLength(animation, opening), [post] {
        if (post) {
            post();
        }
    });
    // Of the two packs only the boss one has an arrival timeline, so its presence tells the kinds
    // apart and picks a delay of 1.2 seconds over 0.01.
    const bool bossNode = resources->arrivalTimeline != -1;
    scheduleSound(this, bossNode ? OPENED_SOUND_DELAY_BOSS : OPENED_SOUND_DELAY, SOUND_OPENED);
}

void MapLevel::playCompleted() {
    if (!animation || !resources || resources->completedTimeline == -1) {
        return;
    }
    animation->playTimeline(resources->completedTimeline);
    scheduleSound(this, BOSS_WON_SOUND_DELAY, SOUND_BOSS_WON);
    scheduleSound(animation, BOSS_LEAVES_SOUND_DELAY, SOUND_BOSS_LEAVES);
}

void MapLevel::playArrival() {
    if (!animation || !resources || resources->arrivalTimeline == -1) {
        return;
    }
    animation->playTimeline(resources->arrivalTimeline);
    if (resources->occupiedTimeline != -1) {
        if (Timeline* t = animation->getTimeline(resources->arrivalTimeline)) {
            utility::weak<FlashAnimation> weakAnimation(animation);
            const int occupiedTimeline = resources->occupiedTimeline;
            // Captures a weak tree and a plain index instead of the node, so it does nothing once
            // the tree has gone.
            t->completion = [weakAnimation, occupiedTimeline](Timeline*) {
                if (FlashAnimation* a = weakAnimation) {
                    a->stopAllTimelines();
                    loopAndPlay(a, occupiedTimeline);
                }
            };
        }
    }
    scheduleSound(this, BOSS_ARRIVES_SOUND_DELAY, SOUND_BOSS_ARRIVES);
}

void MapLevel::playOccupied() {
    if (!animation || !resources || resources->occupiedTimeline == -1) {
        return;
    }
    animation->stopAllTimelines();
    loopAndPlay(animation, resources->occupiedTimeline);
    scheduleSound(animation, BOSS_WAITS_SOUND_DELAY, SOUND_BOSS_WAITS);
}
