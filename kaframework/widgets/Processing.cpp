/*
 * Darkens the screen while work is pending and keeps input from what lies beneath. A count of
 * requests decides the overlay's life: acquire builds, shows and holds an overlay when the count
 * is zero, and yield starts its fade and lets go of it when the last request ends. From there the
 * hide timeline runs on its own, and its finish marks the element for removal. Each acquire needs
 * its own yield, or the screen stays dark.
 */
#include "kaframework/widgets/Processing.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

namespace {

constexpr RGBAColor black(float alpha) {
    return RGBAColor(0, 0, 0, alpha);
}

} // namespace

bool Processing::processTouchDown(float px, float py, int touchId) {
    BaseElement::processTouchDown(px, py, touchId);
    return true;
}

bool Processing::processTouchMove(float px, float py, int touchId) {
    BaseElement::processTouchMove(px, py, touchId);
    return true;
}

// Returns true whatever the children answer, so the touch goes no further. The keep-alive holds
// the overlay through the delegate call, whose handler may drop a reference to it.
bool Processing::processTouchUp(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    BaseElement::processTouchUp(px, py, touchId);
    if (delegate) {
        delegate->handleUserProcessingInterrupt();
    }
    return true;
}

// Only the hide timeline gets this object as its delegate, so the end of the show timeline does
// not remove the overlay.
void Processing::timelineFinished(Timeline*) {
    markedForRemoval = true;
}

Pyx3Processing* Pyx3Processing::initWith(ProcessingDelegate* newDelegate) {
    if (!RectangleElement::init()) {
        return nullptr;
    }
    setName(KaString::createWithAscii("processing"));
    delegate = newDelegate;
    color = black(0);
    // The flask and the caption keep their own colours while the rectangle's alpha moves between 0
    // and 0.7.
    passColorToChildren = false;
    touchFlags |= TOUCH_FLAG_TOUCHABLE;
    ScreenSizeMgr::attach(this, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP | ScreenSizeMgr::FULLSCREEN_WIDTH |
                                    ScreenSizeMgr::FULLSCREEN_HEIGHT);

    // Dark at once, then held.
    Timeline* show = Timeline::createWithMaxKeyFrames(3);
    show->addKeyFrame(KeyFrame::makeColor(black(0), 1, 0));
    show->addKeyFrame(KeyFrame::makeColor(black(0.7f), 1, 0.1f));
    show->addKeyFrame(KeyFrame::makeColor(black(0.7f), 0, 0.1f));
    addTimelinewithID(show, kShowTimeline);
    Timeline* hide = Timeline::createWithMaxKeyFrames(2);
    hide->addKeyFrame(KeyFrame::makeColor(black(0.7f), 1, 0));
    hide->addKeyFrame(KeyFrame::makeColor(black(0), 0, 0.2f));
    hide->delegate = this;
    addTimelinewithID(hide, kHideTimeline);
    setAnchors(TOP | LEFT);

    if (FlashAnimation* flask = copyAnimationResource(kFlaskAnimation)) {
        KaString* flaskName = KaString::createWithAscii("flask");
        for (BaseElement* part : *flask->getChildren()) {
            // A part without a name gets the glow too; only parts named flask keep their blending
            // mode.
            if (part && !(part->name && part->name->isEqualToString(flaskName))) {
                part->blendingMode = 3; // additive glow
            }
        }
        flask->setPos(getQuadCenter(quadId(kLayoutAtlas, 1)));
        flask->setAnchors(HCENTER | VCENTER, ANCHOR_NONE);
        flask->setTimelineLoopType(0, TIMELINE_REPLAY);
        flask->playTimeline(0);
        addChild(flask);
    }
    TextBuilder b(nullptr);
    b.stringId = kCaptionString;
    b.colour = RGBAColor(225 / 255.0f, 154 / 255.0f, 242 / 255.0f, 1);
    KaF::TextElement* caption = b.build();
    caption->setPos(getQuadCenter(quadId(kLayoutAtlas, 0)));
    caption->setAnchors(HCENTER | VCENTER, ANCHOR_NONE);
    addChild(caption);

    setButtonHandler(KA_BUTTON_BACK, [] { return true; });
    return this;
}

Pyx2ProcessingSupervisor* Pyx2ProcessingSupervisor::instance() {
    static Pyx2ProcessingSupervisor supervisor;
    return &supervisor;
}

void Pyx2ProcessingSupervisor::acquire() {
    if (count == 0) {
        Pyx3Processing* made = kaAlloc<Pyx3Processing>();
        if (made->initWith(this)) {
            overlay = made;
            PH::showOnTop(made);
            made->playTimeline(Pyx3Processing::kShowTimeline);
        }
        // Gives up the reference from kaAlloc; overlay holds its own. If initWith failed, overlay
        // stays null, yet the request still counts so that its yield balances.
        release(made);
    }
    ++count;
}

void Pyx2ProcessingSupervisor::yield() {
    // A count of 3 becomes 2 and nothing else happens; a count of 1 starts the fade. A surplus
    // yield at 0 would leave -1, so the count is set back to 0 below.
    const int before = count--;
    if (before <= 1) {
        if (overlay) {
            overlay->playTimeline(Pyx3Processing::kHideTimeline);
        }
        // Let go while the fade still runs: an acquire during the fade then builds a new overlay
        // instead of reusing the vanishing one.
        overlay.reset();
        count = 0;
    }
}

// Drops the overlay without a fade and forgets outstanding requests, so the next acquire starts
// from zero.
PROCESS_HOOK_RESET(ProcessHook::ProcessingOverlay, [] {
    Pyx2ProcessingSupervisor* supervisor = Pyx2ProcessingSupervisor::instance();
    supervisor->overlay.reset();
    supervisor->count = 0;
})
