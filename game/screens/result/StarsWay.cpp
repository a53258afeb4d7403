/*
 * Slides a curved row of star slots along fixed points and collects them one at a time. init takes
 * the points from named parts of an animation; show then fills the row for a star total, one slot
 * per total, and makes no slots unless the full set of points was found. stepOnce merely arms a
 * step: the next update collects the first uncollected slot, hands its reward to the handler and
 * leaves shiftPending set, and a later update that finds the way running does the slide. Slots
 * animate themselves, dropping their old timelines whenever they are shown, moved or hidden.
 */
#include "game/screens/result/StarsWay.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/Timeline.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Element tree 67, the result screen's animations, and the scenes the way plays.
constexpr int RESULT_TREE = 67;
constexpr int SCENE_PRIZE = 4;
constexpr int SCENE_WAY = 8;        // FL_RESULT_SCREEN_STAR_WAY
constexpr int SCENE_STAR = 24;      // FL_RESULT_SCREEN_STAR
constexpr int SCENE_COLLECTED = 25; // FL_RESULT_SCREEN_STAR_COLLECT
constexpr int SOUND_STAR = 310;
constexpr int SOUND_PRIZE = 319;

// The row fades out at both ends.
constexpr float POINT_ALPHA[StarsWay::POINTS] = {0.22f, 0.44f, 0.66f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.66f, 0.44f, 0.22f};

// Easing codes of the keyframes.
constexpr uint8_t LINEAR = 0;
constexpr uint8_t IMMEDIATE = 1;
constexpr uint8_t EASE_IN = 2;
constexpr uint8_t EASE_IN_OUT = 4;

constexpr float PI = 3.14159265358979f;

} // namespace

// ---- StarsWayItem ----

StarsWayItem* StarsWayItem::create(const utility::Option<Reward>& slotReward, bool isCollected) {
    // When the scenes do not load, animation stays null and the slot still keeps its place in the
    // row and its reward.
    StarsWayItem* item = kaAllocAndAutorelease<StarsWayItem>();
    item->init();
    item->reward = slotReward;
    item->collected = isCollected;
    item->animation = FlashAnimation::createWithScenes(RESULT_TREE, true, {SCENE_STAR, SCENE_COLLECTED, SCENE_PRIZE});
    if (item->animation) {
        item->animation->setAnchors(HCENTER | VCENTER);
        for (const char* glow : {"star_collected_glow", "star_collected_glow_2", "star_empty_glow", "star_empty_glow_2",
                                 "prize_glow_01", "prize_glow_02"}) {
            if (BaseElement* part = item->animation->getChildWithName(KaString::createWithAscii(glow))) {
                part->blendingMode = BLENDING_ALPHA_ADDITIVE;
            }
        }
        // Collected is tested first, so a slot that is both collected and rewarded shows the
        // collected star, not the prize.
        item->animation->setToInitialStateOfTimeline(isCollected  ? SCENE_COLLECTED
                                                     : slotReward ? SCENE_PRIZE
                                                                  : SCENE_STAR);
        item->addChild(item->animation);
    }
    item->visible = false;
    return item;
}

// Needs the slot's position set beforehand, since the turn is worked out from x and y. With dx =
// -100 and dy = -100 the angle is 45 and the rotation -45; with dx = 100 and dy = -100 it is -45
// and 45. The alpha is kept for show, which fades up to it.
void StarsWayItem::applyParams(float newScale, float newAlpha) {
    scale = newScale;
    alpha = newAlpha;
    // The slot's direction from the design screen's centre, in degrees; straight above or below the centre the
    // ratio is infinite and the slot stands upright.
    const float dx = x - ScreenSizeMgr::SCREEN.x / 2;
    const float dy = y - ScreenSizeMgr::SCREEN.y / 2;
    float angle = 0;
    if (dx != 0) {
        angle = std::atan(dy / dx) * 180 / PI;
    } else if (dy != 0) {
        angle = dy > 0 ? 90.0f : -90.0f;
    }
    rotation = (angle > 0 ? -1.0f : 1.0f) * (90 - std::fabs(angle));
    setScale(newScale);
}

// The scale is held at zero for the delay, overshoots to 1.2 times its value and settles after one
// more second in all. The fade has no delay of its own, so a slot with a long delay is already
// opaque when it starts to grow.
void StarsWayItem::show(float delay) {
    removeAllTimelines(false);
    visible = true;
    Timeline* t = Timeline::createWithMaxKeyFrames(4);
    t->addKeyFrame(KeyFrame::makeScale(0, 0, LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeScale(0, 0, IMMEDIATE, delay));
    t->addKeyFrame(KeyFrame::makeScale(1.2f * scale, 1.2f * scale, EASE_IN, 0.7f));
    t->addKeyFrame(KeyFrame::makeScale(scale, scale, EASE_IN, 0.3f));
    t->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, alpha), EASE_IN, 0.9f));
    addAndPlayTimeline(t);
}

// The flag is set before anything plays, so a second call does nothing. The scene played is the
// one create left at its initial state for an uncollected slot.
void StarsWayItem::collect() {
    if (collected) {
        return;
    }
    collected = true;
    if (animation) {
        animation->playTimeline(reward ? SCENE_PRIZE : SCENE_STAR);
    }
    playSound(reward ? SOUND_PRIZE : SOUND_STAR);
    addChild(FxFactory::shared()->createCenteredFx(FxFactory::star_collection_result, this, this, false));
}

// Without a target the slot just stops where it is. The limit of 2 keyframes holds for each kind
// of keyframe, not for the eight together.
void StarsWayItem::move(const BaseElement* target) {
    removeAllTimelines(false);
    if (!target) {
        return;
    }
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makePos(x, y, LINEAR, 0));
    t->addKeyFrame(KeyFrame::makePos(target->x, target->y, EASE_IN_OUT, 0.25f));
    t->addKeyFrame(KeyFrame::makeRotation(rotation, LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeRotation(target->rotation, EASE_IN, 0.25f));
    t->addKeyFrame(KeyFrame::makeScale(scaleX, scaleY, LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeScale(target->scaleX, target->scaleY, EASE_IN, 0.25f));
    t->addKeyFrame(KeyFrame::makeColor(color, LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeColor(target->color, EASE_IN, 0.25f));
    addAndPlayTimeline(t);
}

void StarsWayItem::hide() {
    removeAllTimelines(false);
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeScale(scaleX, scaleY, LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeScale(0, 0, LINEAR, 0.5f));
    t->addKeyFrame(KeyFrame::makeColor(color, LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeColor(RGBAColor(color.r, color.g, color.b, 0), LINEAR, 0.5f));
    addAndPlayTimeline(t);
}

// ---- StarsWay ----

StarsWay* StarsWay::create() {
    StarsWay* way = kaAllocAndAutorelease<StarsWay>();
    return way->init() ? way : nullptr;
}

StarsWay* StarsWay::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    items = kaAlloc<KaArray<StarsWayItem>>()->init();
    points = kaAlloc<KaArray<BaseElement>>()->init();
    // This animation is not added as a child; it serves as the source of the points' positions and
    // scales.
    FlashAnimation* wayAnimation = FlashAnimation::createWithScenes(RESULT_TREE, SCENE_WAY);
    if (wayAnimation) {
        wayAnimation->setToInitialStateOfTimeline(SCENE_WAY);
        for (int i = 1; i <= POINTS; ++i) {
            std::string name = std::string(i < 10 ? "_star_transform_0" : "_star_transform_") + std::to_string(i);
            BaseElement* point = wayAnimation->getChildWithName(KaString::createWithAscii(name.c_str()));
            if (!point) {
                KaLog::error("StarsWay: the way has no point \"%s\"; the way shows no slots", name.c_str());
                // One missing point empties the whole list, so the count below is either complete
                // or zero.
                points->removeAllObjects();
                break;
            }
            points->addObject(point);
        }
    }
    steps = points->count() == POINTS ? static_cast<size_t>(POINTS + EXTRA_SLOTS) : 0;
    return this;
}

void StarsWay::dealloc() {
    releaseAndNull(items);
    releaseAndNull(points);
    BaseElement::dealloc();
}

void StarsWay::show(int, int total, const std::map<int, Reward>& rewards) {
    // The old row and its pending slide go together; a slide left over would move the new slots
    // one place too far.
    removeAllChildren();
    items->removeAllObjects();
    shifted = 0;
    running = false;
    shiftPending = false;
    const int n = points->count();
    const int half = (n + 1) / 2;
    if (steps == 0) {
        return;
    }
    for (int i = 0; i < static_cast<int>(steps); ++i) {
        // Slot 6 is the total reached, slot 7 the next star.
        const int slotTotal = total - 6 + i;
        StarsWayItem* item = StarsWayItem::create(utility::get(rewards, slotTotal), i < half - 1);
        // The slots past the last point share it: slots 15 to 17 stand on point 14 until slides
        // bring them in.
        BaseElement* point = points->objectAt(std::min(i, n - 1));
        item->setPos(Vector(point->x, point->y));
        item->applyParams(point->scaleX, POINT_ALPHA[std::min(i, n - 1)]);
        // The row builds up from both ends towards the middle; totals below 1 and the waiting slots stay hidden.
        // The slot past the last point would come out with a negative delay: it comes at once.
        if (i >= std::max(0, 7 - total) && i <= n) {
            // The delay grows by 0.2 s per place from each end: slots 0 and 14 start at once, slot
            // 8 after 1.2 s and slot 7, in the middle, last after 1.4 s.
            item->show(0.2f * static_cast<float>(std::max(i < half ? i : n - 1 - i, 0)));
        }
        addChild(item);
        items->addObject(item);
    }
}

Vector StarsWay::getGiftPosition() const {
    if (points->count() == 0) {
        return Vector(ScreenSizeMgr::SCREEN.x / 2, ScreenSizeMgr::SCREEN.y / 2);
    }
    BaseElement* middle = points->objectAt(points->count() / 2);
    return Vector(middle->x, middle->y);
}

// With both times at zero, the next update takes the step without waiting.
void StarsWay::stepOnce() {
    stepsLeft = 1;
    stepDelay = 0;
    elapsed = 0;
    running = true;
}

// The step that paused is counted off too, so this has an effect only when more than that one step
// was asked for.
void StarsWay::resume() {
    if (stepsLeft != 0) {
        running = true;
    }
}

void StarsWay::update(float dt) {
    // The reward handler runs inside this method and members are used after it returns, so the way
    // has to outlive that call.
    KaKeepAlive alive(this);
    const int count = items->count();
    // The slide needs running as well: when a step used up stepsLeft, its slide waits for the next
    // stepOnce and comes just before that step's collect.
    if (shiftPending && running && count > 0) {
        items->objectAt(0)->hide();
        // Each slide reaches one waiting slot further: 16 slots after the first step, 17 after the
        // second, and at most the 18 there are.
        const int m = std::min(points->count() + shifted, count);
        for (int k = 1; k < m; ++k) {
            items->objectAt(k)->move(items->objectAt(k - 1));
        }
        if (m >= 1) {
            // This replaces the move just given to the last slot, which already stands on the last
            // point and has to grow in there.
            items->objectAt(m - 1)->show(0);
        }
        shiftPending = false;
    }
    if (running) {
        elapsed += dt;
        if (elapsed >= stepDelay) {
            shiftPending = true;
            for (StarsWayItem* item : *items) {
                if (item && !item->collected) {
                    item->collect();
                    if (item->reward && rewardHandler) {
                        // Paused before the call, so that the handler finds the way already
                        // stopped.
                        running = false;
                        // A copy: the handler may show the way again, which drops this slot.
                        Reward paid = *item->reward;
                        rewardHandler(paid);
                    }
                    // Leaving at once limits a step to one slot and keeps the loop off the array,
                    // which the handler may have refilled.
                    break;
                }
            }
            ++shifted;
            elapsed = 0;
            if (stepsLeft-- <= 1) {
                running = false;
            }
        }
    }
    BaseElement::update(dt);
}
