// Untrusted bytes through the WebP entry (libwebp).

#include "fuzz/images/ImageFuzzCommon.h"
#include "kaframework/ios/KaLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression runs once per process, as the static's initializer, so later inputs
    // don't switch the echo off again.
    static const bool quiet = (KaLog::setEchoToStderr(false), true);
    (void)quiet;
    ImageDecoding::DecodedPicture picture;
    checkPicture(ImageDecoding::decodeWebp(data, size, picture), picture, 4);
    return 0;
}
