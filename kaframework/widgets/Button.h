#pragma once
// The two button classes of the element tree and their callback interface. `Button` is the classic two-state
// button (children 0 up and 1 down) that overrides the touch operations; `KaButton` registers touch handlers
// instead and follows the finger out of and back into its zone. Both call their delegate (not retained) first,
// then their press handlers, in the order they were added. Neither plays a sound.

#include "kaframework/visual/BaseElement.h"

#include <functional>
#include <memory>
#include <vector>

class ButtonDelegate {
public:
    virtual ~ButtonDelegate() = default;
    virtual void onButtonPressed(int buttonId) = 0;
};

// Press handlers kept as shared function objects: a handler may add handlers or drop its button while it runs.
template <class Sender>
class PressHandlers {
public:
    using Handler = std::function<void(Sender*)>;

    void add(Handler handler) { handlers_.push_back(std::make_shared<Handler>(std::move(handler))); }
    void clear() { handlers_.clear(); }
    bool empty() const { return handlers_.empty(); }
    size_t size() const { return handlers_.size(); }
    // Calls every handler present when the call starts.
    void call(Sender* sender) const {
        std::vector<std::shared_ptr<Handler>> copy = handlers_;
        for (const auto& h : copy) {
            if (h && *h) {
                (*h)(sender);
            }
        }
    }

private:
    std::vector<std::shared_ptr<Handler>> handlers_;
};

class Button : public BaseElement {
public:
    // Moves and releases are tested against a zone this much larger on every side than touch downs.
    static constexpr float kTouchTolerance = 15;

    // Not initialised: the caller runs one of the initialisers.
    static Button* allocAndAutorelease();
    // initWithUpElementDownElementandID, autoreleased.
    static Button* create(BaseElement* up, BaseElement* down, int id);

    const char* className() const override { return "Button"; }
    void addChildwithID(BaseElement* child, int index) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;

    virtual Button* initWithID(int id);
    virtual Button* initWithUpElementDownElementandID(BaseElement* up, BaseElement* down, int id);
    virtual void setTouchIncreaseLeftRightTopBottom(float left, float right, float top, float bottom);
    // x, y in screen design coordinates; the zone grows by kTouchTolerance unless forTouchDown.
    virtual bool isInTouchZoneXYforTouchDown(float x, float y, bool forTouchDown);
    // Child 0 enabled exactly in state 0, child 1 exactly in state 1.
    virtual void setState(int s);

    void addPressHandler(PressHandlers<Button>::Handler handler) { pressHandlers.add(std::move(handler)); }

    int id = 0;
    int state = 0;
    ButtonDelegate* delegate = nullptr; // not retained
    float touchIncreaseLeft = 0;
    float touchIncreaseRight = 0;
    float touchIncreaseTop = 0;
    float touchIncreaseBottom = 0;
    PressHandlers<Button> pressHandlers;

protected:
    // The delegate, then every press handler.
    void notifyPressed();
};

class KaButton : public BaseElement {
public:
    // New, initialised, autoreleased.
    static KaButton* create(BaseElement* up, BaseElement* down, int id, ButtonDelegate* delegate);

    const char* className() const override { return "KaButton"; }

    virtual KaButton* init(BaseElement* up, BaseElement* down, int id, ButtonDelegate* delegate);
    using BaseElement::init;
    // Down element shown, up element hidden.
    virtual void animPress();
    // Up element shown, down element hidden; fired says whether the release fires the button.
    virtual void animRelease(bool fired);

    void addPressHandler(PressHandlers<KaButton>::Handler handler) { pressHandlers.add(std::move(handler)); }

    PressHandlers<KaButton> pressHandlers;
    BaseElement* container = nullptr; // child 0
    int pressState = 0;               // 0 idle, 1 pressed inside, 2 pressed outside
    int id = 0;
    int touchId = 0;
    ButtonDelegate* delegate = nullptr; // not retained
    BaseElement* upElement = nullptr;   // children of the container
    BaseElement* downElement = nullptr;

private:
    bool onDown(float x, float y, int touch);
    bool onMove(float x, float y, int touch);
    bool onUp(float x, float y, int touch);
};

// Whether p lies inside the quadrilateral that the matrix makes of the rectangle (left, top) - (right, bottom).
bool pointInMappedRectangle(const Matrix3x3& m, float left, float top, float right, float bottom, Vector p);
