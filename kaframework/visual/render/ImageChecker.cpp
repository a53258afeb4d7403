#include "kaframework/visual/render/ImageChecker.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/PngDecoder.h"

#include <cstring>
#include <string>
#include <vector>

namespace KaNative {

namespace {

bool matches(const char* data, size_t length, size_t offset, const char* signature, size_t size) {
    return length >= offset + size && std::memcmp(data + offset, signature, size) == 0;
}

bool decodes(const uint8_t* data, size_t length, const std::string& path) {
    ImageDecoding::DecodedPicture picture;
    switch (ImageChecker::getImageFormat(reinterpret_cast<const char*>(data), length)) {
    case ImageChecker::IMAGE_FORMAT_PNG:
        return PngDecoder().DecodeImage(data, length) != nullptr;
    case ImageChecker::IMAGE_FORMAT_JPEG:
        return ImageDecoding::decodeJpeg(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_WEBP:
        return ImageDecoding::decodeWebp(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_DDS:
        return ImageDecoding::decodeDds(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_PVR:
        return ImageDecoding::decodePvr(data, length, picture);
    case ImageChecker::IMAGE_FORMAT_RAW:
        // Bytes without a file have no part files to continue in.
        return ImageDecoding::decodeRaw(
            data, length, path.empty() ? ImageDecoding::RawPartReader() : ImageDecoding::rawPartFiles(path), picture);
    default:
        return false;
    }
}

} // namespace

int ImageChecker::getImageFormat(const char* data, size_t length) {
    if (!data) {
        return IMAGE_FORMAT_UNKNOWN;
    }
    if (matches(data, length, 0, "\x89PNG\r\n\x1a\n", 8)) {
        return IMAGE_FORMAT_PNG;
    }
    // FF D8 FF DB: a JPEG that starts straight with its quantisation tables (no JFIF or Exif block).
    if (matches(data, length, 0, "\xff\xd8\xff\xe0", 4) || matches(data, length, 0, "\xff\xd8\xff\xe1", 4) ||
        matches(data, length, 0, "\xff\xd8\xff\xe8", 4) || matches(data, length, 0, "\xff\xd8\xff\xdb", 4)) {
        return IMAGE_FORMAT_JPEG;
    }
    if (matches(data, length, 0, "\xbd\x07", 2)) {
        return IMAGE_FORMAT_RAW;
    }
    if (matches(data, length, 0, "DDS ", 4)) {
        return IMAGE_FORMAT_DDS;
    }
    if (matches(data, length, 44, "PVR!", 4)) {
        return IMAGE_FORMAT_PVR;
    }
    if (matches(data, length, 0, "RIFF", 4) && matches(data, length, 8, "WEBP", 4)) {
        return IMAGE_FORMAT_WEBP;
    }
    return IMAGE_FORMAT_UNKNOWN;
}

bool ImageChecker::isImage(KaData* data) {
    if (!data || !data->bytes || data->length <= 0) {
        return false;
    }
    return decodes(data->bytes, static_cast<size_t>(data->length), std::string());
}

bool ImageChecker::isImage(KaString* path) {
    if (!path) {
        return false;
    }
    std::vector<uint8_t> bytes;
    const std::string file = path->getUtf8();
    return ImageDecoding::readFileBytes(file, bytes, true) && decodes(bytes.data(), bytes.size(), file);
}

} // namespace KaNative
