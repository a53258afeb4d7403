#pragma once
// The managers whose subsystems are not built yet, as small as the application shell and the sound manager
// need them: they are made and released by the application object. The real subsystems replace these classes.
// The banner controller's base has its own header (included here for the code that found it here).

#include "kaframework/core/BannerController.h"
#include "kaframework/ios/KaObject.h"

class MovieMgr : public KaObject {
public:
    MovieMgr* init() override;
    const char* className() const override { return "MovieMgr"; }

    // Kept by the sound manager: true exactly while sound effects are off.
    bool muted = false;
};
