/*
 * Draws with each shader program on a GL context and reads pixels back to see what it really
 * outputs. The fixture sets a 640 x 960 screen and offers one helper that uploads a texture if
 * needed and draws it as a 100 x 100 quad with a chosen shader; the water test sets its uniforms
 * and attributes by hand. The tests share two pieces of state with the drawing code: the current
 * colour of KaGLBatch, pushed before a draw and popped after it, and currentProgram, the record of
 * the selected program, which has to agree with GL for a draw to select the right one.
 */
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using brixtest::GLTest;
using rendertest::makeTexture;
using rendertest::Texel;

class Shaders : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Coordinates match screen pixels at this size, so pixel(50, 50) reads the middle of a
        // quad drawn at (0, 0).
        setScreen(640, 960);
    }
    // A 100 x 100 quad of the texture at (x, y).
    static void drawQuad(Texture2D* t, float x, float y, TexturedShader* shader) {
        // The draw call below receives the GL name alone, so the upload has to happen before
        // t->name is read; textures from makeTexture arrive without one.
        if (!t->isUploaded()) {
            t->generateGLTexture(false);
        }
        // The corners go round the quad (top-left, top-right, bottom-right, bottom-left) because a
        // triangle fan needs them in that order, and tex pairs with them index by index.
        const Vector quad[4] = {{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}};
        const Vector tex[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        drawTexturedPolygonWithShader(quad, tex, 4, GL_TRIANGLE_FAN, t->name, shader);
    }
};

TEST_F(Shaders, EveryProgramOfTheSetCompilesAndLinksOnThisDriver) {
    WaterShader* water = autorelease(kaAlloc<WaterShader>());
    water->init();
    ReplaceColorTexturedShader* replace = autorelease(kaAlloc<ReplaceColorTexturedShader>());
    replace->init();
    // A set drops equal names, so a size of 7 shows that no two shaders share a program, the two
    // TexturedShader variants included.
    std::set<unsigned> programs;
    for (Shader* s :
         {static_cast<Shader*>(SolidShader::instance()), static_cast<Shader*>(ColoredShader::instance()),
          static_cast<Shader*>(TexturedShader::instance(false)), static_cast<Shader*>(TexturedShader::instance(true)),
          static_cast<Shader*>(ColoredTexturedShader::instance()), static_cast<Shader*>(replace),
          static_cast<Shader*>(water)}) {
        EXPECT_TRUE(s->isValid()) << s->className();
        programs.insert(s->program);
    }
    EXPECT_EQ(programs.size(), 7u);
    // GL answers -1 for a uniform that the linked program does not use, so a location of 0 or more
    // shows it was found.
    EXPECT_GE(SolidShader::instance()->u_color, 0);
    EXPECT_GE(water->u_waterLevel, 0);
    EXPECT_GE(water->u_texCoord, 0);
    // The coloured-textured shader keeps its colour attribute where the others keep the colour uniform.
    ColoredTexturedShader* coloured = ColoredTexturedShader::instance();
    EXPECT_EQ(coloured->u_color, glGetAttribLocation(coloured->program, "a_color"));
    EXPECT_STREQ(coloured->className(), "ColoredTexturedShader");
    // init() returns null here, yet the reference from kaAlloc is still held, so it is kept in
    // base and released by hand.
    Shader* base = kaAlloc<Shader>();
    EXPECT_EQ(base->init(), nullptr) << "only the subclasses are usable";
    release(base);
}

TEST_F(Shaders, ASourceThatDoesNotCompileIsReportedWithTheDriversMessage) {
    brixtest::LogCapture log;
    // The vertex stage is valid and the undeclared name stands in the fragment stage, so the log
    // has to name that stage.
    EXPECT_EQ(compileKaSH(ShaderSources::plainVertex, "#version 100\nvoid main() { gl_FragColor = nope; }"), 0u);
    EXPECT_TRUE(log.contains("fragment shader did not compile"));
    EXPECT_TRUE(log.contains("nope")) << "the driver's own words name the culprit";
    // Two stages that do not agree on a varying's type do not link.
    EXPECT_EQ(compileKaSH(ShaderSources::plainVertex,
                          "#version 100\nprecision mediump float;\nvarying vec4 v_texCoord;\n"
                          "void main() { gl_FragColor = v_texCoord; }"),
              0u);
    // Each stage compiles alone; the mismatch can show up only when the two are linked.
    EXPECT_TRUE(log.contains("did not link"));
    Shader* broken = autorelease(kaAlloc<SolidShader>());
    // The object survives bad sources: the failure is found through isValid() and the log.
    broken->initWithVertexFragment("not glsl", ShaderSources::solidFragment);
    EXPECT_FALSE(broken->isValid());
    EXPECT_TRUE(log.contains("draws with it will draw nothing"));
}

TEST_F(Shaders, TheMaskedVariantDiscardsNearlyTransparentTexels) {
    // Premultiplied texels of alpha 8/255 (0.031) and 13/255 (0.051).
    Texture2D* faint = makeTexture(2, 2, [](int, int) { return Texel{8, 8, 8, 8}; });
    Texture2D* light = makeTexture(2, 2, [](int, int) { return Texel{13, 13, 13, 13}; });
    EXPECT_NE(TexturedShader::instance(true), TexturedShader::instance(false));
    // The same two texels go through both variants, masked in the top row and plain below, so the
    // top-left corner alone should stay black. That places the cut-off between alpha 0.031 and
    // 0.051.
    drawQuad(faint, 0, 0, TexturedShader::instance(true));
    drawQuad(light, 200, 0, TexturedShader::instance(true));
    drawQuad(faint, 0, 200, TexturedShader::instance(false));
    drawQuad(light, 200, 200, TexturedShader::instance(false));
    EXPECT_PIXEL_NEAR(pixel(50, 50), 0, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(250, 50), 13, 13, 13, 255, 1);
    EXPECT_PIXEL_NEAR(pixel(50, 250), 8, 8, 8, 255, 1);
    EXPECT_PIXEL_NEAR(pixel(250, 250), 13, 13, 13, 255, 1);
}

TEST_F(Shaders, ReplaceColourKeepsTheShapeInTheCurrentColour) {
    ReplaceColorTexturedShader* replace = autorelease(kaAlloc<ReplaceColorTexturedShader>());
    replace->init();
    // The left column is opaque white and the right one fully transparent. Stretched to 100
    // pixels, x = 25 samples the left texel and x = 75 the right.
    Texture2D* t = makeTexture(2, 2, [](int x, int) { return x == 0 ? Texel{255, 255, 255, 255} : Texel{0, 0, 0, 0}; });
    // Its output is not premultiplied: its users blend by source alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    KaGLBatch::applyAndPushColor(RGBAColor(1, 0, 0, 1));
    drawQuad(t, 0, 0, replace);
    KaGLBatch::popColor();
    // A white texel comes out pure red, so the colour is the pushed one and the texture supplies
    // just the alpha. Where that alpha is 0 the black background stays.
    EXPECT_PIXEL_NEAR(pixel(25, 50), 255, 0, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(75, 50), 0, 0, 0, 255, 0);
}

TEST_F(Shaders, WaterRipplesOnlyVerticesWellBelowTheWaterLine) {
    WaterShader* water = autorelease(kaAlloc<WaterShader>());
    water->init();
    // Red grows along the texture's width: a shift of the texture coordinate shows as another red.
    Texture2D* t = makeTexture(64, 2, [](int x, int) { return Texel{static_cast<uint8_t>(x * 4), 0, 0, 255}; });
    t->generateGLTexture(false);
    // Draws a strip 10 pixels high across the whole screen width, starting at the given y, with
    // the water program.
    auto band = [&](float top) {
        const Vector quad[4] = {{0, top}, {640, top}, {640, top + 10}, {0, top + 10}};
        const Vector tex[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        glUseProgram(water->program);
        // Direct glUseProgram calls bypass the drawing code's record, so it is updated here;
        // otherwise a later draw could skip a selection it needs.
        currentProgram = water->program;
        const Matrix3x3 m = KaGLBatch::getGLMatrix();
        glUniformMatrix3fv(water->u_transform, 1, GL_FALSE, m.m);
        glUniform4f(water->u_color, 1, 1, 1, 1);
        // A fixed time keeps the ripple the same on each run, and the zero y coefficient below
        // leaves a sideways shift as the one thing to measure.
        glUniform1f(water->u_time, 0);
        glUniform1f(water->u_waterLevel, 100);
        glUniform1f(water->u_xDistorCoeff, 30);
        glUniform1f(water->u_yDistorCoeff, 0);
        glUniform4f(water->u_texCoord, 0, 0, 1, 1);
        glUniform1i(water->u_texture, 0);
        glBindTexture(GL_TEXTURE_2D, t->name);
        // These pointers refer to the local arrays, which GL reads when the draw is issued, so the
        // draw has to come before the lambda returns.
        glVertexAttribPointer(static_cast<GLuint>(water->a_position), 2, GL_FLOAT, GL_FALSE, 0, quad);
        glVertexAttribPointer(static_cast<GLuint>(water->a_texCoord), 2, GL_FLOAT, GL_FALSE, 0, tex);
        glEnableVertexAttribArray(static_cast<GLuint>(water->a_position));
        glEnableVertexAttribArray(static_cast<GLuint>(water->a_texCoord));
        kaGLDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        // Left enabled, the attributes would still point at arrays that are gone once the lambda
        // returns.
        glDisableVertexAttribArray(static_cast<GLuint>(water->a_position));
        glDisableVertexAttribArray(static_cast<GLuint>(water->a_texCoord));
    };
    band(130);
    band(160);
    // At y 130-140 (30 to 40 under the line) the texture lies as drawn: red = 4 x texel column.
    EXPECT_PIXEL_NEAR(pixel(300, 135), 120, 0, 0, 255, 4);
    // At y 160-170 (60 to 70 under) it is shifted sideways.
    const brixtest::Pixel shifted = pixel(300, 165);
    // The 64 texels cover 640 pixels, ten each, so pixel 300 falls in column 30 with red 4 x 30 =
    // 120. A difference above 12 means a shift of more than three columns, well beyond the
    // tolerance of 4 allowed in the upper strip.
    EXPECT_GT(std::abs(shifted.r - 120), 12) << "red " << shifted.r;
}

TEST_F(Shaders, TheColouredTexturedShaderTakesTheCurrentColourForEveryVertexOfAPlainDraw) {
    Texture2D* t = makeTexture(2, 2, [](int, int) { return Texel{255, 255, 255, 255}; });
    // The colour is already premultiplied: green 0.5 x 255 gives 128 on black. Multiplying by
    // alpha once more would give about 64.
    KaGLBatch::applyAndPushColor(RGBAColor(0, 0.5f, 0, 0.5f));
    drawQuad(t, 0, 0, ColoredTexturedShader::instance());
    KaGLBatch::popColor();
    EXPECT_PIXEL_NEAR(pixel(50, 50), 0, 128, 0, 255, 1);
}

TEST_F(Shaders, TheProgramCacheSkipsReselectingTheCurrentProgram) {
    const Vector line[2] = {{0, 0}, {10, 10}};
    drawPolygon(line, 2, RGBAColor(1, 1, 1, 1));
    EXPECT_EQ(currentProgram, SolidShader::instance()->program);
    // This changes GL without telling currentProgram, which still names the solid program, so the
    // next draw skips the selection and GL stays on program 0.
    glUseProgram(0);
    drawPolygon(line, 2, RGBAColor(1, 1, 1, 1));
    GLint inUse = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(inUse, 0) << "the cache believed the program was still current";
    // Drawing without a program is the error this test provoked on purpose.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Clearing the record makes it differ from the solid program again, so the next draw selects
    // it. Code that changes the program behind the cache has to do the same.
    currentProgram = 0;
    drawPolygon(line, 2, RGBAColor(1, 1, 1, 1));
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(static_cast<unsigned>(inUse), SolidShader::instance()->program);
}

} // namespace
