/*
 * Gives the GL tests one shared headless context, starts frames on it and compares what was drawn
 * with stored pictures. Set-up makes the context current and sets a screen size, which also begins
 * the first frame. Drawing may be held back in a batch, so frame starts and pixel reads flush it
 * first. Reads also check that the last frame filled pixels at all. Pictures are compared channel
 * by channel, and the region can be written out as a PNG.
 */
#include "tests/support/GLTestContext.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/KeptPictures.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace brixtest {

namespace {

std::unique_ptr<KaPlatform::HeadlessGLContext>& sharedContext() {
    static std::unique_ptr<KaPlatform::HeadlessGLContext> context;
    return context;
}

// Set before the first attempt, so a context that could not be made is not tried again by each
// later test.
bool triedContext = false;

// Tears the context down after the last test, while the process is still whole: Mesa then leaves nothing behind.
class GLEnvironment : public ::testing::Environment {
public:
    void TearDown() override { sharedContext().reset(); }
};

// Runs during static initialisation, because an environment must be registered before the tests
// run. GoogleTest takes ownership of the object and deletes it.
const bool environmentRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new GLEnvironment);
    return true;
}();

} // namespace

KaPlatform::HeadlessGLContext* glContext() {
    if (!triedContext) {
        triedContext = true;
        sharedContext() = KaPlatform::HeadlessGLContext::create(320, 480);
    }
    return sharedContext().get();
}

void GLTest::SetUp() {
    // The build's bundles are read-only: a picture is decoded at most twice per test program, later loads borrow it.
    KeptPictures::keepUnder({BRIX_BUILD_DIR "/test-bundle", BRIX_BUILD_DIR "/bundle"}, kKeptPictureBytes);
    KaPlatform::HeadlessGLContext* context = glContext();
    ASSERT_NE(context, nullptr) << "no headless GL context (EGL surfaceless platform, llvmpipe): see the log";
    ASSERT_TRUE(context->makeCurrent());
    setScreen(320, 480);
}

void GLTest::TearDown() {
    // glGetError also clears the error it reports, so it is charged to the test that caused it and
    // not to the next one.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error was left behind";
}

void GLTest::setScreen(int width, int height) {
    KaPlatform::HeadlessGLContext* context = glContext();
    ASSERT_NE(context, nullptr);
    // Held quads were meant for the old size, so they are drawn before the framebuffer is resized.
    flushHeldTexturedQuads();
    if (context->pixelWidth() != width || context->pixelHeight() != height) {
        ASSERT_TRUE(context->resize(width, height));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, context->screenFramebuffer());
    // The design size stays 640 x 960 whatever the pixel size: a 320 x 480 screen gives a scale of
    // 0.5. The derived values are worked out before beginFrame sets the projection.
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(static_cast<float>(width), static_cast<float>(height));
    ScreenSizeMgr::calculateScreenVariables();
    beginFrame();
}

void GLTest::beginFrame(bool pixels) {
    KaPlatform::HeadlessGLContext* context = glContext();
    // What the last frame held back belongs to it, not to the cleared screen.
    flushHeldTexturedQuads();
    glBindFramebuffer(GL_FRAMEBUFFER, context->screenFramebuffer());
    if (pixels) {
        // glClear obeys the scissor box, so one left on by the last frame would leave part of the
        // screen uncleared.
        glDisable(GL_SCISSOR_TEST);
    } else {
        // A clip inside the frame meets this box and stays empty (ClipScope keeps the enclosing box). Set before the
        // clear, which it also skips: clearing a large window was a frame's dearest part once nothing else is filled.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    }
    pixelsDrawn = pixels;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_BLEND);
    // This blend suits colours already multiplied by their alpha: the source is added as it is and
    // the background is dimmed by the source's alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, context->pixelWidth(), context->pixelHeight());
    KaGLBatch::setDefaultProjectionAndColor();
}

// A frame drawn without pixels leaves the screen as it was: whatever is read from it is no picture of that frame.
void GLTest::expectPixelsDrawn() const {
    EXPECT_TRUE(pixelsDrawn) << "the screen is read after a frame drawn without pixels";
}

std::vector<uint8_t> GLTest::readScreen() {
    expectPixelsDrawn();
    flushHeldTexturedQuads();
    return glContext()->readPixels();
}

// The coordinates must lie on the screen: outside it glReadPixels gives undefined values.
Pixel GLTest::pixel(int x, int y) {
    KaPlatform::HeadlessGLContext* context = glContext();
    uint8_t rgba[4] = {};
    expectPixelsDrawn();
    flushHeldTexturedQuads();
    glBindFramebuffer(GL_FRAMEBUFFER, context->screenFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom, so y is turned over: on a screen 480 high, y = 0 reads row
    // 479 and y = 479 reads row 0.
    glReadPixels(x, context->pixelHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// The offset is in design units and so is added before scaling. With a scale of 0.5 and no offset,
// (100, 41) becomes (50, 20), the fraction being cut off.
Pixel GLTest::designPixel(float x, float y) {
    const float s = SCREEN_SCALE.x;
    return pixel(static_cast<int>((x + SCREEN_OFFSET.x) * s), static_cast<int>((y + SCREEN_OFFSET.y) * s));
}

::testing::AssertionResult pixelNear(const Pixel& actual, const Pixel& expected, int tolerance) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                         << actual.a << "), expected (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ", " << expected.a << ") within " << tolerance;
}

::testing::AssertionResult GLTest::screenMatches(const std::string& name, int tolerance) {
    KaPlatform::HeadlessGLContext* context = glContext();
    return regionMatches("images/expected/" + name, 0, 0, context->pixelWidth(), context->pixelHeight(), tolerance);
}

::testing::AssertionResult GLTest::regionMatches(const std::string& picture, int x0, int y0, int w, int h,
                                                 int tolerance, int spare, bool compareAlpha) {
    // The region must lie wholly on the screen, because the row copies below do not clip it.
    const int screenWidth = glContext()->pixelWidth();
    const std::vector<uint8_t> screen = readScreen();
    std::vector<uint8_t> actual(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        std::copy_n(&screen[(size_t(y0 + y) * screenWidth + x0) * 4], size_t(w) * 4, &actual[size_t(y) * w * 4]);
    }
    // Written before the expected picture is read, so a new test leaves a dump even when it has no
    // picture yet. Slashes become dashes to keep the dump in one folder: images/expected/menu is
    // written as images-expected-menu.png.
    if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
        std::string flat = picture;
        std::replace(flat.begin(), flat.end(), '/', '-');
        writeRgbaPng(std::string(dump) + "/" + flat + ".png", actual, w, h);
    }
    const std::string path = fixturePath(picture + ".png");
    std::vector<uint8_t> bytes;
    ImageDecoding::readFileBytes(path, bytes, true);
    std::unique_ptr<PngImage> expected = PngDecoder().DecodeImage(bytes.data(), bytes.size());
    if (!expected) {
        return ::testing::AssertionFailure() << "no reviewed picture " << path;
    }
    // The sizes must agree before the loop, which indexes both pictures with the region's width.
    if (expected->width != w || expected->height != h) {
        return ::testing::AssertionFailure() << "reviewed picture is " << expected->width << "x" << expected->height
                                             << ", the region " << w << "x" << h;
    }
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* a = &actual[(size_t(y) * w + x) * 4];
            const uint8_t* e = &expected->pixels[(size_t(y) * w + x) * 4];
            // The decoder answers blue, green, red, alpha.
            const int diffs[4] = {a[0] - e[2], a[1] - e[1], a[2] - e[0], compareAlpha ? a[3] - e[3] : 0};
            for (int d : diffs) {
                if (std::abs(d) > tolerance) {
                    // Leaving the loop at the first channel that is off counts a pixel once,
                    // however many channels differ. With a tolerance of 2, a difference of 2
                    // passes and 3 counts. Only the first place is kept for the message.
                    if (mismatches++ == 0) {
                        first = "first at (" + std::to_string(x0 + x) + ", " + std::to_string(y0 + y) + ")";
                    }
                    break;
                }
            }
        }
    }
    if (mismatches > spare) {
        return ::testing::AssertionFailure()
               << mismatches << " pixels differ from " << picture << " (" << spare << " allowed), " << first;
    }
    return ::testing::AssertionSuccess();
}

bool writeRgbaPng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any write call below
    // also ends in this clean-up and returns false.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(rgba.data() + size_t(y) * size_t(width) * 4));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

} // namespace brixtest
