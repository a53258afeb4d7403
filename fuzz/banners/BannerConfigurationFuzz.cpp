// Untrusted banner configurations: whatever the bytes, the reader and every kind of banner system take them
// without a crash, and what they keep stays within the reader's bounds.

#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/XMLDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Parses each input once as XML and runs three readers over the same root: one for the plain
// values, one asked per banner type and location, and one for the whole document. The
// whole-document result then configures three banner systems in turn. A broken bound ends in a
// trap, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

namespace {

// Traps instead of using assert, so the checks also hold in builds that define NDEBUG.
void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Longer answers are refused before they are parsed.
    if (size > BannerConfiguration::MAX_ANSWER_SIZE) {
        return 0;
    }
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    KaData* bytes = KaData::dataWithBytes(data, static_cast<int>(size));
    // A failed parse leaves root null, and the readers below still run with it, so null is one of
    // the inputs they must take.
    XMLNode* root = document->parseData(bytes) ? document->root : nullptr;
    BannerConfiguration::Values values = BannerConfiguration::read(root);
    check(values.imageIds.size() <= BannerConfiguration::MAX_IMAGES);
    std::vector<int> sorted = values.imageIds;
    // Sorting a copy puts equal ids side by side, so a single pass finds a duplicate: 7, 3, 7
    // becomes 3, 7, 7 and traps.
    std::sort(sorted.begin(), sorted.end());
    check(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    check(!values.appList || values.appList->size() <= BannerConfiguration::MAX_APPS);
    // Both loops start at -1, so a negative type and location are asked for as well.
    for (int type = -1; type <= BANNER_TYPE_LISTENER; ++type) {
        for (int location = -1; location <= BANNER_LOCATION_LISTENER; ++location) {
            for (const BannerConfiguration::Banner& b : BannerConfiguration::readBanners(root, type, location)) {
                check(b.texts.size() <= BannerConfiguration::MAX_TEXTS);
            }
        }
    }
    const BannerConfiguration::Document config = BannerConfiguration::readDocument(root);
    check(config.noMediaBanners.size() <= BannerConfiguration::MAX_BANNERS);
    for (const std::vector<BannerConfiguration::Banner>& place : config.banners) {
        check(place.size() <= BannerConfiguration::MAX_BANNERS);
    }
    KaObject* systems[] = {
        kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_MAP_POP_UP),
        kaAlloc<InterstitialBannerSystem>()->initWithLocationCaps(BANNER_LOCATION_AFTER_LOAD, {}),
        kaAlloc<MoreGamesBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU),
    };
    for (KaObject* object : systems) {
        // The cast is unchecked: whatever is added to the array must derive from BaseBannerSystem.
        auto* system = static_cast<BaseBannerSystem*>(object);
        system->cacheWithConfiguration(config);
        check(system->banners->count() <= static_cast<int>(BannerConfiguration::MAX_BANNERS));
        release(object);
    }
    // root comes from the document, so the document is released only after the last reader has
    // used it.
    release(document);
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
