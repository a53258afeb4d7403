#pragma once
// The managers whose subsystems are not built yet, as small as the application shell and the sound manager
// need them: they are made and released by the application object. The real subsystems replace these classes.

#include "kaframework/ios/KaObject.h"

class MovieMgr : public KaObject {
public:
    MovieMgr* init() override;
    const char* className() const override { return "MovieMgr"; }

    // Kept by the sound manager: true exactly while sound effects are off.
    bool muted = false;
};

class BannerController : public KaObject {
public:
    BannerController* init() override;
    const char* className() const override { return "BannerController"; }
    // The numbered events it is sent: by the pause and result screens (0 to 4, 13, 14), the level's scene (5, 6),
    // a tapped banner (7) and the application (8 to 11).
    enum Event : int {
        PauseShown = 0,
        PauseButton = 1,
        ResultShown = 2,
        ResultButton = 3,
        PauseExit = 4,
        // 15 s of stepped play since the level started.
        LevelPlayedFifteenSeconds = 5,
        CandyEaten = 6,
        BannerTapped = 7,
        RebindingStarted = 8,
        RebindingDone = 9,
        WillResignActive = 10,
        BecameActive = 11,
        StoreOpened = 13,
        StoreClosed = 14,
    };
    // One of the events above; ignored here.
    virtual void bannerEvent(int event) {}
    // The root controller's frame time for the rotation and retry timers (skipped while they are stopped).
    virtual void updateTimers(float dt) {}
};
