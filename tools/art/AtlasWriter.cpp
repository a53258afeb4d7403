/*
 * Turns a painted, premultiplied RGBA picture into a file, with writeAtlas choosing the route by
 * extension. Raw pixels pass through rawPixels, which dithers them to 16 bits when asked, and then
 * through the engine's encoder; PNG and WebP first have their colours divided by alpha in place;
 * JPEG drops the alpha. Failures come back as false with a reason in the caller's string. Since
 * the in-place step changes the picture, it must be painted again before another write that
 * expects premultiplied colour.
 */
#include "tools/art/AtlasWriter.h"

#include "kaframework/visual/render/ImageDecoders.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace art {

namespace {

// The 4 x 4 ordered dither, as offsets in 0..255 added before a channel drops to fewer bits.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Scales v from 0..255 to 0..levels, with the dither cell deciding which way a fraction falls.
// With v 128 and 31 levels the exact value is 15.56: cells 0 to 6 give 15 and cells 7 to 15 give
// 16, so nine pixels in sixteen round up and the average holds. The offset runs from 8 to 248,
// below 255, so 0 stays 0 and 255 becomes exactly the top level.
unsigned reduce(unsigned v, unsigned levels, int x, int y) {
    const unsigned d = unsigned(kBayer[y & 3][x & 3]) * 16 + 8;
    return std::min(levels, (v * levels + d) / 255);
}

bool writeBytes(const std::string& path, const void* data, size_t size, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Tested after the close, so a failed open, a short write and a failed final flush all end up
    // here.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Straight (not premultiplied) RGBA, what PNG, WebP and JPEG files hold, in place.
void straighten(Picture& p) {
    uint8_t* d = p.rgba();
    for (size_t i = 0; i < p.size(); i += 4) {
        const unsigned a = d[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            // Adding a / 2 rounds to nearest: colour 64 under alpha 128 gives (16320 + 64) / 128 =
            // 128. A pixel with alpha 0 has no colour to recover and becomes 0, which also avoids
            // dividing by zero.
            d[i + c] = a ? static_cast<uint8_t>(std::min(255u, (d[i + c] * 255u + a / 2) / a)) : 0;
        }
    }
}

// The libpng part alone, so that nothing with a destructor lives across its setjmp (longjmp would skip it).
bool encodePng(FILE* file, Picture& p) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    straighten(p);
    const uint8_t* rgba = p.rgba();
    // libpng reports an error by jumping back here with a non-zero value, so this cleanup serves
    // the libpng calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        png_write_row(png, &rgba[size_t(y) * size_t(p.width) * 4]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(const std::string& path, Picture& p, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    if (!encodePng(file, p)) {
        std::fclose(file);
        error = "libpng failed on " + path;
        return false;
    }
    // Buffered bytes may reach the disk only now, so a full disk can show up first at the close.
    if (std::fclose(file) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// libwebp hands over the encoded file piece by piece; each piece is appended to the vector in
// custom_ptr, and returning 1 tells it to go on.
int webpWriter(const uint8_t* data, size_t size, const WebPPicture* picture) {
    auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
    out->insert(out->end(), data, data + size);
    return 1;
}

bool writeWebp(const std::string& path, Picture& p, std::string& error) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DRAWING, 90) || !WebPPictureInit(&picture)) {
        error = "libwebp cannot be set up";
        return false;
    }
    config.method = 2;
    config.alpha_quality = 100;
    config.thread_level = 0;
    // Lets the encoder change the colour under fully transparent pixels, which packs smaller and
    // cannot be seen.
    config.exact = 0;
    picture.use_argb = 1;
    picture.width = p.width;
    picture.height = p.height;
    straighten(p);
    std::vector<uint8_t> bytes;
    picture.writer = webpWriter;
    picture.custom_ptr = &bytes;
    const bool ok = WebPPictureImportRGBA(&picture, p.rgba(), p.width * 4) && WebPEncode(&config, &picture);
    // Frees the pixels the import allocated, on failure as well as success.
    WebPPictureFree(&picture);
    if (!ok) {
        error = "libwebp could not encode " + path;
        return false;
    }
    return writeBytes(path, bytes.data(), bytes.size(), error);
}

bool writeJpeg(const std::string& path, const Picture& p, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(p.width);
    jpeg.image_height = static_cast<JDIMENSION>(p.height);
    jpeg.input_components = 3;
    // Must be set before jpeg_set_defaults, which picks its settings from the input colour space.
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<uint8_t> row(size_t(p.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is both the loop's counter and the source
    // row.
    while (jpeg.next_scanline < jpeg.image_height) {
        // Premultiplied colour is the picture over black, which is what a file without alpha shows.
        const uint8_t* s = p.rgba() + size_t(jpeg.next_scanline) * size_t(p.width) * 4;
        for (int x = 0; x < p.width; ++x) {
            std::copy(s + x * 4, s + x * 4 + 3, &row[size_t(x) * 3]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    if (std::fclose(file) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> rawPixels(const Picture& p, int pixelFormat) {
    if (pixelFormat == 0) {
        return {};
    }
    std::vector<uint8_t> out(size_t(p.width) * size_t(p.height) * 2);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const size_t i = size_t(y) * size_t(p.width) + size_t(x);
            const uint8_t* s = p.rgba() + i * 4;
            unsigned v;
            if (pixelFormat == 1) {
                v = reduce(s[0], 31, x, y) << 11 | reduce(s[1], 63, x, y) << 5 | reduce(s[2], 31, x, y);
            } else {
                // Premultiplied: no colour may exceed the alpha it is multiplied by.
                const unsigned a = reduce(s[3], 15, x, y);
                // The four channels share one dither offset, so a colour not above its alpha stays
                // so when reduced; the min enforces the rule for other input. Opaque white packs
                // to 0xFFFF.
                v = std::min(a, reduce(s[0], 15, x, y)) << 12 | std::min(a, reduce(s[1], 15, x, y)) << 8 |
                    std::min(a, reduce(s[2], 15, x, y)) << 4 | a;
            }
            out[i * 2] = static_cast<uint8_t>(v);
            out[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return out;
}

bool writeAtlas(const std::string& path, const std::string& ext, int pixelFormat, Picture& picture,
                std::string& error) {
    if (ext == "raw") {
        if (pixelFormat < 0 || pixelFormat > 2) {
            error = "pixel format " + std::to_string(pixelFormat) + " is not 0, 1 or 2";
            return false;
        }
        const std::vector<uint8_t> reduced = rawPixels(picture, pixelFormat);
        const std::vector<uint8_t> file = ImageDecoding::encodeRaw(pixelFormat == 0 ? picture.rgba() : reduced.data(),
                                                                   picture.width, picture.height, pixelFormat, 6);
        // An empty result is taken as the encoder's refusal.
        if (file.empty()) {
            error = "a " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                    " picture cannot be a raw file";
            return false;
        }
        return writeBytes(path, file.data(), file.size(), error);
    }
    if (ext == "png") {
        return writePng(path, picture, error);
    }
    if (ext == "webp") {
        return writeWebp(path, picture, error);
    }
    if (ext == "jpeg" || ext == "jpg") {
        return writeJpeg(path, picture, error);
    }
    error = "no writer for ." + ext;
    return false;
}

} // namespace art
