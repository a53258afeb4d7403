#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using brixtest::GLTest;

TEST_F(GLTest, TheHeadlessContextIsMesasSoftwareRendererWithAStencilledScreen) {
    KaPlatform::HeadlessGLContext* context = brixtest::glContext();
    EXPECT_NE(context->renderer().find("llvmpipe"), std::string::npos) << context->renderer();
    GLint stencilBits = 0, redBits = 0, alphaBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    glGetIntegerv(GL_RED_BITS, &redBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_EQ(stencilBits, 8);
    EXPECT_EQ(redBits, 8);
    EXPECT_EQ(alphaBits, 8);
}

TEST_F(GLTest, ReadBackRowsStartAtTheTopOfTheScreen) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 480 - 10, 320, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<uint8_t> screen = readScreen();
    ASSERT_EQ(screen.size(), 320u * 480 * 4);
    EXPECT_EQ(screen[0], 255) << "the top row is red";
    EXPECT_EQ(screen[(479u * 320) * 4], 0) << "the bottom row is black";
    EXPECT_PIXEL_NEAR(pixel(5, 5), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(5, 470), 0, 0, 0, 255, 0);
}

TEST_F(GLTest, ResizeGivesAScreenOfTheNewSize) {
    setScreen(64, 96);
    KaPlatform::HeadlessGLContext* context = brixtest::glContext();
    EXPECT_EQ(context->pixelWidth(), 64);
    EXPECT_EQ(context->pixelHeight(), 96);
    EXPECT_EQ(readScreen().size(), 64u * 96 * 4);
    EXPECT_FALSE(context->resize(0, 10));
}

TEST_F(GLTest, ARecreatedContextHasForgottenEveryName) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(glIsTexture(texture));
    KaPlatform::HeadlessGLContext* context = brixtest::glContext();
    ASSERT_TRUE(context->recreateContext());
    EXPECT_FALSE(glIsTexture(texture));
    setScreen(320, 480);
    EXPECT_PIXEL_NEAR(pixel(0, 0), 0, 0, 0, 255, 0);
}

TEST(HeadlessGLContext, RefusesAnEmptyScreen) {
    EXPECT_EQ(KaPlatform::HeadlessGLContext::create(0, 480), nullptr);
}

} // namespace
