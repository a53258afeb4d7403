// Untrusted bytes through the format check and, by it, whichever decoder it picks.

#include "fuzz/images/ImageFuzzCommon.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/ImageChecker.h"

// Checks that the detected format is a known value, then runs the image test and the texture load
// on the same bytes, whatever format was found.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int format = KaNative::ImageChecker::getImageFormat(reinterpret_cast<const char*>(data), size);
    // This relies on UNKNOWN being the lowest format value and WEBP the highest; a format added
    // outside them would abort here.
    if (format < KaNative::ImageChecker::IMAGE_FORMAT_UNKNOWN || format > KaNative::ImageChecker::IMAGE_FORMAT_WEBP) {
        std::abort();
    }
    KaNative::ImageChecker::isImage(KaData::dataWithBytes(data, static_cast<int>(size)));
    throughTexture(data, size);
    return 0;
}
