#pragma once
// The pixel patterns of the picture fixtures: the fixture tool writes them, the tests expect them back.

#include <cstdint>

namespace brixtest::patterns {

struct RGBA {
    uint8_t r, g, b, a;
};

// Odd on purpose: decoded pictures are padded to even sizes.
constexpr int kWidth = 13;
constexpr int kHeight = 7;

inline RGBA colour(int x, int y) {
    return {static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 5 + y * 71 + 20),
            static_cast<uint8_t>(x * y * 3 + 7), 255};
}

// Covers 0 and 255 and values between.
inline uint8_t alpha(int x, int y) {
    static const uint8_t values[7] = {0, 255, 128, 1, 254, 64, 200};
    return values[(x + y * 3) % 7];
}

inline RGBA colourWithAlpha(int x, int y) {
    RGBA c = colour(x, y);
    c.a = alpha(x, y);
    return c;
}

inline uint8_t grey(int x, int y) {
    return static_cast<uint8_t>(x * 19 + y * 43);
}

inline int paletteIndex(int x, int y, int entries) {
    return (x * 3 + y * 5) % entries;
}

inline RGBA paletteEntry(int i) {
    return {static_cast<uint8_t>(i * 71 + 3), static_cast<uint8_t>(255 - i * 13), static_cast<uint8_t>(i * i * 7), 255};
}

// The three tRNS alphas of the palette fixture with a short transparency chunk.
constexpr uint8_t kTrns[3] = {0, 100, 200};

// JPEG fixtures: flat 8 x 8 blocks (lossy coding keeps their centres close), 4:4:4.
constexpr int kJpegWidth = 32;
constexpr int kJpegHeight = 24;
inline RGBA jpegBlock(int bx, int by) {
    return {static_cast<uint8_t>(40 + bx * 50), static_cast<uint8_t>(200 - by * 60),
            static_cast<uint8_t>(90 + bx * by * 20), 255};
}
inline uint8_t jpegGreyBlock(int bx, int by) {
    return static_cast<uint8_t>(30 + bx * 40 + by * 25);
}

} // namespace brixtest::patterns
