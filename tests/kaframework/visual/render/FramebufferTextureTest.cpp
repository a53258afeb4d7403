/*
 * Draws into offscreen targets and reads pixels back from the screen to check what they captured.
 * The drawing tests follow one path: create a target, fill it inside renderToTexture, then call
 * draw and sample the screen. The other tests look at the target's renderbuffers and at the
 * refusal of a target without area.
 */
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/FramebufferTexture2D.h"
#include "kaframework/visual/render/GLExtensions.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace {

using brixtest::GLTest;

const RGBAColor kTargetRed(1, 0, 0, 1);

// Corners run around the rectangle, as a triangle fan needs. Coordinates are design units: 640 of
// them span the 320 pixel screen, so a height of 100 covers 50 pixel rows.
void fillDesign(float x, float y, float w, float h, RGBAColor c) {
    const Vector r[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    drawSolidPolygonWOBorder(r, 4, c, GL_TRIANGLE_FAN);
}

TEST_F(GLTest, ATargetCapturesWhatIsDrawnAndShowsItUpright) {
    FramebufferTexture2D* target = FramebufferTexture2D::allocAndAutorelease()->initFullScreen();
    ASSERT_TRUE(target->complete);
    EXPECT_EQ(target->width, 320u);
    EXPECT_EQ(target->height, 480u);
    EXPECT_TRUE(target->isInLiveList());
    const GLuint screen = brixtest::glContext()->screenFramebuffer();
    target->renderToTexture([] { fillDesign(0, 0, 640, 100, kTargetRed); });
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), screen) << "the screen's framebuffer is bound again";
    // Must run before draw, or it could not tell the target's content from a leak onto the screen.
    EXPECT_PIXEL_NEAR(pixel(10, 10), 0, 0, 0, 255, 0) << "nothing reached the screen yet";
    target->draw();
    EXPECT_PIXEL_NEAR(pixel(10, 10), 255, 0, 0, 255, 0);
    // Row 60 is design y 120, below the 100 unit band, so an upside-down target would fail here or
    // at row 10.
    EXPECT_PIXEL_NEAR(pixel(10, 60), 0, 0, 0, 255, 0);
}

TEST_F(GLTest, AFullScreenTargetCoversTheMarginsToo) {
    setScreen(320, 568);
    FramebufferTexture2D* target = FramebufferTexture2D::allocAndAutorelease()->initFullScreen();
    ASSERT_TRUE(target->complete);
    EXPECT_EQ(target->height, 568u);
    // The rectangle overshoots the design area on all four sides, so the corner pixels checked
    // below are filled even where the taller screen adds margins.
    target->renderToTexture([] { fillDesign(-100, -200, 900, 1400, RGBAColor(0, 1, 0, 1)); });
    target->draw();
    EXPECT_PIXEL_NEAR(pixel(0, 0), 0, 255, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(319, 567), 0, 255, 0, 255, 0);
}

TEST_F(GLTest, TheTargetHasAStencilBufferToDrawThrough) {
    FramebufferTexture2D* target = FramebufferTexture2D::allocAndAutorelease()->initFullScreen();
    target->renderToTexture([] {
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        EXPECT_EQ(bits, 8);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        // With colour writes off, the first fill leaves only a stencil of 1 over the left 320
        // units, or 160 pixels. The second fill then passes at column 10 and fails at column 300.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        fillDesign(0, 0, 320, 960, kTargetRed);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, 1, 0xff);
        fillDesign(0, 0, 640, 960, kTargetRed);
        glDisable(GL_STENCIL_TEST);
    });
    target->draw();
    EXPECT_PIXEL_NEAR(pixel(10, 10), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(300, 10), 0, 0, 0, 255, 0);
}

TEST_F(GLTest, WithoutPackedDepthStencilTheTargetHasTwoBuffersAndFreesBoth) {
    brixtest::LogCapture log;
    // Hidden only while this target is created; the packed target below needs the extension
    // visible again.
    GLExtensions::setHidden("GL_OES_packed_depth_stencil", true);
    FramebufferTexture2D* target = kaAlloc<FramebufferTexture2D>()->initWithWidthAndHeight(64, 64);
    GLExtensions::setHidden("GL_OES_packed_depth_stencil", false);
    // Mesa refuses separate depth and stencil buffers (the target is then incomplete and says so); the buffers
    // exist either way and must go with the target.
    const GLuint depth = target->depthRenderbuffer, stencil = target->stencilRenderbuffer;
    EXPECT_NE(depth, stencil);
    EXPECT_TRUE(glIsRenderbuffer(depth));
    EXPECT_TRUE(glIsRenderbuffer(stencil));
    // The two ids were copied out beforehand because the target must not be read after its
    // release.
    release(target);
    EXPECT_FALSE(glIsRenderbuffer(depth));
    EXPECT_FALSE(glIsRenderbuffer(stencil));

    FramebufferTexture2D* packed = kaAlloc<FramebufferTexture2D>()->initWithWidthAndHeight(64, 64);
    EXPECT_EQ(packed->depthRenderbuffer, packed->stencilRenderbuffer);
    release(packed);
}

TEST_F(GLTest, AnEmptyTargetIsIncompleteAndRefusesToRender) {
    brixtest::LogCapture log;
    FramebufferTexture2D* target = FramebufferTexture2D::allocAndAutorelease()->initWithWidthAndHeight(0, 10);
    EXPECT_FALSE(target->complete);
    bool drawn = false;
    // The flag proves that the callback itself is skipped, not merely that its drawing goes
    // nowhere.
    target->renderToTexture([&] { drawn = true; });
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(log.contains("incomplete target"));
}

} // namespace
