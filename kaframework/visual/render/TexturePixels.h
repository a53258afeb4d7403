#pragma once
// Pixel-buffer helpers shared by the files of Texture2D (construction and decoding).

#include <cstddef>
#include <cstdlib>

namespace texturepixels {

inline unsigned evenUp(unsigned v) {
    return v + (v & 1u);
}

// Pixel copies are malloc'd: the glyph pages hand in buffers of their own, which are never freed here.
inline void* allocPixels(size_t size) {
    return std::calloc(size ? size : 1, 1);
}

} // namespace texturepixels
