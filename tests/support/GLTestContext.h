#pragma once
// The headless GL context of a test executable (made at the first GL test, torn down after the last one) and a
// fixture that draws a frame on it and reads pixels back. Without a context the GL tests fail, never skip.

#include "kaframework/core/platform/gl/GLContextProvider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brixtest {

// What a test program keeps of the bundles' decoded pictures (GLTest::SetUp turns keeping on).
constexpr size_t kKeptPictureBytes = size_t(384) << 20;

struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

// The shared context; null (and a failure of the calling test) when none can be made.
KaPlatform::HeadlessGLContext* glContext();

class GLTest : public ::testing::Test {
protected:
    // Makes the context current and starts a frame on a 320 x 480 screen (scale 0.5, no margins).
    void SetUp() override;
    void TearDown() override;

    // A new screen size: the framebuffer, the screen metrics and the default projection follow.
    void setScreen(int width, int height);
    // What the frame loop does before drawing: black, blending ONE / ONE_MINUS_SRC_ALPHA, the whole viewport,
    // the default projection, identity and white. A frame without pixels is drawn for where things go alone: the
    // element tree draws as always (keeping each transform for touches and for the checks that read it), but an
    // empty scissor box keeps the software rasteriser from filling any pixel, which is most of a frame's time.
    void beginFrame(bool pixels = true);
    // The screen, RGBA rows from the top; a test failure when the last frame was drawn without pixels.
    std::vector<uint8_t> readScreen();
    // One screen pixel, (0, 0) at the top-left.
    Pixel pixel(int x, int y);
    // The pixel under a design-unit point.
    Pixel designPixel(float x, float y);

    // Compares the screen with a reviewed picture in tests/fixtures/images/expected; each channel may differ by
    // tolerance. With BRIX_DUMP_DIR set, the screen is written there as <name>.png for review.
    ::testing::AssertionResult screenMatches(const std::string& name, int tolerance);
    // The same for a screen region (pixels, from the top-left) against tests/fixtures/<picture>.png, allowing up to
    // `spare` differing pixels (antialiasing may move a step between rasteriser versions). Alpha is compared
    // when asked. The dump is named after the picture's path.
    ::testing::AssertionResult regionMatches(const std::string& picture, int x0, int y0, int w, int h, int tolerance,
                                             int spare = 0, bool compareAlpha = true);

private:
    void expectPixelsDrawn() const;
    // Whether the frame begun last fills pixels.
    bool pixelsDrawn = true;
};

::testing::AssertionResult pixelNear(const Pixel& actual, const Pixel& expected, int tolerance);

// A PNG of RGBA rows from the top (libpng: test pictures only).
bool writeRgbaPng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

} // namespace brixtest

#define EXPECT_PIXEL_NEAR(actual, r, g, b, a, tolerance)                                                               \
    EXPECT_TRUE(::brixtest::pixelNear((actual), ::brixtest::Pixel{(r), (g), (b), (a)}, (tolerance)))
