/*
 * Builds a full-screen view around one banner, animates it in and out, and reports presses and
 * finished animations to its delegate. Init requests the picture, sets up both timelines, adds the
 * buttons and starts the first timeline; the picture arrives later through a callback and is
 * scaled on arrival. Closing plays the second timeline, and the end of that timeline marks the
 * view for removal. Touches and hardware buttons are all consumed here, and a tap that no child
 * takes counts as the action button.
 */
#include "kaframework/helpers/Banners/InterstitialBanner.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/visual/Image.h"

#include <algorithm>

namespace {

constexpr int8_t CENTRE = HCENTER | VCENTER;
// Keyframe easing codes.
constexpr uint8_t LINEAR = 0;
constexpr uint8_t EASE_IN = 2;

void setTouchable(BaseElement* e, bool on) {
    if (on) {
        e->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    } else {
        e->touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    }
}

} // namespace

InterstitialBanner* InterstitialBanner::allocAndAutorelease() {
    return kaAllocAndAutorelease<InterstitialBanner>();
}

float InterstitialBanner::imageScale(float physicalWidth, float physicalHeight, Vector fullscreen, Vector imageSize) {
    if (physicalWidth <= 0 || imageSize.x <= 0 || imageSize.y <= 0) {
        return 1.0f;
    }
    // Single precision, compared with the exact shapes: 750 x 1334 lands just above 16:9.
    float r = physicalHeight / physicalWidth;
    // The same limits on r appear in drawnAtMost. Both must change together, or the picture would
    // be decoded for a different side than the one it is scaled by.
    if (r < 1) {
        // A window wider than tall: filling its width would cut a picture of a phone's shape down to a strip, so the
        // picture is shown whole.
        return std::min(fullscreen.x / imageSize.x, fullscreen.y / imageSize.y);
    }
    // For example, 1000 x 1600 gives r = 1.6, between 14/9 (about 1.556) and 16/9 (about 1.778),
    // so the width is filled. 800 x 1200 gives 1.5, which lies in neither range, so the height is
    // filled.
    bool byWidth = r < 4.0 / 3.0 || (r >= 14.0 / 9.0 && r < 16.0 / 9.0);
    return byWidth ? fullscreen.x / imageSize.x : fullscreen.y / imageSize.y;
}

Vector InterstitialBanner::drawnAtMost(float physicalWidth, float physicalHeight, Vector fullscreen) {
    if (physicalWidth <= 0) {
        return fullscreen;
    }
    float r = physicalHeight / physicalWidth;
    // The whole picture has to fit here, so both sides are limits; on the other shapes one side
    // may run past the screen and is left at 0.
    if (r < 1) {
        return fullscreen;
    }
    bool byWidth = r < 4.0 / 3.0 || (r >= 14.0 / 9.0 && r < 16.0 / 9.0);
    return byWidth ? Vector(fullscreen.x, 0) : Vector(0, fullscreen.y);
}

InterstitialBanner* InterstitialBanner::initWithBannerAndDelegate(BaseBanner* shown,
                                                                  InterstitialBannerDelegate* owner) {
    if (!RectangleElement::init()) {
        return nullptr;
    }
    retainInto(banner, shown);
    delegate = owner;
    color = RGBAColor{1, 1, 1, 1};
    setTouchable(this, false);
    width = 0;
    height = 0;
    ScreenSizeMgr::attach(this, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP | ScreenSizeMgr::FULLSCREEN_WIDTH |
                                    ScreenSizeMgr::FULLSCREEN_HEIGHT);

    retainInto(pictureHolder, BaseElement::create());
    pictureHolder->setAnchors(CENTRE, CENTRE);
    addChild(pictureHolder);
    if (banner) {
        // The callback holds a plain pointer to this view, so the ticket is kept for dealloc to
        // cancel.
        pictureTicket = banner->getImage(
            true, drawnAtMost(ScreenSizeMgr::PHYSICAL_SCREEN.x, ScreenSizeMgr::PHYSICAL_SCREEN.y, FULLSCREEN),
            [this](Image* picture) { pictureLanded(picture); });
    }

    Timeline* appear = Timeline::createWithMaxKeyFrames(6);
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 0}, LINEAR, 0));
    appear->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 1}, LINEAR, ANIMATION_TIME));
    appear->addKeyFrame(KeyFrame::makeScale(0, 0, EASE_IN, 0));
    appear->addKeyFrame(KeyFrame::makeScale(1, 1, EASE_IN, ANIMATION_TIME));
    // The timeline belongs to this view, so its link back is weak; a strong one would make a cycle
    // that keeps both alive.
    appear->delegate = utility::weak<TimelineDelegate>(this);
    addTimelinewithID(appear, TIMELINE_APPEAR);

    Timeline* disappear = Timeline::createWithMaxKeyFrames(5);
    disappear->addKeyFrame(KeyFrame::makeScale(1, 1, EASE_IN, 0));
    disappear->addKeyFrame(KeyFrame::makeScale(0, 0, EASE_IN, ANIMATION_TIME));
    disappear->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 1}, LINEAR, 0));
    disappear->addKeyFrame(KeyFrame::makeColor(RGBAColor{1, 1, 1, 0}, LINEAR, ANIMATION_TIME));
    disappear->delegate = utility::weak<TimelineDelegate>(this);
    addTimelinewithID(disappear, TIMELINE_DISAPPEAR);

    if (Button* action = delegate ? delegate->provideActionButton(banner) : nullptr) {
        action->id = BUTTON_ACTION;
        action->delegate = this;
        action->setAnchors(BOTTOM | HCENTER, BOTTOM | HCENTER);
        // The offset is subtracted here and added for the close button because one hangs from the
        // bottom edge and the other from the top.
        action->y -= SCREEN_OFFSET.y;
        addChild(action);
    }
    if (Button* close = delegate ? delegate->provideCloseButton(banner) : nullptr) {
        close->id = BUTTON_CLOSE;
        close->delegate = this;
        close->y += SCREEN_OFFSET.y;
        close->setAnchors(TOP | RIGHT, TOP | RIGHT);
        addChild(close);
    }
    // The touchable switch rides with the timelines' first moment.
    setTouchable(this, true);
    playTimeline(TIMELINE_APPEAR);
    return this;
}

void InterstitialBanner::pictureLanded(Image* picture) {
    // The request is over, so the ticket is cleared first, even when no picture came; dealloc then
    // has no finished request to cancel.
    pictureTicket = 0;
    if (!picture || !pictureHolder) {
        return;
    }
    picture->setAnchors(CENTRE, CENTRE);
    // The scale comes from the size that was really decoded, which may be smaller than the file's.
    // With a design screen of 320 x 480 and r = 1.5, a 640 x 960 picture gets 480 / 960 = 0.5.
    float s = imageScale(ScreenSizeMgr::PHYSICAL_SCREEN.x, ScreenSizeMgr::PHYSICAL_SCREEN.y, FULLSCREEN,
                         Vector(picture->width, picture->height));
    picture->setScale(Vector(s, s));
    pictureHolder->addChild(picture);
    image = picture;
}

void InterstitialBanner::dealloc() {
    // Cancelled before anything is released, since a picture landing later would call into a
    // destroyed view.
    OutsidePicture::cancel(pictureTicket);
    releaseAndNull(pictureHolder);
    ScreenSizeMgr::detach(this);
    releaseAndNull(banner);
    RectangleElement::dealloc();
}

void InterstitialBanner::onButtonPressed(int buttonId) {
    // The delegate may drop its last reference to this view during the call, while the lines after
    // it still use members.
    KaKeepAlive alive(this);
    if (buttonId == BUTTON_ACTION) {
        if (delegate) {
            delegate->interstitialActionPressed(banner);
        }
    } else if (buttonId == BUTTON_CLOSE) {
        if (delegate) {
            delegate->interstitialCancelPressed(banner);
        }
        // The growing-in may still be running; left alone, it would drive the same scale and
        // colour as the shrinking.
        stopAllTimelines();
        setTouchable(this, false);
        playTimeline(TIMELINE_DISAPPEAR);
    }
}

void InterstitialBanner::timelineFinished(Timeline* timeline) {
    KaKeepAlive alive(this);
    // The view is marked for removal only after the delegate has been told, while the banner is
    // still retained.
    if (timeline == getTimeline(TIMELINE_DISAPPEAR)) {
        if (delegate) {
            delegate->interstitialClosed(banner);
        }
        markedForRemoval = true;
    } else if (timeline == getTimeline(TIMELINE_APPEAR)) {
        if (delegate) {
            delegate->interstitialOpened(banner);
        }
    }
}

void InterstitialBanner::update(float dt) {
    // After a stall of 0.2 s the animations advance by only 0.032 s, so the 0.5 s growth is spread
    // over at least 16 updates instead of being skipped.
    RectangleElement::update(std::min(dt, MAX_FRAME_TIME));
}

bool InterstitialBanner::processTouchDown(float x, float y, int touchId) {
    // The base class still sees the touch, so the buttons work; its result is ignored because the
    // backdrop takes every touch.
    RectangleElement::processTouchDown(x, y, touchId);
    return true;
}

bool InterstitialBanner::processTouchUp(float x, float y, int touchId) {
    KaKeepAlive alive(this);
    // A false result means that no button used the release, so the tap fell on the backdrop.
    if (!RectangleElement::processTouchUp(x, y, touchId)) {
        onButtonPressed(BUTTON_ACTION);
    }
    return true;
}

bool InterstitialBanner::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    if (event == KA_BUTTON_BACK) {
        onButtonPressed(BUTTON_CLOSE);
    }
    // Other hardware buttons do nothing but are still reported as handled, so they do not reach
    // what lies below.
    return true;
}
