// Untrusted DDS files, their blocks decoded on the CPU as a context without S3TC would.

#include "fuzz/images/ImageFuzzCommon.h"
#include "kaframework/ios/KaLog.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageDecoding::DecodedPicture picture;
    const bool ok = ImageDecoding::decodeDds(data, size, picture);
    checkPicture(ok, picture, 0);
    if (ok) {
        std::vector<uint8_t> rgba;
        if (!ImageDecoding::decodeDxtToRgba(picture.format, picture.pixels.data(), picture.pixels.size(), picture.width,
                                            picture.height, rgba)) {
            std::abort();
        }
    }
    throughTexture(data, size);
    return 0;
}
