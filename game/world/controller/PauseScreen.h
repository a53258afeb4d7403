#pragma once
// PauseScreen: the menu over a paused level: resume, restart and exit (and next level), each reported to the owner
// with its EventId. Shown and hidden by the game controller (autoreleased; the controller keeps it).

#include "kaframework/visual/BaseElement.h"

class PauseScreenDelegate {
public:
    virtual ~PauseScreenDelegate() = default;
    virtual void onPauseScreenEvent(int eventId) = 0;
};

class PauseScreen : public BaseElement {
public:
    enum EventId { RESUME = 0, EXIT = 1, RESTART = 2, STORE = 5, NEXT_LEVEL = 6, SOUND = 7, MUSIC = 8 };

    static PauseScreen* create(PauseScreenDelegate* delegate);

    const char* className() const override { return "PauseScreen"; }
    void draw() override;
    // Takes every touch while shown; a press released on a button sends its event.
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;

    void show();
    void hide();
    bool isShown() const { return visible; }

    struct Button {
        EventId id;
        float x, y, w, h;
        bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    };
    static const Button kButtons[3];

    // Not retained.
    PauseScreenDelegate* delegate = nullptr;
    int pressed = -1;
};
