/*
 * Drives buttons whose look is a flash animation, moving each through state 0 (idle), 1 (held)
 * and, in AnimatedButtonEx, 2 (let go while the press animation still runs). A touch down starts
 * the press timeline and takes the shared ButtonLock; a touch up inside the zone fires the
 * handlers at once, then either finishes in onTouchUp or waits in state 2 for timelineFinished to
 * call it. That callback arrives because setPressTimelineReleaseTimeline makes the button the
 * delegate of both timelines. AnimatedTimedButton goes its own way: it counts down in update and
 * fires without the lock.
 */
#include "kaframework/widgets/AnimatedButton.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/ResourceProvider.h"

#include <random>

namespace {

// Picks between the two clicks; a fixed seed keeps every run the same.
std::minstd_rand clickGenerator(1);

} // namespace

// With the seed of 1 the first draw is 48271, which is odd, so the first click after a start or a
// reset is kClickSound2.
void playClickSound() {
    // Two equally likely clicks.
    const int sound = (clickGenerator() % 2) ? kClickSound2 : kClickSound1;
    // Inside AnimatedButtonEx the bool field playSound hides this function, so its methods click
    // through playClickSound.
    playSound(sound);
}

FlashAnimation* copyAnimationResource(int resourceId) {
    BaseElement* source = elementTreeOfResource(resourceId);
    if (!source) {
        return nullptr;
    }
    FlashAnimation* copy = FlashAnimation::create();
    source->cloneIvarsFor(copy, true, true, true);
    return copy;
}

// ---- AnimatedButton ----

Button* AnimatedButton::initWithID(int newId) {
    if (!Button::initWithID(newId)) {
        return nullptr;
    }
    // -1 stands for no timeline; showPressFirstFrame and onViewShown do nothing while it is set.
    pressTimeline = -1;
    releaseTimeline = -1;
    return this;
}

void AnimatedButton::addChildwithID(BaseElement* child, int index) {
    // Goes past Button's version, which takes the size from child 1 only; here the look is child
    // 0.
    BaseElement::addChildwithID(child, index);
    if (!child) {
        return;
    }
    child->parentAnchor = TOP | LEFT;
    width = child->width;
    height = child->height;
    setState(0);
}

void AnimatedButton::showPressFirstFrame() {
    BaseElement* a = look();
    if (a && pressTimeline >= 0) {
        a->playTimeline(pressTimeline);
        a->stopTimeline(pressTimeline);
    }
}

void AnimatedButton::onViewShown() {
    Button::onViewShown();
    BaseElement* a = look();
    if (!a || pressTimeline < 0) {
        return;
    }
    for (Timeline* t : *a->getCurrentTimelines()) {
        if (t && t->state == TIMELINE_PLAYING) {
            return;
        }
    }
    showPressFirstFrame();
}

void AnimatedButton::onViewHidden() {
    Button::onViewHidden();
    if (BaseElement* a = look()) {
        a->stopAllTimelines();
    }
    showPressFirstFrame();
    // The field only: setState(0) would start the release animation on a hidden screen.
    state = 0;
}

// ---- AnimatedButtonEx ----

AnimatedButtonEx* AnimatedButtonEx::allocAndAutorelease() {
    return kaAllocAndAutorelease<AnimatedButtonEx>();
}

AnimatedButtonEx* AnimatedButtonEx::initWith(FlashAnimation* anim, BaseElement* element, int press, int release,
                                             int newId) {
    if (!initWithID(newId)) {
        return nullptr;
    }
    playSound = true;
    playReleaseAnimation = true;
    // No press is open yet, so fireDelegate does nothing until a touch down clears this.
    fired = true;
    if (!anim) {
        KaLog::error("AnimatedButtonEx: no animation; the button %d shows nothing", newId);
        return this;
    }
    anim->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    animation = anim;
    // This calls setState(0) while both timelines are still -1, so no release animation starts
    // during set-up. Setting the timelines first would play one.
    addChildwithID(anim, 0);
    setPressTimelineReleaseTimeline(press, release);
    // initModernButton works out sizes from the positions of the parts, so the animation is put in
    // its starting state before they are read.
    anim->setToInitialStateOfTimeline(press);
    anim->skipRecursiveTimelines = false;
    KaString* touchName = KaString::createWithAscii("_touch");
    if (anim->getChildWithName(touchName)) {
        initModernButton(anim, element);
        anim->setToInitialStateOfTimeline(press);
    } else {
        initArchaicButton(anim, element);
    }
    return this;
}

// The touch part's offset is taken as the margin on both sides: an animation 200 wide with
// "_touch" at x 15 gives a button 200 - 2 * 15 = 170 wide. This is done before the null check, so
// a button without content still gets its zone.
void AnimatedButtonEx::initModernButton(FlashAnimation* anim, BaseElement* element) {
    BaseElement* touch = anim->getChildWithName(KaString::createWithAscii("_touch"));
    anim->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (touch) {
        width = anim->width - 2 * touch->x;
        height = anim->height - 2 * touch->y;
    }
    if (!element) {
        return;
    }
    element->skipRecursiveTimelines = true;
    element->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    BaseElement* box = anim->getChildWithName(KaString::createWithAscii("_box"));
    if (!box) {
        KaLog::error("AnimatedButtonEx: the animation has no \"_box\" part for the button's content");
        return;
    }
    // Whatever the part held is dropped, so the box shows the element alone.
    box->removeAllChildren();
    box->addChild(element);
    box->width = anim->width - 2 * box->x;
    box->height = anim->height - 2 * box->y;
}

// The button keeps the full size of the animation, as addChildwithID set it, and the element joins
// whatever the holder already contains.
void AnimatedButtonEx::initArchaicButton(FlashAnimation* anim, BaseElement* element) {
    if (!element) {
        return;
    }
    element->skipRecursiveTimelines = true;
    BaseElement* holder = anim->getChildWithName(KaString::createWithAscii("button"));
    if (!holder) {
        KaLog::error("AnimatedButtonEx: the animation has no \"button\" part for the button's content");
        return;
    }
    holder->addChild(element);
}

// Old timelines are let go before the new ones are taken, so a timeline that is in both pairs ends
// up attached. A delegate that is not this button is left in place on the old ones, but replaced
// on the new ones.
void AnimatedButtonEx::setPressTimelineReleaseTimeline(int press, int release) {
    if (animation) {
        for (int old : {pressTimeline, releaseTimeline}) {
            Timeline* t = animation->getTimeline(old);
            if (t && t->delegate == this) {
                t->delegate = nullptr;
            }
        }
    }
    pressTimeline = press;
    releaseTimeline = release;
    if (animation) {
        for (int now : {press, release}) {
            if (Timeline* t = animation->getTimeline(now)) {
                t->delegate = this;
            }
        }
    }
}

bool AnimatedButtonEx::animationPlays(int timeline) {
    return animation && timeline >= 0 && animation->isTimelineAtIndexPlaying(timeline);
}

// Replaces Button's version, which would disable child 0 in state 1, and child 0 is the whole
// animation here. Going to 0 plays the release, even from 0, except from state 2, where onTouchUp
// picks the animation itself. State 2 matches neither branch, so a running press animation goes
// on.
void AnimatedButtonEx::setState(int s) {
    const int previous = state;
    state = s;
    if (!animation) {
        return;
    }
    if (s == 1 && pressTimeline >= 0) {
        animation->stopAllTimelines();
        animation->playTimeline(pressTimeline);
    } else if (s == 0 && previous != 2 && pressTimeline >= 0 && releaseTimeline >= 0) {
        animation->stopAllTimelines();
        animation->playTimeline(releaseTimeline);
    }
}

bool AnimatedButtonEx::processTouchDown(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    // While this button's release plays or another button holds the lock, a touch on it is swallowed. Touches
    // elsewhere are left to the elements under them.
    if (animationPlays(releaseTimeline) || ButtonLock::instance()->locked) {
        return isInTouchZoneXYforTouchDown(px, py, true);
    }
    if (Button::processTouchDown(px, py, touchId)) {
        // A finger that slides off never reaches fireDelegate, so the lock then stays closed until
        // its time runs out.
        ButtonLock::instance()->lock();
        fired = false;
        return true;
    }
    // The button was not idle or did not accept this touch: inside the zone it is still swallowed,
    // but starts no press and takes no lock.
    return isInTouchZoneXYforTouchDown(px, py, true);
}

bool AnimatedButtonEx::processTouchUp(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    // Not Button's version: that one would go to state 0 and notify by itself, skipping both state
    // 2 and the `fired` guard.
    BaseElement::processTouchUp(px, py, touchId);
    if (!acceptsTouch(touchId) || state != 1) {
        return false;
    }
    if (!isInTouchZoneXYforTouchDown(px, py, false)) {
        if (playSound) {
            playClickSound();
        }
        return false;
    }
    fireDelegate();
    // A press that switched screens at once has hidden the button meanwhile (onViewHidden reset it, press
    // animation stopped): waiting for that animation's end would leave it pressed for good.
    if (state != 1) {
    } else if (animationPlays(pressTimeline)) {
        // timelineFinished completes the press when the animation ends.
        setState(2);
    } else {
        onTouchUp();
    }
    if (playSound) {
        playClickSound();
    }
    return true;
}

void AnimatedButtonEx::fireDelegate() {
    if (fired) {
        return;
    }
    // Set first: a delegate that reaches this button again must not fire it twice.
    fired = true;
    // Opened before the handlers run, so they do not find the lock still held by this press.
    ButtonLock::instance()->unlock();
    notifyPressed();
}

// Coming from state 1, setState(0) may already have started the release, so everything is stopped
// and the closing animation chosen afresh. With playReleaseAnimation off, the first frame of the
// press timeline shows instead.
void AnimatedButtonEx::onTouchUp() {
    KaKeepAlive alive(this);
    setState(0);
    if (animation) {
        animation->stopAllTimelines();
        if (playReleaseAnimation) {
            animation->playTimeline(releaseTimeline);
        } else {
            animation->playTimeline(pressTimeline);
            animation->stopTimeline(pressTimeline);
        }
    }
    // After processTouchUp `fired` is already set and this does nothing; it delivers the press
    // when onTouchUp is called on its own.
    fireDelegate();
}

// A press animation that ends in state 1 changes nothing, because the finger is still down; only
// state 2 waits for it. The idle timeline follows the end of a release.
void AnimatedButtonEx::timelineFinished(Timeline* t) {
    if (!animation || !t) {
        return;
    }
    if (state == 2 && t == animation->getTimeline(pressTimeline)) {
        onTouchUp();
    }
    if (idleTimeline >= 0 && t == animation->getTimeline(releaseTimeline)) {
        animation->playTimeline(idleTimeline);
    }
}

// ---- ButtonLock ----

ButtonLock::ButtonLock() {
    UpdateTickProvider::instance()->addListener(this);
}

ButtonLock::~ButtonLock() {
    UpdateTickProvider::instance()->removeListener(this);
}

ButtonLock* ButtonLock::instance() {
    // The tick provider is made first, so it outlives the lock at exit.
    UpdateTickProvider::instance();
    static ButtonLock lock;
    return &lock;
}

void ButtonLock::reset() {
    unlock();
    // Removing before adding leaves one registration whether or not the listener had been dropped.
    UpdateTickProvider::instance()->removeListener(this);
    UpdateTickProvider::instance()->addListener(this);
}

// Time counts only while locked, and unlock zeroes it, so each lock starts from 0. With ticks of
// 0.25 s the sum passes 0.8 on the fourth, at 1.0, and the lock opens.
void ButtonLock::update(float dt) {
    if (!locked) {
        return;
    }
    elapsed += dt;
    if (elapsed > kLockDuration) {
        unlock();
    }
}

// ---- BouncingButton ----

BouncingButton* BouncingButton::allocAndAutorelease() {
    return kaAllocAndAutorelease<BouncingButton>();
}

// Clearing `bounce` does not cut a running bounce short: it plays to its end, and then the idle
// timeline takes over if there is one.
void BouncingButton::timelineFinished(Timeline* t) {
    if (!animation || !t) {
        return;
    }
    if (state == 2 && t == animation->getTimeline(pressTimeline)) {
        onTouchUp();
    }
    if (t == animation->getTimeline(releaseTimeline) || t == animation->getTimeline(bounceTimeline)) {
        if (bounce) {
            animation->playTimeline(bounceTimeline);
        } else if (idleTimeline >= 0) {
            animation->playTimeline(idleTimeline);
        }
    }
}

// ---- AnimatedTimedButton ----

AnimatedTimedButton* AnimatedTimedButton::allocAndAutorelease() {
    return kaAllocAndAutorelease<AnimatedTimedButton>();
}

// A hold neither takes the ButtonLock nor waits for it, and leaves `fired` alone, since
// processTouchUp notifies directly.
bool AnimatedTimedButton::processTouchDown(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    BaseElement::processTouchDown(px, py, touchId);
    if (state == 0 && isInTouchZoneXYforTouchDown(px, py, true)) {
        setState(1);
        remainingTime = holdTime;
        completed = false;
        return true;
    }
    return false;
}

// Counts only in state 1, so a finger that slides off stops the countdown, and the next press
// starts from holdTime again. With holdTime 1 and ticks of 0.25 s the fourth tick reaches 0 and
// completes the hold; the test for a positive remainder keeps that from happening twice. A
// holdTime of 0 never enters here, yet processTouchUp accepts it at once.
void AnimatedTimedButton::update(float dt) {
    AnimatedButtonEx::update(dt);
    if (remainingTime > 0 && state == 1) {
        remainingTime -= dt;
        if (remainingTime <= 0 && animation) {
            animation->stopAllTimelines();
            animation->playTimeline(completionTimeline);
            completed = true;
        } else if (remainingTime <= 0) {
            completed = true;
        }
    }
}

bool AnimatedTimedButton::processTouchUp(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    BaseElement::processTouchUp(px, py, touchId);
    if (state != 1) {
        return false;
    }
    setState(0);
    // Cleared before the handlers run, so they read false; whether the hold was long enough is
    // judged by remainingTime.
    completed = false;
    if (isInTouchZoneXYforTouchDown(px, py, false) && remainingTime <= 0) {
        notifyPressed();
        if (animation) {
            animation->stopTimeline(completionTimeline);
        }
        remainingTime = -1;
        return true;
    }
    remainingTime = -1;
    return false;
}

PROCESS_HOOK_RESET(ProcessHook::ButtonLock, [] {
    ButtonLock::instance()->reset();
    clickGenerator.seed(1);
})
