#pragma once
// MovieMgr: the application's full-screen movie service. The application object makes it (createMovieManager) and
// owns it; the platform-side controller that shows the movie (iMovieMgr, the media layer's) is made through the
// maker the media layer installs, so that this layer needs no decoder. Without a maker there is no controller and
// a caller reports its movie finished itself. Main thread only.

#include "kaframework/ios/KaObject.h"

class KaString;
class MovieMgr;

// Told once a movie is gone: ended by itself, skipped by a tap or stopped.
class MovieMgrDelegate {
public:
    virtual ~MovieMgrDelegate() = default;
    virtual void moviePlaybackFinished(KaString* url) = 0;
};

// The controller that plays a movie of the bundle full screen over the game.
class iMovieMgr : public KaObject {
public:
    const char* className() const override { return "iMovieMgr"; }
    // Plays the bundle's file of that name; the wrapper's delegate hears of its end.
    virtual void playURL(KaString* name) = 0;
    virtual void setControlsHidden(bool hidden) = 0;
    virtual void setFadeOnDismiss(bool fade) = 0;

    // The manager that owns this controller; cleared by the manager before it lets go.
    MovieMgr* wrapper = nullptr;
};

class MovieMgr : public KaObject {
public:
    MovieMgr* init() override;
    void dealloc() override;
    const char* className() const override { return "MovieMgr"; }

    // Kept by the sound manager: true exactly while sound effects are off.
    bool muted = false;
    // Owned (one reference); null without a maker.
    iMovieMgr* movieView = nullptr;
    // Not owned, never cleared by the manager.
    MovieMgrDelegate* delegate = nullptr;

    // A new controller (count 1). Installed by the media layer; null removes it.
    using ControllerMaker = iMovieMgr* (*)();
    static void installControllerMaker(ControllerMaker maker);
};
