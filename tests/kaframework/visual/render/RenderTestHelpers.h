#pragma once
// Small textures made from a colour function, for the drawing tests, and the picture fixtures by name.

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rendertest {

// The bytes of tests/fixtures/images/<name>; empty when it cannot be read.
inline std::vector<uint8_t> fixture(const std::string& name) {
    std::vector<uint8_t> bytes;
    ImageDecoding::readFileBytes(brixtest::fixturePath("images/" + name), bytes, true);
    return bytes;
}

// Its path as an autoreleased string.
inline KaString* fixtureString(const std::string& name) {
    return KaString::createWithUtf8(brixtest::fixturePath("images/" + name).c_str());
}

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
