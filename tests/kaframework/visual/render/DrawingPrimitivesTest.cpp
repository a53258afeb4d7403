/*
 * Draws shapes into a GL test screen and reads single pixels back, choosing points just inside and
 * just outside each shape. The tests share the global matrix and colour stacks of KaGLBatch, so
 * every push is matched by a pop. Textured quads may be held back to join later ones, which is why
 * a test flushes them before it counts draw calls. Stencil marks, curves and gradients are checked
 * as plain values without a screen, and a last scene is compared as a whole picture.
 */
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace {

using brixtest::GLTest;
using rendertest::makeTexture;
using rendertest::Texel;

const RGBAColor kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1);

// One design unit per pixel.
class Primitives : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        setScreen(640, 960);
    }
};

TEST_F(Primitives, ASolidPolygonIsFilledFirstAndOutlinedOverTheFill) {
    // Lines on pixel centres, so that which pixel they light is not a rounding question.
    const Vector square[4] = {{100.5f, 100.5f}, {300.5f, 100.5f}, {300.5f, 300.5f}, {100.5f, 300.5f}};
    // The outline colour comes before the fill colour: edges read green, the inside red.
    drawSolidPolygon(square, 4, kGreen, kRed);
    EXPECT_PIXEL_NEAR(pixel(200, 200), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(200, 100), 0, 255, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(100, 200), 0, 255, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(50, 50), 0, 0, 0, 255, 0);
}

TEST_F(Primitives, AQuadIsOutlinedAsALoopWithoutCrossingItself) {
    // Corners come top-left, top-right, bottom-left, bottom-right: drawn in that order they would cross.
    const Quad2D quad{{100.5f, 100.5f}, {300.5f, 100.5f}, {100.5f, 300.5f}, {300.5f, 300.5f}};
    // drawGLColorAtQuad takes no colour of its own; it draws in the one pushed here.
    KaGLBatch::applyAndPushColor(kBlue);
    drawGLColorAtQuad(quad, false);
    EXPECT_PIXEL_NEAR(pixel(200, 100), 0, 0, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(300, 200), 0, 0, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(200, 200), 0, 0, 0, 255, 0) << "no diagonal through the middle";
    // With true the quad is filled. The two points lie on either side of the diagonal from
    // top-left to bottom-right, one towards each of the other two corners.
    drawGLColorAtQuad(quad, true);
    EXPECT_PIXEL_NEAR(pixel(150, 250), 0, 0, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(250, 150), 0, 0, 255, 255, 0);
    KaGLBatch::popColor();
}

TEST_F(Primitives, CirclesAreOutlinesAndEllipsesAreFilled) {
    drawCircle(200, 200, 100, 64, kGreen);
    EXPECT_PIXEL_NEAR(pixel(200, 200), 0, 0, 0, 255, 0);
    // The radius ends at x = 300, the right edge of pixel 299.
    EXPECT_PIXEL_NEAR(pixel(299, 200), 0, 255, 0, 255, 0);
    // The radii are 100 across and 40 down: 80 to the right of the centre is inside, 60 below it
    // is outside. Swapped radii would fail both checks.
    drawSolidEllipseWOBorder(450, 500, 100, 40, 48, kRed);
    EXPECT_PIXEL_NEAR(pixel(450, 500), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(530, 500), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(450, 560), 0, 0, 0, 255, 0);
}

TEST_F(Primitives, ColouredPolygonsTakeAColourPerVertex) {
    const Vector triangle[3] = {{0, 0}, {600, 0}, {0, 600}};
    const RGBAColor colours[3] = {kRed, kGreen, kBlue};
    // Colours blend across 600 units, so a point a few units from its corner is slightly off the
    // pure colour: near (2, 2) red has lost about 5 / 600 of 255, roughly 2. The tolerances allow
    // for that.
    drawColoredPolygonWOBorder(triangle, colours, 3, GL_TRIANGLE_FAN);
    EXPECT_PIXEL_NEAR(pixel(2, 2), 255, 0, 0, 255, 3);
    EXPECT_PIXEL_NEAR(pixel(590, 3), 0, 255, 0, 255, 6);
    EXPECT_PIXEL_NEAR(pixel(3, 590), 0, 0, 255, 255, 6);
}

TEST_F(Primitives, TexturedPolygonsFollowTheMatrixAndTheColour) {
    Texture2D* t = makeTexture(2, 2, [](int x, int y) {
        return x == y ? Texel{255, 255, 255, 255} : Texel{0, 0, 0, 0};
    });
    // The polygon call below takes the GL name, not the texture object, so the texture has to be
    // uploaded beforehand.
    t->generateGLTexture(false);
    const Vector quad[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const Vector tex[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(200, 300));
    // White times 0.5 must read 128 over black. A result near 64 would mean that alpha had been
    // multiplied in a second time.
    KaGLBatch::applyAndPushColor(RGBAColor(0.5f, 0.5f, 0.5f, 0.5f));
    drawTexturedPolygonWithShader(quad, tex, 4, GL_TRIANGLE_FAN, t->name, TexturedShader::instance(false));
    KaGLBatch::popColor();
    KaGLBatch::popMatrix();
    // Each texel covers 50 x 50 units. After the move by (200, 300) this point falls in the white
    // texel (0, 0) and the next in the clear texel (1, 0); (25, 25), where the polygon would lie
    // without the matrix, stays black.
    EXPECT_PIXEL_NEAR(pixel(225, 325), 128, 128, 128, 255, 1);
    EXPECT_PIXEL_NEAR(pixel(275, 325), 0, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(25, 25), 0, 0, 0, 255, 0);
}

// A 50 x 30 tile whose texels say where they are: red = 5 x column, green = 8 x row.
Texture2D* tile() {
    // The largest values, 49 x 5 = 245 and 29 x 8 = 232, fit a byte, so a colour read back gives
    // the tile position exactly: (50, 40) is column 10, row 5.
    return makeTexture(50, 30, [](int x, int y) {
        return Texel{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 8), 255, 255};
    });
}

TEST_F(Primitives, TilesCoverTheAreaAndClipTheLastColumnAndRowWithoutScaling) {
    Texture2D* t = tile();
    const uint64_t before = kaGLDrawCallCount();
    // Index -1 tiles the whole texture instead of one of its quads. An area of 120 x 70 takes
    // columns of 50, 50 and 20 and rows of 30, 30 and 10.
    drawImageTiled(t, -1, 0, 0, 120, 70, 0, 0);
    // Has to come before the count is read, or the held quads would not be in it.
    flushHeldTexturedQuads();
    // Nine tiles of one texture: one call.
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);
    EXPECT_PIXEL_NEAR(pixel(10, 5), 50, 40, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(110, 5), 50, 40, 255, 255, 0) << "third column: the tile's first 20 units";
    // Column 119 - 100 = 19 and row 69 - 60 = 9 of the tile: 95 and 72.
    EXPECT_PIXEL_NEAR(pixel(119, 69), 95, 72, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(121, 5), 0, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(5, 71), 0, 0, 0, 255, 0);
}

TEST_F(Primitives, TileOffsetsStartEveryRowInsideTheTile) {
    Texture2D* t = tile();
    drawImageTiled(t, -1, 0, 0, 120, 70, 10, 0);
    EXPECT_PIXEL_NEAR(pixel(0, 0), 50, 0, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(40, 0), 0, 0, 255, 255, 0) << "the first tile is 40 wide";
    EXPECT_PIXEL_NEAR(pixel(0, 35), 50, 40, 255, 255, 0) << "every row starts at x = 10 of the tile";
    // A quad of the texture tiles the same way; an empty tile is refused instead of looping for ever.
    t->setQuadsCapacity(1);
    Rectangle r{0, 0, 10, 10};
    t->setQuadAt(&r, false, 0, 1);
    // The tiling above covered (26, 5); a new frame is needed for that point to show the end of
    // the 25 units.
    beginFrame();
    drawImageTiled(t, 0, 0, 0, 25, 10, 0, 0);
    // The third tile starts at 20, so x = 22 is column 2 of the quad: red 10.
    EXPECT_PIXEL_NEAR(pixel(22, 5), 10, 40, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(26, 5), 0, 0, 0, 255, 0);
    // An offset as wide as the quad leaves a first tile of width 0; the check is that the call
    // returns.
    drawImageTiled(t, 0, 0, 0, 25, 10, 10, 0);
}

TEST_F(Primitives, InsideABatchTexturedDrawsIgnoreTheCurrentMatrix) {
    Texture2D* t = makeTexture(2, 2, [](int, int) { return Texel{255, 255, 255, 255}; });
    t->generateGLTexture(false);
    const Vector quad[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    const Vector tex[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    startBatchSingleTextureDrawing();
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(300, 300));
    // Lands at the origin although a move by (300, 300) is pushed: (10, 10) is white and (310,
    // 310) stays black.
    drawTexturedPolygonWithShader(quad, tex, 4, GL_TRIANGLE_FAN, t->name, TexturedShader::instance(false));
    // A batched quad keeps its transform: its vertices are stored already moved.
    t->drawAtPoint(Vector(0, 0), false);
    KaGLBatch::popMatrix();
    EXPECT_EQ(KaGLBatch::matrixDepth(), 1u);
    // Read after the polygon was drawn, so the difference counts the batched quad alone.
    const uint64_t before = kaGLDrawCallCount();
    finishBatchSingleTextureDrawing();
    // Held back to join later quads of its texture; the frame's end sends it.
    flushHeldTexturedQuads();
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);
    EXPECT_PIXEL_NEAR(pixel(10, 10), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(301, 301), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(310, 310), 0, 0, 0, 255, 0);
}

TEST_F(Primitives, TheScissorTakesADesignRectangleOnAnyScreen) {
    setScreen(320, 568);
    // Scale 0.5, 88 design units of margin above and below.
    setScissorRectangle(100, 100, 200, 100);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 50);
    // GL measures the box from the bottom of the screen. The top edge is 100 x 0.5 + 44 pixels of
    // margin = 94 from the top and the box is 50 high, so its lower edge is 568 - 144 = 424.
    EXPECT_EQ(box[1], 568 - (94 + 50));
    EXPECT_EQ(box[2], 100);
    EXPECT_EQ(box[3], 50);
    glEnable(GL_SCISSOR_TEST);
    // Reaches past the design area and both margins, so whatever stays black was cut by the
    // scissor alone.
    const Vector everything[4] = {{-100, -100}, {800, -100}, {800, 1100}, {-100, 1100}};
    drawSolidPolygonWOBorder(everything, 4, kGreen, GL_TRIANGLE_FAN);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_PIXEL_NEAR(designPixel(150, 150), 0, 255, 0, 255, 0);
    EXPECT_PIXEL_NEAR(designPixel(90, 150), 0, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(designPixel(150, 205), 0, 0, 0, 255, 0);
}

// Marks are fresh values of one scope from its first on, none outside a scope or past the stencil's 8 bits; an inner
// scope gives its own until it ends, and the outer one then goes on where it was.
TEST(StencilMarks, EachMarkOfAScopeIsNew) {
    // 0 is the answer for no mark, so a caller can tell it from the marks of a scope, which start
    // at the value given to it.
    EXPECT_EQ(takeStencilMark(), 0);
    {
        ClearedStencilScope frame(16);
        EXPECT_EQ(takeStencilMark(), 16);
        EXPECT_EQ(takeStencilMark(), 17);
        {
            ClearedStencilScope inner(254);
            EXPECT_EQ(takeStencilMark(), 254);
            EXPECT_EQ(takeStencilMark(), 255);
            // 255 was the last value that fits 8 bits; the scope then gives 0 instead of wrapping
            // round to marks already used.
            EXPECT_EQ(takeStencilMark(), 0);
        }
        EXPECT_EQ(takeStencilMark(), 18);
    }
    EXPECT_EQ(takeStencilMark(), 0);
}

TEST(PathAndGradient, BezierPointsAndGradientColours) {
    const Vector two[2] = {{0, 0}, {100, 40}};
    // Two points make a straight line: a quarter of the way to (100, 40) is (25, 10).
    Vector p = calcPathBezier(two, 2, 0.25f);
    EXPECT_FLOAT_EQ(p.x, 25);
    EXPECT_FLOAT_EQ(p.y, 10);
    // The count decides, not the array: with one point the curve is that point.
    EXPECT_EQ(calcPathBezier(two, 1, 0.5f), Vector(0, 0));
    const Vector three[3] = {{0, 0}, {50, 100}, {100, 0}};
    // The weights at 0.5 are 1/4, 1/2 and 1/4, so the curve reaches only half the height of the
    // middle point: (50, 50).
    Vector top = calcPathBezier(three, 3, 0.5f);
    EXPECT_FLOAT_EQ(top.x, 50);
    EXPECT_FLOAT_EQ(top.y, 50);

    const std::vector<GradientPoint> stops = {{RGBAColor(1, 0, 0, 1), 0}, {RGBAColor(0, 0, 1, 1), 1}};
    EXPECT_EQ(calcGradientColor(stops, 0.5f), RGBAColor(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(calcGradientColor(stops, 2), RGBAColor(0, 0, 1, 1));
    // Past the last stop the colour holds, but before the first it runs on along the same line:
    // red + (blue - red) x -1 gives (2, 0, -1), not limited to 0..1.
    EXPECT_EQ(calcGradientColor(stops, -1), RGBAColor(2, 0, -1, 1));
    const std::vector<GradientPoint> step = {{RGBAColor(1, 0, 0, 1), 0.5f}, {RGBAColor(0, 1, 0, 1), 0.5f}};
    // Two stops at one position leave no span to divide by; the second colour is taken, even for a
    // value before both.
    EXPECT_EQ(calcGradientColor(step, 0.2f), RGBAColor(0, 1, 0, 1));
    EXPECT_EQ(calcGradientColor({stops[0]}, 0.7f), stops[0].color);
}

TEST_F(Primitives, ASceneOfPrimitivesMatchesItsReviewedPicture) {
    // Replaces the fixture's screen with a quarter of its size in each direction, while the shapes
    // keep their design coordinates.
    setScreen(160, 240);
    const Vector hexagon[6] = {{40, 40}, {160, 40}, {220, 140}, {160, 240}, {40, 240}, {-20, 140}};
    drawSolidPolygon(hexagon, 6, RGBAColor(1, 1, 1, 1), RGBAColor(0.2f, 0.4f, 0.8f, 1));
    drawCircle(420, 160, 120, 32, RGBAColor(1, 1, 0, 1));
    // Half transparent and drawn after the circle, at the same centre, so the picture depends on
    // blending and on this order.
    drawSolidEllipseWOBorder(420, 160, 80, 40, 32, RGBAColor(0.5f, 0, 0.5f, 0.5f));
    const Vector triangle[3] = {{60, 400}, {580, 420}, {320, 860}};
    const RGBAColor colours[3] = {kRed, kGreen, kBlue};
    drawColoredPolygonWOBorder(triangle, colours, 3, GL_TRIANGLES);
    Texture2D* checker = makeTexture(8, 8, [](int x, int y) {
        return ((x / 4 + y / 4) % 2) ? Texel{255, 255, 255, 255} : Texel{0, 0, 0, 128};
    });
    checker->scaleX = checker->scaleY = 0.1f;
    checker->calculateForQuickDrawing();
    drawImageTiled(checker, -1, 0, 880, 640, 80, 20, 0);
    EXPECT_TRUE(screenMatches("primitives", 3));
}

} // namespace
