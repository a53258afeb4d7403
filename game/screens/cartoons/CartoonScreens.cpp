/*
 * Fills two hooks: one creates the player controller as the cartoon view, the other asks the
 * shared VideoPlayer for all playlists.
 */
#include "game/screens/cartoons/CartoonScreens.h"

#include "game/cartoons/VideoPlayer.h"
#include "game/screens/cartoons/PlayerController.h"
#include "game/screens/root/GameServices.h"
#include "game/screens/root/ViewFactory.h"

void installCartoonScreens() {
    ViewFactory::cartoonViewMaker = [] { return PlayerController::create(); };
    GameServices::playlistRequester = [] { VideoPlayer::instance()->requestAllPlaylists(); };
}
