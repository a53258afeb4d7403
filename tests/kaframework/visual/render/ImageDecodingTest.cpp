/*
 * Runs the image decoders over fixture files and compares the pixels with pattern functions that
 * compute the expected colour at a position. Signature detection comes first, then PNG, JPEG,
 * WebP, DDS, PVR and raw files, and last the check that a file is an image. Refusals are tested by
 * altering a copy of a good fixture, or by choosing an unsupported one, and often by looking for
 * the reason in a captured log. Channel order differs by decoder: PNG and WebP pixels are compared
 * as blue, green, red, alpha, JPEG pixels as red, green, blue, alpha.
 */
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/ImagePatterns.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace brixtest::patterns;
using KaNative::ImageChecker;
using rendertest::fixture;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    KaNative::FileManager::writeBytes(bytes.data(), bytes.size(), path);
}

// Passes the exact byte count along, so a shortened vector also tests that detection respects the
// end of the data.
int format(const std::vector<uint8_t>& bytes) {
    return ImageChecker::getImageFormat(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The length is a minimum: shorter lists are padded with zeros, longer ones are never cut.
// bytesOf({0}, 64) gives 64 zero bytes, while the default of 0 leaves the list as it is.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values, size_t length = 0) {
    std::vector<uint8_t> b;
    for (int v : values) {
        b.push_back(static_cast<uint8_t>(v));
    }
    if (b.size() < length) {
        b.resize(length, 0);
    }
    return b;
}

// The PVR tag sits at bytes 44 to 47, so 48 bytes are the least that can hold it, and dropping one
// cuts the tag. The two RIFF files agree in their first eight bytes; only the type at byte 8 tells
// WebP from the other.
TEST(ImageSignature, RecognisesEachFormatByItsFirstBytesAndRefusesTheRest) {
    std::vector<uint8_t> pvr(48, 0);
    std::memcpy(pvr.data() + 44, "PVR!", 4);
    std::vector<uint8_t> webp = bytesOf({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
    std::vector<uint8_t> riff = bytesOf({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    } cases[] = {
        {"PNG", bytesOf({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}), ImageChecker::IMAGE_FORMAT_PNG},
        {"PNG cut short", bytesOf({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a}), ImageChecker::IMAGE_FORMAT_UNKNOWN},
        {"JFIF", bytesOf({0xff, 0xd8, 0xff, 0xe0}), ImageChecker::IMAGE_FORMAT_JPEG},
        {"Exif", bytesOf({0xff, 0xd8, 0xff, 0xe1}), ImageChecker::IMAGE_FORMAT_JPEG},
        {"SPIFF", bytesOf({0xff, 0xd8, 0xff, 0xe8}), ImageChecker::IMAGE_FORMAT_JPEG},
        {"JPEG starting with its tables", bytesOf({0xff, 0xd8, 0xff, 0xdb}), ImageChecker::IMAGE_FORMAT_JPEG},
        {"JPEG with another block first", bytesOf({0xff, 0xd8, 0xff, 0xe2}), ImageChecker::IMAGE_FORMAT_UNKNOWN},
        {"raw", bytesOf({0xbd, 0x07}), ImageChecker::IMAGE_FORMAT_RAW},
        {"DDS", bytesOf({'D', 'D', 'S', ' '}), ImageChecker::IMAGE_FORMAT_DDS},
        {"PVR", pvr, ImageChecker::IMAGE_FORMAT_PVR},
        {"PVR tag past the end", std::vector<uint8_t>(pvr.begin(), pvr.end() - 1), ImageChecker::IMAGE_FORMAT_UNKNOWN},
        {"WebP", webp, ImageChecker::IMAGE_FORMAT_WEBP},
        {"another RIFF", riff, ImageChecker::IMAGE_FORMAT_UNKNOWN},
        // Anything else used to go to the raw reader unchecked.
        {"first byte zero", bytesOf({0}, 64), ImageChecker::IMAGE_FORMAT_UNKNOWN},
        {"text", bytesOf({'h', 'e', 'l', 'l', 'o'}), ImageChecker::IMAGE_FORMAT_UNKNOWN},
        {"nothing", {}, ImageChecker::IMAGE_FORMAT_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.bytes), c.expected) << c.what;
    }
    // A null pointer with a length above zero must be turned down before any byte is read.
    EXPECT_EQ(ImageChecker::getImageFormat(nullptr, 10), ImageChecker::IMAGE_FORMAT_UNKNOWN);
}

// Names the rule that gives a fixture's pixels, not its encoding, so files that differ only in
// filter or compression share one value.
enum class Expect { Rgba, Rgb, GreyAlpha, Palette1, Palette2, Palette4, Palette8, Palette4Trns };

// Recomputes the pixel a fixture should hold at x, y. The palette kinds differ in how many entries
// the index may use: 2, 4, 16 or 256 for 1, 2, 4 or 8 bits. A new enumerator needs a case here, or
// it falls through to the empty colour at the end.
brixtest::patterns::RGBA expected(Expect kind, int x, int y) {
    switch (kind) {
    case Expect::Rgba:
        return colourWithAlpha(x, y);
    case Expect::Rgb:
        return colour(x, y);
    case Expect::GreyAlpha:
        return {grey(x, y), grey(x, y), grey(x, y), alpha(x, y)};
    case Expect::Palette1:
        return paletteEntry(paletteIndex(x, y, 2));
    case Expect::Palette2:
        return paletteEntry(paletteIndex(x, y, 4));
    case Expect::Palette4:
        return paletteEntry(paletteIndex(x, y, 16));
    case Expect::Palette8:
        return paletteEntry(paletteIndex(x, y, 256));
    // Only the first three palette entries take their alpha from kTrns. Index 2 uses kTrns[2],
    // while index 3 and above are opaque, as PNG defines for entries that the tRNS chunk does not
    // reach.
    case Expect::Palette4Trns: {
        const int i = paletteIndex(x, y, 16);
        RGBA c = paletteEntry(i);
        c.a = i < 3 ? kTrns[i] : 255;
        return c;
    }
    }
    return {};
}

// The rgba8 files are all compared with the same picture, so a failure in just one of them points
// to its filter, block kind or chunk split rather than to the pixel conversion.
TEST(PngDecoder, DecodesEveryColourTypeDepthFilterAndBlockKind) {
    const struct {
        const char* file;
        Expect kind;
    } cases[] = {
        {"rgba8.png", Expect::Rgba},
        {"rgba8_filter0.png", Expect::Rgba},
        {"rgba8_filter1.png", Expect::Rgba},
        {"rgba8_filter2.png", Expect::Rgba},
        {"rgba8_filter3.png", Expect::Rgba},
        {"rgba8_filter4.png", Expect::Rgba},
        {"rgba8_stored.png", Expect::Rgba},
        {"rgba8_fixed.png", Expect::Rgba},
        {"rgba8_idats.png", Expect::Rgba},
        {"rgb8.png", Expect::Rgb},
        {"grey_alpha8.png", Expect::GreyAlpha},
        {"palette1.png", Expect::Palette1},
        {"palette2.png", Expect::Palette2},
        {"palette4.png", Expect::Palette4},
        {"palette8.png", Expect::Palette8},
        {"palette4_trns.png", Expect::Palette4Trns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = fixture(c.file);
        // An empty fixture stops the test here, so a file that could not be loaded is not mistaken
        // for a decoder failure.
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<PngImage> image = PngDecoder().DecodeImage(bytes.data(), bytes.size());
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, kWidth);
        ASSERT_EQ(image->height, kHeight);
        // Mismatches are counted and checked once per file, so a broken decoder gives one failure
        // with a total instead of one for each pixel.
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Rows are packed without padding, four bytes a pixel: x = 3, y = 2 starts at (2 *
                // kWidth + 3) * 4. The comparison below takes byte 0 as blue and byte 2 as red.
                const uint8_t* p = &image->pixels[(size_t(y) * kWidth + x) * 4];
                RGBA e = expected(c.kind, x, y);
                if (p[0] != e.b || p[1] != e.g || p[2] != e.r || p[3] != e.a) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Guards the fixture itself: if it were regenerated with a single IDAT, the decoding test would
// still pass but no longer cover data split over chunks.
TEST(PngDecoder, TheSplitStreamFixtureReallyHasSeveralIdats) {
    std::vector<uint8_t> bytes = fixture("rgba8_idats.png");
    int idats = 0;
    // Writing the bound as i + 4 <= size keeps the four byte window inside the data and avoids the
    // unsigned wrap that size - 4 would give for a file under four bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        idats += std::memcmp(&bytes[i], "IDAT", 4) == 0;
    }
    EXPECT_GE(idats, 2);
}

// Each file is a PNG with one property the decoder does not take: plain grey, 16 bits a channel or
// interlacing. Both the common prefix and the particular value must be logged, so a refusal for
// some other reason does not pass.
TEST(PngDecoder, RefusesWhatItDoesNotReadWithTheReasonLogged) {
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"grey8.png", "colortype = 0"},
        {"rgba16.png", "bitDepth = 16"},
        {"rgba8_interlaced.png", "interMeth = 1"},
    };
    for (const auto& c : cases) {
        // A new capture for each file keeps one file's message from satisfying the check for the
        // next.
        brixtest::LogCapture log;
        std::vector<uint8_t> bytes = fixture(c.file);
        EXPECT_EQ(PngDecoder().DecodeImage(bytes.data(), bytes.size()), nullptr) << c.file;
        EXPECT_TRUE(log.contains("Wrong png type:")) << c.file;
        EXPECT_TRUE(log.contains(c.reason)) << c.file;
    }
    brixtest::LogCapture log;
    std::vector<uint8_t> notPng = fixture("colour.jpg");
    EXPECT_EQ(PngDecoder().DecodeImage(notPng.data(), notPng.size()), nullptr);
    EXPECT_TRUE(log.contains("PNG signature is not valid"));
}

TEST(PngDecoder, NeedsTheHeaderAndTheDataChunksAndAPaletteForPaletteImages) {
    std::vector<uint8_t> png = fixture("palette4.png");
    // Renaming a chunk hides it from the decoder.
    auto without = [&](const char* type) {
        std::vector<uint8_t> copy = png;
        // Starts after the eight byte PNG signature. Every match is renamed, so a file with
        // several IDAT chunks would lose them all; IDAT becomes xDAT with lengths and positions
        // unchanged.
        for (size_t i = 8; i + 4 <= copy.size(); ++i) {
            if (std::memcmp(&copy[i], type, 4) == 0) {
                copy[i] = 'x';
            }
        }
        return copy;
    };
    brixtest::LogCapture log;
    for (const char* type : {"IHDR", "IDAT"}) {
        std::vector<uint8_t> bytes = without(type);
        EXPECT_EQ(PngDecoder().DecodeImage(bytes.data(), bytes.size()), nullptr) << type;
    }
    EXPECT_TRUE(log.contains("Missing required chunks"));
    // The header and data chunks are still there in this copy, so the decoder gets past the
    // required chunks check and has to notice the missing palette by itself.
    std::vector<uint8_t> noPalette = without("PLTE");
    EXPECT_EQ(PngDecoder().DecodeImage(noPalette.data(), noPalette.size()), nullptr);
    EXPECT_TRUE(log.contains("without a PLTE"));
}

// Two different limits are tested in turn: first a size that is acceptable as such but far too
// large for the data present, then a width that is out of range whatever the data.
TEST(PngDecoder, RefusesAHugeHeaderBeforeAllocatingForIt) {
    std::vector<uint8_t> png = fixture("rgba8.png");
    // IHDR width and height at offsets 16 and 20: claim 4000 x 4000 over the same few hundred bytes of data.
    for (size_t at : {size_t(16), size_t(20)}) {
        png[at] = 0;
        png[at + 1] = 0;
        png[at + 2] = 0x0f;
        png[at + 3] = 0xa0;
    }
    brixtest::LogCapture log;
    EXPECT_EQ(PngDecoder().DecodeImage(png.data(), png.size()), nullptr);
    EXPECT_TRUE(log.contains("cannot hold"));
    // Only the top byte of the width changes, giving 0x7f000fa0, or 2,130,710,432 pixels. At four
    // bytes each, a single row would already overflow 32 bits.
    png[16] = 0x7f;
    EXPECT_EQ(PngDecoder().DecodeImage(png.data(), png.size()), nullptr);
    EXPECT_TRUE(log.contains("outside the supported sizes"));
}

// Every decodable fixture, cut short and with bytes changed: no crash, no read out of bounds (the sanitizers
// watch), and a cut inside the picture's data always fails.
TEST(ImageDecoding, TruncatedAndCorruptedFixturesFailCleanly) {
    const char* files[] = {"rgba8.png",      "rgb8.png",         "grey_alpha8.png", "palette1.png", "palette4_trns.png",
                           "palette8.png",   "rgba8_stored.png", "rgba8_fixed.png", "colour.jpg",   "grey.jpg",
                           "colour_dqt.jpg", "lossless.webp",    "lossy.webp",      "dxt1.dds",     "dxt3.dds",
                           "dxt5.dds",       "pvrtc4.pvr",       "pvrtc2.pvr",      "rgba.raw",     "rgb565.raw",
                           "a8.raw"};
    brixtest::LogCapture quiet;
    // The fixed seed makes each run damage the same bytes, so a failure can be repeated. The state
    // carries on from file to file, so inserting or reordering fixtures changes the damage done to
    // those that follow.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of a generator with a power of two modulus repeat after very few steps,
        // so they are dropped before the callers take remainders.
        return seed >> 8;
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = fixture(file);
        // The intact file has to pass first, otherwise the refusals of its shortened copies would
        // prove nothing.
        ASSERT_TRUE(ImageChecker::isImage(KaData::dataWithBytes(bytes.data(), static_cast<int>(bytes.size()))));
        for (double cut : {0.1, 0.3, 0.6}) {
            std::vector<uint8_t> shortened(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * cut));
            EXPECT_FALSE(
                ImageChecker::isImage(KaData::dataWithBytes(shortened.data(), static_cast<int>(shortened.size()))))
                << "cut at " << cut;
        }
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> changed = bytes;
            // One to four changes a round. The XOR value below lies between 1 and 255 and never 0,
            // so each step really alters its byte, though a later step may hit the same one again.
            const int flips = 1 + static_cast<int>(next() % 4);
            for (int f = 0; f < flips; ++f) {
                changed[next() % changed.size()] ^= static_cast<uint8_t>(1 + next() % 255);
            }
            // The result is ignored on purpose: a changed byte may still leave a decodable
            // picture. What counts is that the call returns without a memory error.
            ImageChecker::isImage(KaData::dataWithBytes(changed.data(), static_cast<int>(changed.size())));
        }
    }
}

TEST(JpegDecoding, ColourGreyAndTablesFirstFilesDecodeToTheirBlocks) {
    ImageDecoding::DecodedPicture colour, grey, dqt;
    std::vector<uint8_t> colourBytes = fixture("colour.jpg"), greyBytes = fixture("grey.jpg"),
                         dqtBytes = fixture("colour_dqt.jpg");
    ASSERT_TRUE(ImageDecoding::decodeJpeg(colourBytes.data(), colourBytes.size(), colour));
    ASSERT_TRUE(ImageDecoding::decodeJpeg(greyBytes.data(), greyBytes.size(), grey));
    ASSERT_EQ(format(dqtBytes), ImageChecker::IMAGE_FORMAT_JPEG);
    ASSERT_TRUE(ImageDecoding::decodeJpeg(dqtBytes.data(), dqtBytes.size(), dqt));
    // Exact equality is asked for, without a tolerance: starting the file with its tables must not
    // alter one decoded byte.
    EXPECT_EQ(dqt.pixels, colour.pixels);
    ASSERT_EQ(colour.width, kJpegWidth);
    ASSERT_EQ(colour.height, kJpegHeight);
    EXPECT_EQ(colour.format, kTexture2DPixelFormat_RGBA8888);
    for (int by = 0; by < kJpegHeight / 8; ++by) {
        for (int bx = 0; bx < kJpegWidth / 8; ++bx) {
            // Samples the pixel at offset 4, 4 of each 8 x 8 block, away from the edges where
            // neighbouring blocks could bleed in. Block bx = 2, by = 1 is read at column 20, row
            // 12. The tolerances below allow for JPEG's loss.
            const size_t at = (size_t(by * 8 + 4) * kJpegWidth + size_t(bx * 8 + 4)) * 4;
            RGBA e = jpegBlock(bx, by);
            EXPECT_NEAR(colour.pixels[at], e.r, 6);
            EXPECT_NEAR(colour.pixels[at + 1], e.g, 6);
            EXPECT_NEAR(colour.pixels[at + 2], e.b, 6);
            EXPECT_EQ(colour.pixels[at + 3], 255);
            const uint8_t g = jpegGreyBlock(bx, by);
            EXPECT_NEAR(grey.pixels[at], g, 3);
            // Grey files come out as four bytes a pixel too, with the one value repeated in red,
            // green and blue and full alpha.
            EXPECT_EQ(grey.pixels[at], grey.pixels[at + 1]);
            EXPECT_EQ(grey.pixels[at], grey.pixels[at + 2]);
            EXPECT_EQ(grey.pixels[at + 3], 255);
        }
    }
}

// The library makes up whatever the data lacks, as large as the header claims: a picture whose data ends early,
// with or without its end marker, is refused at the first sign of it, never padded with grey.
TEST(JpegDecoding, AFileWhoseDataEndsEarlyIsRefusedNotPaddedWithGrey) {
    std::vector<uint8_t> cut = fixture("colour.jpg");
    ASSERT_GT(cut.size(), 100u);
    // Removes the file's tail, including its end marker. The size check above keeps the
    // subtraction inside the vector and leaves more than 60 bytes to decode.
    cut.erase(cut.end() - 40, cut.end());
    std::vector<uint8_t> cutWithEnd = cut;
    // ff d9 is the JPEG end marker. With it back in place the file ends formally, so only the
    // missing picture data can give it away.
    cutWithEnd.push_back(0xff);
    cutWithEnd.push_back(0xd9);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut short", cut},
        {"cut short, then an end marker", cutWithEnd},
        // 180 bytes that claim 8192 x 2048 grey pixels: a found slow input, once taken as a picture.
        {"a tiny file claiming a huge picture", fixture("declares_8192x2048.jpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        ImageDecoding::DecodedPicture picture;
        {
            // The inner block ends this capture before the next one is created further down.
            brixtest::LogCapture log;
            EXPECT_FALSE(ImageDecoding::decodeJpeg(c.bytes.data(), c.bytes.size(), picture));
            // The last line is the end of the data, taken as the error that stopped the decode: nothing went on
            // after it (a header warning may come before).
            ASSERT_FALSE(log.lines().empty());
            const std::string last = log.lines().back();
            EXPECT_EQ(0u, last.find("JPEG: ")) << last;
            // Leaving out the first letter lets the text match with either a capital or a small p.
            EXPECT_NE(std::string::npos, last.find("remature end")) << last;
        }
        // A refusal must also leave the output untouched: no partial rows and no size from the
        // header that a caller might use.
        EXPECT_TRUE(picture.pixels.empty());
        EXPECT_EQ(0, picture.width);
        brixtest::LogCapture quiet;
        EXPECT_FALSE(ImageChecker::isImage(KaData::dataWithBytes(c.bytes.data(), static_cast<int>(c.bytes.size()))));
    }
}

TEST(WebpDecoding, LosslessIsExactAndLossyIsClose) {
    std::vector<uint8_t> lossless = fixture("lossless.webp"), lossy = fixture("lossy.webp");
    ImageDecoding::DecodedPicture exact, close;
    ASSERT_TRUE(ImageDecoding::decodeWebp(lossless.data(), lossless.size(), exact));
    ASSERT_EQ(exact.width, kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &exact.pixels[(size_t(y) * kWidth + x) * 4];
            RGBA e = colourWithAlpha(x, y);
            // Alpha is compared at every texel, transparent ones included, since the exception
            // below concerns colour only.
            ASSERT_EQ(p[3], e.a);
            if (e.a != 0) {
                // Fully transparent texels may have their colour dropped by the encoder.
                EXPECT_EQ(p[0], e.b);
                EXPECT_EQ(p[1], e.g);
                EXPECT_EQ(p[2], e.r);
            }
        }
    }
    ASSERT_TRUE(ImageDecoding::decodeWebp(lossy.data(), lossy.size(), close));
    // Pixel 12, 12 is the middle of block 1, 1, because 1 * 8 + 4 = 12. The expected colour is
    // that of the JPEG pattern, but the bytes are compared with blue first.
    const size_t at = (size_t(12) * kJpegWidth + 12) * 4;
    RGBA e = jpegBlock(1, 1);
    EXPECT_NEAR(close.pixels[at], e.b, 8);
    EXPECT_NEAR(close.pixels[at + 1], e.g, 8);
    EXPECT_NEAR(close.pixels[at + 2], e.r, 8);
}

// An 8 x 8 picture is 2 x 2 blocks of 4 x 4 texels. DXT1 uses 8 bytes a block, hence 32; DXT3 and
// DXT5 use 16, hence 64. An exact size also shows that no smaller levels were appended.
TEST(DdsDecoding, ReadsTheTopLevelOfEachDxtKind) {
    const struct {
        const char* file;
        Texture2DPixelFormat format;
        size_t bytes;
    } cases[] = {{"dxt1.dds", kTexture2DPixelFormat_DXT1, 32},
                 {"dxt3.dds", kTexture2DPixelFormat_DXT3, 64},
                 {"dxt5.dds", kTexture2DPixelFormat_DXT5, 64}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = fixture(c.file);
        ImageDecoding::DecodedPicture picture;
        ASSERT_TRUE(ImageDecoding::decodeDds(bytes.data(), bytes.size(), picture)) << c.file;
        EXPECT_EQ(picture.format, c.format);
        EXPECT_EQ(picture.width, 8);
        EXPECT_EQ(picture.height, 8);
        EXPECT_EQ(picture.pixels.size(), c.bytes);
    }
}

TEST(DdsDecoding, RefusesOtherFourCcsWrongHeadersAndShortData) {
    std::vector<uint8_t> bytes = fixture("dxt1.dds");
    ImageDecoding::DecodedPicture picture;
    brixtest::LogCapture log;
    std::vector<uint8_t> other = bytes;
    // The four character code is at byte 84 of the file. The log check makes sure that the code
    // itself caused the refusal.
    std::memcpy(other.data() + 84, "ATI2", 4);
    EXPECT_FALSE(ImageDecoding::decodeDds(other.data(), other.size(), picture));
    EXPECT_TRUE(log.contains("'ATI2' is not DXT1-5"));
    std::vector<uint8_t> header = bytes;
    // Byte 4 starts the header's own size field, which must be 124 in a DDS file.
    header[4] = 100;
    EXPECT_FALSE(ImageDecoding::decodeDds(header.data(), header.size(), picture));
    std::vector<uint8_t> bigger = bytes;
    // Byte 16 is the low byte of the width. At 16 x 8 DXT1 needs 4 x 2 blocks, or 64 bytes, twice
    // what the 8 x 8 level takes.
    bigger[16] = 16;
    EXPECT_FALSE(ImageDecoding::decodeDds(bigger.data(), bigger.size(), picture)) << "16 wide needs more blocks";
}

// The four texels of each file lie in four different blocks, so a mistake in block order shows as
// well as one in the colours. Blended values are rounded down: 170 and 85 are two thirds and one
// third of 255, and the alpha 218 is six sevenths of it. The DXT3 alphas 136 and 68 are the four
// bit values 8 and 4 times 17.
TEST(DxtDecoding, BlocksDecodeToTheColoursGlSamples) {
    struct Texel {
        int x, y;
        int r, g, b, a;
    };
    const struct {
        const char* file;
        Texture2DPixelFormat format;
        std::vector<Texel> texels;
    } cases[] = {
        {"dxt1.dds",
         kTexture2DPixelFormat_DXT1,
         {{1, 1, 255, 0, 0, 255}, {5, 1, 0, 0, 255, 255}, {1, 5, 170, 0, 85, 255}, {5, 5, 0, 0, 0, 255}}},
        {"dxt3.dds",
         kTexture2DPixelFormat_DXT3,
         {{1, 1, 0, 255, 0, 255}, {5, 1, 255, 255, 255, 136}, {1, 5, 255, 0, 0, 0}, {5, 5, 0, 0, 255, 68}}},
        {"dxt5.dds",
         kTexture2DPixelFormat_DXT5,
         {{1, 1, 255, 255, 255, 255},
          {5, 1, 255, 255, 255, 0},
          {1, 5, 255, 255, 255, 218},
          {5, 5, 255, 255, 255, 255}}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = fixture(c.file);
        std::vector<uint8_t> rgba;
        // The blocks start after 128 bytes: the 4 byte magic and the 124 byte header. Unlike
        // decodeDds, this call gets bare block data and has to be told format and size.
        ASSERT_TRUE(ImageDecoding::decodeDxtToRgba(c.format, bytes.data() + 128, bytes.size() - 128, 8, 8, rgba));
        for (const Texel& t : c.texels) {
            const uint8_t* p = &rgba[(size_t(t.y) * 8 + t.x) * 4];
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{t.r, t.g, t.b, t.a}))
                << c.file << " texel " << t.x << "," << t.y;
        }
    }
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> bytes = fixture("dxt1.dds");
    // 31 bytes is one short of the four DXT1 blocks an 8 x 8 picture needs, so this checks the
    // exact limit.
    EXPECT_FALSE(ImageDecoding::decodeDxtToRgba(kTexture2DPixelFormat_DXT1, bytes.data() + 128, 31, 8, 8, rgba));
}

// 32 bytes at 4 bits a pixel and 16 bytes at 2 bits both make 64 pixels.
TEST(PvrDecoding, ReadsPvrtcAndRefusesOtherKindsAndSizes) {
    ImageDecoding::DecodedPicture picture;
    std::vector<uint8_t> four = fixture("pvrtc4.pvr"), two = fixture("pvrtc2.pvr");
    ASSERT_TRUE(ImageDecoding::decodePvr(four.data(), four.size(), picture));
    EXPECT_EQ(picture.format, kTexture2DPixelFormat_PVRTC4);
    EXPECT_EQ(picture.pixels.size(), 32u);
    ASSERT_TRUE(ImageDecoding::decodePvr(two.data(), two.size(), picture));
    EXPECT_EQ(picture.format, kTexture2DPixelFormat_PVRTC2);
    EXPECT_EQ(picture.pixels.size(), 16u);

    brixtest::LogCapture log;
    std::vector<uint8_t> rgba = four;
    // In the old PVR header byte 24 holds the bits per pixel, byte 8 the width and byte 0 the
    // header's length. The three copies below each spoil one of them: 32 bits is not PVRTC, 12 is
    // not a power of two, and 200 is not the length of this header.
    rgba[24] = 32;
    EXPECT_FALSE(ImageDecoding::decodePvr(rgba.data(), rgba.size(), picture));
    std::vector<uint8_t> odd = four;
    odd[8] = 12;
    EXPECT_FALSE(ImageDecoding::decodePvr(odd.data(), odd.size(), picture));
    std::vector<uint8_t> header = four;
    header[0] = 200;
    EXPECT_FALSE(ImageDecoding::decodePvr(header.data(), header.size(), picture));
}

// Builds the pixel bytes a raw fixture should decode to. Index 0 is four bytes a pixel and 1 is 16
// bit colour; any other index yields one alpha byte, so only 4 is asked for besides those two.
std::vector<uint8_t> rawPattern(int index) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            RGBA c = colour(x, y);
            if (index == 0) {
                pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
            } else if (index == 1) {
                // Keeps the top 5, 6 and 5 bits of red, green and blue, then stores the low byte
                // first. Red 255, green 128, blue 8 gives 31, 32 and 1, packed as 0xfc01 and
                // stored as 01 fc.
                const uint16_t v = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
                pixels.insert(pixels.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
            } else {
                pixels.push_back(alpha(x, y));
            }
        }
    }
    return pixels;
}

TEST(RawImage, PixelsComeBackAsStoredInTheirFormat) {
    const struct {
        const char* file;
        int index;
    } cases[] = {{"rgba.raw", 0}, {"rgb565.raw", 1}, {"a8.raw", 4}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = fixture(c.file);
        ImageDecoding::DecodedPicture picture;
        ASSERT_TRUE(ImageDecoding::decodeRaw(bytes.data(), bytes.size(), nullptr, picture)) << c.file;
        // The index in the file is also the numeric value of the pixel format, so renumbering that
        // enum would change how stored files are read.
        EXPECT_EQ(picture.format, static_cast<Texture2DPixelFormat>(c.index));
        EXPECT_EQ(picture.width, kWidth);
        EXPECT_EQ(picture.pixels, rawPattern(c.index)) << c.file;
    }
}

// Round trip for indexes 0 to 4, covering the formats that have no stored fixture. Encoding the
// same pixels twice must give identical files.
TEST(RawImage, WrittenFilesReadBackInEveryFormatAndNeverVary) {
    for (int index = 0; index <= 4; ++index) {
        const int bpp = ImageDecoding::rawBytesPerPixel(index);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * size_t(bpp));
        for (size_t i = 0; i < pixels.size(); ++i) {
            // 37 is odd, so the low byte takes all 256 values before it repeats, and adding the
            // index makes each format's data differ. With index 0, i = 7 gives 259, stored as 3.
            pixels[i] = static_cast<uint8_t>(i * 37 + index);
        }
        const std::vector<uint8_t> file = ImageDecoding::encodeRaw(pixels.data(), kWidth, kHeight, index, 9);
        ImageDecoding::DecodedPicture picture;
        ASSERT_TRUE(ImageDecoding::decodeRaw(file.data(), file.size(), nullptr, picture)) << index;
        EXPECT_EQ(picture.format, static_cast<Texture2DPixelFormat>(index));
        EXPECT_EQ(picture.width, kWidth);
        EXPECT_EQ(picture.height, kHeight);
        EXPECT_EQ(picture.pixels, pixels) << index;
        EXPECT_EQ(file, ImageDecoding::encodeRaw(pixels.data(), kWidth, kHeight, index, 9)) << index;
    }
    // The stored fixture's pixels give a file that reads back to them.
    const std::vector<uint8_t> pattern = rawPattern(1);
    // No level is passed here, so this also covers the encoder's default, while the loop above
    // uses 9. The bytes are not compared with the stored fixture; only the pixels must match.
    const std::vector<uint8_t> file = ImageDecoding::encodeRaw(pattern.data(), kWidth, kHeight, 1);
    ImageDecoding::DecodedPicture picture;
    ASSERT_TRUE(ImageDecoding::decodeRaw(file.data(), file.size(), nullptr, picture));
    EXPECT_EQ(picture.pixels, pattern);
}

// An empty result is the encoder's sign of failure. The buffer holds just 4 x 4 pixels of four
// bytes, so the row 65536 wide must be refused before its pixels are read: they would take 262,144
// bytes.
TEST(RawImage, NothingIsWrittenForAPictureTheFormatCannotHold) {
    const std::vector<uint8_t> pixels(16 * 4);
    const struct {
        const char* what;
        const uint8_t* pixels;
        int width, height, index, level;
    } cases[] = {
        {"format index 5", pixels.data(), 4, 4, 5, -1},
        {"negative index", pixels.data(), 4, 4, -1, -1},
        {"width above 65535", pixels.data(), 65536, 1, 0, -1},
        {"negative height", pixels.data(), 4, -1, 0, -1},
        {"no pixels", nullptr, 4, 4, 0, -1},
        {"level 10", pixels.data(), 4, 4, 0, 10},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ImageDecoding::encodeRaw(c.pixels, c.width, c.height, c.index, c.level).empty()) << c.what;
    }
}

// The caller supplies only the first file's bytes; the function from rawPartFiles fetches the rest
// by adding a number to the path. Other raw tests pass nullptr there because their stream is
// complete in one file.
TEST(RawImage, TheStreamContinuesInNumberedPartFiles) {
    std::vector<uint8_t> head = fixture("parts.raw");
    ImageDecoding::DecodedPicture picture;
    ASSERT_TRUE(ImageDecoding::decodeRaw(
        head.data(), head.size(), ImageDecoding::rawPartFiles(brixtest::fixturePath("images/parts.raw")), picture));
    EXPECT_EQ(picture.pixels, rawPattern(0));
}

TEST(RawImage, AMissingPartEndsTheReadWithAFailure) {
    // Works on copies in the temporary home, where part 2 can be left out at first and written
    // later without touching the fixtures.
    const std::string path = brixtest::homePath("picture.raw");
    writeFile(path, fixture("parts.raw"));
    writeFile(path + "1", fixture("parts.raw1"));
    std::vector<uint8_t> head = fixture("parts.raw");
    ImageDecoding::DecodedPicture picture;
    brixtest::LogCapture log;
    EXPECT_FALSE(ImageDecoding::decodeRaw(head.data(), head.size(), ImageDecoding::rawPartFiles(path), picture));
    EXPECT_TRUE(log.contains("part 2 is missing"));

    // With the last part longer than the stream the rest is ignored.
    std::vector<uint8_t> last = fixture("parts.raw2");
    // The 100 added bytes lie beyond the end of the stream. They are reported in the log but must
    // not change the pixels or fail the read.
    last.insert(last.end(), 100, 0xAB);
    writeFile(path + "2", last);
    EXPECT_TRUE(ImageDecoding::decodeRaw(head.data(), head.size(), ImageDecoding::rawPartFiles(path), picture));
    EXPECT_EQ(picture.pixels, rawPattern(0));
    EXPECT_TRUE(log.contains("past the stream's end"));
}

// Every copy starts from the intact bytes, so each refusal comes from one spoiled place and not
// from damage left by an earlier step.
TEST(RawImage, HeadersThatDoNotAddUpAreRefused) {
    std::vector<uint8_t> bytes = fixture("rgba.raw");
    ImageDecoding::DecodedPicture picture;
    brixtest::LogCapture log;
    std::vector<uint8_t> index = bytes;
    index[6] = 5;
    EXPECT_FALSE(ImageDecoding::decodeRaw(index.data(), index.size(), nullptr, picture));
    EXPECT_TRUE(log.contains("index 5"));
    std::vector<uint8_t> unpacked = bytes;
    // XOR with 4 flips one bit, so the byte differs from the original whatever the fixture holds
    // there. Writing a constant could leave it unchanged.
    unpacked[7] ^= 4;
    EXPECT_FALSE(ImageDecoding::decodeRaw(unpacked.data(), unpacked.size(), nullptr, picture));
    std::vector<uint8_t> packed = bytes;
    packed[11] = packed[12] = packed[13] = 0;
    packed[14] = 0;
    EXPECT_FALSE(ImageDecoding::decodeRaw(packed.data(), packed.size(), nullptr, picture));
    std::vector<uint8_t> stream = bytes;
    stream[30] ^= 0xff;
    EXPECT_FALSE(ImageDecoding::decodeRaw(stream.data(), stream.size(), nullptr, picture));
}

TEST(ImageChecker, AFileIsAnImageWhenItDecodes) {
    EXPECT_TRUE(ImageChecker::isImage(rendertest::fixtureString("rgba8.png")));
    // Passing this file by path matters: its stream goes on in numbered parts, which can only be
    // found from the name.
    EXPECT_TRUE(ImageChecker::isImage(rendertest::fixtureString("parts.raw")));
    const std::string text = brixtest::homePath("notes.txt");
    writeFile(text, {'h', 'i', '\n'});
    EXPECT_FALSE(ImageChecker::isImage(KaString::createWithUtf8(text.c_str())));
    EXPECT_FALSE(ImageChecker::isImage(KaString::createWithUtf8(brixtest::homePath("missing.png").c_str())));
    // The cast picks the overload that takes data; a bare nullptr would fit the string overload
    // just as well.
    EXPECT_FALSE(ImageChecker::isImage(static_cast<KaData*>(nullptr)));
}

} // namespace
