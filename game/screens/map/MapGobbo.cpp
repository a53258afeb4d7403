/*
 * Builds the map hero around one animation tree and keeps its idle, hungry and jump timelines in
 * step with his state. Energy events arrive through the shared bus and set the hungry flag, which
 * jumpTo reads first to choose between the hungry callback and a jump. A jump pairs the tree's own
 * animation with a position timeline made anew for each target, and its end reaches the page
 * through onJumpFinished.
 */
#include "game/screens/map/MapGobbo.h"

#include "common/classes/Local/Events/Events.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <cmath>

namespace {

// The hero's own timeline slot that moves him during a jump.
constexpr int kMoveTimeline = 0;
// Easing codes of the jump's two position keys: it leaves gently and lands eased.
constexpr uint8_t kLeaveEasing = 1;
constexpr uint8_t kLandEasing = 4;

} // namespace

MapGobbo* MapGobbo::create() {
    MapGobbo* hero = kaAllocAndAutorelease<MapGobbo>();
    return hero->init();
}

MapGobbo* MapGobbo::init() {
    if (!BookHero::init()) {
        return nullptr;
    }
    setAnchors(HCENTER | VCENTER, LEFT | TOP);
    animation = copyAnimationResource(kTree);
    if (animation) {
        animation->setTimelineLoopType(IDLE, TIMELINE_REPLAY);
        animation->setTimelineLoopType(HUNGRY_IDLE, TIMELINE_REPLAY);
        animation->playTimeline(IDLE);
        if (Timeline* becomeHungry = animation->getTimeline(BECOME_HUNGRY)) {
            utility::weak<FlashAnimation> weakAnimation(animation);
            // Chains the one-shot change into the looping hungry idle; the weak reference keeps
            // this closure from owning the animation that owns it.
            becomeHungry->completion = [weakAnimation](Timeline*) {
                if (FlashAnimation* a = weakAnimation.get()) {
                    a->playTimeline(HUNGRY_IDLE);
                }
            };
        }
        setSize(Vector(animation->width, animation->height));
        animation->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        addChild(animation);
    }
    utility::weak<MapGobbo> self(this);
    subscription = sharedEventBus().subscribe<Events::EnergyChanged>([self](Events::EnergyChanged e) {
        if (MapGobbo* hero = self.get()) {
            hero->hungerChanged(e.flag);
        }
    });
    return this;
}

void MapGobbo::hungerChanged(bool nowHungry) {
    // An event that repeats the current state returns here, so the running idle is not restarted.
    if (nowHungry == (hungry == 1)) {
        return;
    }
    hungry = nowHungry ? 1 : 0;
    if (animation) {
        animation->stopAllTimelines();
        animation->playTimeline(nowHungry ? BECOME_HUNGRY : IDLE);
    }
}

void MapGobbo::jumpTo(Vector const& target) {
    // The callbacks below run outside code that may drop the hero from the tree, so he is held
    // until this method returns.
    KaKeepAlive alive(this);
    if (hungry == 1) {
        if (onHungryTap) {
            onHungryTap(this);
        }
        return;
    }
    if (isJumping()) {
        return;
    }
    // An offset of 0.06 on one axis and 0.05 on the other sums to 0.11, so he still jumps.
    if (std::fabs(target.x - x) + std::fabs(target.y - y) < kArrivedDistance) {
        if (onJumpFinished) {
            onJumpFinished(this);
        }
        return;
    }

    Timeline* jump = animation ? animation->getTimeline(JUMP) : nullptr;
    const float length = jump ? jump->getLength() : 0.0f;
    Timeline* move = Timeline::createWithMaxKeyFrames(2);
    move->addKeyFrame(KeyFrame::makePos(x, y, kLeaveEasing, 0));
    // With a 1 second animation he reaches the target at 0.8 and the last 0.2 plays on the spot.
    // Without one, both keys fall at time 0.
    move->addKeyFrame(KeyFrame::makePos(target.x, target.y, kLandEasing, kJumpMoveShare * length));

    // The end of the longer of the two reports the landing; the other one says nothing.
    utility::weak<MapGobbo> self(this);
    auto landed = [self](Timeline*) {
        if (MapGobbo* hero = self.get()) {
            hero->jumpFinished();
        }
    };
    const bool animationLonger = jump && length > 0;
    // The tree's timeline is reused between jumps, so its completion is set or cleared each time.
    if (jump) {
        jump->completion = animationLonger ? std::function<void(Timeline*)>(landed) : nullptr;
    }
    move->completion = animationLonger ? nullptr : std::function<void(Timeline*)>(landed);

    if (animation) {
        animation->playTimeline(JUMP);
    }
    // The new timeline must take the slot that isJumping checks, replacing the one from the
    // previous jump.
    removeTimeline(kMoveTimeline);
    addTimelinewithID(move, kMoveTimeline);
    playTimeline(kMoveTimeline);
    scheduleCommand(kJumpSoundDelay, [] { playSound(kJumpSound); });
}

void MapGobbo::jumpFinished() {
    if (onJumpFinished) {
        onJumpFinished(this);
    }
}
