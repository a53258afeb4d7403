/*
 * Draws the level's buttons and star row as flat rectangles and turns a press and release on one
 * button into one event for the owner. The touch methods share the pressed id: the down sets it,
 * the up compares the release point with that button and clears it. Star counts arrive through the
 * game state's callbacks, and draw() reads them on the next frame. Creation joins the game state
 * and dealloc leaves it, so the two must stay paired.
 */
#include "game/world/controller/GameHud.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace {

constexpr float kStarSize = 40;
constexpr float kStarGap = 12;
constexpr float kStarsTop = 40;

void fillRect(const GameHud::Rect& r, RGBAColor color) {
    const Vector v[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    drawSolidPolygonWOBorder(v, 4, color, GL_TRIANGLE_FAN);
}

} // namespace

GameHud* GameHud::create(GameHudDelegate* d) {
    GameHud* hud = kaAlloc<GameHud>();
    if (!hud->init()) {
        release(hud);
        return nullptr;
    }
    hud->delegate = d;
    hud->setSize(Vector(ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y));
    GameState::instance()->addDelegate(hud);
    return autorelease(hud);
}

void GameHud::dealloc() {
    // Leaves before the base class tears the element down, so the game state can't call a hud that
    // is gone.
    GameState::instance()->removeDelegate(this);
    BaseElement::dealloc();
}

void GameHud::setStars(int count) {
    stars = std::max(0, count);
}

void GameHud::reset() {
    collected = 0;
    pressed = -1;
}

void GameHud::onStarCollected(int count) {
    // The count is the new total, not an increment. It is capped at the number of slots: a count
    // of 4 with 3 slots stores 3.
    collected = std::min(count, stars);
}

bool GameHud::processTouchDown(float px, float py, int finger) {
    if (finger != 0 || !visible) {
        return false;
    }
    // The first match wins, and the hint button counts only while enabled. A touch at (130, 50)
    // misses pause, which ends before x = 112, and gives RESTART, since 128 <= 130 < 224.
    pressed = kPauseButton.contains(px, py)                   ? PAUSE
              : kRestartButton.contains(px, py)               ? RESTART
              : (hintEnabled && kHintButton.contains(px, py)) ? HINT
                                                              : -1;
    return pressed >= 0;
}

bool GameHud::processTouchUp(float px, float py, int finger) {
    // The owner may rebuild the view, and this element with it, from inside the event.
    KaKeepAlive alive(this);
    if (finger != 0 || pressed < 0) {
        return false;
    }
    // The id is copied and cleared before the owner is called, so a callback that resets the hud
    // or sends another touch finds no press pending.
    const int id = pressed;
    pressed = -1;
    const Rect& r = id == PAUSE ? kPauseButton : (id == RESTART ? kRestartButton : kHintButton);
    // The release must fall on the button that was pressed. Sliding off it cancels the event, but
    // the touch still counts as taken.
    if (r.contains(px, py) && delegate) {
        delegate->onGameHudEvent(id);
    }
    return true;
}

void GameHud::draw() {
    if (!visible) {
        return;
    }
    preDraw();
    // Plain shapes until the HUD's art is in the bundle: the two buttons and a slot per star.
    fillRect(kPauseButton, RGBAColor(0.2f, 0.5f, 0.9f, 0.8f));
    fillRect(kRestartButton, RGBAColor(0.9f, 0.6f, 0.2f, 0.8f));
    if (hintEnabled) {
        fillRect(kHintButton, RGBAColor(0.3f, 0.8f, 0.3f, 0.8f));
    }
    // There is one gap fewer than stars, and the max keeps zero stars from giving a negative gap.
    // Three stars take 3 * 40 + 2 * 12 = 144, so on a screen 640 wide the row starts at 248.
    const float total = static_cast<float>(stars) * kStarSize + static_cast<float>(std::max(0, stars - 1)) * kStarGap;
    float left = (ScreenSizeMgr::SCREEN.x - total) / 2;
    for (int i = 0; i < stars; ++i) {
        const RGBAColor c = i < collected ? RGBAColor(1, 0.85f, 0.1f, 1) : RGBAColor(0.3f, 0.3f, 0.3f, 0.6f);
        fillRect(Rect{left, kStarsTop, kStarSize, kStarSize}, c);
        left += kStarSize + kStarGap;
    }
    postDraw();
}
