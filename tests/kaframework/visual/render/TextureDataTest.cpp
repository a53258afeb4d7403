// Texture2D without GL: conversions, padding, sizes, quads, the live-texture list. Nothing here is uploaded.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/ImagePatterns.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace brixtest::patterns;
using rendertest::fixture;
using rendertest::fixtureString;

// An autoreleased texture with a format but no pixels, so that a test can hand its own bytes
// straight to imageLoaded without a decoder or a file.
Texture2D* newTexture(Texture2DPixelFormat format) {
    Texture2D* t = Texture2D::allocAndAutorelease();
    t->prepareForInitialization();
    t->pixelFormat = format;
    return t;
}

// One blue, green, red, alpha source pixel through each conversion.
TEST(TextureConversion, PremultipliesAndPacksEachSixteenBitFormat) {
    // Third row worked through: red 200 x 100 / 255 = 78, green 39, blue 19, alpha 100, with
    // fractions cut. In 5-6-5 that is 78 >> 3 = 9, 39 >> 2 = 9 and 19 >> 3 = 2, packed as 0x4922.
    // In 4-4-4-4 the top nibbles 4, 2, 1 and 6 give 0x4216.
    const struct {
        uint8_t b, g, r, a;
        uint32_t rgba8888;
        uint16_t rgb565, rgba4444, rgb5a1;
    } cases[] = {
        // Opaque colours are kept as they are.
        {0, 128, 255, 255, 0xFF0080FFu, 0xFC00, 0xF80F, 0xFC01},
        // Blue at half alpha: premultiplied; the 5-5-5-1 alpha bit is clear below 193.
        {255, 0, 0, 128, 0x80800000u, 0x0010, 0x0088, 0x0020},
        {50, 100, 200, 100, 0x6413274Eu, 0x4922, 0x4216, 0x4904},
        {0, 0, 0, 0, 0x00000000u, 0x0000, 0x0000, 0x0000},
    };
    for (const auto& c : cases) {
        const uint8_t src[4] = {c.b, c.g, c.r, c.a};
        Texture2D* t = newTexture(kTexture2DPixelFormat_RGBA8888);
        // The first flag asks for conversion to the texture's format and the second for a buffer
        // of the texture's own.
        t->imageLoaded(src, 1, 1, true, true);
        uint32_t packed = 0;
        // The stored bytes run red, green, blue, alpha. Read as one little-endian word, alpha
        // becomes the top byte and red the lowest, as the expected values are written.
        std::memcpy(&packed, t->pixels, 4);
        EXPECT_EQ(packed, c.rgba8888) << std::hex << "pixel " << packed;
        const struct {
            Texture2DPixelFormat format;
            uint16_t expected;
        } sixteen[] = {{kTexture2DPixelFormat_RGB565, c.rgb565},
                       {kTexture2DPixelFormat_RGBA4444, c.rgba4444},
                       {kTexture2DPixelFormat_RGB5A1, c.rgb5a1}};
        for (const auto& f : sixteen) {
            Texture2D* t16 = newTexture(f.format);
            t16->imageLoaded(src, 1, 1, true, true);
            EXPECT_EQ(*static_cast<uint16_t*>(t16->pixels), f.expected)
                << std::hex << "format " << f.format << " of " << int(c.r) << "," << int(c.g) << "," << int(c.b) << ","
                << int(c.a);
            // One pixel is padded to 2 x 2, and four pixels of two bytes make 8.
            EXPECT_EQ(t16->byteSize, 8u) << "a 2 x 2 stored texture";
        }
    }
}

TEST(TextureConversion, OddPicturesArePaddedWithZerosToEvenSizes) {
    std::vector<uint8_t> src(3 * 5 * 4, 0xFF);
    Texture2D* t = newTexture(kTexture2DPixelFormat_RGBA8888);
    t->imageLoaded(src.data(), 3, 5, true, true);
    // The stored size becomes 4 x 6 while the drawn size stays 3 x 5, so the coordinates end at
    // 3/4 and 5/6, where the padding begins.
    t->calculateForQuickDrawing();
    EXPECT_EQ(t->width, 4u);
    EXPECT_EQ(t->height, 6u);
    EXPECT_FLOAT_EQ(t->maxS, 0.75f);
    EXPECT_FLOAT_EQ(t->maxT, 5.f / 6);
    EXPECT_FLOAT_EQ(t->drawWidth, 3);
    EXPECT_FLOAT_EQ(t->drawHeight, 5);
    const uint8_t* p = static_cast<const uint8_t*>(t->pixels);
    // The index is (row x stored width + column) x 4 + channel. Column 2 is the last one from the
    // source; the two checks below add 3 to read alpha in the added column and the added row.
    EXPECT_EQ(p[(0 * 4 + 2) * 4], 0xFF);
    EXPECT_EQ(p[(0 * 4 + 3) * 4 + 3], 0) << "the added column";
    EXPECT_EQ(p[(5 * 4 + 0) * 4 + 3], 0) << "the added row";
}

TEST(TextureConversion, CopiesWithoutConversionPadEachFormatsRows) {
    const struct {
        Texture2DPixelFormat format;
        int bytesPerPixel;
    } cases[] = {{kTexture2DPixelFormat_RGBA8888, 4},
                 {kTexture2DPixelFormat_RGB565, 2},
                 {kTexture2DPixelFormat_LA88, 2},
                 {kTexture2DPixelFormat_A8, 1},
                 {kTexture2DPixelFormat_L8, 1}};
    for (const auto& c : cases) {
        // Every source byte is 7, so a zero in the result can come from padding alone.
        std::vector<uint8_t> src(size_t(3) * 3 * c.bytesPerPixel, 7);
        Texture2D* t = newTexture(c.format);
        t->imageLoaded(src.data(), 3, 3, false, true);
        EXPECT_EQ(t->byteSize, 4u * 4 * c.bytesPerPixel) << c.format;
        const uint8_t* p = static_cast<const uint8_t*>(t->pixels);
        EXPECT_EQ(p[0], 7);
        // This is the fourth pixel of the first row. Copying the rows end to end, without the
        // wider stride, would put the second source row's 7 here.
        EXPECT_EQ(p[3 * c.bytesPerPixel], 0) << "padding column of format " << c.format;
    }
    // Without a copy the caller's (even-sized) buffer is kept and never freed here.
    std::vector<uint8_t> page(16, 9);
    Texture2D* t = newTexture(kTexture2DPixelFormat_L8);
    // The texture points straight at page, which therefore has to outlive any use of its pixels.
    t->imageLoaded(page.data(), 4, 4, false, false);
    EXPECT_EQ(t->pixels, page.data());
    EXPECT_FALSE(t->ownsPixels);
}

TEST(TextureConversion, AFormatWithoutAConversionKeepsNoPixelsAndSaysSo) {
    brixtest::LogCapture log;
    std::vector<uint8_t> png = fixture("rgba8.png");
    // The PNG itself is sound; what fails is turning its decoded colours into L8. The 7 in the
    // expected message is that format's enum value.
    Texture2D* t = Texture2D::allocAndAutorelease()->initWithBytes(
        reinterpret_cast<const char*>(png.data()), static_cast<int>(png.size()), false, kTexture2DPixelFormat_L8);
    // The object is still returned, so callers learn of the failure from null pixels and not from
    // a null texture.
    EXPECT_EQ(t->pixels, nullptr);
    EXPECT_TRUE(log.contains("cannot be converted to pixel format 7"));
}

TEST(TextureDecoding, EachDecoderSetsTheFormatItProduces) {
    // The format asked for is a wish. Of these files the PNG follows it; the JPEG and WebP come
    // out as RGBA8888, and the DDS, PVR and raw files keep the format they are stored in. The
    // widths and heights are stored sizes, after any padding to even.
    const struct {
        const char* file;
        Texture2DPixelFormat asked, got;
        unsigned width, height;
    } cases[] = {
        {"rgba8.png", kTexture2DPixelFormat_RGBA4444, kTexture2DPixelFormat_RGBA4444, 14, 8},
        {"colour.jpg", kTexture2DPixelFormat_RGB565, kTexture2DPixelFormat_RGBA8888, 32, 24},
        {"lossless.webp", kTexture2DPixelFormat_RGBA4444, kTexture2DPixelFormat_RGBA8888, 14, 8},
        {"dxt5.dds", kTexture2DPixelFormat_RGBA8888, kTexture2DPixelFormat_DXT5, 8, 8},
        {"pvrtc2.pvr", kTexture2DPixelFormat_RGBA8888, kTexture2DPixelFormat_PVRTC2, 8, 8},
        {"rgb565.raw", kTexture2DPixelFormat_RGBA8888, kTexture2DPixelFormat_RGB565, 14, 8},
    };
    for (const auto& c : cases) {
        Texture2D* t = Texture2D::allocAndAutorelease()->initWithPath(fixtureString(c.file), false, c.asked);
        EXPECT_EQ(t->pixelFormat, c.got) << c.file;
        EXPECT_EQ(t->width, c.width) << c.file;
        EXPECT_EQ(t->height, c.height) << c.file;
        EXPECT_NE(t->pixels, nullptr) << c.file;
        EXPECT_FALSE(t->isUploaded());
    }
    // The PNG holds straight alpha; format 0 holds it premultiplied.
    Texture2D* png = Texture2D::allocAndAutorelease()->initWithPath(fixtureString("rgba8.png"), false,
                                                                    kTexture2DPixelFormat_RGBA8888);
    // Offset 4 is the red of the second pixel and offset 7 its alpha. The fixture colour is
    // straight, so red is multiplied by alpha here with the same truncating division.
    const uint8_t* p = static_cast<const uint8_t*>(png->pixels);
    RGBA second = colourWithAlpha(1, 0);
    EXPECT_EQ(p[4], second.r * second.a / 255);
    EXPECT_EQ(p[7], second.a);
}

TEST(TextureDecoding, RawBytesUnreadableFilesAndUnknownDataLeaveAnEmptyTexture) {
    brixtest::LogCapture log;
    std::vector<uint8_t> raw = fixture("rgba.raw");
    // Raw data is refused when it comes as bytes, although a raw file given by path loads.
    Texture2D* fromBytes = Texture2D::allocAndAutorelease()->initWithBytes(
        reinterpret_cast<const char*>(raw.data()), static_cast<int>(raw.size()), false, kTexture2DPixelFormat_RGBA8888);
    EXPECT_EQ(fromBytes->pixels, nullptr);
    EXPECT_TRUE(log.contains("read from files only"));

    Texture2D* missing = Texture2D::allocAndAutorelease()->initWithPath(
        KaString::createWithUtf8(brixtest::homePath("none.png").c_str()), false, kTexture2DPixelFormat_RGBA8888);
    // A missing file still gives an object, with null pixels and zero draw size, so a null check
    // on the texture does not detect it.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->pixels, nullptr);
    EXPECT_FLOAT_EQ(missing->drawWidth, 0);
    EXPECT_TRUE(log.contains("cannot be read: no such file"));

    // Sixty-four zero bytes carry no picture signature, so no decoder claims them.
    const char junk[64] = {0};
    Texture2D* unknown =
        Texture2D::allocAndAutorelease()->initWithBytes(junk, 64, false, kTexture2DPixelFormat_RGBA8888);
    EXPECT_EQ(unknown->pixels, nullptr);
    EXPECT_TRUE(log.contains("not a picture format we read"));
}

// A raw picture of even sides is inflated into the texture's own buffer; an odd one is padded with zeros. Either
// way the texture owns exactly its pixels.
TEST(TextureDecoding, RawFilesFillTheTexturesOwnBufferPaddedWhenOdd) {
    // The cases cover even sides, both sides odd and one side odd. The index goes to encodeRaw and
    // picks the stored format: 0 is used with four bytes a pixel and 2 with two.
    const struct {
        int width, height, index;
        unsigned paddedWidth, paddedHeight, bpp;
    } cases[] = {
        {6, 4, 0, 6, 4, 4},
        {5, 3, 0, 6, 4, 4},
        {4, 2, 2, 4, 2, 2},
        {3, 4, 2, 4, 4, 2},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> stored(size_t(c.width) * c.height * c.bpp);
        for (size_t i = 0; i < stored.size(); ++i) {
            // The remainder is taken before the 1 is added, so values run from 1 to 250 and are
            // never 0, which is kept for padding. The largest picture has 96 bytes, fewer than the
            // 250 steps before a repeat, so all its bytes differ and a misplaced one shows.
            stored[i] = static_cast<uint8_t>(1 + i * 7 % 250);
        }
        const std::vector<uint8_t> file = ImageDecoding::encodeRaw(stored.data(), c.width, c.height, c.index);
        const std::string path = brixtest::homePath("picture.raw");
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before the texture reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        Texture2D* t = Texture2D::allocAndAutorelease()->initWithPath(KaString::createWithUtf8(path.c_str()), false,
                                                                      kTexture2DPixelFormat_RGBA8888);
        ASSERT_NE(t->pixels, nullptr) << c.width << "x" << c.height;
        EXPECT_TRUE(t->ownsPixels);
        EXPECT_EQ(t->width, c.paddedWidth);
        EXPECT_EQ(t->height, c.paddedHeight);
        // The bytes per pixel are those of the stored format, not of the RGBA8888 asked for above.
        EXPECT_EQ(t->byteSize, c.paddedWidth * c.paddedHeight * c.bpp);
        const uint8_t* p = static_cast<const uint8_t*>(t->pixels);
        const size_t row = size_t(c.width) * c.bpp, paddedRow = size_t(c.paddedWidth) * c.bpp;
        // Walks the padded area byte by byte. For the 5 x 3 picture a source row has 20 bytes and
        // a padded one 24, so bytes 20 to 23 of the first three rows and the whole fourth row must
        // be zero.
        for (unsigned y = 0; y < c.paddedHeight; ++y) {
            for (size_t x = 0; x < paddedRow; ++x) {
                // The source is indexed by its own row length and the texture by the padded one;
                // mixing them up would compare the wrong bytes on odd widths.
                const uint8_t expected = y < unsigned(c.height) && x < row ? stored[y * row + x] : 0;
                ASSERT_EQ(p[y * paddedRow + x], expected) << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(TextureData, InitWithDataPadsOddSizesAndKeepsEvenBuffersUncopied) {
    std::vector<uint8_t> odd(3 * 3 * 4, 0x55);
    Texture2D* copied =
        Texture2D::allocAndAutorelease()->initWithData(odd.data(), kTexture2DPixelFormat_RGBA8888, 3, 3, false, false);
    EXPECT_NE(copied->pixels, odd.data()) << "an odd buffer would be read past its end";
    EXPECT_TRUE(copied->ownsPixels);
    EXPECT_EQ(copied->byteSize, 4u * 4 * 4);
    // Byte 12 starts the fourth pixel of the first row. In the source the second row begins there
    // with 0x55, so a zero shows that the rows were spread to the wider stride.
    EXPECT_EQ(static_cast<uint8_t*>(copied->pixels)[3 * 4], 0);

    std::vector<uint8_t> even(4 * 2, 1);
    // The flags are the same as for the odd buffer; the even size alone lets the texture keep the
    // caller's memory, which the caller must then keep alive.
    Texture2D* kept =
        Texture2D::allocAndAutorelease()->initWithData(even.data(), kTexture2DPixelFormat_L8, 4, 2, false, false);
    EXPECT_EQ(kept->pixels, even.data());
    EXPECT_FALSE(kept->ownsPixels);
    EXPECT_EQ(kept->minFilter, static_cast<unsigned>(GL_LINEAR)) << "its own parameters, not the defaults";
    EXPECT_FLOAT_EQ(kept->maxS, 1);
}

TEST(TextureQuads, CoordinatesAddressPixelsWhateverTheScale) {
    std::vector<uint8_t> pixels(200 * 100 * 4, 0);
    Texture2D* t = Texture2D::allocAndAutorelease()->initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, 200,
                                                                  100, false, false);
    t->scaleX = t->scaleY = 2.0f;
    // The draw size is derived from the scale, so it is worked out again after the change: 200 / 2
    // = 100 and 100 / 2 = 50.
    t->calculateForQuickDrawing();
    EXPECT_FLOAT_EQ(t->drawWidth, 100);
    EXPECT_FLOAT_EQ(t->drawHeight, 50);
    // Room for the quads has to be made before they are set, since an index outside the capacity
    // is refused.
    t->setQuadsCapacity(2);
    // The catalogue's pixel rectangle (10, 20, 30, 40) arrives divided by the scale.
    Rectangle r{5, 10, 15, 20};
    // The rectangle is multiplied back by the scale of 2: left 5 x 2 = 10, right (5 + 15) x 2 =
    // 40, top 20, bottom (10 + 20) x 2 = 60, each then divided by the texture's size.
    t->setQuadAt(&r, false, 0, 1.0f);
    const Quad2D& q = t->quadTexCoords[0];
    EXPECT_FLOAT_EQ(q.tl.x, 10.f / 200);
    EXPECT_FLOAT_EQ(q.tl.y, 20.f / 100);
    EXPECT_FLOAT_EQ(q.br.x, 40.f / 200);
    EXPECT_FLOAT_EQ(q.br.y, 60.f / 100);

    // Stored turned: its x axis runs down the texture.
    Rectangle turned{0, 0, 15, 5};
    // Drawn 15 wide and 5 high, the quad takes up 10 pixels across and 30 down in the texture. Its
    // top-right corner therefore lies at (0, 30) and its bottom-left at (10, 0), while quadRects
    // keeps the size as drawn.
    t->setQuadAt(&turned, true, 1, 1.0f);
    const Quad2D& rq = t->quadTexCoords[1];
    EXPECT_FLOAT_EQ(rq.tr.x, 0);
    EXPECT_FLOAT_EQ(rq.tr.y, 30.f / 100);
    EXPECT_FLOAT_EQ(rq.bl.x, 10.f / 200);
    EXPECT_FLOAT_EQ(rq.bl.y, 0);
    EXPECT_FLOAT_EQ(t->quadRects[1].width, 15);
    EXPECT_FLOAT_EQ(t->quadRects[1].height, 5);
}

TEST(TextureQuads, CapacityOnlyGrowsAndStaysBounded) {
    brixtest::LogCapture log;
    Texture2D* t = newTexture(kTexture2DPixelFormat_RGBA8888);
    t->setQuadsCapacity(8);
    // A smaller request leaves the capacity at 8, so quads that are already set keep their slots.
    t->setQuadsCapacity(4);
    EXPECT_EQ(t->quadsCount, 8);
    Rectangle r{1, 2, 3, 4};
    // The last argument multiplies the drawn size: width 3 becomes 6.
    t->setQuadAt(&r, false, 7, 2.0f);
    EXPECT_FLOAT_EQ(t->quadRects[7].width, 6);
    // Eight slots run from 0 to 7, so 8 is the first index refused.
    t->setQuadAt(&r, false, 8, 1.0f);
    EXPECT_TRUE(log.contains("outside the capacity"));
    // The shift reaches the whole array, unset slots included; the first and the last are checked.
    t->addToQuadOffsetsXY(1.5f, -2);
    EXPECT_FLOAT_EQ(t->quadOffsets[7].x, 1.5f);
    EXPECT_FLOAT_EQ(t->quadOffsets[0].y, -2);
    // A request above the cap is refused outright, not cut down to it, so the count stays 8.
    t->setQuadsCapacity(Texture2D::kMaxQuads + 1);
    EXPECT_EQ(t->quadsCount, 8);
    EXPECT_TRUE(log.contains("above the cap"));
}

// Returned by value, so later links and releases do not change the caller's list. The pointers
// hold no reference and may outlive their textures.
std::vector<Texture2D*> liveOnes() {
    return Texture2D::liveTextures();
}

TEST(LiveTextures, CreatorsLinkAndDeallocUnlinks) {
    // Other textures may already be linked in this process, so the counts below are compared with
    // this start value.
    const int before = Texture2D::liveTextureCount();
    // The first two textures are owned here and released by hand; the third belongs to the
    // autorelease pool.
    Texture2D* data = kaAlloc<Texture2D>()->initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, 2, 2, false, false);
    Texture2D* path =
        kaAlloc<Texture2D>()->initWithPath(fixtureString("rgba8.png"), false, kTexture2DPixelFormat_RGBA8888);
    Texture2D* empty = Texture2D::allocAndAutorelease()->initEmpty(kTexture2DPixelFormat_RGBA8888);
    EXPECT_TRUE(data->isInLiveList());
    EXPECT_FALSE(path->isInLiveList()) << "the resource manager links catalogue textures itself";
    EXPECT_TRUE(empty->isInLiveList());
    EXPECT_EQ(Texture2D::liveTextureCount(), before + 2);
    std::vector<Texture2D*> live = liveOnes();
    EXPECT_EQ(live.back(), empty) << "appended at the tail";
    release(data);
    release(path);
    // Just one fewer: releasing data unlinks it, while path was not in the list to begin with.
    EXPECT_EQ(Texture2D::liveTextureCount(), before + 1);
    // Emptying the pool drops the last reference to empty, whose dealloc takes it off the list.
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(Texture2D::liveTextureCount(), before);
}

// Counts the resolver's calls, including those that find no file. It is a global because the
// resolver is a plain function, so a test resets it before use.
int rebinds = 0;
KaString* resolveToFixture(int resourceId) {
    ++rebinds;
    return resourceId == 7 ? fixtureString("rgb8.png") : nullptr;
}

TEST(LiveTextures, TheRebuildMarksAllAndRebindsOnePerStep) {
    brixtest::LogCapture log;
    // The resolver is set for the whole class, so it is taken away again at the end of the test.
    Texture2D::setRebindPathResolver(resolveToFixture);
    rebinds = 0;
    std::vector<Texture2D*> made;
    for (int i = 0; i < 3; ++i) {
        Texture2D* t = Texture2D::allocAndAutorelease()->initWithPath(fixtureString("rgb8.png"), false,
                                                                      kTexture2DPixelFormat_RGBA8888);
        // The tag is the id handed to the resolver. The middle texture gets 99, for which the
        // resolver has no file.
        t->valueTag = i == 1 ? 99 : 7;
        // initWithPath does not link, and the rebuild visits linked textures.
        t->linkToLiveList();
        // A made-up GL name makes the texture count as uploaded without any GL, so that marking
        // has something to undo.
        t->name = 1234 + static_cast<unsigned>(i);
        made.push_back(t);
    }
    Texture2D::markAllNotUploaded();
    for (Texture2D* t : made) {
        EXPECT_FALSE(t->isUploaded());
    }
    // A texture freed while the rebuild walks the list is skipped, not visited.
    made[2]->unlinkFromLiveList();
    made[2]->name = kTextureNotUploaded;
    // A call handles one texture and returns false along with the last one, so counting starts at
    // 1 for that final call. With two textures linked the answers are true, then false: 2 steps.
    int steps = 1;
    while (Texture2D::rebindNext()) {
        ++steps;
    }
    EXPECT_EQ(steps, Texture2D::liveTextureCount());
    // Both remaining textures asked for a path, the one without a file too; the unlinked third did
    // not.
    EXPECT_EQ(rebinds, 2);
    EXPECT_NE(made[0]->pixels, nullptr);
    EXPECT_TRUE(log.contains("resource 99 has no file"));
    EXPECT_FALSE(Texture2D::rebindNext());
    Texture2D::setRebindPathResolver(nullptr);
}

// The loading thread creates and links textures while the main thread walks and frees them.
TEST(LiveTextures, TheListIsSharedSafelyWithALoadingThread) {
    // Guards handedOver and done. It does not cover the live list, whose own locking is what is
    // being tried here.
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<Texture2D*> handedOver;
    bool done = false;
    const int before = Texture2D::liveTextureCount();
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            // The texture is created, and thereby linked, before the lock is taken, so linking can
            // overlap with the other thread's walk and releases.
            Texture2D* t = kaAlloc<Texture2D>()->initWithData(nullptr, kTexture2DPixelFormat_A8, 2, 2, false, false);
            std::lock_guard<std::mutex> lock(mutex);
            handedOver.push_back(t);
            ready.notify_one();
        }
        // The flag is set under the lock, so the waiting thread cannot check its condition and
        // fall asleep between the change and the signal.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ready.notify_one();
    });
    int freed = 0;
    while (true) {
        std::vector<Texture2D*> batch;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The condition is checked before sleeping and after each wake-up, so an early signal
            // is not lost and a spurious one does no harm.
            ready.wait(lock, [&] { return done || !handedOver.empty(); });
            // Swapping takes the whole queue at once and leaves it empty, so the releases below
            // run without the lock and the loader can go on.
            batch.swap(handedOver);
            // Both parts are needed: done may already be set while the last textures are still in
            // the batch, and leaving then would leak them.
            if (batch.empty() && done) {
                break;
            }
        }
        // The exact count depends on timing, but the textures that were there at the start stay
        // linked, so it cannot fall below before.
        EXPECT_GE(static_cast<int>(Texture2D::liveTextures().size()), before);
        for (Texture2D* t : batch) {
            // The loader's reference came over with the pointer, so this release frees the texture
            // on a thread other than the one that made it.
            release(t);
            ++freed;
        }
    }
    loader.join();
    EXPECT_EQ(freed, 200);
    EXPECT_EQ(Texture2D::liveTextureCount(), before);
}

} // namespace
