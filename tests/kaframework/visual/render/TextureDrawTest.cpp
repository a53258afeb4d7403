/*
 * Draws textures on a GL context and compares the screen with the colours the picture should give.
 * Textures are loaded from fixtures or built from small arrays, stay in memory until a draw or an
 * explicit upload sends them to GL, and are then read back pixel by pixel over a known background.
 * The fixture switches the default filters to nearest, so that a pixel shows one unmixed texel,
 * and puts the filters and the hidden GL extensions back afterwards, as both outlive a test. The
 * later tests follow the pixel copy itself: freed after upload, sent in slices, given back and
 * taken over, or replaced.
 */
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/GLExtensions.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/ImagePatterns.h"
#include "tests/support/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using brixtest::GLTest;
using namespace brixtest::patterns;
using rendertest::fixtureString;
using rendertest::makeTexture;
using rendertest::Texel;

// One texel per pixel, nearest filtering, drawn at (0, 0) over black.
class TextureDraw : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        setScreen(640, 960);
        // Set before anything is loaded, since textures loaded by path take their filters from
        // these defaults.
        Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = GL_NEAREST;
    }
    // The defaults and the hidden extensions are shared by the whole process. Restoring them here
    // rather than in the tests also covers a test that stops early at a failed ASSERT.
    void TearDown() override {
        Texture2D::defaultMinFilter = Texture2D::defaultMagFilter = GL_LINEAR;
        GLExtensions::setHidden("GL_EXT_texture_compression_s3tc", false);
        GLExtensions::setHidden("GL_EXT_texture_compression_dxt1", false);
        GLExtensions::setHidden("GL_ANGLE_texture_compression_dxt3", false);
        GLExtensions::setHidden("GL_ANGLE_texture_compression_dxt5", false);
        GLTest::TearDown();
    }
    Texture2D* load(const char* file, Texture2DPixelFormat format) {
        return Texture2D::allocAndAutorelease()->initWithPath(fixtureString(file), false, format);
    }
};

// The pattern premultiplied, through the precision of each 16-bit format (one step of tolerance).
TEST_F(TextureDraw, PngPicturesDrawPremultipliedInEachOfTheFourConvertedFormats) {
    // One step of a 5-bit channel is 255 / 31, about 8.2, and of a 4-bit channel 255 / 15 = 17;
    // the tolerances are just above these.
    const struct {
        Texture2DPixelFormat format;
        int tolerance;
    } cases[] = {{kTexture2DPixelFormat_RGBA8888, 0},
                 {kTexture2DPixelFormat_RGB565, 9},
                 {kTexture2DPixelFormat_RGBA4444, 18},
                 {kTexture2DPixelFormat_RGB5A1, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // A new frame for each format, because translucent texels would otherwise blend with the
        // picture drawn before.
        beginFrame();
        Texture2D* t = load("rgba8.png", c.format);
        t->drawAtPoint(Vector(0, 0), false);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                RGBA e = colourWithAlpha(x, y);
                // Over opaque black only the premultiplied colour shows, whatever alpha the format kept.
                const int r = e.r * e.a / 255, g = e.g * e.a / 255, b = e.b * e.a / 255;
                EXPECT_PIXEL_NEAR(pixel(x, y), r, g, b, 255, c.tolerance) << "texel " << x << "," << y;
            }
        }
        EXPECT_PIXEL_NEAR(pixel(kWidth, 0), 0, 0, 0, 255, 0) << "the padding column is not drawn";
    }
}

TEST_F(TextureDraw, OneAndTwoChannelFormatsUploadAsAlphaLuminanceAndBoth) {
    const uint8_t a8[4] = {255, 128, 0, 64};
    // Pairs of luminance and alpha, one pair a texel, row by row: (200, 255) and (100, 128) on
    // top, (50, 0) and (255, 255) below.
    const uint8_t la88[8] = {200, 255, 100, 128, 50, 0, 255, 255};
    Texture2D* alpha = Texture2D::allocAndAutorelease()->initWithData(a8, kTexture2DPixelFormat_A8, 2, 2, false, true);
    Texture2D* lum = Texture2D::allocAndAutorelease()->initWithData(a8, kTexture2DPixelFormat_L8, 2, 2, false, true);
    Texture2D* both =
        Texture2D::allocAndAutorelease()->initWithData(la88, kTexture2DPixelFormat_LA88, 2, 2, false, true);
    // initWithData sets its own linear filter and ignores the defaults, so nearest is chosen by
    // hand before the first draw.
    for (Texture2D* t : {alpha, lum, both}) {
        t->minFilter = t->magFilter = GL_NEAREST;
    }
    // Over white, an alpha texel darkens by its coverage: (0, 0, 0, a) premultiplied.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    alpha->drawAtPoint(Vector(0, 0), false);
    lum->drawAtPoint(Vector(10, 0), false);
    both->drawAtPoint(Vector(20, 0), false);
    EXPECT_PIXEL_NEAR(pixel(0, 0), 0, 0, 0, 255, 0);
    // Alpha 128 leaves 255 - 128 = 127 of the white behind it.
    EXPECT_PIXEL_NEAR(pixel(1, 0), 127, 127, 127, 255, 1);
    EXPECT_PIXEL_NEAR(pixel(0, 1), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(11, 0), 128, 128, 128, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(20, 0), 200, 200, 200, 255, 0);
    // Luminance is added as already premultiplied: 100 plus the 127 that alpha 128 lets through.
    EXPECT_PIXEL_NEAR(pixel(21, 0), 100 + 127, 100 + 127, 100 + 127, 255, 1);
    // Luminance 50 with alpha 0 adds to the full white, and 305 is clamped to 255.
    EXPECT_PIXEL_NEAR(pixel(20, 1), 255, 255, 255, 255, 0);
}

// Points to read and the colours expected there, paired by index, so expected needs an entry for
// each one in at.
struct DxtCase {
    const char* file;
    std::vector<std::pair<int, int>> at;
    std::vector<brixtest::Pixel> expected;
};

// DDS texels are not premultiplied; over opaque black the colour shows as it is.
const DxtCase kDxtCases[] = {
    {"dxt1.dds",
     {{1, 1}, {5, 1}, {1, 5}, {5, 5}},
     {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {0, 0, 0, 255}}},
    {"dxt3.dds", {{1, 1}, {5, 1}, {1, 5}}, {{0, 255, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}}},
    {"dxt5.dds", {{1, 1}, {5, 1}}, {{255, 255, 255, 255}, {255, 255, 255, 255}}},
};

TEST_F(TextureDraw, DxtPicturesDrawTheSameSampledByGlOrDecodedOnTheCpu) {
    // Without the extension the first pass would not go through GL, and the comparison would mean
    // nothing.
    ASSERT_TRUE(GLExtensions::has("GL_EXT_texture_compression_s3tc"));
    // The first pass leaves the compressed blocks to GL; the second hides the extensions so that
    // the texture has to decode them itself.
    for (bool cpu : {false, true}) {
        for (const char* ext : {"GL_EXT_texture_compression_s3tc", "GL_EXT_texture_compression_dxt1",
                                "GL_ANGLE_texture_compression_dxt3", "GL_ANGLE_texture_compression_dxt5"}) {
            GLExtensions::setHidden(ext, cpu);
        }
        // A new capture for each pass, so that a message from one cannot count for the other.
        brixtest::LogCapture log;
        for (const DxtCase& c : kDxtCases) {
            SCOPED_TRACE(testing::Message() << c.file << (cpu ? " on the CPU" : " by GL"));
            beginFrame();
            // Loaded afresh in each pass, so that the upload happens under that pass's set of
            // extensions.
            Texture2D* t = load(c.file, kTexture2DPixelFormat_RGBA8888);
            t->drawAtPoint(Vector(0, 0), false);
            for (size_t i = 0; i < c.at.size(); ++i) {
                EXPECT_TRUE(brixtest::pixelNear(pixel(c.at[i].first, c.at[i].second), c.expected[i], 2));
            }
        }
        // The colours are meant to be equal in both passes, so the log is what proves which path
        // was taken.
        EXPECT_EQ(log.contains("decoded on the CPU"), cpu);
    }
}

TEST_F(TextureDraw, PvrtcWithoutTheExtensionIsLoggedAndDrawsTransparent) {
    // On a driver that can sample PVRTC the picture would appear, and the checks below would not
    // hold.
    ASSERT_FALSE(GLExtensions::has("GL_IMG_texture_compression_pvrtc"));
    brixtest::LogCapture log;
    for (const char* file : {"pvrtc4.pvr", "pvrtc2.pvr"}) {
        Texture2D* t = load(file, kTexture2DPixelFormat_RGBA8888);
        t->drawAtPoint(Vector(0, 0), false);
        // The texture counts as uploaded even though its data could not be used, and it draws as
        // transparent, leaving the black background.
        EXPECT_TRUE(t->isUploaded());
        EXPECT_PIXEL_NEAR(pixel(2, 2), 0, 0, 0, 255, 0);
    }
    EXPECT_TRUE(log.contains("cannot sample PVRTC"));
}

TEST_F(TextureDraw, UploadWaitsForTheFirstDrawAndFreesThePixelCopy) {
    Texture2D* t = load("rgb8.png", kTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(t->isUploaded());
    EXPECT_NE(t->pixels, nullptr);
    t->drawAtPoint(Vector(0, 0), false);
    EXPECT_TRUE(t->isUploaded());
    // Once uploaded, the texture has no pixels left in memory, so a later upload needs new ones.
    EXPECT_EQ(t->pixels, nullptr);
    RGBA c = colour(3, 2);
    EXPECT_PIXEL_NEAR(pixel(3, 2), c.r, c.g, c.b, 255, 0);
}

// An upload cut in slices: the storage first, then a few rows a call; the texture is drawn from it only once the last
// row is in, and it draws what a whole upload draws. A draw that comes first uploads the whole picture itself.
TEST_F(TextureDraw, AnUploadCutInSlicesIsTakenOnlyWhenWholeAndDrawsTheSamePicture) {
    const struct {
        Texture2DPixelFormat format;
        size_t bytesPerPixel;
    } cases[] = {{kTexture2DPixelFormat_RGBA8888, 4}, {kTexture2DPixelFormat_RGB565, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        beginFrame();
        load("rgba8.png", c.format)->drawAtPoint(Vector(0, 0), false);
        // The reference screen comes from an ordinary upload by the first draw.
        const std::vector<uint8_t> whole = readScreen();

        Texture2D* t = load("rgba8.png", c.format);
        // Rows are counted at the stored width, padding column included.
        const size_t row = t->width * c.bytesPerPixel;
        int calls = 0;
        bool done = false;
        // The limit of 100 keeps a slice that makes no progress from hanging the test.
        while (!done && calls < 100) {
            // The budget is in bytes and is passed by reference, so the call can take off what it
            // used. With 8 stored rows the storage takes one call and the rows four more, 5 in
            // all.
            size_t budget = 2 * row;
            done = t->uploadSlice(budget);
            ++calls;
            // The texture must not count as uploaded while rows are missing, or a draw would show
            // a partly filled picture.
            EXPECT_EQ(done, t->isUploaded());
            EXPECT_EQ(budget, 0u) << "every call spends its budget until the last";
        }
        // The storage takes the first call's budget, then two rows a call.
        EXPECT_EQ(calls, 1 + static_cast<int>((t->height + 1) / 2));
        EXPECT_EQ(t->pixels, nullptr) << "the pixel copy goes with the last row";
        beginFrame();
        t->drawAtPoint(Vector(0, 0), false);
        EXPECT_EQ(readScreen(), whole);

        Texture2D* drawnFirst = load("rgba8.png", c.format);
        size_t budget = 2 * row;
        // One call just gets as far as the storage, so the draw below meets a half-done upload.
        EXPECT_FALSE(drawnFirst->uploadSlice(budget));
        beginFrame();
        drawnFirst->drawAtPoint(Vector(0, 0), false);
        EXPECT_TRUE(drawnFirst->isUploaded());
        EXPECT_EQ(readScreen(), whole);
        budget = 2 * row;
        // On a finished texture the call returns true and leaves the budget alone, so the caller
        // can spend it on another one.
        EXPECT_TRUE(drawnFirst->uploadSlice(budget));
        EXPECT_EQ(budget, 2 * row) << "nothing left to send";
    }
}

// A picture that gave its pixels back takes those decoded from its file elsewhere and draws them; one that has pixels
// again, or is uploaded, takes none.
TEST_F(TextureDraw, APictureThatGaveItsPixelsBackTakesThoseDecodedElsewhere) {
    beginFrame();
    load("rgb8.png", kTexture2DPixelFormat_RGBA8888)->drawAtPoint(Vector(0, 0), false);
    const std::vector<uint8_t> expected = readScreen();

    Texture2D* waiting = load("rgb8.png", kTexture2DPixelFormat_RGBA8888);
    // Loading by path does not link a texture, so it is linked and marked parkable by hand before
    // the pixels are given back.
    waiting->linkToLiveList();
    waiting->setParkable(true);
    Texture2D::parkIdlePixels(0, -1);
    ASSERT_TRUE(waiting->parked);
    ASSERT_EQ(waiting->pixels, nullptr);
    Texture2D* decoded = load("rgb8.png", kTexture2DPixelFormat_RGBA8888);
    const void* pixels = decoded->pixels;
    // The buffer is moved, not copied: the pointer stays the same and the giver is left with null,
    // so there is one owner at any time.
    EXPECT_TRUE(waiting->takePixelsOf(decoded));
    EXPECT_EQ(waiting->pixels, pixels);
    EXPECT_EQ(decoded->pixels, nullptr);
    EXPECT_FALSE(waiting->parked);
    Texture2D* another = load("rgb8.png", kTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(waiting->takePixelsOf(another)) << "it has pixels";
    // Taken just before the draw, so that a reload from the file, which would also give the right
    // picture, is noticed.
    const int loads = Texture2D::mainThreadFileLoads();
    beginFrame();
    waiting->drawAtPoint(Vector(0, 0), false);
    EXPECT_EQ(Texture2D::mainThreadFileLoads(), loads) << "its first draw read no file";
    EXPECT_EQ(readScreen(), expected);
    // A refusal leaves the giver's pixels where they were, as the next line checks.
    EXPECT_FALSE(waiting->takePixelsOf(another)) << "it is uploaded";
    EXPECT_NE(another->pixels, nullptr);
}

TEST_F(TextureDraw, AnUploadedTextureUploadsAgainOnlyWhenForcedOrDirty) {
    Texture2D* t = makeTexture(2, 2, [](int, int) { return Texel{255, 0, 0, 255}; });
    t->generateGLTexture(false);
    // Kept to check that a forced upload refills the same GL texture rather than making another.
    const unsigned name = t->name;
    // Gives the texture a new opaque 2 x 2 picture of 4 x 4 = 16 bytes and hands over ownership.
    // Both calls come after an upload has freed the old pixels; called while pixels are still
    // held, it would leak them.
    auto give = [&](uint8_t r, uint8_t g) {
        uint8_t* green = static_cast<uint8_t*>(std::malloc(16));
        for (int i = 0; i < 4; ++i) {
            green[i * 4] = r;
            green[i * 4 + 1] = g;
            green[i * 4 + 2] = 0;
            green[i * 4 + 3] = 255;
        }
        t->pixels = green;
        t->ownsPixels = true;
    };
    give(0, 255);
    // Already uploaded and not forced, so the new pixels stay in memory and the draw still shows
    // red.
    t->generateGLTexture(false);
    EXPECT_NE(t->pixels, nullptr) << "nothing happened";
    t->drawAtPoint(Vector(0, 0), false);
    EXPECT_PIXEL_NEAR(pixel(0, 0), 255, 0, 0, 255, 0);
    t->generateGLTexture(true);
    EXPECT_EQ(t->name, name);
    t->drawAtPoint(Vector(0, 0), false);
    EXPECT_PIXEL_NEAR(pixel(0, 0), 0, 255, 0, 255, 0);
    give(0, 0);
    // The flag lets the next draw do the upload without a forced call. That draw clears it, so the
    // upload happens once.
    t->dirty = true;
    t->drawAtPoint(Vector(0, 0), false);
    EXPECT_PIXEL_NEAR(pixel(0, 0), 0, 0, 0, 255, 0);
    EXPECT_FALSE(t->dirty);
}

// Quadrants of a 4 x 4 texture: red, green (right), blue (bottom), white.
Texture2D* quadrants() {
    return makeTexture(4, 4, [](int x, int y) {
        const bool right = x >= 2, bottom = y >= 2;
        if (right && bottom) {
            return Texel{255, 255, 255, 255};
        }
        return right ? Texel{0, 255, 0, 255} : bottom ? Texel{0, 0, 255, 255} : Texel{255, 0, 0, 255};
    });
}

TEST_F(TextureDraw, QuadsDrawTheirOwnPartAtTheirOwnSize) {
    Texture2D* t = quadrants();
    // At scale 0.1 the 4 texels are drawn 4 / 0.1 = 40 pixels wide, ten pixels a texel and 20 a
    // quadrant. The draw size has to be worked out again after the change.
    t->scaleX = t->scaleY = 0.1f;
    t->calculateForQuickDrawing();
    t->setQuadsCapacity(2);
    // Times 0.1 this is the texel rectangle (2, 0, 2, 2), the green quadrant.
    Rectangle green{20, 0, 20, 20};
    t->setQuadAt(&green, false, 0, 1);
    // Stored turned: 40 wide and 20 high as drawn, lying along the texture's left half.
    Rectangle turned{0, 0, 40, 20};
    // In the texture it covers 2 texels across and 4 down: red above blue. Drawn, its x axis runs
    // down the texture, so red comes out on the left and blue on the right.
    t->setQuadAt(&turned, true, 1, 1);
    t->drawQuadAtPoint(0, Vector(100, 100), false);
    t->drawQuadAtPoint(1, Vector(200, 100), false);
    EXPECT_PIXEL_NEAR(pixel(110, 110), 0, 255, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(121, 110), 0, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(239, 119), 0, 0, 255, 255, 0) << "its far end is the texture's bottom-left";
    EXPECT_PIXEL_NEAR(pixel(201, 101), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(241, 110), 0, 0, 0, 255, 0) << "40 wide";
    EXPECT_PIXEL_NEAR(pixel(210, 121), 0, 0, 0, 255, 0) << "20 high";
    // A part of a quad, and the whole texture mirrored about y = 0.
    t->drawRectAtPoint(-1, Rectangle{20, 20, 10, 10}, Vector(300, 100), false);
    // Times 0.1 the rectangle starts at texel (2, 2), which is white; index -1 stands for the
    // whole texture.
    EXPECT_PIXEL_NEAR(pixel(305, 105), 255, 255, 255, 255, 0);
    // Mirrored about y = 0, the picture would lie above the screen; the translation puts its 40
    // rows at y 160 to 200.
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(400, 200));
    t->drawAtPointInvertedByY(Vector(0, 0), false);
    KaGLBatch::popMatrix();
    // Five pixels above the mirror line is the picture's top row, red; 35 pixels above it is the
    // bottom row, blue.
    EXPECT_PIXEL_NEAR(pixel(405, 195), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(405, 165), 0, 0, 255, 255, 0);
    brixtest::LogCapture log;
    // Two quads have the indices 0 and 1, so 2 is the first one refused.
    t->drawQuadAtPoint(2, Vector(0, 0), false);
    EXPECT_TRUE(log.contains("outside the 2 quads"));
}

TEST_F(TextureDraw, AQuadStretchesOverAnyFourCorners) {
    Texture2D* t = quadrants();
    t->setQuadsCapacity(1);
    Rectangle whiteQuarter{2, 2, 2, 2};
    t->setQuadAt(&whiteQuarter, false, 0, 1);
    // Corners top-left, top-right, bottom-left, bottom-right: a 100 x 50 stretch of one quad.
    const Vector corners[4] = {{100, 100}, {200, 100}, {100, 150}, {200, 150}};
    // The corners go row by row here, not round the outline as for a triangle fan; the wrong order
    // would twist the quad.
    t->drawQuadAtPoly(0, corners, false);
    EXPECT_PIXEL_NEAR(pixel(105, 105), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(195, 145), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(205, 145), 0, 0, 0, 255, 0);
    // The whole texture, or one quad, at a point at its own size.
    drawImageQuad(t, -1, 300, 300);
    // Quad 0 is 2 x 2 pixels at scale 1, so (401, 301) is its last pixel and (402, 300) lies just
    // outside.
    drawImageQuad(t, 0, 400, 300);
    EXPECT_PIXEL_NEAR(pixel(300, 300), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(303, 303), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(401, 301), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(402, 300), 0, 0, 0, 255, 0);
}

} // namespace
