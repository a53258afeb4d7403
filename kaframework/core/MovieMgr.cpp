/*
 * Makes the movie controller through an installed maker and ties it to the manager, which holds
 * its reference from init to dealloc.
 */
#include "kaframework/core/MovieMgr.h"

#include "kaframework/ios/ProcessHooks.h"

namespace {

MovieMgr::ControllerMaker gMovieControllerMaker = nullptr;

} // namespace

void MovieMgr::installControllerMaker(ControllerMaker maker) {
    gMovieControllerMaker = maker;
}

MovieMgr* MovieMgr::init() {
    movieView = gMovieControllerMaker ? gMovieControllerMaker() : nullptr;
    if (movieView) {
        movieView->wrapper = this;
    }
    return this;
}

void MovieMgr::dealloc() {
    if (movieView) {
        // The controller may outlive this release, so it must not keep pointing at the manager.
        movieView->wrapper = nullptr;
        releaseAndNull(movieView);
    }
    KaObject::dealloc();
}

PROCESS_HOOK_RESET(ProcessHook::MovieControllerMaker, [] { MovieMgr::installControllerMaker(nullptr); })
