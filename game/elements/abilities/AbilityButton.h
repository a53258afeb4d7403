#pragma once
// AbilityButton: the round HUD button of one ability. It shows whether the ability is offered, running, not
// possible now or spent, and turns a press that ends on it into its click action (set by the HUD). Made by the
// ability controller per ability use (autoreleased); the controller and the HUD hold it.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"

#include <functional>

class FlashAnimation;
struct AbilityTemplate;

class AbilityButton : public BaseElement, public TimelineDelegate {
public:
    static constexpr int kImpossibleSound = 279;
    static constexpr float kRefusalTime = 1;

    static AbilityButton* create(const AbilityTemplate& ability);
    const char* className() const override { return "AbilityButton"; }
    AbilityButton* initWith(const AbilityTemplate& ability);
    void update(float dt) override;
    void timelineFinished(Timeline* timeline) override;

    // Shows the flags: spent, running, offered.
    void updateState();
    void setEnabled(bool value) override;
    void setActive(bool value);
    void setAvailable(bool value);
    // The refusal: the block clip, the lock effect for a second and the impossible-ability sound.
    void showDisabledFx();

    bool available = true;
    bool enabled = true;
    bool active = false;
    bool pressed = false;
    int inScene = 0;
    int outScene = 0;
    int blockScene = 0;
    bool busy = false;
    int currentTimeline = -1;
    utility::shared<BaseElement> glowEffect;
    utility::shared<BaseElement> idleEffect;
    utility::shared<BaseElement> refusalEffect;
    float refusalTime = 0;
    std::function<void()> clickAction;
    // The first child.
    FlashAnimation* picture = nullptr;

    // Only touch 0. A press on a spent or busy button is taken and does nothing; a release on the button clicks,
    // or shows the refusal when the button is not enabled; leaving the button cancels the press.
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
};
