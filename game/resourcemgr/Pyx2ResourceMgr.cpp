/*
 * Picks the asset resolution from the screen's pixel count at init and answers resource lookups,
 * two of which are built rather than simply loaded. A request for one of the two text fonts takes
 * the catalogue font from the base class, pairs it with a system font and keeps the result in a
 * process-wide cache under its own mutex. The cache is emptied when a manager is deallocated and
 * by the process reset hook, after which the next request builds afresh.
 */
#include "game/resourcemgr/Pyx2ResourceMgr.h"

#include "game/resources/ResourceCatalogue.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/text/CompositeFont.h"
#include "kaframework/visual/text/FontWithShadow.h"
#include "kaframework/visual/text/SystemFont.h"
#include "kaframework/visual/text/TextServices.h"

#include <iterator>
#include <mutex>

namespace {

struct CompositeCache {
    KaF::CompositeFont* font = nullptr;
    int builtFor = -1;
};

// Allocated once and never freed, so the mutex still exists for a dealloc or reset that runs while
// static objects are being destroyed.
std::mutex& cacheMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

CompositeCache caches[2];

const Resolution kFallbackSmall[] = {RESOLUTION_640x960};
const Resolution kFallback640[] = {RESOLUTION_SMALL, RESOLUTION_1536x2048};
const Resolution kFallbackIntermediate[] = {RESOLUTION_640x960, RESOLUTION_SMALL};
const Resolution kFallbackLarge[] = {RESOLUTION_INTERMEDIATE, RESOLUTION_640x960, RESOLUTION_SMALL};

} // namespace

// The first limit is inclusive, the others exclusive: 320x480 (153600) is still small, 640x960
// (614400) falls in the second class, 1024x768 (786432) already in the intermediate one and
// 1920x1080 (2073600) in the largest. The fallback arrays have static storage, so the pointer
// handed out stays valid after the call.
Resolution Pyx2ResourceMgr::resolutionForPixels(long pixels, const Resolution** fallbacks, size_t* count) {
    if (pixels <= 153600) {
        *fallbacks = kFallbackSmall;
        *count = std::size(kFallbackSmall);
        return RESOLUTION_SMALL;
    }
    if (pixels < 786432) {
        *fallbacks = kFallback640;
        *count = std::size(kFallback640);
        return RESOLUTION_640x960;
    }
    if (pixels < 2073600) {
        *fallbacks = kFallbackIntermediate;
        *count = std::size(kFallbackIntermediate);
        return RESOLUTION_INTERMEDIATE;
    }
    *fallbacks = kFallbackLarge;
    *count = std::size(kFallbackLarge);
    return RESOLUTION_1536x2048;
}

Pyx2ResourceMgr* Pyx2ResourceMgr::init() {
    if (!ResourceMgr::init()) {
        return nullptr;
    }
    normalScales[RESOLUTION_SMALL] = 0.5f;
    normalScales[RESOLUTION_640x960] = 1.0f;
    normalScales[RESOLUTION_SCALE_1_5] = 1.5f;
    normalScales[RESOLUTION_1536x2048] = 2.0f;
    setResList(resData(), RES_COUNT);
    const long pixels = static_cast<long>(ScreenSizeMgr::PHYSICAL_SCREEN.x * ScreenSizeMgr::PHYSICAL_SCREEN.y);
    const Resolution* fallbacks = nullptr;
    size_t count = 0;
    resolution = resolutionForPixels(pixels, &fallbacks, &count);
    setFallbackResolutions(fallbacks, count);
    return this;
}

void Pyx2ResourceMgr::dealloc() {
    // Comes before the base teardown because the composites are built on fonts from this manager's
    // table.
    forgetCompositeFonts();
    ResourceMgr::dealloc();
}

float Pyx2ResourceMgr::getPercentLoaded() {
    return queuedCount.load() == 0 ? 0.0f : ResourceMgr::getPercentLoaded();
}

KaObject* Pyx2ResourceMgr::getResource(int id) {
    if (id != kBigFont && id != kSmallFont) {
        return ResourceMgr::getResource(id);
    }
    // Held for the whole build, so two threads asking at once cannot build the same composite
    // twice. The mutex is not recursive: nothing called below may ask for either text font through
    // getResource, or the thread deadlocks.
    std::lock_guard<std::mutex> lock(cacheMutex());
    CompositeCache& cache = caches[id == kBigFont ? 0 : 1];
    if (cache.font && cache.builtFor == id) {
        return cache.font;
    }
    auto* catalogueFont = static_cast<KaF::Font*>(storedResource(id));
    if (!catalogueFont) {
        return nullptr; // not loaded: nothing cached, the next call tries again
    }
    std::shared_ptr<KaF::FontTextureManager> manager = KaF::TextServices::current().fontTextureManager();
    auto* system = kaAllocAndAutorelease<KaF::SystemFont>();
    system->init(manager, kCjkSystemFont, id == kBigFont ? 24.0f : 16.0f);
    KaF::Font* companion = system;
    if (id == kBigFont) {
        companion = kaAllocAndAutorelease<KaF::FontWithShadow>()->initWithFont(system, Vector(2, 2), 1.0f, manager);
    }
    // Not autoreleased: the cache keeps this reference until forgetCompositeFonts releases it.
    // Callers get a borrowed pointer that they must not use after that unless they retain it.
    KaF::CompositeFont* composite = kaAlloc<KaF::CompositeFont>()->init();
    composite->addFont(catalogueFont);
    composite->addFont(companion);
    cache.font = composite;
    cache.builtFor = id;
    return composite;
}

ResourceBundle Pyx2ResourceMgr::loadedResources() const {
    ResourceBundle bundle;
    std::lock_guard<std::mutex> lock(tableMutex);
    for (int id = 0; resources && id <= resources->lastIndex; ++id) {
        if (resources->objectAt(id)) {
            bundle.resources.insert(id);
        }
    }
    return bundle;
}

void Pyx2ResourceMgr::forgetCompositeFonts() {
    std::lock_guard<std::mutex> lock(cacheMutex());
    for (CompositeCache& cache : caches) {
        releaseAndNull(cache.font);
        cache.builtFor = -1;
    }
}

PROCESS_HOOK_RESET(ProcessHook::CompositeFonts, [] { Pyx2ResourceMgr::forgetCompositeFonts(); })
