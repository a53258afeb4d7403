#pragma once
// The bowl tutorial: once per install, when a level of the first pack opens far enough in, the view glides to
// the side panel, the bowl is filled with its first reward, and a finger walks the player through collecting it and
// starting the bowl again while every other touch is swallowed. The map calls it through its hooks
// (installMapOverlays). Main thread only; every delay is a command scheduled on the map.

#include "kaframework/visual/BaseElement.h"

#include <functional>

class Bowl;
class MapHud;
class MapView;
class TutorialFinger;

// A touch filter over the whole map: the map's last child, so it sees every touch-down first.
class TutorialBlocker : public BaseElement {
public:
    using Handler = std::function<bool(float x, float y, int touchId, TutorialBlocker* blocker)>;

    static TutorialBlocker* create();

    const char* className() const override { return "TutorialBlocker"; }
    // The handler's answer; false without one.
    bool processTouchDown(float x, float y, int touchId) override;

    Bowl* bowl = nullptr;  // not retained: the map's bowl
    MapHud* hud = nullptr; // not retained: the map's HUD
    Handler handler;
};

class BowlTutorial {
public:
    static constexpr float kGlideSpeed = 500;
    // After the glide, before the finger; after the collect, before the finger on the start button.
    static constexpr float kFingerWait = 0.6f;
    static constexpr float kSecondStepWait = 1.5f;
    // The finger's rotation, pointing at the button from below.
    static constexpr float kFingerAngle = -130;

    static void preUnlock(MapView* map);
    static void postUnlock(MapView* map);
    // A finger over the button, in an empty copy of the button's holder laid over the holder; null without one.
    static TutorialFinger* bowlButtonFingerbang(BaseElement* button);
};
