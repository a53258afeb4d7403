/*
 * Runs a popup that grows into view, takes button presses and shrinks away again, with both
 * movements played as scale timelines. Every initialiser goes through commonSetUp, which must run
 * before showing because it creates these timelines. A press reaches the delegate through
 * onButtonPressed, and the closing id then leads on to hidePopup. The childTouchesLocked flag,
 * raised at set-up and whenever showing or hiding starts, cuts the children off from touches,
 * while modal decides whether the screen behind gets them.
 */
#include "kaframework/widgets/Popup.h"

#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/TiledImage.h"
#include "kaframework/visual/View.h"
#include "kaframework/widgets/ElementHelpers.h"

namespace {

constexpr uint8_t kLinear = 0;
constexpr uint8_t kEaseOut = 3;

} // namespace

Timeline* createPopupShowTimeline() {
    Timeline* t = Timeline::createWithMaxKeyFrames(4);
    t->addKeyFrame(KeyFrame::makeScale(0, 0, kLinear, 0));
    // Overshoots in width only, dips to 0.9 and settles at 1. Each time counts from the previous
    // key frame, so the whole movement lasts 0.3 + 0.1 + 0.2 = 0.6.
    t->addKeyFrame(KeyFrame::makeScale(1.1f, 1.0f, kEaseOut, 0.3f));
    t->addKeyFrame(KeyFrame::makeScale(0.9f, 0.9f, kEaseOut, 0.1f));
    t->addKeyFrame(KeyFrame::makeScale(1, 1, kEaseOut, 0.2f));
    return t;
}

Timeline* createPopupHideTimeline() {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    // Shrinking starts from full size, whatever scale the popup has at that moment.
    t->addKeyFrame(KeyFrame::makeScale(1, 1, kEaseOut, 0));
    t->addKeyFrame(KeyFrame::makeScale(0, 0, kLinear, 0.3f));
    return t;
}

Popup* Popup::init(const Vector& size) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    commonSetUp(size);
    return this;
}

Popup* Popup::init(int quadId) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    commonSetUp(getQuadSize(quadId));
    return this;
}

Popup* Popup::initWithTopMiddleBottomHeight(int topQuad, int middleQuad, int bottomQuad, float h) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    Image* top = Image::createWithQuad(topQuad);
    TiledImage* middle = TiledImage::createWithQuad(middleQuad, false);
    Image* bottom = Image::createWithQuad(bottomQuad);
    // Done before the pictures are checked, so even a popup without its frame has its inner
    // element and timelines. The width comes from the middle picture, or is 0 without it.
    commonSetUp(Vector(middle ? middle->width : 0, h));
    if (!top || !middle || !bottom) {
        KaLog::error("Popup: its frame pictures are not loaded; the frame is left out");
        return this;
    }
    top->setAnchors(HCENTER | TOP);
    addChild(top);
    bottom->setAnchors(HCENTER | BOTTOM);
    addChild(bottom);
    middle->y = top->height;
    // The middle fills what the ends leave: with h = 500, a top of 80 and a bottom of 60 it starts
    // at 80 and is 360 high. So h must be at least the height of both ends together.
    middle->height = h - (top->height + bottom->height);
    middle->setAnchors(HCENTER | TOP);
    addChild(middle);
    return this;
}

void Popup::commonSetUp(Vector size) {
    setSize(size);
    setAnchors(HCENTER | VCENTER);
    BaseElement* inner = BaseElement::create();
    inner->setSize(size);
    inner->setAnchors(HCENTER | VCENTER);
    addChild(inner);
    addShowTimelines();
    addHideTimelines();
    modal = true;
    // Locked from the start, so no child can be pressed before the popup has been shown.
    childTouchesLocked = true;
}

void Popup::addShowTimelines() {
    Timeline* t = createPopupShowTimeline();
    t->delegate = this;
    addTimelinewithID(t, showTimelineId);
}

void Popup::addHideTimelines() {
    Timeline* t = createPopupHideTimeline();
    t->delegate = this;
    addTimelinewithID(t, hideTimelineId);
}

void Popup::showInView(View* view) {
    if (!view) {
        KaLog::error("Popup::showInView: no view");
        return;
    }
    view->addChild(this);
    playShowTimelines();
}

void Popup::showInCurrentView() {
    if (View* view = PH::innermostActiveView()) {
        showInView(view);
    }
}

bool Popup::showPlaying() {
    return isTimelineAtIndexPlaying(showTimelineId);
}

void Popup::showPopup() {
    // For a popup already in the tree, as nothing is added to a view here; a repeated call does
    // not restart the growth.
    if (showPlaying()) {
        return;
    }
    childTouchesLocked = true;
    playShowTimelines();
}

void Popup::hidePopup() {
    // A second close request must not start the shrinking over.
    if (isTimelineAtIndexPlaying(hideTimelineId)) {
        return;
    }
    childTouchesLocked = true;
    playHideTimelines();
}

void Popup::playShowTimelines() {
    // An id outside the existing timelines plays nothing; with two timelines only 0 and 1 pass.
    if (showTimelineId >= 0 && showTimelineId < getTimelinesCount()) {
        playTimeline(showTimelineId);
    }
}

void Popup::playHideTimelines() {
    if (hideTimelineId >= 0 && hideTimelineId < getTimelinesCount()) {
        playTimeline(hideTimelineId);
    }
}

void Popup::onButtonPressed(int buttonId) {
    // Ignores presses while the popup is still growing, including the back button, which arrives
    // here as id 0.
    if (showPlaying()) {
        return;
    }
    // The delegate may drop the last reference to the popup in its callback, yet hidePopup still
    // runs on it afterwards.
    KaKeepAlive alive(this);
    if (buttonId == 0) {
        if (delegate) {
            delegate->popupClosePressed(this);
        }
        hidePopup();
    } else if (delegate) {
        delegate->popupCustomButtonPressed(this, buttonId);
    }
}

bool Popup::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    if (event != KA_BUTTON_BACK) {
        return false;
    }
    if (backButtonMode == BACK_CLOSES) {
        // Takes the same way as the close button, so the delegate is told here too. The event
        // counts as handled even when the press is ignored.
        onButtonPressed(0);
        return true;
    }
    return backButtonMode == BACK_SWALLOWED;
}

bool Popup::processTouchDown(float px, float py, int touchId) {
    if (childTouchesLocked) {
        // While locked, a modal popup swallows the touch and any other lets it through to what
        // lies behind.
        return modal;
    }
    return BaseElement::processTouchDown(px, py, touchId) || modal;
}

bool Popup::processTouchUp(float px, float py, int touchId) {
    if (childTouchesLocked) {
        return modal;
    }
    // The children are asked first; modal only turns their refusal into a handled touch.
    return BaseElement::processTouchUp(px, py, touchId) || modal;
}

bool Popup::processTouchMove(float px, float py, int touchId) {
    if (childTouchesLocked) {
        return modal;
    }
    return BaseElement::processTouchMove(px, py, touchId) || modal;
}
