#pragma once
// Two-state controls. `ToggleButton` shows one of two buttons (children 0, off, and 1, on) and swaps them on every
// press; `AnimatedToggleButton` is the same built from two standard animated buttons. `SwitchButton` is a slide
// switch: a track with two captions and a knob that the finger drags, flicks or taps to the other end.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/Button.h"

#include <functional>

class Image;
class KaString;

class ToggleButton : public BaseElement, public ButtonDelegate {
public:
    const char* className() const override { return "ToggleButton"; }
    // Presses of either button: ids 0 and 1 toggle; every id is then reported with the toggle's own id.
    void onButtonPressed(int buttonId) override;

    virtual ToggleButton* initWithUpElement1DownElement1UpElement2DownElement2andID(BaseElement* up1,
                                                                                    BaseElement* down1,
                                                                                    BaseElement* up2,
                                                                                    BaseElement* down2, int id);
    virtual void setTouchIncreaseLeftRightTopBottom(float left, float right, float top, float bottom);
    // Swaps the shown button; nobody is told.
    virtual void toggle();
    // Whether the second button (the on state) is shown.
    virtual bool on();

    void addPressHandler(PressHandlers<ToggleButton>::Handler handler) { pressHandlers.add(std::move(handler)); }

    ButtonDelegate* delegate = nullptr; // not retained
    int id = 0;
    Button* firstButton = nullptr;  // child 0
    Button* secondButton = nullptr; // child 1
    PressHandlers<ToggleButton> pressHandlers;

protected:
    // Both buttons as children 0 and 1, the second disabled, the toggle their delegate, its size the first's.
    void adoptButtons(Button* first, Button* second);
};

class AnimatedToggleButton : public ToggleButton {
public:
    // Timelines of the standard button animation: 0 presses 4 and releases 6, 1 presses 7 and releases 8.
    enum ToggleType { TOGGLE_ROUND = 0, TOGGLE_SMALL = 1 };

    static AnimatedToggleButton* allocAndAutorelease();

    const char* className() const override { return "AnimatedToggleButton"; }
    // Two animated buttons, each on its own copy of the standard button animation, e1 and e2 their contents.
    virtual AnimatedToggleButton* initWithElement1Element2Bid(ToggleType type, BaseElement* e1, BaseElement* e2,
                                                              int id);
};

using SwitchButtonState = int;

class SwitchButton : public BaseElement {
public:
    // Quads of the slide-switch atlas and of the button atlas.
    static constexpr int kSwitchAtlas = 150;
    static constexpr int kKnobQuad = quadId(91, 6);
    static constexpr int kKnobCaptionQuad = quadId(91, 21);
    // A release closer than this to the touch-down point is a tap.
    static constexpr float kTapDistance = 10;
    // The least speed of the knob moving by itself, and the speed a tap gives it.
    static constexpr float kMinimumSpeed = 500;
    static constexpr float kTapSpeed = 1000;

    static SwitchButton* allocAndAutorelease();

    const char* className() const override { return "SwitchButton"; }
    void dealloc() override;
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;

    // Missing resources leave a switch without track or knob that takes no touch (logged).
    virtual SwitchButton* init(KaString* first, KaString* second);
    using BaseElement::init;
    // Moves the knob to the state's end and shows its caption; then the state handler and a click, when a handler
    // is set.
    void setState(SwitchButtonState s);

    std::function<void(SwitchButtonState)> stateHandler;
    Image* knob = nullptr;
    Vector dragOffset;
    Vector touchDownPoint;
    BaseElement* firstCaption = nullptr;
    BaseElement* secondCaption = nullptr;
    utility::shared<KaString> firstText;
    utility::shared<KaString> secondText;
    float leftLimit = 0;
    float rightLimit = 0;
    SwitchButtonState state = 0;
    int touchMode = 0; // 0 idle, 1 touched on the track, 2 dragging the knob, 3 knob moving by itself
    float dragTime = 0;
    float velocity = 0;

private:
    void fadeCaptions();
};
