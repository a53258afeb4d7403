#pragma once
// Popup: the older modal popup. A centred box, optionally framed by a top picture, a tiled middle and a bottom
// picture, that scales in when shown and out when hidden, swallows every touch while it is up, answers the back
// button and reports its buttons to its delegate (not retained). Concrete popups derive from it and react to the
// end of the show and hide animations themselves.

#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/Button.h"

class Popup;
class View;

class PopupDelegate {
public:
    virtual ~PopupDelegate() = default;
    virtual void popupClosed(Popup*) {}
    virtual void popupClosePressed(Popup*) {}
    virtual void popupCustomButtonPressed(Popup*, int buttonId) {}
};

class Popup : public BaseElement, public TimelineDelegate, public ButtonDelegate {
public:
    // Reactions to the back button.
    enum BackButtonMode { BACK_CLOSES = 0, BACK_SWALLOWED = 1, BACK_IGNORED = 2 };

    const char* className() const override { return "Popup"; }
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    // Button 0 closes (after the show animation); any other id goes to the delegate.
    void onButtonPressed(int buttonId) override;

    // Missing pictures leave their part out (logged).
    virtual Popup* initWithTopMiddleBottomHeight(int topQuad, int middleQuad, int bottomQuad, float height);
    virtual Popup* init(int quadId);
    virtual Popup* init(const Vector& size);
    using BaseElement::init;
    virtual void showInView(View* view);
    // On the innermost active view of the application's root view.
    virtual void showInCurrentView();
    virtual void showPopup();
    virtual void hidePopup();
    virtual void addShowTimelines();
    virtual void addHideTimelines();
    virtual void playShowTimelines();
    virtual void playHideTimelines();

    PopupDelegate* delegate = nullptr; // not retained
    bool modal = false;
    bool childTouchesLocked = false;
    int backButtonMode = BACK_CLOSES;
    int showTimelineId = 0;
    int hideTimelineId = 1;

protected:
    void commonSetUp(Vector size);
    bool showPlaying();
};

// The spring-in scale animation of both popup kinds: 0 -> (1.1, 1) -> 0.9 -> 1 in 0.6 s; autoreleased.
Timeline* createPopupShowTimeline();
// The shrink to nothing in 0.3 s; autoreleased.
Timeline* createPopupHideTimeline();
