#pragma once
// The managers whose subsystems are not built yet, as small as the application shell needs them: they are
// made and released by the application object, and the sound manager can be suspended and resumed.
// The real subsystems replace these classes.

#include "kaframework/ios/KaObject.h"

class SoundMgr : public KaObject {
public:
    SoundMgr* init() override;
    const char* className() const override { return "SoundMgr"; }
    virtual void suspend();
    virtual void resume();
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
