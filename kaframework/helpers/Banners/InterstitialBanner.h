#pragma once
// InterstitialBanner: the full-screen house interstitial. A white backdrop over the whole physical screen, the
// banner's picture scaled to the screen's shape, and an action and a close button that its owner provides. It
// grows in (timeline 0), shrinks out (timeline 1) and then removes itself; touches never reach what lies below.
// The picture is decoded on the picture worker at the size the screen shows it and appears when it lands.
// It retains its banner; its delegate is not retained. Main thread only.

#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/OutsidePicture.h"
#include "kaframework/widgets/Button.h"

class BaseBanner;
class Image;

// The owner of an interstitial (the map after loading, the level's screen between levels). No virtual destructor:
// the interstitial never owns it.
class InterstitialBannerDelegate {
public:
    // The action button or the backdrop was tapped.
    virtual void interstitialActionPressed(BaseBanner* banner) = 0;
    // The close button or the back button was pressed.
    virtual void interstitialCancelPressed(BaseBanner* banner) = 0;
    virtual void interstitialOpened(BaseBanner* banner) = 0;
    virtual void interstitialClosed(BaseBanner* banner) = 0;
    // Asked once each while the interstitial is built; null leaves that button out.
    virtual Button* provideActionButton(BaseBanner* banner) = 0;
    virtual Button* provideCloseButton(BaseBanner* banner) = 0;

protected:
    ~InterstitialBannerDelegate() = default;
};

class InterstitialBanner : public RectangleElement, public ButtonDelegate, public TimelineDelegate {
public:
    enum : int { BUTTON_CLOSE = 0, BUTTON_ACTION = 1 };
    enum : int { TIMELINE_APPEAR = 0, TIMELINE_DISAPPEAR = 1 };
    static constexpr float ANIMATION_TIME = 0.5f;
    // The longest frame the animations take in one step.
    static constexpr float MAX_FRAME_TIME = 0.032f;

    static InterstitialBanner* allocAndAutorelease();
    // Builds the view and starts growing in; the picture follows when the worker has it. The banner's picture
    // should be valid (a picture that does not decode leaves the backdrop and the buttons alone).
    InterstitialBanner* initWithBannerAndDelegate(BaseBanner* banner, InterstitialBannerDelegate* delegate);
    void dealloc() override;
    const char* className() const override { return "InterstitialBanner"; }

    void onButtonPressed(int buttonId) override;
    void timelineFinished(Timeline* timeline) override;
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;

    // The picture's uniform scale for a physical screen of that shape, the whole screen's design size and the
    // picture's size: the width fills the screen on narrow and very tall screens, the height otherwise; on a screen
    // wider than tall the picture is shown whole.
    static float imageScale(float physicalWidth, float physicalHeight, Vector fullscreen, Vector imageSize);
    // The most the picture is drawn at by that rule (design units; 0 on the side the rule leaves to the picture).
    static Vector drawnAtMost(float physicalWidth, float physicalHeight, Vector fullscreen);

    // Retained.
    BaseBanner* banner = nullptr;
    // Not retained.
    InterstitialBannerDelegate* delegate = nullptr;
    // The picture once it has landed (a child of the holder), else null.
    Image* image = nullptr;

private:
    void pictureLanded(Image* picture);
    // Under the buttons: the picture lands after them.
    BaseElement* pictureHolder = nullptr;
    OutsidePicture::Ticket pictureTicket = 0;
};
