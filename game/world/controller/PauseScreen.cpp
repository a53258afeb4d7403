/*
 * Runs a modal menu of three buttons that is made disabled and switched by show() and hide(). Both
 * switches clear the pressed id, so a press can't outlive the menu's being shown. A touch down
 * records the button under the finger, and the touch up reports it only if the release is on that
 * same button. Drawing and hit tests read the same button table, so moving a button there moves
 * both.
 */
#include "game/world/controller/PauseScreen.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

// The order matters to draw(), which pairs each entry with a colour by index. The index is not the
// event id: EXIT has id 1 but stands at index 2.
const PauseScreen::Button PauseScreen::kButtons[3] = {
    {RESUME, 220, 300, 200, 100},
    {RESTART, 220, 430, 200, 100},
    {EXIT, 220, 560, 200, 100},
};

PauseScreen* PauseScreen::create(PauseScreenDelegate* d) {
    PauseScreen* screen = kaAlloc<PauseScreen>();
    if (!screen->init()) {
        release(screen);
        return nullptr;
    }
    screen->delegate = d;
    screen->setSize(Vector(ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y));
    screen->setEnabled(false);
    return autorelease(screen);
}

void PauseScreen::show() {
    pressed = -1;
    setEnabled(true);
}

void PauseScreen::hide() {
    pressed = -1;
    setEnabled(false);
}

bool PauseScreen::processTouchDown(float px, float py, int finger) {
    if (!visible) {
        return false;
    }
    // Cleared for any finger, while only finger 0 can set it below. A second finger coming down
    // therefore cancels a press in progress.
    pressed = -1;
    for (const Button& b : kButtons) {
        if (finger == 0 && b.contains(px, py)) {
            pressed = b.id;
        }
    }
    // True outside the buttons as well, so a touch on the dimmed area counts as handled by the
    // menu.
    return true;
}

bool PauseScreen::processTouchUp(float px, float py, int finger) {
    // The owner may rebuild the view, and this element with it, from inside the event.
    KaKeepAlive alive(this);
    if (!visible) {
        return false;
    }
    for (const Button& b : kButtons) {
        // With nothing pressed the id is -1, which matches no entry. The bounds are tested again
        // because the finger may have slid away since the press.
        if (finger == 0 && b.id == pressed && b.contains(px, py) && delegate) {
            // Cleared before the call, as the owner may hide or rebuild the menu inside it.
            // Returning at once also keeps the loop from going on after that.
            pressed = -1;
            delegate->onPauseScreenEvent(b.id);
            return true;
        }
    }
    pressed = -1;
    return true;
}

void PauseScreen::draw() {
    if (!visible) {
        return;
    }
    preDraw();
    // Plain shapes until the menu's art is in the bundle: a dimmed level and three buttons.
    const Vector s = ScreenSizeMgr::SCREEN;
    const Vector shade[4] = {{0, 0}, {s.x, 0}, {s.x, s.y}, {0, s.y}};
    drawSolidPolygonWOBorder(shade, 4, RGBAColor(0, 0, 0, 0.5f), GL_TRIANGLE_FAN);
    // One colour per entry of kButtons, in the same order; a new button needs a colour here and a
    // higher loop limit.
    const RGBAColor colors[3] = {RGBAColor(0.3f, 0.8f, 0.3f, 1), RGBAColor(0.9f, 0.6f, 0.2f, 1),
                                 RGBAColor(0.8f, 0.25f, 0.25f, 1)};
    for (int i = 0; i < 3; ++i) {
        const Button& b = kButtons[i];
        const Vector v[4] = {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}};
        drawSolidPolygonWOBorder(v, 4, colors[i], GL_TRIANGLE_FAN);
    }
    postDraw();
}
