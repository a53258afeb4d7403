#pragma once
// What every picture fuzz target does after its decoder: the decoded picture must be as big as it says.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/visual/render/ImageDecoders.h"

#include <cstdlib>

inline void checkPicture(bool ok, const ImageDecoding::DecodedPicture& picture, size_t bytesPerPixel) {
    if (!ok) {
        return;
    }
    if (picture.width <= 0 || picture.height <= 0 ||
        (bytesPerPixel && picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * bytesPerPixel)) {
        std::abort();
    }
}

// A decoded picture handed to a texture the way the engine does it, without GL.
inline void throughTexture(const uint8_t* data, size_t size) {
    Texture2D* t = Texture2D::allocAndAutorelease()->initWithBytes(
        reinterpret_cast<const char*>(data), static_cast<int>(size), false, kTexture2DPixelFormat_RGBA4444);
    t->calculateForQuickDrawing();
    KaAutoReleasePool::instance()->clearPool(true);
}
