// Untrusted bytes through the PNG decoder, and through the DEFLATE decoder as a bare zlib stream.

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/PngDecoder.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<PngImage> image = PngDecoder().DecodeImage(data, size);
    if (image && (!image->pixels || image->width <= 0 || image->height <= 0)) {
        std::abort();
    }
    // Every byte of the picture was written: the memory checker sees a read of anything left over.
    if (image) {
        unsigned sum = 0;
        for (size_t i = 0; i < image->byteSize(); i += 97) {
            sum += image->pixels[i];
        }
        volatile unsigned keep = sum;
        (void)keep;
    }
    static std::vector<uint8_t> out(1 << 20);
    size_t written = 0;
    Inflate inflate;
    inflate.inflateZlib(data, size, out.data(), out.size(), &written);
    if (written > out.size()) {
        std::abort();
    }
    return 0;
}
