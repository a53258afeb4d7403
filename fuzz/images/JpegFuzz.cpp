// Untrusted bytes through the JPEG entry (libjpeg-turbo under our error handling).

#include "fuzz/images/ImageFuzzCommon.h"
#include "kaframework/ios/KaLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageDecoding::DecodedPicture picture;
    checkPicture(ImageDecoding::decodeJpeg(data, size, picture), picture, 4);
    return 0;
}
