#pragma once
// Darkness: a full-screen dimming that leaves holes over what the player should look at: the hero and the first
// ability button (type 0), or the HUD's hint button (type 1). It waits out its delay, darkens to 70 % black in a
// second, and fades out and goes after the first touch down it lets through; a type-1 darkness swallows touches
// outside the hint button. The HUD adds it (the places of its buttons are given as functions; unset: none).

#include "kaframework/visual/BaseElement.h"

#include <functional>

class FramebufferTexture2D;
class GameScene;

class Darkness : public BaseElement {
public:
    enum HightlightType { HERO_AND_ABILITY = 0, HINT_BUTTON = 1 };
    static constexpr float kDarkAlpha = 0.7f;
    static constexpr float kFadeSeconds = 1.0f;
    // The holes: image 117's quads 53 (a round hole) and 54 (a button's).
    static constexpr int kHoleImage = 117;
    static constexpr int kRoundHole = 53;
    static constexpr int kButtonHole = 54;
    // The hint button's hole is this far right of its centre.
    static constexpr float kHintHoleShift = 13;

    const char* className() const override { return "Darkness"; }
    Darkness* initWith(GameScene* owner, float delay, HightlightType highlight);
    void dealloc() override;
    void draw() override;
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchMove(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;
    // Fades out over a second, then goes.
    void hide();

    GameScene* scene = nullptr;
    HightlightType type = HERO_AND_ABILITY;
    // The hint button's centre and whether a screen point lies on it; the first ability button's centre.
    std::function<bool(float, float)> onHintButton;
    std::function<Vector()> hintButtonCentre;
    std::function<Vector()> abilityButtonCentre;
    bool hiding = false;

private:
    // A type-1 darkness keeps touches off everything but the hint button.
    bool swallows(float x, float y) const;
    FramebufferTexture2D* target = nullptr;
};
