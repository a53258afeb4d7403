#pragma once
// TutorialFinger: the animated hand that shows where to tap or swipe. It shows after its delay, loops its
// animation, and after the next touch fades out and leaves at the end of its cycle; a touch while it still waits
// removes it before it ever showed; it never takes the touch itself. Levels place fingers ("tutorial_tap",
// "tutorial_swipe"), the scene adds them on request, the HUD and the map put them on buttons. Owned by the element
// it is added to; a scene keeps only weak references. Main thread only.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"

class FlashAnimation;
class GameScene;
class KaDictionary;

class TutorialFinger : public BaseElement, public TimelineDelegate {
public:
    enum Type { TAP = 0, SWIPE = 1 };
    // The hand's element tree.
    static constexpr int kVisual = 81;
    static constexpr float kFadeTime = 0.4f;
    // A swipe's hand starts this far to the side.
    static constexpr float kSwipeOffset = 90;

    // Zeroed and autoreleased; initWith follows.
    static TutorialFinger* allocAndAutorelease();

    // x and y in level units (half design pixels); angle in degrees.
    TutorialFinger* initWith(GameScene* scene, float x, float y, float delay, float angle, Type type);
    // "x", "y", "delay" and "angle" of a level node, each 0 when absent.
    TutorialFinger* initWith(GameScene* scene, KaDictionary* node, Type type);

    const char* className() const override { return "TutorialFinger"; }
    void update(float dt) override;
    // Never handled: the touch goes on to what lies under the finger.
    bool processTouchDown(float x, float y, int touchId) override;
    void timelineFinished(Timeline* t) override;

    GameScene* scene = nullptr; // not retained; null on the HUD and the map
    bool touchEnabled = false;
    bool shown = false;
    Type type = TAP;
    BaseElement* container = nullptr; // child, holds the visual and the fade
    FlashAnimation* visual = nullptr; // in the container, or null without the art
    float delay = 0;
    bool touched = false;
    bool fading = false;

private:
    // The visual's timeline that loops.
    int loopTimeline() const;
};
