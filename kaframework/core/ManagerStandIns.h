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
    // Plays a sound resource once (loops 0) or looped (above 0, or -1) at the volume; the stand-in is silent.
    virtual void play(int id, int loop, float volume);
    bool isSuspended() const { return suspended; }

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
};
