// Untrusted PVR files.

#include "fuzz/images/ImageFuzzCommon.h"
#include "kaframework/ios/KaLog.h"

// Decodes the input as PVR, compares the pixel data with the picture's dimensions, and then loads
// the same bytes as a texture even when decoding failed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageDecoding::DecodedPicture picture;
    const bool ok = ImageDecoding::decodePvr(data, size, picture);
    checkPicture(ok, picture, 0);
    // Compared in bits, as a pixel takes less than a byte: 8 by 8 at 2 bits is 128 bits, or 16
    // bytes.
    if (ok && picture.pixels.size() * 8 != size_t(picture.width) * size_t(picture.height) *
                                               (picture.format == kTexture2DPixelFormat_PVRTC2 ? 2 : 4)) {
        std::abort();
    }
    throughTexture(data, size);
    return 0;
}
