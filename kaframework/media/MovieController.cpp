/*
 * Carries a full-screen movie from the play request to the end of its backdrop fade. playURL makes
 * the player and lends the screen a raw pointer to it; the screen's update then calls tick, which
 * advances the player and the skip fade, and after the player is gone the backdrop fade. A natural
 * end and a skip meet in moviePlayBackDidFinish, which tells the delegate, then parks the player.
 * App notifications pause and resume that same player.
 */
#include "kaframework/media/MovieController.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/MoviePlayer.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/media/SoundMgrImpl.h"

#include <algorithm>

namespace {

bool gMoviePlaybackThreaded = true;

} // namespace

void MovieScreen::update(float dt) {
    MovieElement::update(dt);
    if (controller) {
        controller->tick(dt);
    }
}

bool MovieScreen::processTouchDown(float, float, int) {
    // overlay turns true only after loading has ended and with hidden controls, so an earlier tap
    // is taken without skipping.
    if (controller && controller->overlay) {
        controller->dismiss();
    }
    return true;
}

bool MovieScreen::processButtonDown(KA_BASE_BUTTON_EVENT) {
    // The back button skips like a tap; every other button waits for the game.
    if (controller && controller->overlay) {
        controller->dismiss();
    }
    return true;
}

void MovieController::install() {
    MovieMgr::installControllerMaker(&MovieController::newController);
}

iMovieMgr* MovieController::newController() {
    return kaAlloc<MovieController>()->init();
}

void MovieController::setThreadedPlayback(bool threaded) {
    gMoviePlaybackThreaded = threaded;
}

bool MovieController::threadedPlayback() {
    return gMoviePlaybackThreaded;
}

MovieController* MovieController::init() {
    KaObject::init();
    controlsHidden = true;
    fadeOnDismiss = true;
    useFadeView = true;
    blackView = kaAlloc<MovieScreen>();
    blackView->init();
    blackView->controller = this;
    auto& center = KaNative::NotificationCenter::defaultCenter();
    center.addObserver(this, KaNative::AppNotification::DidBecomeActive, [this] { continuePlayback(); });
    center.addObserver(this, KaNative::AppNotification::WillResignActive, [this] {
        // Only a movie that was running is marked, so continuePlayback can tell this pause from
        // another one.
        if (moviePlayer && !moviePlayer->paused()) {
            moviePlayer->pause();
            pausedByResign_ = true;
        }
    });
    return this;
}

void MovieController::dealloc() {
    // The observers' lambdas capture this, so they go before anything they use is torn down.
    KaNative::NotificationCenter::defaultCenter().removeObserver(this);
    if (KaF::Application* app = KaF::Application::instance()) {
        app->dismissModal(blackView);
    }
    blackView->controller = nullptr;
    blackView->player = nullptr;
    releaseAndNull(blackView);
    moviePlayer.reset();
    moviePlayerOld.reset();
    iMovieMgr::dealloc();
}

void MovieController::applyVolume() {
    if (moviePlayer) {
        moviePlayer->setMuted(volume <= 0);
    }
}

void MovieController::playURL(KaString* name) {
    const std::string wanted = name ? name->getUtf8() : std::string();
    url = wanted;
    hasUrl = true;
    KaF::Application* app = KaF::Application::instance();
    if (useFadeView) {
        blackView->backdropAlpha = 1;
        blackView->setSize(FULLSCREEN);
        if (app) {
            app->presentModal(blackView);
        }
    }
    backdropFadeLeft_ = -1;
    // A play may arrive during the last movie's skip fade; left running, that fade would stop the
    // new movie when it ended.
    skipFadeLeft_ = -1;
    isDismissed = false;
    shown_ = false;
    pausedByResign_ = false;
    const std::string path = KaNative::Paths::bundlePath(wanted);
    if (SoundMgr* sound = SoundMgr::current()) {
        sound->stopAllSounds();
    }
    moviePlayerOld.reset();
    // Cleared before the assignment below frees a player still in place, so the screen keeps no
    // dangling pointer.
    blackView->player = nullptr;
    media::MoviePlayer::Options options;
    options.threaded = gMoviePlaybackThreaded;
    moviePlayer = std::make_unique<media::MoviePlayer>(options);
    // A movie that cannot be opened is over at its first frame: the delegate hears of it there.
    moviePlayer->openFile(path);
    if (wrapper && wrapper->muted && !SoundMgrImpl::isExternalAudioPlaying()) {
        appVolume = volume;
        if (volume != 0) {
            volume = 0;
        }
    }
    applyVolume();
    blackView->movieAlpha = 1;
    blackView->player = moviePlayer.get();
}

void MovieController::tick(float dt) {
    // A player parked at its end goes at the next frame: its decoder's buffers are megabytes.
    if (!moviePlayer) {
        moviePlayerOld.reset();
    }
    if (moviePlayer) {
        if (!shown_ && !moviePlayer->loading()) {
            // The player knows its movie once its first picture is decoded: it plays, and a tap can skip it.
            shown_ = true;
            overlay = controlsHidden;
        }
        moviePlayer->update(dt);
        if (skipFadeLeft_ >= 0) {
            skipFadeLeft_ -= dt;
            // The picture fades in step with the time left: 0.1 s of 0.4 s gives alpha 0.25.
            blackView->movieAlpha = std::max(0.0f, skipFadeLeft_ / kSkipFade);
            if (skipFadeLeft_ <= 0) {
                skipFadeLeft_ = -1;
                animationDidStop();
                return;
            }
        }
        if (moviePlayer && moviePlayer->ended()) {
            moviePlayBackDidFinish();
        }
        // While a player exists, even in the frame where it ends, the backdrop fade waits.
        return;
    }
    if (backdropFadeLeft_ >= 0) {
        backdropFadeLeft_ -= dt;
        // A long frame can overshoot: 0.1 s left minus 0.25 s is negative, so alpha is held at 0
        // and the screen is dismissed in this same frame.
        blackView->backdropAlpha = std::max(0.0f, backdropFadeLeft_ / kBackdropFade);
        if (backdropFadeLeft_ <= 0) {
            backdropFadeLeft_ = -1;
            if (KaF::Application* app = KaF::Application::instance()) {
                app->dismissModal(blackView);
            }
        }
    }
}

void MovieController::dismiss() {
    // A second tap must not restart the fade; playURL clears the flag for the next movie.
    if (isDismissed) {
        return;
    }
    if (fadeOnDismiss) {
        skipFadeLeft_ = kSkipFade;
    } else {
        stop();
    }
    isDismissed = true;
}

void MovieController::animationDidStop() {
    stop();
}

void MovieController::stop() {
    if (moviePlayer) {
        // The player outlives this call in moviePlayerOld, so it is paused before it is parked.
        moviePlayer->pause();
    }
    moviePlayBackDidFinish();
}

void MovieController::moviePlayBackDidFinish() {
    // With the player already parked, a repeated call ends here and the delegate is not told
    // again.
    if (!moviePlayer) {
        return;
    }
    if (wrapper && wrapper->muted && !SoundMgrImpl::isExternalAudioPlaying()) {
        // If playURL saved 1 and lowered the volume to 0, this puts 1 back; a saved 0 leaves
        // nothing to restore.
        if (volume == 0 && appVolume != 0) {
            volume = appVolume;
        }
    }
    if (wrapper && wrapper->delegate) {
        wrapper->delegate->moviePlaybackFinished(KaString::createWithUtf8(url.c_str()));
    }
    clearMoviePlayer();
    hasUrl = false;
    url.clear();
    if (useFadeView) {
        blackView->backdropAlpha = 1;
        backdropFadeLeft_ = kBackdropFade;
    } else if (KaF::Application* app = KaF::Application::instance()) {
        app->dismissModal(blackView);
    }
}

void MovieController::clearMoviePlayer() {
    blackView->player = nullptr;
    overlay = false;
    skipFadeLeft_ = -1;
    // Parked until the next frame or play: never freed inside its own end.
    moviePlayerOld = std::move(moviePlayer);
}

void MovieController::continuePlayback() {
    // During a skip fade only a movie paused by resigning resumes, so that its fade can finish;
    // outside a fade any paused movie does.
    if (moviePlayer && moviePlayer->paused() && (pausedByResign_ || skipFadeLeft_ < 0)) {
        moviePlayer->resume();
        pausedByResign_ = false;
    }
}

PROCESS_HOOK_RESET(ProcessHook::MoviePlaybackThreads, [] { MovieController::setThreadedPlayback(true); })
