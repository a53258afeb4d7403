#pragma once
// Small textures made from a colour function, for the drawing tests.

#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace rendertest {

struct Texel {
    uint8_t r, g, b, a;
};

// An autoreleased RGBA texture of w x h (even) pixels, nearest filtering, not uploaded yet.
inline Texture2D* makeTexture(int w, int h, const std::function<Texel(int x, int y)>& colour) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Texel t = colour(x, y);
            pixels.insert(pixels.end(), {t.r, t.g, t.b, t.a});
        }
    }
    Texture2D* t = Texture2D::allocAndAutorelease()->initWithData(
        pixels.data(), kTexture2DPixelFormat_RGBA8888, static_cast<unsigned>(w), static_cast<unsigned>(h), false, true);
    t->minFilter = t->magFilter = GL_NEAREST;
    return t;
}

} // namespace rendertest
