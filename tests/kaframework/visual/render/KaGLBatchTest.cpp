/*
 * Checks the matrix and colour stacks of KaGLBatch, the projection built from the screen metrics,
 * and the collecting of vertices for a single-texture batch. This state is static and outlives a
 * test, so what a test pushes it also pops, and screen() sets the metrics and projection anew.
 * Projected points are compared in clip space, where the visible area spans -1 to 1 and y points
 * up, while design coordinates grow downwards.
 */
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void screen(int width, int height) {
    ScreenSizeMgr::SCREEN = Vector(640, 960);
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(static_cast<float>(width), static_cast<float>(height));
    // The order matters: the metrics are computed from both sizes, and the projection is then
    // built from the metrics.
    ScreenSizeMgr::calculateScreenVariables();
    KaGLBatch::setDefaultProjectionAndColor();
}

Vector clip(float x, float y) {
    return KaGLBatch::getGLMatrix().transform(Vector(x, y));
}

void expectClip(Vector actual, float x, float y) {
    EXPECT_NEAR(actual.x, x, 1e-5);
    EXPECT_NEAR(actual.y, y, 1e-5);
}

TEST(KaGLBatch, OnATwoByThreeScreenTheDesignAreaFillsIt) {
    screen(320, 480);
    expectClip(clip(0, 0), -1, 1);
    expectClip(clip(640, 960), 1, -1);
    expectClip(clip(320, 480), 0, 0);
}

TEST(KaGLBatch, OnOtherScreensTheMarginsAreReachedBeyondTheDesignArea) {
    screen(640, 1136);
    // At 640 x 1136 the design area keeps scale 1, which leaves (1136 - 960) / 2 = 88 units above
    // and below it.
    expectClip(clip(0, -88), -1, 1);
    expectClip(clip(640, 960 + 88), 1, -1);
    expectClip(clip(0, 0), -1, 1 - 2 * 88.f / 1136);
    screen(1536, 2048);
    // Here the height decides the scale: 2048 / 960 is about 2.133, so 1536 pixels show 720 units,
    // 40 more than the design width on each side.
    expectClip(clip(-40, 0), -1, 1);
    expectClip(clip(680, 960), 1, -1);
}

TEST(KaGLBatch, WithoutMetricsTheProjectionIsTheDesignAreaNotInfinity) {
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector();
    ScreenSizeMgr::SCREEN = Vector();
    brixtest::LogCapture quiet;
    ScreenSizeMgr::calculateScreenVariables();
    KaGLBatch::setDefaultProjectionAndColor();
    expectClip(clip(640, 960), 1, -1);
    // Puts usable metrics back, since the zeroed static sizes would otherwise carry over into
    // later tests.
    screen(320, 480);
}

TEST(KaGLBatch, ColoursModulateAndPopBackToWhite) {
    screen(320, 480);
    KaGLBatch::applyAndPushColor(RGBAColor(1, 1, 1, 0.5f));
    KaGLBatch::applyAndPushColor(RGBAColor(0.5f, 1, 1, 0.5f));
    EXPECT_FLOAT_EQ(KaGLBatch::topColor().a, 0.25f);
    EXPECT_FLOAT_EQ(KaGLBatch::topColor().r, 0.5f);
    KaGLBatch::popColor();
    KaGLBatch::popColor();
    EXPECT_EQ(KaGLBatch::topColor(), RGBAColor(1, 1, 1, 1));
}

TEST(KaGLBatch, MatricesComposeInTheElementsOwnFrame) {
    screen(640, 960);
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(10, 0));
    KaGLBatch::applyAndPushMatrix(Matrix3x3::scale(2, 2));
    // The matrix pushed last applies first: (1, 1) is scaled to (2, 2), then moved to (12, 2).
    const Vector p = KaGLBatch::topMatrix().transform(Vector(1, 1));
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 2);
    // The translation happens in the scaled frame and replaces the top in place.
    KaGLBatch::applyTranslate(5, 5);
    EXPECT_EQ(KaGLBatch::matrixDepth(), 3u);
    // The scale doubles the offset (5, 5) to (10, 10), and the outer translation adds 10 to x,
    // giving (20, 10).
    const Vector q = KaGLBatch::topMatrix().transform(Vector(0, 0));
    EXPECT_FLOAT_EQ(q.x, 20);
    EXPECT_FLOAT_EQ(q.y, 10);
    KaGLBatch::popMatrix();
    EXPECT_FLOAT_EQ(KaGLBatch::topMatrix().transform(Vector(0, 0)).x, 10) << "the translated matrix is gone";
    KaGLBatch::popMatrix();
    EXPECT_EQ(KaGLBatch::topMatrix(), Matrix3x3::identity());
}

TEST(KaGLBatch, AnUnbalancedPopIsRefusedAndLogged) {
    screen(320, 480);
    brixtest::LogCapture log;
    // Both stacks hold only their bottom entry here, which has to stay so that there is still a
    // top to read.
    KaGLBatch::popMatrix();
    KaGLBatch::popColor();
    EXPECT_EQ(KaGLBatch::matrixDepth(), 1u);
    EXPECT_EQ(KaGLBatch::colorDepth(), 1u);
    EXPECT_TRUE(log.contains("unbalanced pop"));
}

TEST(SingleTextureBatch, CollectsTransformedColouredVerticesAndFinishingEmptyDrawsNothing) {
    screen(640, 960);
    const uint64_t draws = kaGLDrawCallCount();
    startBatchSingleTextureDrawing();
    EXPECT_TRUE(isBatchSingleTextureDrawing());
    finishBatchSingleTextureDrawing();
    EXPECT_EQ(kaGLDrawCallCount(), draws);
    EXPECT_EQ(singleTextureBatchTexture(), kTextureNotUploaded);

    startBatchSingleTextureDrawing();
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(100, 50));
    KaGLBatch::applyAndPushColor(RGBAColor(1, 0, 0, 1));
    const Vector positions[3] = {{0, 0}, {10, 0}, {0, 10}};
    const Vector tex[3] = {{0, 0}, {1, 0}, {0, 1}};
    // Texture 42 is just a number, not an uploaded texture. No GL draw uses it, because the
    // restart below drops the three vertices before the batch is finished.
    appendToSingleTextureBatch(42, positions, tex, 3);
    EXPECT_EQ(singleTextureBatchVertexCount(), 3);
    EXPECT_EQ(singleTextureBatchTexture(), 42u);
    KaGLBatch::popColor();
    KaGLBatch::popMatrix();
    // Emptied by a new start, without drawing.
    startBatchSingleTextureDrawing();
    EXPECT_EQ(singleTextureBatchVertexCount(), 0);
    finishBatchSingleTextureDrawing();
    EXPECT_FALSE(isBatchSingleTextureDrawing());
}

} // namespace
