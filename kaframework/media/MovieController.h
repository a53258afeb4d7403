#pragma once
// MovieController: the movie manager's controller here. playURL presents a full-screen movie element over the game
// (a black backdrop first), plays the bundle's movie through a MoviePlayer, lets a tap skip it with a 0.4 s fade,
// keeps the movie silent while sound effects are off, tells the manager's delegate when the movie is gone and then
// fades the backdrop away. The element is updated by the frame loop, which drives the movie's clock. Main thread.

#include "kaframework/core/MovieMgr.h"
#include "kaframework/media/MovieElement.h"

#include <memory>
#include <string>

namespace media {
class MoviePlayer;
}

class MovieController;

// The presented element: the movie on its backdrop, forwarding frame time and taps to its controller.
class MovieScreen : public MovieElement {
public:
    const char* className() const override { return "MovieScreen"; }
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override { return true; }
    bool processTouchMove(float x, float y, int touchId) override { return true; }
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;

    // Not retained: the controller outlives its screen's presentation and clears this first.
    MovieController* controller = nullptr;
};

class MovieController : public iMovieMgr {
public:
    // Installs the maker into MovieMgr: every movie manager made afterwards gets a controller of this class.
    static void install();
    // A new controller (count 1), initialised.
    static iMovieMgr* newController();

    MovieController* init() override;
    void dealloc() override;
    const char* className() const override { return "MovieController"; }

    void playURL(KaString* name) override;
    void setControlsHidden(bool hidden) override { controlsHidden = hidden; }
    void setFadeOnDismiss(bool fade) override { fadeOnDismiss = fade; }

    // A tap while the movie shows with hidden controls.
    void dismiss();
    // The skip's fade has ended.
    void animationDidStop();
    // Stops the movie and reports it finished.
    void stop();
    // The end of a movie, by itself, by stop() or by a failure to play.
    void moviePlayBackDidFinish();
    void clearMoviePlayer();
    // On become-active: a paused movie plays on.
    void continuePlayback();
    // Frame time from the presented screen.
    void tick(float dt);

    bool controlsHidden = true;
    bool fadeOnDismiss = true;
    bool useFadeView = true;
    // The backdrop and the picture, presented over the root while a movie plays or its backdrop fades.
    MovieScreen* blackView = nullptr;
    std::string url;
    bool hasUrl = false;
    std::unique_ptr<media::MoviePlayer> moviePlayerOld;
    bool isDismissed = false;
    std::unique_ptr<media::MoviePlayer> moviePlayer;
    // No application music player here: the movie's own sound volume (1 or 0) is what a muted movie lowers.
    float appVolume = 0;
    float volume = 1;
    // Taps skip the movie (the touch catcher of hidden controls).
    bool overlay = false;

    // Fade lengths in seconds.
    static constexpr float kSkipFade = 0.4f;
    static constexpr float kBackdropFade = 0.4f;
    // The movie player's options for the next play (tests decode in place).
    static void setThreadedPlayback(bool threaded);
    static bool threadedPlayback();

private:
    void applyVolume();
    // Time left of the skip fade and of the backdrop fade; below 0 when none runs.
    float skipFadeLeft_ = -1;
    float backdropFadeLeft_ = -1;
    // The load state is known: the movie shows and its overlay is in place.
    bool shown_ = false;
    bool pausedByResign_ = false;
};
