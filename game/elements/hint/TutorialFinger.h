#pragma once
// TutorialFinger: the animated hand that shows where to tap or swipe. It shows up after its delay, loops its
// animation, and after the player's next touch fades out and goes when its animation cycle ends; a touch while it
// still waits removes it before it ever showed. Levels place fingers ("tutorial_tap", "tutorial_swipe"), the scene
// adds them on request, the scripts and the HUD put them on buttons. The owner that adds it keeps it as a child.

#include "kaframework/visual/BaseElement.h"

class FlashAnimation;
class GameScene;
class KaDictionary;

class TutorialFinger : public BaseElement {
public:
    enum Type { TAP = 0, SWIPE = 1 };
    static constexpr int kTreeResource = 81;
    static constexpr float kFadeSeconds = 0.4f;
    // The visual of a swipe finger starts this far right of the finger's point.
    static constexpr float kSwipeShift = 90;

    const char* className() const override { return "TutorialFinger"; }
    // x, y in level units (half design pixels); the angle turns the visual, in degrees. scene may be null.
    TutorialFinger* initWith(GameScene* owner, float x, float y, float delay, float angle, Type type);
    // A level's node: "x", "y", "delay", "angle" (each 0 when absent).
    TutorialFinger* initWith(GameScene* owner, KaDictionary* node, Type type);
    void update(float dt) override;
    // Never takes the touch.
    bool processTouchDown(float x, float y, int finger) override;

    GameScene* scene = nullptr;
    bool touchEnabled = false;
    bool shown = false;
    bool touched = false;
    bool fading = false;
    Type type = TAP;
    float delay = 0;
    BaseElement* container = nullptr;
    FlashAnimation* visual = nullptr;

private:
    // The visual's animation ended a cycle: again, or gone after a touch.
    void cycleEnded(int timeline);
};
