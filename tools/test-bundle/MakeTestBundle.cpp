// make-test-bundle OUTPUT_DIR: writes a minimal application bundle for the tests from the generated catalogue: every
// file of every resource with the right kind, size and quad layout, and plain pixels (each quad a flat colour).
// Element trees hold one named child per name constant of their tree; the font files are DejaVu Sans; sounds are
// short silent CAF files; the strings document has a few texts in English, German and French.
// Exit status: 0 written, 1 a file could not be made, 2 usage.

#include "game/resources/ElementNames.h"
#include "game/resources/ResourceCatalogue.h"
#include "kaframework/ios/KaString.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copied to every .ttf and .otf path in the catalogue, so it must exist on the machine that runs
// the tool; copyFile fails without it.
const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Replaces whatever is at path. An ofstream makes no directories, so the folder that is to hold
// the file must exist already; otherwise this reports the path and returns false.
bool writeBytes(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing before the test flushes the buffer, so a full disk that shows up only at the last
    // write still counts as a failure.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-test-bundle: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Case-sensitive. The length test comes first because the unsigned subtraction would wrap round
// for a string shorter than its tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// RGBA rows: transparent, with each quad's rectangle (as stored, turned when rotated) a flat colour of its own.
struct Picture {
    int width = 0;
    int height = 0;
    // Four bytes a pixel, top row first with no padding: pixel (x, y) starts at (y * width + x) *
    // 4. The writers index it this way, so its size must stay width * height * 4.
    std::vector<uint8_t> rgba;
};

// The quads of every image of a file (images drawn together share one), each image's quad q the colour q. One
// picture serves every file: a page is up to 12 MB, and a fresh one each time was mapped and cleared page by page.
const Picture& paint(const std::vector<const ImageInfo*>& images) {
    // The caller gets a reference to this one object, and the next call overwrites it, so a
    // picture has to be written out before another is painted. The size is reset here because the
    // first pass only ever raises it.
    static Picture p;
    p.width = 0;
    p.height = 0;
    for (const ImageInfo* image : images) {
        const ImageInfo& info = *image;
        for (int q = 0; q < info.quadCount; ++q) {
            const float* r = info.quadRects + q * 4;
            const bool turned = info.quadRotated && info.quadRotated[q];
            // A rectangle is x, y, width, height, with the sides as they are before turning. A
            // turned quad {10, 20, 30.5, 8} therefore covers 8 across and 30.5 down, and makes the
            // picture at least 18 wide and 51 high.
            const float w = turned ? r[3] : r[2], h = turned ? r[2] : r[3];
            p.width = std::max(p.width, static_cast<int>(std::ceil(r[0] + w)));
            p.height = std::max(p.height, static_cast<int>(std::ceil(r[1] + h)));
        }
    }
    // A file whose images have no quads still becomes a picture of one transparent pixel, since
    // the image formats have no use for an empty one.
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    // Clears what the previous file left behind. This has to follow the measuring pass, which
    // settles the size; assign reuses the memory already held when it is large enough.
    p.rgba.assign(size_t(p.width) * size_t(p.height) * 4, 0);
    for (const ImageInfo* image : images) {
        const ImageInfo& info = *image;
        for (int q = 0; q < info.quadCount; ++q) {
            const float* r = info.quadRects + q * 4;
            const bool turned = info.quadRotated && info.quadRotated[q];
            const int x0 = static_cast<int>(r[0]), y0 = static_cast<int>(r[1]);
            const int x1 = std::min(p.width, static_cast<int>(std::ceil(r[0] + (turned ? r[3] : r[2]))));
            const int y1 = std::min(p.height, static_cast<int>(std::ceil(r[1] + (turned ? r[2] : r[3]))));
            // The casts keep the low eight bits, so high quad numbers wrap instead of clamping:
            // quad 0 is (40, 200, 90), quad 5 is (49, 45, 175) because 305 becomes 49. Where
            // rectangles overlap, the one painted last wins.
            const uint8_t colour[4] = {static_cast<uint8_t>(40 + q * 53), static_cast<uint8_t>(200 - q * 31),
                                       static_cast<uint8_t>(90 + q * 17), 255};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    std::memcpy(&p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4], colour, 4);
                }
            }
        }
    }
    return p;
}

// The engine's raw format: 15-byte header, then one zlib stream of pixels already in the texture's format.
bool writeRaw(const std::string& path, const Picture& p, int pixelFormat) {
    static const int bytesPerPixel[5] = {4, 2, 2, 2, 1};
    // The header stores width and height in 16 bits each, and the format indexes the table above,
    // so both are checked before anything is allocated.
    if (pixelFormat < 0 || pixelFormat > 4 || p.width > 0xFFFF || p.height > 0xFFFF) {
        std::fprintf(stderr, "make-test-bundle: %s cannot be a raw picture\n", path.c_str());
        return false;
    }
    const size_t count = size_t(p.width) * size_t(p.height);
    // Every byte is written below; the buffers serve every file, as the picture does.
    static std::vector<uint8_t> pixels;
    pixels.resize(count * size_t(bytesPerPixel[pixelFormat]));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = &p.rgba[i * 4];
        uint16_t v = 0;
        // The 16-bit cases keep the top bits of each channel, red highest. Quad 0's colour (40,
        // 200, 90, 255) gives 0x2E4B as 5-6-5, 0x2C5F as 4-4-4-4 and 0x2E57 as 5-5-5-1.
        switch (pixelFormat) {
        case 0:
            std::memcpy(&pixels[i * 4], s, 4);
            // This continue belongs to the for loop: the pixel is complete, and the two-byte store
            // after the switch must not run for the four-byte and one-byte formats.
            continue;
        case 1:
            v = static_cast<uint16_t>((s[0] >> 3) << 11 | (s[1] >> 2) << 5 | s[2] >> 3);
            break;
        case 2:
            v = static_cast<uint16_t>((s[0] >> 4) << 12 | (s[1] >> 4) << 8 | (s[2] >> 4) << 4 | s[3] >> 4);
            break;
        case 3:
            v = static_cast<uint16_t>((s[0] >> 3) << 11 | (s[1] >> 3) << 6 | (s[2] >> 3) << 1 | s[3] >> 7);
            break;
        default:
            pixels[i] = s[3];
            continue;
        }
        // Low byte first whatever the host's byte order: 0x2E4B is stored as 4B 2E.
        pixels[i * 2] = static_cast<uint8_t>(v);
        pixels[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Holds the worst-case size going into compress2 and the real size coming out. The buffer is
    // sized for the first, while the header and the final write use the second.
    uLongf packed = compressBound(pixels.size());
    static std::vector<uint8_t> file;
    file.resize(15 + packed);
    if (compress2(file.data() + 15, &packed, pixels.data(), pixels.size(), 1) != Z_OK) {
        return false;
    }
    // Writing byte by byte fixes the order as little-endian and allows the odd offsets 7 and 11,
    // where a 32-bit store would be unaligned.
    auto put16 = [&](size_t at, uint32_t v) {
        file[at] = static_cast<uint8_t>(v);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // The fields fill the 15 bytes exactly: 1981 at 0, width at 2, height at 4, format at 6,
    // unpacked size at 7, packed size at 11.
    put16(0, 1981);
    put16(2, static_cast<uint32_t>(p.width));
    put16(4, static_cast<uint32_t>(p.height));
    file[6] = static_cast<uint8_t>(pixelFormat);
    put32(7, static_cast<uint32_t>(pixels.size()));
    put32(11, static_cast<uint32_t>(packed));
    return writeBytes(path, file.data(), 15 + packed);
}

bool writePng(const std::string& path, const Picture& p) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be set before the first call that
    // writes. file, png and info are not changed afterwards, which keeps their values valid after
    // the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        png_write_row(png, &p.rgba[size_t(y) * size_t(p.width) * 4]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The last bytes may leave the stdio buffer only now, so the result of closing decides whether
    // the file was written.
    return std::fclose(file) == 0;
}

bool writeWebp(const std::string& path, const Picture& p) {
    uint8_t* out = nullptr;
    // Returns 0 on failure. The buffer belongs to libwebp and has to be released with WebPFree, on
    // the failing path as well, where out is still null.
    const size_t size = WebPEncodeLosslessRGBA(p.rgba.data(), p.width, p.height, p.width * 4, &out);
    const bool ok = size > 0 && writeBytes(path, out, size);
    WebPFree(out);
    return ok;
}

bool writeJpeg(const std::string& path, const Picture& p) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    // The standard handler prints the message and ends the process on a fatal error, so the calls
    // below have no failure branch. It must be in place before jpeg_create_compress, which can
    // already report through it.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(p.width);
    jpeg.image_height = static_cast<JDIMENSION>(p.height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    // Picks its defaults from in_color_space, so the colour space is set before it and the quality
    // after it.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 80, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<uint8_t> row(size_t(p.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (jpeg.next_scanline < jpeg.image_height) {
        const uint8_t* s = &p.rgba[size_t(jpeg.next_scanline) * size_t(p.width) * 4];
        for (int x = 0; x < p.width; ++x) {
            // JPEG has no alpha: the fourth byte is dropped, and the transparent surroundings,
            // being all zero, come out black.
            std::memcpy(&row[size_t(x) * 3], s + x * 4, 3);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return std::fclose(file) == 0;
}

bool writeImage(const std::string& dir, const ResEntry& entry) {
    const ImageInfo* info = imageInfoOf(entry);
    const std::string name = entry.path->getUtf8();
    const std::string path = dir + "/" + name;
    // A page's file holds every image of it: the first of them writes it whole.
    static std::set<std::string> written;
    // The name is recorded before the file is written, so later entries that share the page return
    // at once. A failed write is not tried again, but main stops at the first failure anyway.
    if (!written.insert(name).second) {
        return true;
    }
    std::vector<const ImageInfo*> images;
    // Looks through the whole catalogue for images with the same path, since a page's images can
    // belong to different resources. paint needs them all together to find the page's full size.
    for (int id = 0; id < RES_COUNT; ++id) {
        for (int i = 0; i < resData()[id].count; ++i) {
            const ResEntry& other = resData()[id].entries[i];
            if (other.type == RES_TYPE_IMAGE && other.path && imageInfoOf(other) && other.path->getUtf8() == name) {
                images.push_back(imageInfoOf(other));
            }
        }
    }
    if (images.empty()) {
        images.push_back(info);
    }
    const Picture& picture = paint(images);
    if (endsWith(name, ".raw")) {
        // The entry that reaches a shared page first supplies the pixel format for the whole file.
        return writeRaw(path, picture, info->pixelFormat);
    }
    if (endsWith(name, ".png")) {
        return writePng(path, picture);
    }
    if (endsWith(name, ".webp")) {
        return writeWebp(path, picture);
    }
    if (endsWith(name, ".jpeg") || endsWith(name, ".jpg")) {
        return writeJpeg(path, picture);
    }
    std::fprintf(stderr, "make-test-bundle: no writer for %s\n", name.c_str());
    return false;
}

// A silent linear-PCM CAF file: 0.05 s, mono, 16-bit little-endian at 22050 Hz.
bool writeSound(const std::string& path) {
    // The length is given because the text contains zero bytes; without it the string would end
    // after "caff".
    std::string caf("caff\0\1\0\0", 8);
    // Appends the low bytes of v, most significant first, as CAF wants its header fields, although
    // the samples themselves are declared little-endian.
    auto big = [&caf](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) {
            caf.push_back(static_cast<char>(v >> (i * 8)));
        }
    };
    caf += "desc";
    // The size of the description that follows: 8 bytes of rate, then six 4-byte fields.
    big(32, 8);
    double rate = 22050;
    uint64_t rateBits = 0;
    // Copies the bit pattern of the double, since the rate is stored as a 64-bit float and a cast
    // would turn it into an integer.
    std::memcpy(&rateBits, &rate, 8);
    big(rateBits, 8);
    caf += "lpcm";
    big(2, 4); // little-endian samples
    big(2, 4); // bytes per packet
    big(1, 4); // frames per packet
    big(1, 4); // channels
    big(16, 4);
    // 22050 * 0.05 is 1102.5, cut to whole frames.
    const uint64_t frames = 1102;
    caf += "data";
    // The chunk size counts the 4-byte edit count as well as the samples: 4 + 1102 * 2 = 2208.
    big(4 + frames * 2, 8);
    big(0, 4); // edit count
    caf.append(frames * 2, '\0');
    return writeBytes(path, caf.data(), caf.size());
}

// Builds the tree as XML text and has the element converter turn it into the bytes to store. The
// id is the resource's number in the catalogue and picks the names that belong to this tree; with
// none, the root stands alone.
bool writeElementTree(const std::string& path, int id) {
    std::ostringstream xml;
    xml << "<BaseElement name=\"tree_" << id << "\" width=\"640\" height=\"960\">\n";
    for (const ElementNameInfo& name : ELEMENT_NAMES) {
        if (name.tree == id) {
            // The name goes in unescaped, so the constants must not contain characters that are
            // special in an XML attribute.
            xml << "  <BaseElement name=\"" << name.text << "\" width=\"10\" height=\"10\"/>\n";
        }
    }
    xml << "</BaseElement>\n";
    elementconvert::Result result = elementconvert::convertXmlText(xml.str(), false);
    if (!result.ok) {
        for (const std::string& p : result.problems) {
            std::fprintf(stderr, "make-test-bundle: tree %d: %s\n", id, p.c_str());
        }
        return false;
    }
    return writeBytes(path, result.bytes.data(), result.bytes.size());
}

// Texts 0 to 7 in English, German and French; text 3 has no German, text 5 only German, text 6 is empty in English.
bool writeStrings(const std::string& path) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings locales=\"en,de,fr,xx\">\n";
    for (int i = 0; i < 8; ++i) {
        xml << "  <text_" << i << ">";
        // The conditions leave a language out altogether, which differs from the empty <en/> of
        // text 6. Text 3 has en, fr and xx; text 5 has de alone.
        if (i != 5) {
            xml << (i == 6 ? "<en/>" : "<en>Text " + std::to_string(i) + "</en>");
        }
        if (i != 3) {
            xml << "<de>Text " << i << " (de)</de>";
        }
        if (i != 5) {
            xml << "<fr>Texte " << i << "</fr><xx>ignored</xx>";
        }
        xml << "</text_" << i << ">\n";
    }
    xml << "</strings>\n";
    const std::string text = xml.str();
    return writeBytes(path, text.data(), text.size());
}

// Reads the whole source into memory and hands it to writeBytes, so that a failed write is
// reported as for the other files.
bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make-test-bundle: %s is missing (package fonts-dejavu-core)\n", from.c_str());
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    return writeBytes(to, bytes.data(), bytes.size());
}

// True means the run may go on, also when the entry needs no file; false makes main stop. Only
// images are remembered by name, so another path that occurs twice is simply written again.
bool writeEntry(const std::string& dir, int id, const ResEntry& entry) {
    if (!entry.path) {
        return true; // the placeholder
    }
    const std::string name = entry.path->getUtf8();
    const std::string path = dir + "/" + name;
    switch (entry.type) {
    case RES_TYPE_IMAGE:
        return writeImage(dir, entry);
    case RES_TYPE_SOUND:
    case RES_TYPE_MUSIC:
    case RES_TYPE_SOUND_ALT:
        return writeSound(path);
    case RES_TYPE_ELEMENT:
        return writeElementTree(path, id);
    case RES_TYPE_STRINGS:
        return writeStrings(path);
    case RES_TYPE_BINARY:
        if (endsWith(name, ".ttf") || endsWith(name, ".otf")) {
            return copyFile(kFontFile, path);
        }
        return writeBytes(path, "not a movie", 11);
    default:
        return true; // fonts have no file of their own
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-test-bundle OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const ResRecord* rows = resData();
    for (int id = 0; id < RES_COUNT; ++id) {
        for (int v = 0; v < rows[id].count; ++v) {
            // Stops at the first failure and leaves the files written so far in place. The message
            // adds the resource number, which matters for the writers that return false without
            // printing anything.
            if (!writeEntry(dir, id, rows[id].entries[v])) {
                std::fprintf(stderr, "make-test-bundle: resource %d could not be written\n", id);
                return 1;
            }
        }
    }
    return 0;
}
