// Untrusted bytes through the serialized element-tree reader: a tree that is built is then played, updated and
// searched. Bytes that are not a tree must give null, never a crash or an unbounded allocation.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementFactory.h"
#include "tests/support/MemoryAtlas.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    // Every image id is really built into an image.
    static brixtest::OneAtlasProvider atlas;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ElementFactory* factory = kaAlloc<ElementFactory>()->init();
    BaseElement* tree = factory->generateElement(KaData::dataWithBytes(data, static_cast<int>(size)));
    if (tree) {
        tree->playTimelineRecursively(0);
        tree->playTimeline(1);
        for (int i = 0; i < 4; ++i) {
            tree->update(0.125f);
        }
        tree->getChildWithName(KaString::createWithAscii("a"));
    }
    release(factory);
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
