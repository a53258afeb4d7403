// Untrusted bytes through the text decoders: UTF-8, base64 and the number parsers.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KaString* s = KaString::createWithUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    KaString::createWithUtf8(s->getUtf8().c_str());
    KaData::dataWithBase64String(s);
    s->intValue();
    s->floatValue();
    // Every conversion takes at least two characters: this many zero slots always suffice.
    std::vector<long> slots(size / 2 + 1, 0);
    KaString::stringWithFormat(s, slots.data());
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
