/*
 * Draws quads through ImageMultiDrawerQuads into a GL test context and checks both the resulting
 * pixels and the number of draw calls. The fixture supplies a texture with one quad, and fill()
 * lays copies of it out in a row with a colour each. The call counter keeps running, so tests
 * compare it with a value read earlier. Quads drawn one by one can be held back, so they are
 * flushed before their calls are counted.
 */
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/ImageMultiDrawerQuads.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using brixtest::GLTest;
using rendertest::makeTexture;
using rendertest::Texel;

class MultiDrawer : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        setScreen(640, 960);
        // Opaque white throughout, so a drawn pixel shows exactly the colour applied to it and can
        // be compared with tolerance 0.
        texture = makeTexture(2, 2, [](int, int) { return Texel{255, 255, 255, 255}; });
        texture->setQuadsCapacity(1);
        Rectangle r{0, 0, 10, 10};
        texture->setQuadAt(&r, false, 0, 1);
    }
    // Entry i: a 10 x 10 square at (20 i, 0), in colour i of the list.
    void fill(ImageMultiDrawerQuads& drawer, int n, const std::vector<RGBAColor>& colours) {
        // The drawer needs its texture and capacity before entries are set. Colours repeat when
        // there are fewer than entries: with two, the odd entries get the second.
        drawer.initWithTextureandCapacity(texture, n);
        for (int i = 0; i < n; ++i) {
            drawer.mapTextureQuadAtXYatIndex(0, static_cast<float>(20 * i), 0, i);
            drawer.setColorAtIndex(colours[static_cast<size_t>(i) % colours.size()], i);
        }
    }
    Texture2D* texture = nullptr;
};

TEST_F(MultiDrawer, DrawsEveryEntryInItsOwnColourInOneCall) {
    ImageMultiDrawerQuads drawer;
    fill(drawer, 30, {RGBAColor(1, 0, 0, 1), RGBAColor(0, 0, 1, 1)});
    const uint64_t before = kaGLDrawCallCount();
    drawer.drawContent();
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);
    EXPECT_PIXEL_NEAR(pixel(5, 5), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(25, 5), 0, 0, 255, 255, 0);
    // Entry 29 is odd, hence blue, and covers x from 580 to 590. The check after it falls in the
    // gap between entries 0 and 1.
    EXPECT_PIXEL_NEAR(pixel(29 * 20 + 5, 5), 0, 0, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(15, 5), 0, 0, 0, 255, 0);
}

TEST_F(MultiDrawer, QuadByQuadEachEntryTakesTheCurrentColour) {
    ImageMultiDrawerQuads drawer;
    fill(drawer, 4, {RGBAColor(1, 0, 0, 1), RGBAColor(0, 0, 1, 1)});
    KaGLBatch::applyAndPushColor(RGBAColor(0, 1, 0, 1));
    const uint64_t before = kaGLDrawCallCount();
    // Passing true draws the entries singly, and their own red and blue give way to the pushed
    // green.
    drawer.drawNumberOfQuadsStartingFrom(4, 0, true);
    flushHeldTexturedQuads();
    // Quad by quad in one colour, they are held back and go out together.
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);
    // Inside a single-texture batch the same entries cost one call in all.
    beginFrame();
    KaGLBatch::applyAndPushColor(RGBAColor(0, 1, 0, 1));
    startBatchSingleTextureDrawing();
    drawer.drawNumberOfQuadsStartingFrom(4, 0, true);
    // Read after the entries are collected, so the difference counts only what finishing and
    // flushing send.
    const uint64_t batched = kaGLDrawCallCount();
    finishBatchSingleTextureDrawing();
    flushHeldTexturedQuads();
    EXPECT_EQ(kaGLDrawCallCount() - batched, 1u);
    KaGLBatch::popColor();
    EXPECT_PIXEL_NEAR(pixel(5, 5), 0, 255, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(25, 5), 0, 255, 0, 255, 0);
}

TEST_F(MultiDrawer, QuadsToDrawChoosesAllSomeOrNone) {
    ImageMultiDrawerQuads drawer;
    fill(drawer, 5, {RGBAColor(1, 1, 1, 1)});
    const uint64_t before = kaGLDrawCallCount();
    drawer.quadsToDraw = 0;
    drawer.drawContent();
    EXPECT_EQ(kaGLDrawCallCount(), before);
    drawer.quadsToDraw = 2;
    drawer.drawContent();
    EXPECT_PIXEL_NEAR(pixel(25, 5), 255, 255, 255, 255, 0);
    // Entry 2 starts at x = 40. Its pixel has to be read before all entries are drawn below, as
    // nothing clears the frame in between.
    EXPECT_PIXEL_NEAR(pixel(45, 5), 0, 0, 0, 255, 0);
    drawer.quadsToDraw = -1;
    drawer.drawContent();
    EXPECT_PIXEL_NEAR(pixel(85, 5), 255, 255, 255, 255, 0);
    EXPECT_EQ(kaGLDrawCallCount() - before, 2u);
}

TEST_F(MultiDrawer, SettingAnEntryPastTheEndGrowsTheDrawerWithAWhiteEntry) {
    ImageMultiDrawerQuads drawer;
    drawer.initWithTextureandCapacity(texture, 2);
    Quad2D tex = texture->quadTexCoords[0];
    Quad2D at{{100, 100}, {110, 100}, {100, 110}, {110, 110}};
    drawer.setTextureQuadatVertexQuadatIndex(&tex, &at, 2);
    EXPECT_EQ(drawer.capacity, 3);
    EXPECT_EQ(drawer.colors[2], RGBAColor(1, 1, 1, 1));
    drawer.drawNumberOfQuads(3, false);
    EXPECT_PIXEL_NEAR(pixel(105, 105), 255, 255, 255, 255, 0);
    // Capturing starts after the growth, so the log covers only the calls below: a negative
    // capacity, a negative index, and quad 3 of a texture that has one quad.
    brixtest::LogCapture log;
    drawer.resizeCapacity(-1);
    drawer.setColorAtIndex(RGBAColor(), -4);
    drawer.mapTextureQuadAtXYatIndex(3, 0, 0, 0);
    EXPECT_EQ(drawer.capacity, 3);
    EXPECT_TRUE(log.contains("refused"));
}

} // namespace
