#pragma once
// Pyx2ResourceMgr: the game's resource manager. It installs the catalogue RES_DATA, chooses the asset resolution
// and its fallbacks from the physical screen size (made before it), sets the asset scale of each resolution, and
// answers the two text fonts (83 and 85) as composites with a system font for the CJK glyphs they lack.
// The composites are cached while the manager lives, built on first request once the catalogue font is loaded.

#include "kaframework/core/ResourceBundle.h"
#include "kaframework/core/ResourceMgr.h"

class Pyx2ResourceMgr : public ResourceMgr {
public:
    // The big and the small text font of the catalogue.
    static constexpr int kBigFont = 83;
    static constexpr int kSmallFont = 85;
    // The platform font that stands in for the phone's Chinese system font behind the text fonts.
    static constexpr const char* kCjkSystemFont = "WenQuanYi Micro Hei";

    Pyx2ResourceMgr* init() override;
    // Drops the composites too: they hold this manager's fonts, and their system fonts hold fontconfig open.
    void dealloc() override;
    const char* className() const override { return "Pyx2ResourceMgr"; }
    // 0 (not 100) when nothing is queued.
    float getPercentLoaded() override;
    // 83 and 85 answer their composite font; every other id the loaded object.
    KaObject* getResource(int id) override;
    // Every id whose slot holds an object.
    ResourceBundle loadedResources() const;

    // The resolution chosen for a screen of that many pixels, and its fallbacks (ending with 0).
    static Resolution resolutionForPixels(long pixels, const Resolution** fallbacks, size_t* fallbackCount);
    // Drops the cached composites (the manager's end, and tests).
    static void forgetCompositeFonts();
};
