#include "game/screens/root/ViewFactory.h"

#include "game/screens/root/StandInScreens.h"
#include "kaframework/ios/ProcessHooks.h"

#include <string>

ViewFactory::Maker ViewFactory::gameViewMaker;
ViewFactory::Maker ViewFactory::mapViewMaker;
ViewFactory::Maker ViewFactory::cartoonViewMaker;

namespace {

// The class name is compared before the cast, so a hook given null or another game screen gets
// null and does nothing.
StandInGameView* standInGame(Pyx2View* game) {
    return game && std::string(game->className()) == "StandInGameView" ? static_cast<StandInGameView*>(game) : nullptr;
}

// What the stand-in game screen does for the hooks; the game layer installs the real ones.
GameScreenHooks standInHooks() {
    GameScreenHooks hooks;
    hooks.setStartPaused = [](Pyx2View* game) {
        if (StandInGameView* g = standInGame(game)) {
            g->startPaused = true;
        }
    };
    hooks.pauseLevel = [](Pyx2View* game) {
        if (StandInGameView* g = standInGame(game)) {
            g->paused = true;
        }
    };
    hooks.restoreScene = [](Pyx2View* game) {
        if (StandInGameView* g = standInGame(game)) {
            g->asked.push_back("restoreScene");
        }
    };
    // An empty lambda rather than an unset function, because calling an empty std::function
    // throws.
    hooks.reinitPolygonTextures = [] {};
    return hooks;
}

} // namespace

Pyx2View* ViewFactory::createGameView() {
    return gameViewMaker ? gameViewMaker() : StandInGameView::create();
}

Pyx2View* ViewFactory::createMapView() {
    return mapViewMaker ? mapViewMaker() : StandInMapView::create();
}

Pyx2View* ViewFactory::createCartoonView() {
    return cartoonViewMaker ? cartoonViewMaker() : StandInCartoonView::create();
}

GameScreenHooks& GameScreenHooks::installed() {
    // Built on first use, so it can be reached during static initialisation, whatever the order of
    // the source files.
    static GameScreenHooks hooks = standInHooks();
    return hooks;
}

PROCESS_HOOK_RESET(ProcessHook::ScreenFactory, [] {
    ViewFactory::gameViewMaker = nullptr;
    ViewFactory::mapViewMaker = nullptr;
    ViewFactory::cartoonViewMaker = nullptr;
    // Assigns into the same object, so references handed out earlier stay valid.
    GameScreenHooks::installed() = standInHooks();
})
