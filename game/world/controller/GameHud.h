#pragma once
// GameHud: the in-game overlay over the scene: the level's star slots (filled as stars are collected) and the
// pause, restart and hint buttons, each reported to the owner with its EventId. It listens to the game state for
// the stars and resets at every start. Made by the game controller (autoreleased; the controller keeps it).

#include "game/world/controller/state/GameState.h"
#include "kaframework/visual/BaseElement.h"

class GameHud;

class GameHudDelegate {
public:
    virtual ~GameHudDelegate() = default;
    virtual void onGameHudEvent(int eventId) = 0;
};

class GameHud : public BaseElement, public GameStateDelegate {
public:
    enum EventId { PAUSE = 0, RESTART = 1, HINT = 2 };

    static GameHud* create(GameHudDelegate* delegate);

    const char* className() const override { return "GameHud"; }
    // Leaves the game state.
    void dealloc() override;
    void draw() override;
    // The buttons by their rectangles (design screen coordinates).
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;

    // The number of star slots the level holds.
    void setStars(int count);
    // Empty slots again.
    void reset();
    void onStarCollected(int count) override;
    void onStart(int32_t) override { reset(); }

    // The buttons' rectangles: x, y, width, height.
    struct Rect {
        float x, y, w, h;
        bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    };
    static constexpr Rect kPauseButton{16, 16, 96, 96};
    static constexpr Rect kRestartButton{128, 16, 96, 96};
    static constexpr Rect kHintButton{528, 16, 96, 96};

    // Not retained.
    GameHudDelegate* delegate = nullptr;
    int stars = 0;
    int collected = 0;
    bool hintEnabled = false;
    // The button pressed down, or -1.
    int pressed = -1;
};
