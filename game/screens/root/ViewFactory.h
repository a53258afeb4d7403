#pragma once
// ViewFactory makes the screens that are created on demand, the game screen (VIEW_GAME) and the map (VIEW_MAP),
// autoreleased, initialised, not loaded and without a parent, for BrixRootController::loadView or the startup
// screen; and the cartoon screen (VIEW_CARTOONS) for the root controller. The game and map layers sit above the screens
// and install their makers; without one the stand-in screen answers. GameScreenHooks are what the application object
// and the root controller do to the game screen beyond the screen base (the game layer installs them too). Process-wide
// hooks; main thread only.

#include <functional>

class Pyx2View;

class ViewFactory {
public:
    using Maker = std::function<Pyx2View*()>;

    static Pyx2View* createGameView();
    static Pyx2View* createMapView();
    // The cartoon screen (VIEW_CARTOONS), which the root controller makes when it is shown.
    static Pyx2View* createCartoonView();

    // Empty: the stand-in screens of StandInScreens.h.
    static Maker gameViewMaker;
    static Maker mapViewMaker;
    static Maker cartoonViewMaker;
};

struct GameScreenHooks {
    // The next start of the level pauses at once (the app resigned active while the root was switching to it).
    std::function<void(Pyx2View* game)> setStartPaused;
    // Pauses the running level unless it is paused already.
    std::function<void(Pyx2View* game)> pauseLevel;
    // After the GL context was rebuilt: the scene's GL buffers again (the game screen is shown).
    std::function<void(Pyx2View* game)> restoreScene;
    // After the GL context was rebuilt: the textures of the polygon drawer again.
    std::function<void()> reinitPolygonTextures;

    static GameScreenHooks& installed();
};
