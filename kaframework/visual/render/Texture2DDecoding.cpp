/*
 * Turns picture files and byte buffers into pixels that the texture holds until upload.
 * bindWithPath asks KeptPictures for a decoded copy first; without one it reads the file and hands
 * the bytes to decodeByFormat, which picks a loader. JPEG, PNG, WebP, PVR and raw data end in
 * imageLoaded, which pads the sides to even and records in maxS and maxT how much of the padded
 * size the picture covers, while DDS fills the fields itself. pixelFormat must be right before
 * imageLoaded runs, because its branches choose the pixel layout by it.
 */
#include "kaframework/visual/render/Texture2D.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/KeptPictures.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "kaframework/visual/render/TexturePixels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using texturepixels::allocPixels;
using texturepixels::evenUp;

// Texture2D's pictures: files and bytes decoded by their signature into pixels in the texture's format.

// ---- decoded pictures

void Texture2D::imageLoaded(const void* src, int w, int h, bool convert, bool copy) {
    // The previous pixels go before anything else, so src must not point into the buffer this
    // texture owns. With convert, src holds four bytes per pixel in the order B, G, R, A and is
    // rewritten in pixelFormat; without it, the bytes are taken as already being in pixelFormat,
    // and copy decides between a padded copy and borrowing.
    freeOwnedPixels();
    ownsPixels = true;
    // A null source, an empty size or a refused size leaves a texture of size zero. loadJpeg and
    // loadPng use this on purpose to clear the texture when decoding fails.
    if (!src || w <= 0 || h <= 0 || !ImageDecoding::checkImageSize(w, h, "Texture2D::imageLoaded")) {
        width = height = 0;
        maxS = maxT = 0;
        byteSize = 0;
        return;
    }
    width = evenUp(static_cast<unsigned>(w));
    height = evenUp(static_cast<unsigned>(h));
    // W and H are the padded sides, sw and sh the picture's own. Source rows are stepped by sw and
    // target rows by W; mixing them up skews an odd-sized picture. The size_t type also keeps the
    // products below out of int arithmetic.
    const size_t W = width, H = height, sw = static_cast<size_t>(w), sh = static_cast<size_t>(h);
    const uint8_t* in = static_cast<const uint8_t*>(src);

    if (convert) {
        switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA8888: {
            uint8_t* out = static_cast<uint8_t*>(allocPixels(W * H * 4));
            for (size_t y = 0; y < sh; ++y) {
                const uint8_t* s = in + y * sw * 4;
                uint8_t* d = out + y * W * 4;
                for (size_t x = 0; x < sw; ++x, s += 4, d += 4) {
                    const unsigned B = s[0], G = s[1], R = s[2], A = s[3];
                    // Colour is premultiplied by alpha: R = 200 with A = 128 gives 25600 / 255 =
                    // 100. Opaque pixels skip the division, which would return the same value.
                    // Source bytes 0 and 2 change places on the way, from B, G, R to R, G, B.
                    if (A < 255) {
                        d[0] = static_cast<uint8_t>(R * A / 255);
                        d[1] = static_cast<uint8_t>(G * A / 255);
                        d[2] = static_cast<uint8_t>(B * A / 255);
                    } else {
                        d[0] = static_cast<uint8_t>(R);
                        d[1] = static_cast<uint8_t>(G);
                        d[2] = static_cast<uint8_t>(B);
                    }
                    d[3] = static_cast<uint8_t>(A);
                }
            }
            pixels = out;
            byteSize = static_cast<unsigned>(W * H * 4);
            break;
        }
        case kTexture2DPixelFormat_RGB565:
        case kTexture2DPixelFormat_RGBA4444:
        case kTexture2DPixelFormat_RGB5A1: {
            uint16_t* out = static_cast<uint16_t*>(allocPixels(W * H * 2));
            for (size_t y = 0; y < sh; ++y) {
                const uint8_t* s = in + y * sw * 4;
                uint16_t* d = out + y * W;
                for (size_t x = 0; x < sw; ++x, s += 4) {
                    const unsigned B = s[0], G = s[1], R = s[2], A = s[3];
                    unsigned v = 0;
                    if (pixelFormat == kTexture2DPixelFormat_RGB565) {
                        // Premultiplying and cutting to fewer bits are done in one division: 2040
                        // is 255 * 8 for five bits and 1020 is 255 * 4 for six. With R = 200 and A
                        // = 128, 25600 / 2040 = 12, the same as 100 >> 3. The largest translucent
                        // product, 255 * 254, gives 31, so the field never spills into its
                        // neighbour.
                        v = A < 255 ? (R * A / 2040) << 11 | (G * A / 1020) << 5 | (B * A / 2040)
                                    : (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3);
                    } else if (pixelFormat == kTexture2DPixelFormat_RGBA4444) {
                        // 4080 is 255 * 16, so each premultiplied channel lands in four bits: 200
                        // * 128 / 4080 = 6. Alpha keeps its own upper four bits, and an opaque
                        // pixel gets 15.
                        v = A < 255 ? (R * A / 4080) << 12 | (G * A / 4080) << 8 | (B * A / 4080) << 4 | (A >> 4)
                                    : (R >> 4) << 12 | (G >> 4) << 8 | (B >> 4) << 4 | 15;
                    } else {
                        unsigned r5, g5, b5;
                        if (A < 255) {
                            r5 = R * A / 2040;
                            g5 = G * A / 2040;
                            b5 = (B * A / 255) >> 3;
                        } else {
                            r5 = R >> 3;
                            g5 = G >> 3;
                            b5 = B >> 3;
                        }
                        // Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in
                        // bit 0. The single alpha bit is set from 193 up, so A = 192 gives 0; the
                        // colour is premultiplied by the full alpha before that.
                        v = r5 << 11 | g5 << 6 | b5 << 1 | (A >= 193 ? 1u : 0u);
                    }
                    d[x] = static_cast<uint16_t>(v);
                }
            }
            pixels = out;
            byteSize = static_cast<unsigned>(W * H * 2);
            break;
        }
        default:
            KaLog::error("Texture2D::imageLoaded: a decoded picture cannot be converted to pixel format %d; "
                         "texture left without pixels",
                         static_cast<int>(pixelFormat));
            byteSize = 0;
            break;
        }
    } else if (!copy) {
        // The caller's buffer, already of the even size (the glyph pages).
        pixels = const_cast<void*>(src);
        // The buffer stays the caller's and must outlive its use here, unless the caller passes
        // ownership over afterwards as loadRaw does. byteSize is not set on this path, so a caller
        // that needs it sets it itself.
        ownsPixels = false;
    } else {
        // Rows of the picture and of the padded buffer, in bytes (the compressed formats by their blocks' rows).
        size_t rowBytes = 0, rows = sh, paddedRowBytes = 0, paddedRows = H;
        // The compressed sizes come from bits per pixel: at 2 bits a picture takes sw * sh / 4
        // bytes, written as sh / 4 rows of sw bytes. A 64x64 picture is 16 rows of 64, or 1024
        // bytes, in PVRTC2 and 32 rows, or 2048 bytes, in PVRTC4.
        switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA8888:
            rowBytes = sw * 4;
            paddedRowBytes = W * 4;
            break;
        case kTexture2DPixelFormat_A8:
        case kTexture2DPixelFormat_L8:
            rowBytes = sw;
            paddedRowBytes = W;
            break;
        case kTexture2DPixelFormat_PVRTC2:
            rowBytes = sw;
            paddedRowBytes = W;
            rows = sh / 4;
            paddedRows = H / 4;
            break;
        case kTexture2DPixelFormat_PVRTC4:
            rowBytes = sw;
            paddedRowBytes = W;
            rows = sh / 2;
            paddedRows = H / 2;
            break;
        case kTexture2DPixelFormat_RGB565:
        case kTexture2DPixelFormat_RGBA4444:
        case kTexture2DPixelFormat_RGB5A1:
        case kTexture2DPixelFormat_LA88:
            rowBytes = sw * 2;
            paddedRowBytes = W * 2;
            break;
        default:
            KaLog::error("Texture2D::imageLoaded: pixel format %d is not copied here; texture left without pixels",
                         static_cast<int>(pixelFormat));
            break;
        }
        // Straight into the texture's own buffer: a picture of megabytes is copied once.
        const size_t size = paddedRowBytes * paddedRows;
        // The size is zero for a format the switch does not list, and then no buffer is made.
        if (size > 0) {
            pixels = copyWithZeroFill(in, rowBytes, rows, paddedRowBytes, paddedRows);
        }
        byteSize = static_cast<unsigned>(size);
    }
    // The share of the padded sides that the picture fills, so that draws leave the padding out: a
    // picture 5 wide in a texture 6 wide gives maxS = 0.833. Both divisors are above zero here,
    // since w and h were checked at the top.
    maxS = static_cast<float>(w) / static_cast<float>(width);
    maxT = static_cast<float>(h) / static_cast<float>(height);
    parkingStateChanged();
}

// ---- files

namespace {

// Counts bindWithPath calls made on the main thread for textures not yet uploaded, whether the
// picture was kept or had to be decoded. It is atomic so that the total can be read from another
// thread.
std::atomic<int> mainThreadLoads{0};

} // namespace

int Texture2D::mainThreadFileLoads() {
    return mainThreadLoads.load();
}

// Moves a finished picture from another texture into this one without copying the pixels. It
// refuses when there is nothing to take, or when this texture is on a page, is uploaded or already
// has pixels, as the old buffer would otherwise be lost. On false neither texture has changed.
bool Texture2D::takePixelsOf(Texture2D* decoded) {
    if (!decoded || !decoded->pixels || page_ || isUploaded() || pixels) {
        return false;
    }
    pixelFormat = decoded->pixelFormat;
    width = decoded->width;
    height = decoded->height;
    maxS = decoded->maxS;
    maxT = decoded->maxT;
    byteSize = decoded->byteSize;
    pixels = decoded->pixels;
    // The flag travels with the pointer, so borrowed pixels stay borrowed after the move.
    ownsPixels = decoded->ownsPixels;
    // The source must let go of the buffer at once, or two textures would point to the same pixels
    // and both could free them.
    decoded->pixels = nullptr;
    decoded->parkingStateChanged();
    // With its pixels present the texture no longer waits for a decode, and generateGLTexture need
    // not call rebind.
    parked = false;
    parkingStateChanged();
    return true;
}

// Loads the picture at path unless the texture is already uploaded. With upload false no GL call
// is made here and the pixels wait for generateGLTexture; with true the upload follows at once and
// needs the GL context.
void Texture2D::bindWithPath(KaString* path, bool upload) {
    if (isUploaded()) {
        return;
    }
    if (KaNative::MainThread::isCurrent()) {
        ++mainThreadLoads;
    }
    const std::string file = path ? path->getUtf8() : std::string();
    // The lookup must come before decoding, because it uses the format asked for, and the loaders
    // may put another one into pixelFormat.
    const KeptPictures::Lookup lookup = KeptPictures::look(file, pixelFormat);
    if (const std::shared_ptr<const KeptPictures::Picture>& kept = lookup.picture) {
        // Lent, not copied: the texture parks and uploads them as it would decoded pixels, and where it would free
        // them it gives them back (freeOwnedPixels).
        freeOwnedPixels();
        pixelFormat = kept->format;
        width = kept->width;
        height = kept->height;
        maxS = kept->maxS;
        maxT = kept->maxT;
        byteSize = static_cast<unsigned>(kept->bytes.size());
        pixels = const_cast<void*>(KeptPictures::lend(kept));
        ownsPixels = true;
        parkingStateChanged();
    } else {
        std::vector<uint8_t> bytes;
        if (ImageDecoding::readFileBytes(file, bytes)) {
            decodeByFormat(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // The copy is taken before the upload below, since generateGLTexture gives up the
            // owned pixels. Borrowed pixels and pictures without a known byte size are not kept.
            if (lookup.keepDecoded && pixels && ownsPixels && byteSize > 0) {
                const uint8_t* p = static_cast<const uint8_t*>(pixels);
                KeptPictures::keep(lookup,
                                   {pixelFormat, width, height, maxS, maxT, std::vector<uint8_t>(p, p + byteSize)});
            }
        }
    }
    if (upload) {
        generateGLTexture(false);
    }
}

// Picks the loader by the data itself, not by the file name. path may be null for bytes that came
// from memory. The loaders' results are not passed on, so a caller sees the outcome in pixels, as
// bindWithPath does.
void Texture2D::decodeByFormat(KaString* path, const char* data, size_t size) {
    const int length = static_cast<int>(size);
    switch (KaNative::ImageChecker::getImageFormat(data, size)) {
    case KaNative::ImageChecker::IMAGE_FORMAT_JPEG:
        loadJpeg(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_PNG:
        loadPng(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_RAW:
        // loadRaw derives the names of the picture's part files from the path, so bytes alone are
        // not enough.
        if (path) {
            loadRaw(path, data, length);
        } else {
            KaLog::warning("Texture2D: raw-format pictures are read from files only; texture left empty");
        }
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_PVR:
        loadPvr(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_DDS:
        loadDds(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_WEBP:
        loadWebp(data, length);
        break;
    default:
        if (path) {
            KaLog::error("Texture2D: '%s' (%zu bytes) is not a picture format we read; texture left empty",
                         path->getUtf8().c_str(), size);
        } else {
            KaLog::error("Texture2D: data (%zu bytes) is not a picture format we read; texture left empty", size);
        }
        break;
    }
}

// The decoded picture is copied without conversion: JPEG has no alpha, so there is nothing to
// premultiply. The format becomes RGBA8888 whatever was asked for, even when decoding fails and
// the texture is cleared.
bool Texture2D::loadJpeg(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    const bool ok = data && length > 0 &&
                    ImageDecoding::decodeJpeg(reinterpret_cast<const uint8_t*>(data), size_t(length), picture);
    pixelFormat = kTexture2DPixelFormat_RGBA8888;
    if (!ok) {
        imageLoaded(nullptr, 0, 0, false, true);
        return false;
    }
    imageLoaded(picture.pixels.data(), picture.width, picture.height, false, true);
    return true;
}

// Unlike the other loaders, this one keeps the texture's pixelFormat and has imageLoaded convert
// into it, so a PNG can be stored in 16 bits per pixel.
bool Texture2D::loadPng(const char* data, int length) {
    std::unique_ptr<PngImage> image;
    if (data && length > 0) {
        image = PngDecoder().DecodeImage(reinterpret_cast<const uint8_t*>(data), size_t(length));
    }
    if (!image) {
        imageLoaded(nullptr, 0, 0, true, true);
        return false;
    }
    imageLoaded(image->pixels.get(), image->width, image->height, true, true);
    // Decoding may succeed and the conversion still produce nothing, when the size is refused or
    // the format has no conversion, so the answer comes from pixels.
    return pixels != nullptr;
}

// Converted like a PNG, but always to RGBA8888. On failure the texture keeps what it had, whereas
// loadJpeg and loadPng clear it.
bool Texture2D::loadWebp(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    if (!data || length <= 0 ||
        !ImageDecoding::decodeWebp(reinterpret_cast<const uint8_t*>(data), size_t(length), picture)) {
        return false;
    }
    pixelFormat = kTexture2DPixelFormat_RGBA8888;
    imageLoaded(picture.pixels.data(), picture.width, picture.height, true, true);
    return true;
}

// Bypasses imageLoaded: the decoder's bytes are stored unchanged and the sides are not padded, so
// maxS and maxT are 1. byteSize must be the real length, since the upload compares it with what
// the sides require.
bool Texture2D::loadDds(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    if (!data || length <= 0 ||
        !ImageDecoding::decodeDds(reinterpret_cast<const uint8_t*>(data), size_t(length), picture)) {
        return false;
    }
    pixelFormat = picture.format;
    freeOwnedPixels();
    pixels = allocPixels(picture.pixels.size());
    std::memcpy(pixels, picture.pixels.data(), picture.pixels.size());
    ownsPixels = true;
    byteSize = static_cast<unsigned>(picture.pixels.size());
    width = static_cast<unsigned>(picture.width);
    height = static_cast<unsigned>(picture.height);
    maxS = maxT = 1.0f;
    parkingStateChanged();
    return true;
}

bool Texture2D::loadPvr(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    if (!data || length <= 0 ||
        !ImageDecoding::decodePvr(reinterpret_cast<const uint8_t*>(data), size_t(length), picture)) {
        return false;
    }
    // Set first, because imageLoaded works out the row sizes from it.
    pixelFormat = picture.format;
    imageLoaded(picture.pixels.data(), picture.width, picture.height, false, true);
    return true;
}

bool Texture2D::loadRaw(KaString* path, const char* data, int length) {
    const std::string file = path ? path->getUtf8() : std::string();
    // A picture of even sides is inflated straight into the texture's own buffer; an odd one into a scratch copy,
    // which the padding needs anyway. Each megabyte allocated and copied counts when a level loads its atlases.
    void* own = nullptr;
    std::vector<uint8_t> scratch;
    int w = 0, h = 0;
    size_t size = 0;
    Texture2DPixelFormat format = kTexture2DPixelFormat_RGBA8888;
    // decodeRawTo calls this with the picture's sides, format and byte count, and writes into the
    // buffer it returns. The values are stored outside the lambda because they are needed after
    // decoding. A 640x480 picture gets its own buffer, a 641x480 one goes to scratch.
    const auto target = [&](int pw, int ph, Texture2DPixelFormat pf, size_t bytes) -> uint8_t* {
        size = bytes;
        w = pw;
        h = ph;
        format = pf;
        if ((pw & 1) == 0 && (ph & 1) == 0) {
            // malloc(0) may return null, so at least one byte is requested.
            own = std::malloc(bytes ? bytes : 1);
            return static_cast<uint8_t*>(own);
        }
        scratch.resize(bytes);
        return scratch.data();
    };
    if (!data || length <= 0 ||
        !ImageDecoding::decodeRawTo(reinterpret_cast<const uint8_t*>(data), size_t(length),
                                    ImageDecoding::rawPartFiles(file), target)) {
        // own is still null if the scratch buffer was used or no buffer was requested; free
        // accepts null.
        std::free(own);
        return false;
    }
    pixelFormat = format;
    if (own) {
        imageLoaded(own, w, h, false, false);
        // imageLoaded has only borrowed the buffer. If it took it, ownership and byte size are set
        // here; if it refused the size, the buffer belongs to nobody and is freed below.
        if (pixels == own) {
            ownsPixels = true;
            byteSize = static_cast<unsigned>(size);
        } else {
            std::free(own);
        }
    } else {
        imageLoaded(scratch.data(), w, h, false, true);
    }
    return true;
}
