#pragma once
// Recognises a picture's format by its first bytes, and tells whether bytes or a file form a picture we can open.

#include <cstddef>

class KaData;
class KaString;

namespace KaNative {

class ImageChecker {
public:
    enum : int {
        // Not a format we read: refused, never handed to a decoder.
        IMAGE_FORMAT_UNKNOWN = -1,
        IMAGE_FORMAT_JPEG = 0,
        IMAGE_FORMAT_PNG = 1,
        IMAGE_FORMAT_RAW = 2,
        IMAGE_FORMAT_PVR = 3,
        IMAGE_FORMAT_DDS = 4,
        IMAGE_FORMAT_WEBP = 5,
    };

    // The format code by signature, tested in the order PNG, JPEG, raw, DDS, PVR, WebP. Each test reads only
    // within length: data too short for a signature does not match it.
    static int getImageFormat(const char* data, size_t length);
    // The picture's size from its header alone, without decoding it: false when the format is unknown, the header
    // is cut short or a side is 0 or above the decoders' caps. Reads only within length.
    static bool readSize(const char* data, size_t length, int& width, int& height);
    // True when the bytes (or the file's bytes) are recognised and decode.
    static bool isImage(KaData* data);
    static bool isImage(KaString* path);
};

} // namespace KaNative
