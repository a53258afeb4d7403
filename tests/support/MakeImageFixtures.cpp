// Writes the picture fixtures of the rendering tests (tests/fixtures/images) and the decoders' fuzz seeds.
// PNG through libpng, JPEG through libjpeg, WebP through libwebp; DDS, PVR and the raw format by hand.
// Only these writers use libpng: the engine decodes PNG itself.
//
//   cmake --build build/test --target make_image_fixtures
//   build/test/tests/make_image_fixtures tests/fixtures/images

#include "tests/support/ImagePatterns.h"

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace brixtest::patterns;

namespace {

// Generates the whole fixture set in a single run from pattern functions that map a pixel position
// to a colour, so a test can compute the expected pixel instead of storing a reference picture.
// Each format's writer builds pixels or blocks in memory, encodes them and saves under this
// folder. PNG goes straight to its file through libpng, while the other formats end in writeFile.
// The folder is the state the writers share, so main sets it before calling any of them. Output
// has no random or time-based input here.
std::string outDir;

// Replaces an existing file of that name. A failed open or short write ends the process with
// status 1, so callers need no check, but files written earlier in the run stay behind.
void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = outDir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// The defaults give a plain 8-bit RGBA picture. Each fixture copies or creates one and changes
// just the setting it is meant to exercise; an empty palette or trns leaves that chunk out.
struct PngOptions {
    int colorType = PNG_COLOR_TYPE_RGBA;
    int depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    int filters = PNG_ALL_FILTERS;
    int level = 6;
    int strategy = Z_DEFAULT_STRATEGY;
    // Small buffers split the stream over many IDAT chunks.
    size_t idatSize = 8192;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;
};

// Rows must already be in PNG's packed layout for the chosen colour type and depth: h rows, each
// of w * channels * depth bits rounded up to whole bytes. libpng gets bare pointers and cannot
// notice a row that is too short.
void writePng(const std::string& name, int w, int h, const std::vector<std::vector<uint8_t>>& rows,
              const PngOptions& o) {
    std::string path = outDir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp comes last so that it runs only with a valid png. It returns 0 at first and setup
    // continues; any later libpng error jumps back here with a non-zero value and ends the
    // process.
    if (!f || !png || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, o.depth, o.colorType, o.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!o.palette.empty()) {
        png_set_PLTE(png, info, o.palette.data(), static_cast<int>(o.palette.size()));
    }
    if (!o.trns.empty()) {
        png_set_tRNS(png, info, o.trns.data(), static_cast<int>(o.trns.size()), nullptr);
    }
    // This is a mask of allowed filters. With several bits set libpng picks one per row; with a
    // single bit that filter is forced.
    png_set_filter(png, 0, o.filters);
    png_set_compression_level(png, o.level);
    png_set_compression_strategy(png, o.strategy);
    png_set_compression_buffer_size(png, o.idatSize);
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first, so this declares the rows to be low byte first.
    // It must be set before the rows are written.
    if (o.depth == 16) {
        png_set_swap(png);
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        pointers.push_back(const_cast<png_bytep>(row.data()));
    }
    // Also makes the separate passes of an interlaced picture, so callers pass ordinary full rows
    // for Adam7 too.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Gives 4 bytes per pixel with alpha and 3 without, so the flag must agree with the colour type
// handed to writePng. The two cases also draw from different pattern functions.
std::vector<std::vector<uint8_t>> rgbaRows(int w, int h, bool withAlpha) {
    std::vector<std::vector<uint8_t>> rows(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            RGBA c = withAlpha ? colourWithAlpha(x, y) : colour(x, y);
            rows[y].insert(rows[y].end(), {c.r, c.g, c.b});
            if (withAlpha) {
                rows[y].push_back(c.a);
            }
        }
    }
    return rows;
}

void writePngs() {
    const int w = kWidth, h = kHeight;
    PngOptions rgba;
    writePng("rgba8.png", w, h, rgbaRows(w, h, true), rgba);
    for (int filter = 0; filter < 5; ++filter) {
        PngOptions single = rgba;
        // The filter bits are consecutive, from none through sub, up and average to Paeth, so a
        // shift of 4 selects PNG_FILTER_PAETH.
        single.filters = PNG_FILTER_NONE << filter;
        writePng("rgba8_filter" + std::to_string(filter) + ".png", w, h, rgbaRows(w, h, true), single);
    }
    PngOptions stored = rgba;
    // Level 0 makes zlib emit stored, uncompressed deflate blocks; Z_FIXED below makes it use the
    // fixed Huffman codes. Together with the default they cover the three deflate block types a
    // decoder has to handle.
    stored.level = 0;
    writePng("rgba8_stored.png", w, h, rgbaRows(w, h, true), stored);
    PngOptions fixed = rgba;
    fixed.strategy = Z_FIXED;
    writePng("rgba8_fixed.png", w, h, rgbaRows(w, h, true), fixed);
    PngOptions split = rgba;
    split.idatSize = 64;
    writePng("rgba8_idats.png", w, h, rgbaRows(w, h, true), split);

    PngOptions rgb;
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    writePng("rgb8.png", w, h, rgbaRows(w, h, false), rgb);

    PngOptions greyAlpha;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    std::vector<std::vector<uint8_t>> gaRows(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            gaRows[y].insert(gaRows[y].end(), {grey(x, y), alpha(x, y)});
        }
    }
    writePng("grey_alpha8.png", w, h, gaRows, greyAlpha);

    for (int depth : {1, 2, 4, 8}) {
        const int entries = 1 << depth;
        PngOptions pal;
        pal.colorType = PNG_COLOR_TYPE_PALETTE;
        pal.depth = depth;
        for (int i = 0; i < entries; ++i) {
            RGBA c = paletteEntry(i);
            pal.palette.push_back(png_color{c.r, c.g, c.b});
        }
        std::vector<std::vector<uint8_t>> rows(h);
        for (int y = 0; y < h; ++y) {
            // Rounds up to whole bytes: 5 pixels of 1 bit need (5 + 7) / 8 = 1 byte. The bytes
            // start at zero because the indices are ORed in.
            rows[y].assign((w * depth + 7) / 8, 0);
            for (int x = 0; x < w; ++x) {
                const int index = paletteIndex(x, y, entries);
                const int bit = x * depth;
                // PNG puts the leftmost pixel in the highest bits. At depth 2, x = 5 starts at bit
                // 10: byte 1, shifted left by 8 - 2 - 2 = 4. An index of entries or more would
                // spill into the neighbouring pixel.
                rows[y][bit / 8] |= static_cast<uint8_t>(index << (8 - depth - bit % 8));
            }
        }
        writePng("palette" + std::to_string(depth) + ".png", w, h, rows, pal);
        if (depth == 4) {
            // Added after palette4.png is written, so that file stays opaque. Only three alphas
            // are given for 16 entries; PNG treats the remaining ones as fully opaque.
            pal.trns.assign(kTrns, kTrns + 3);
            writePng("palette4_trns.png", w, h, rows, pal);
        }
    }

    // Outside what the engine reads: grey, 16-bit samples, interlacing.
    PngOptions grey8;
    grey8.colorType = PNG_COLOR_TYPE_GRAY;
    std::vector<std::vector<uint8_t>> greyRows(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            greyRows[y].push_back(grey(x, y));
        }
    }
    writePng("grey8.png", w, h, greyRows, grey8);
    PngOptions deep = rgba;
    deep.depth = 16;
    std::vector<std::vector<uint8_t>> deepRows(h);
    const auto shallowRows = rgbaRows(w, h, true);
    for (int y = 0; y < h; ++y) {
        for (uint8_t v : shallowRows[y]) {
            // Doubling the byte scales 8 bits to 16 exactly (0x80 becomes 0x8080, 255 becomes
            // 65535) and makes the sample the same in either byte order.
            deepRows[y].insert(deepRows[y].end(), {v, v});
        }
    }
    writePng("rgba16.png", w, h, deepRows, deep);
    PngOptions interlaced = rgba;
    interlaced.interlace = PNG_INTERLACE_ADAM7;
    writePng("rgba8_interlaced.png", w, h, rgbaRows(w, h, true), interlaced);
}

// Compresses the block pattern into memory and returns a copy. The pattern changes only every 8
// pixels, matching JPEG's 8 x 8 blocks, so each block is flat and survives lossy coding nearly
// unchanged. The standard error handler exits the process on failure.
std::vector<uint8_t> writeJpeg(bool greyScale) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and grows its own. Pointer and size are final only
    // after jpeg_finish_compress, and the memory is ours to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kJpegWidth;
    cinfo.image_height = kJpegHeight;
    cinfo.input_components = greyScale ? 1 : 3;
    cinfo.in_color_space = greyScale ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space set beforehand, and fills in num_components and the sampling factors
    // that the loop below overrides.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // The default for colour halves the chroma resolution, which would make one chroma block span
    // four differently coloured squares. Factors of 1 keep every square in its own block.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kJpegWidth * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < kJpegWidth; ++x) {
            if (greyScale) {
                row[x] = jpegGreyBlock(x / 8, y / 8);
            } else {
                RGBA c = jpegBlock(x / 8, y / 8);
                row[x * 3] = c.r;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.b;
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

void writeJpegs() {
    std::vector<uint8_t> colourJpeg = writeJpeg(false);
    writeFile("colour.jpg", colourJpeg);
    writeFile("grey.jpg", writeJpeg(true));
    // The same picture without its JFIF block: it then begins FF D8 FF DB.
    if (colourJpeg[2] == 0xFF && colourJpeg[3] == 0xE0) {
        // The block's length is big-endian and counts its own two bytes but not the marker, so the
        // block ends at 4 + length. A length of 16 gives 20: bytes 0 and 1 are kept and copying
        // resumes at byte 20.
        const size_t app0 = 4 + (colourJpeg[4] << 8 | colourJpeg[5]);
        std::vector<uint8_t> bare(colourJpeg.begin(), colourJpeg.begin() + 2);
        bare.insert(bare.end(), colourJpeg.begin() + app0, colourJpeg.end());
        writeFile("colour_dqt.jpg", bare);
    }
}

void writeWebps() {
    std::vector<uint8_t> bgra;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            RGBA c = colourWithAlpha(x, y);
            bgra.insert(bgra.end(), {c.b, c.g, c.r, c.a});
        }
    }
    uint8_t* out = nullptr;
    // The simple lossless call may change the colour of fully transparent pixels to compress
    // better; visible pixels stay exact.
    size_t size = WebPEncodeLosslessBGRA(bgra.data(), kWidth, kHeight, kWidth * 4, &out);
    writeFile("lossless.webp", std::vector<uint8_t>(out, out + size));
    WebPFree(out);

    std::vector<uint8_t> blocks;
    for (int y = 0; y < kJpegHeight; ++y) {
        for (int x = 0; x < kJpegWidth; ++x) {
            RGBA c = jpegBlock(x / 8, y / 8);
            blocks.insert(blocks.end(), {c.b, c.g, c.r, 255});
        }
    }
    size = WebPEncodeBGRA(blocks.data(), kJpegWidth, kJpegHeight, kJpegWidth * 4, 95, &out);
    writeFile("lossy.webp", std::vector<uint8_t>(out, out + size));
    WebPFree(out);
}

// Stores low byte first over existing bytes, so b must already reach at + 4: 124 becomes 7C 00 00
// 00.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// 8 x 8 pictures of four blocks whose decoded colours the tests know.
void writeDds(const std::string& name, const char* fourCC, const std::vector<uint8_t>& blocks) {
    // 4 bytes of magic plus the 124-byte header; fields not set below stay zero.
    std::vector<uint8_t> file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    put32(file, 4, 124);
    // Marks caps, height, width and pixel format as present.
    put32(file, 8, 0x1007);
    put32(file, 12, 8);
    put32(file, 16, 8);
    put32(file, 20, static_cast<uint32_t>(blocks.size()));
    put32(file, 76, 32);
    // Says that the format is named by the four characters that follow.
    put32(file, 80, 4);
    std::memcpy(file.data() + 84, fourCC, 4);
    put32(file, 108, 0x1000);
    file.insert(file.end(), blocks.begin(), blocks.end());
    writeFile(name, file);
}

// Appends 8 bytes: two RGB565 end colours, then sixteen 2-bit indices. In DXT1, c0 > c1 selects
// four-colour mode, otherwise index 3 means black.
void colourBlock(std::vector<uint8_t>& out, uint16_t c0, uint16_t c1, uint32_t indices) {
    std::vector<uint8_t> b(8);
    put16(b, 0, c0);
    put16(b, 2, c1);
    put32(b, 4, indices);
    out.insert(out.end(), b.begin(), b.end());
}

void writeDdss() {
    const uint16_t red = 0xF800, blue = 0x001F, green = 0x07E0, white = 0xFFFF;
    // Block 0 all red (index 0), 1 all blue (index 1), 2 two-thirds red (index 2), 3 black in three-colour mode.
    std::vector<uint8_t> dxt1;
    colourBlock(dxt1, red, blue, 0x00000000);
    colourBlock(dxt1, red, blue, 0x55555555);
    colourBlock(dxt1, red, blue, 0xAAAAAAAA);
    // The ends are swapped so that c0 (0x001F) is below c1 (0xF800), which selects three-colour
    // mode.
    colourBlock(dxt1, blue, red, 0xFFFFFFFF);
    writeDds("dxt1.dds", "DXT1", dxt1);

    // Explicit alpha 15, 8, 0 and 4 (x 17) over green, white, red, blue.
    std::vector<uint8_t> dxt3;
    const uint8_t alphas[4] = {0xFF, 0x88, 0x00, 0x44};
    const uint16_t colours[4] = {green, white, red, blue};
    for (int i = 0; i < 4; ++i) {
        // Each byte holds two 4-bit alphas, so 8 equal bytes cover the 16 pixels: 0x88 gives 8 x
        // 17 = 136 throughout.
        dxt3.insert(dxt3.end(), 8, alphas[i]);
        colourBlock(dxt3, colours[i], colours[i], 0);
    }
    writeDds("dxt3.dds", "DXT3", dxt3);

    // Interpolated alpha: a0 = 255, a1 = 0; indices 0, 1, 2 (6/7 of 255) and, in the six-value mode, 7 (255).
    std::vector<uint8_t> dxt5;
    // Sixteen 3-bit indices fill 48 bits: 001 repeated is 0x249249249249 and 010 repeated is
    // 0x492492492492.
    const uint64_t index3[4] = {0, 0x249249249249ull, 0x492492492492ull, 0xFFFFFFFFFFFFull};
    for (int i = 0; i < 4; ++i) {
        // The order of the ends selects the mode: a0 > a1 interpolates eight values, while 0
        // before 255 gives six plus fixed 0 and 255.
        dxt5.push_back(i == 3 ? 0 : 255);
        dxt5.push_back(i == 3 ? 255 : 0);
        for (int k = 0; k < 6; ++k) {
            dxt5.push_back(static_cast<uint8_t>(index3[i] >> (8 * k)));
        }
        colourBlock(dxt5, white, white, 0);
    }
    writeDds("dxt5.dds", "DXT5", dxt5);
}

// The payload is a repeatable byte sequence, not an encoded picture. An 8 x 8 texture takes 32
// bytes at 4 bits per pixel and 16 at 2.
void writePvr(const std::string& name, uint32_t bpp) {
    std::vector<uint8_t> file(52, 0);
    put32(file, 0, 52);
    put32(file, 4, 8);
    put32(file, 8, 8);
    put32(file, 16, bpp == 2 ? 0x18 : 0x19);
    const uint32_t size = 8 * 8 * bpp / 8;
    put32(file, 20, size);
    put32(file, 24, bpp);
    std::memcpy(file.data() + 44, "PVR!", 4);
    put32(file, 48, 1);
    for (uint32_t i = 0; i < size; ++i) {
        file.push_back(static_cast<uint8_t>(i * 29 + 5));
    }
    writeFile(name, file);
}

// Lays out a 15-byte little-endian header, with the unpacked and packed sizes at the unaligned
// offsets 7 and 11, followed by the zlib stream. Width and height must fit 16 bits. The index has
// to match the pixel layout the caller packed.
std::vector<uint8_t> rawFile(int w, int h, int index, const std::vector<uint8_t>& pixels) {
    uLongf packedSize = compressBound(pixels.size());
    std::vector<uint8_t> packed(packedSize);
    // packedSize goes in as the buffer's capacity and comes back as the real length, so only that
    // many bytes are appended below.
    compress2(packed.data(), &packedSize, pixels.data(), pixels.size(), 9);
    std::vector<uint8_t> file(15, 0);
    put16(file, 0, 1981);
    put16(file, 2, static_cast<uint16_t>(w));
    put16(file, 4, static_cast<uint16_t>(h));
    file[6] = static_cast<uint8_t>(index);
    put32(file, 7, static_cast<uint32_t>(pixels.size()));
    put32(file, 11, static_cast<uint32_t>(packedSize));
    file.insert(file.end(), packed.begin(), packed.begin() + packedSize);
    return file;
}

void writeRaws() {
    std::vector<uint8_t> rgba, rgb565, a8;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            RGBA c = colour(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
            // Keeps the top 5, 6 and 5 bits: (255, 128, 8) becomes 0xF800 | 0x0400 | 0x0001 =
            // 0xFC01, stored as 01 FC.
            const uint16_t v = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
            rgb565.insert(rgb565.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
            a8.push_back(alpha(x, y));
        }
    }
    std::vector<uint8_t> whole = rawFile(kWidth, kHeight, 0, rgba);
    writeFile("rgba.raw", whole);
    writeFile("rgb565.raw", rawFile(kWidth, kHeight, 1, rgb565));
    writeFile("a8.raw", rawFile(kWidth, kHeight, 4, a8));
    // The same stream over a file and two parts.
    const size_t first = 15 + 40, second = first + 60;
    writeFile("parts.raw", std::vector<uint8_t>(whole.begin(), whole.begin() + first));
    writeFile("parts.raw1", std::vector<uint8_t>(whole.begin() + first, whole.begin() + second));
    writeFile("parts.raw2", std::vector<uint8_t>(whole.begin() + second, whole.end()));
}

} // namespace

// The output folder must already exist, since opening a file does not create it. Returns 2 for
// wrong arguments; a failed write exits with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    outDir = argv[1];
    writePngs();
    writeJpegs();
    writeWebps();
    writeDdss();
    writePvr("pvrtc4.pvr", 4);
    writePvr("pvrtc2.pvr", 2);
    writeRaws();
    return 0;
}
