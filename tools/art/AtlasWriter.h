#pragma once
// Writes an atlas picture in the file format its extension names and the pixel format its catalogue row names: the
// engine's raw format with zlib (premultiplied pixels converted to RGBA8888, RGB565 or RGBA4444 with an ordered
// dither), WebP (lossy at quality 90, exact alpha), PNG or JPEG (both straight colours). The same picture always
// gives the same bytes.

#include "tools/art/AtlasPainter.h"

#include <string>

namespace art {

// False with a reason in `error` when the format is unknown or the file cannot be written. The picture's pixels
// may be changed on the way (PNG and WebP take straight colours, converted in place).
bool writeAtlas(const std::string& path, const std::string& ext, int pixelFormat, Picture& picture, std::string& error);

// The premultiplied pixels in a raw pixel format (0 RGBA8888, 1 RGB565, 2 RGBA4444), two bytes a pixel
// little-endian for the 16-bit ones; empty for RGBA8888, which is the picture's own.
std::vector<uint8_t> rawPixels(const Picture& picture, int pixelFormat);

} // namespace art
