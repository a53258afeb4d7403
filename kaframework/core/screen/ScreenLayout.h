#pragma once
// ScreenLayout: how every screen, popup and banner meets a window of another shape than the design's, wider or
// taller. What the player needs is laid out in the design area (ScreenSizeMgr::SCREEN at (0, 0)), which the screen
// metrics scale to fit and centre in any window, so it is always whole on the screen, never cut, pushed aside or
// covered by the window's extra room. Only what fills the window (backgrounds, dims, frames, a movie's backdrop) and
// what hangs from or hides behind a window edge (a curtain rolled up above the top) reach past it. Content never adds
// or subtracts SCREEN_OFFSET by hand: these answer the places and sizes that rule gives.

#include "kaframework/core/screen/ScreenSizeMgr.h"

#include <algorithm>

namespace ScreenLayout {

// The design area's size: the room content is laid out in.
inline Vector content() {
    return ScreenSizeMgr::SCREEN;
}

// The window's top left in design units, where a layer that fills the window starts.
inline Vector windowTopLeft() {
    return ScreenSizeMgr::edgeShift(ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP);
}

// The uniform scale at which a picture of that size covers the design area (cropping only what lies outside the
// design's shape); 0 for an empty size.
inline float coverContent(Vector size) {
    if (size.x <= 0 || size.y <= 0) {
        return 0;
    }
    return std::max(ScreenSizeMgr::SCREEN.x / size.x, ScreenSizeMgr::SCREEN.y / size.y);
}

// The uniform scale at which a picture of that size covers the whole window (a background); 0 for an empty size.
inline float coverWindow(Vector size) {
    if (size.x <= 0 || size.y <= 0) {
        return 0;
    }
    return std::max(FULLSCREEN.x / size.x, FULLSCREEN.y / size.y);
}

// The height that content of the design's proportions may grow to in this window: the window's height, but never so
// tall that the content, scaled with it, becomes wider than the window.
inline float tallestContent() {
    const Vector design = ScreenSizeMgr::SCREEN;
    return design.x > 0 ? std::min(FULLSCREEN.y, design.y * FULLSCREEN.x / design.x) : FULLSCREEN.y;
}

} // namespace ScreenLayout
