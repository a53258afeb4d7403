#pragma once
// The managers whose subsystems are not built yet, as small as the application shell and the sound manager
// need them: they are made and released by the application object. The real subsystems replace these classes.

#include "game/resources/ResourceRecords.h"
#include "kaframework/ios/KaObject.h"

class ResourceMgr : public KaObject {
public:
    ResourceMgr* init() override;
    const char* className() const override { return "ResourceMgr"; }
    // The loaded object of a resource id, not retained; null when it is not loaded (always, here).
    virtual KaObject* getResource(int id);
    // The catalogue entry of a resource id; resolution 0 is the current one. An empty entry here.
    virtual ResEntry getResourceEntry(int id, Resolution resolution);
};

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
};
