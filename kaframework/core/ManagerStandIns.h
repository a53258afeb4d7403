#pragma once
// The managers whose subsystems are not built yet, as small as the application shell needs them: they are
// made and released by the application object, and the sound manager can be suspended and resumed.
// The real subsystems replace these classes.

#include "kaframework/ios/KaObject.h"

class ResourceMgr : public KaObject {
public:
    ResourceMgr* init() override;
    const char* className() const override { return "ResourceMgr"; }
};

class SoundMgr : public KaObject {
public:
    SoundMgr* init() override;
    const char* className() const override { return "SoundMgr"; }
    virtual void suspend();
    virtual void resume();
    bool isSuspended() const { return suspended; }
    // A sound resource: loop 0 once, 1 looping, -1 until stopped. Silent here.
    virtual void play(int id, int loop, float volume) {}
    // Every playing sound effect stops; music goes on.
    virtual void stopAllEffects() {}

    bool suspended = false;
};

class MovieMgr : public KaObject {
public:
    MovieMgr* init() override;
    const char* className() const override { return "MovieMgr"; }
};

class BannerController : public KaObject {
public:
    BannerController* init() override;
    const char* className() const override { return "BannerController"; }
    // A numbered event of the game (5: 15 s of play, 6: the candy eaten); ignored here.
    virtual void bannerEvent(int event) {}
};
