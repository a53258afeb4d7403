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
    // A numbered event of the game (5: 15 s of play, 6: the candy eaten); ignored here.
    virtual void bannerEvent(int event) {}
    // The root controller's frame time for the rotation and retry timers (skipped while they are stopped).
    virtual void updateTimers(float dt) {}
};
