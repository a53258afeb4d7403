// The one way in for outside pictures: never decoded on the main thread, reduced on the worker to the size they are
// drawn at (colours of transparent pixels kept out), landed on the main thread unless cancelled, and decoded again on
// the worker, not on the frame, after a GL context rebuild.

#include "kaframework/visual/render/OutsidePicture.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using brixtest::GLTest;

// A picture whose left half is one colour and right half another, written as PNG into the data folder.
OutsidePicture::Request halves(const std::string& name, int w, int h, std::vector<uint8_t> left,
                               std::vector<uint8_t> right) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::vector<uint8_t>& c = x < w / 2 ? left : right;
            std::copy(c.begin(), c.end(), rgba.begin() + (size_t(y) * w + x) * 4);
        }
    }
    OutsidePicture::Request request;
    request.path = brixtest::homePath(name);
    EXPECT_TRUE(brixtest::writeRgbaPng(request.path, rgba, w, h));
    request.maxFileBytes = 4u << 20;
    return request;
}

// Red, green, blue, alpha of a pixel of an RGBA8888 texture (premultiplied).
std::vector<int> pixelAt(const Texture2D* t, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(t->pixels) + (size_t(y) * t->width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A landing that keeps the texture (null stays null).
OutsidePicture::Landed keepInto(Texture2D*& into) {
    return [&into](Texture2D* t) {
        if (t) {
            retain(t);
        }
        into = t;
    };
}

void land() {
    OutsidePicture::waitForWorker();
    KaNative::MainThreadQueue::deliver(0);
}

TEST(OutsidePictureGuard, ADecodeOnTheMainThreadStopsTheTestRun) {
    OutsidePicture::Request request;
    request.path = brixtest::homePath("any.png");
    request.maxFileBytes = 1024;
    EXPECT_DEATH(OutsidePicture::decode(request), "Decoding an outside picture on the main thread");
}

TEST(OutsidePictureSize, ReducedUniformlyToFitAndNeverEnlarged) {
    struct Case {
        int w, h;
        float maxWidth, maxHeight;
        int outW, outH;
    };
    const Case cases[] = {
        {4096, 4096, 150, 0, 150, 150},   // the pause strip: the width alone bounds it
        {4096, 2048, 300, 300, 300, 150}, // the tighter side wins
        {2048, 4096, 0, 512, 256, 512},   // the height alone
        {100, 50, 300, 300, 100, 50},     // smaller than drawn: as it is
        {2, 4096, 640, 400, 1, 400},      // a side never reaches 0
        {640, 480, 0, 0, 640, 480},       // nothing asked
    };
    for (const Case& c : cases) {
        OutsidePicture::Request request;
        request.maxWidth = c.maxWidth;
        request.maxHeight = c.maxHeight;
        int w = 0;
        int h = 0;
        OutsidePicture::fittedSize(request, c.w, c.h, w, h);
        EXPECT_EQ(c.outW, w) << c.w << "x" << c.h;
        EXPECT_EQ(c.outH, h) << c.w << "x" << c.h;
    }
}

TEST_F(GLTest, AnOutsidePictureLandsReducedOnTheMainThreadUnlessCancelled) {
    OutsidePicture::Request request = halves("halves.png", 640, 320, {255, 0, 0, 255}, {0, 0, 255, 255});
    request.maxWidth = 64;
    Texture2D* landed = nullptr;
    int calls = 0;
    OutsidePicture::load(request, [&](Texture2D* t) {
        ++calls;
        landed = t;
        retain(t);
    });
    const OutsidePicture::Ticket dropped = OutsidePicture::load(request, [&](Texture2D*) { ++calls; });
    OutsidePicture::cancel(dropped);
    OutsidePicture::waitForWorker();
    EXPECT_EQ(0, calls) << "landings run on the main thread's delivery only";
    KaNative::MainThreadQueue::deliver(0);
    EXPECT_EQ(1, calls) << "the cancelled one never lands";
    EXPECT_EQ(0u, OutsidePicture::pendingCount());
    ASSERT_NE(nullptr, landed);
    EXPECT_FALSE(landed->isUploaded()) << "its first draw uploads it";
    EXPECT_EQ(64.0f, landed->width * landed->maxS);
    EXPECT_EQ(32.0f, landed->height * landed->maxT);
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), pixelAt(landed, 0, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), pixelAt(landed, 63, 31));
    release(landed);

    // A missing file lands as no picture.
    request.path = brixtest::homePath("missing.png");
    bool none = false;
    OutsidePicture::load(request, [&](Texture2D* t) { none = t == nullptr; });
    land();
    EXPECT_TRUE(none);
}

// Halving columns that alternate between opaque white and fully transparent black: averaged as they are, the white
// would turn grey; weighted by alpha it stays white, half covered.
TEST_F(GLTest, ReducingKeepsTheColourOfTransparentPixelsOut) {
    std::vector<uint8_t> rgba(size_t(8) * 2 * 4);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 2; ++y) {
            uint8_t* p = &rgba[(size_t(y) * 8 + x) * 4];
            const uint8_t v = x % 2 == 0 ? 255 : 0;
            p[0] = p[1] = p[2] = p[3] = v;
        }
    }
    OutsidePicture::Request request;
    request.path = brixtest::homePath("stripes.png");
    ASSERT_TRUE(brixtest::writeRgbaPng(request.path, rgba, 8, 2));
    request.maxFileBytes = 4096;
    request.maxWidth = 4;
    Texture2D* landed = nullptr;
    OutsidePicture::load(request, keepInto(landed));
    land();
    ASSERT_NE(nullptr, landed);
    const std::vector<int> p = pixelAt(landed, 1, 0);
    EXPECT_NEAR(128, p[3], 1);
    EXPECT_NEAR(p[3], p[0], 1) << "premultiplied white: colour equals alpha";
    release(landed);
}

// After a lost context the rebuild rebinds every live texture on the main thread: an outside picture is decoded again
// on the worker (a decode there would stop the test run) and drawn again once it lands.
TEST_F(GLTest, AContextRebuildDecodesAnOutsidePictureAgainOnTheWorker) {
    OutsidePicture::Request request = halves("rebuilt.png", 64, 64, {0, 255, 0, 255}, {0, 255, 0, 255});
    Texture2D* landed = nullptr;
    OutsidePicture::load(request, keepInto(landed));
    land();
    ASSERT_NE(nullptr, landed);
    beginFrame();
    landed->drawAtPoint(Vector(0, 0), false);
    EXPECT_TRUE(landed->isUploaded());
    EXPECT_EQ(nullptr, landed->pixels) << "the upload gave the pixels back";
    // What the rebuild does to each live texture, for this one alone (the others belong to other tests).
    glDeleteTextures(1, &landed->name);
    landed->name = kTextureNotUploaded;
    landed->rebind();
    EXPECT_EQ(nullptr, landed->pixels) << "nothing decoded on the main thread";
    land();
    EXPECT_NE(nullptr, landed->pixels) << "decoded again, waiting for its draw";
    EXPECT_EQ(64.0f, landed->width * landed->maxS);
    release(landed);
    KaAutoReleasePool::instance()->clearPool(true);
}

} // namespace
