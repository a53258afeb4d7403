/*
 * Draws a finished frame texture back through an indexed grid, with the water shader given the
 * wave time, the water level and two distortion coefficients. The grid is built lazily:
 * nativeActivate makes empty buffers and clears the filled flag, and the next draw sees that and
 * uploads positions, texture coordinates and indices once. Later draws only set uniforms and bind
 * the same buffers. Creation, activation, filling, drawing and dealloc all call GL, so they need a
 * current context.
 */
#include "game/world/scene/WaterDrawer.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/level/MasterGameDesign.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <cmath>

namespace {

WaterShader* waterShader() {
    // Kept for the life of the process, like every shader.
    static WaterShader* shader = [] {
        // Runs once, on the first draw that asks for the shader, and the same object is handed out
        // from then on.
        WaterShader* made = kaAlloc<WaterShader>();
        made->init();
        return made;
    }();
    return shader;
}

} // namespace

WaterDrawer* WaterDrawer::allocAndAutorelease() {
    return kaAllocAndAutorelease<WaterDrawer>();
}

WaterDrawer* WaterDrawer::init() {
    if (!KaObject::init()) {
        return nullptr;
    }
    KaDictionary* look = MasterGameDesign::designCopyFor("water_design");
    xDistortion = design::number(look, "gfx_x_distortion", 0.004f);
    yDistortion = design::number(look, "gfx_y_distortion", 1.0f);
    // Ripples stay ripples: a huge or broken coefficient would tear the picture apart.
    for (float* c : {&xDistortion, &yDistortion}) {
        // The finite test is needed beside the range test because NaN compares false with 10. A
        // value of exactly 10 is kept, while 12 becomes 0.
        if (!std::isfinite(*c) || std::abs(*c) > 10) {
            *c = 0;
        }
    }
    // Sized once here, since fillDataBuffers writes by index and never grows the arrays: 21 x 21 =
    // 441 corners and 20 x 20 x 6 = 2400 indices.
    positions.assign(kCornerCount, Vector());
    texCoords.assign(kCornerCount, Vector());
    indices.assign(kVertexCount, 0);
    nativeActivate();
    return this;
}

void WaterDrawer::dealloc() {
    // One non-zero name is enough to delete all three, because glDeleteBuffers ignores zeros.
    if (positionBuffer || texCoordBuffer || indexBuffer) {
        const GLuint names[3] = {positionBuffer, texCoordBuffer, indexBuffer};
        glDeleteBuffers(3, names);
    }
    KaObject::dealloc();
}

// Overwrites the old names without deleting them, as they went with the old context. Clearing the
// filled flag is what makes the next draw upload the grid into the new, still empty buffers.
void WaterDrawer::nativeActivate() {
    GLuint names[3] = {0, 0, 0};
    glGenBuffers(3, names);
    positionBuffer = names[0];
    texCoordBuffer = names[1];
    indexBuffer = names[2];
    filled = false;
    for (float& v : texRect) {
        v = 0;
    }
}

bool WaterDrawer::needsFilling() const {
    // A texture rectangle whose far corner is not (1, 1) also counts as unfilled, so the zeros set
    // by nativeActivate force a rebuild on their own.
    return !filled || std::abs(texRect[2] - 1) > 0.0001f || std::abs(texRect[3] - 1) > 0.0001f;
}

void WaterDrawer::fillDataBuffers() {
    texRect[0] = 0;
    texRect[1] = 0;
    texRect[2] = 1;
    texRect[3] = 1;
    filled = true;
    const auto vertex = [](int i, int j) {
        // Spreads the columns and rows evenly over the full screen, shifted by the screen offset.
        // With a width of 320 and no offset, column 10 lies at 160, and the outer columns 0 and 20
        // move out to -2 and 322.
        Vector p(FULLSCREEN.x / kColumns * static_cast<float>(j) - SCREEN_OFFSET.x,
                 FULLSCREEN.y / kRows * static_cast<float>(i) - SCREEN_OFFSET.y);
        p.x += j == 0 ? -2.0f : (j == kColumns ? 2.0f : 0.0f);
        p.y += i == 0 ? -2.0f : (i == kRows ? 2.0f : 0.0f);
        return p;
    };
    const auto texCoord = [](int i, int j) {
        // The vertical coordinate runs against the rows: row 0 samples 1 and row 20 samples 0. The
        // outer ring still samples exactly 0 or 1 although its positions were pushed outwards.
        return Vector(static_cast<float>(j) / kColumns, static_cast<float>(kRows - i) / kRows);
    };
    // Row-major index with 21 corners to a row. The last one is 20 * 21 + 20 = 440, well within an
    // unsigned short.
    const auto corner = [](int i, int j) { return static_cast<unsigned short>(i * (kColumns + 1) + j); };
    for (int i = 0; i <= kRows; ++i) {
        for (int j = 0; j <= kColumns; ++j) {
            positions[corner(i, j)] = vertex(i, j);
            texCoords[corner(i, j)] = texCoord(i, j);
        }
    }
    size_t k = 0;
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kColumns; ++j) {
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1); the first cell
            // gives 0, 1, 22 and 0, 21, 22. They wind in opposite directions, so drawing both
            // needs face culling to be off.
            const int corners[6][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i, j}, {i + 1, j}, {i + 1, j + 1}};
            for (const auto& c : corners) {
                indices[k++] = corner(c[0], c[1]);
            }
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(Vector)), positions.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(texCoords.size() * sizeof(Vector)), texCoords.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned short)),
                 indices.data(), GL_STATIC_DRAW);
    // Left bound, this buffer would turn the client-side index pointer of a later glDrawElements
    // into an offset.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void WaterDrawer::draw(Texture2D* frame, float level) {
    WaterShader* shader = waterShader();
    // Leaves before any GL state is touched, so a null frame or an invalid shader simply draws
    // nothing.
    if (!frame || !shader->isValid()) {
        return;
    }
    // Must come before the program, texture and buffers change below.
    flushHeldTexturedQuads();
    if (needsFilling()) {
        fillDataBuffers();
    }
    glUseProgram(shader->program);
    // Keeps the shared record in step with the direct glUseProgram call above.
    currentProgram = shader->program;
    const Matrix3x3 m = KaGLBatch::getGLMatrix();
    glUniformMatrix3fv(shader->u_transform, 1, GL_FALSE, m.m);
    const RGBAColor c = KaGLBatch::topColor();
    glUniform4f(shader->u_color, c.r, c.g, c.b, c.a);
    glUniform1f(shader->u_time, time);
    // The shader receives the level plus 15, so a level of 100 arrives as 115.
    glUniform1f(shader->u_waterLevel, level + 15);
    glUniform1f(shader->u_xDistorCoeff, xDistortion);
    glUniform1f(shader->u_yDistorCoeff, yDistortion);
    glUniform4f(shader->u_texCoord, texRect[0], texRect[1], texRect[2], texRect[3]);
    // Sampler 0 matches the GL_TEXTURE0 unit that the frame is bound to next.
    glUniform1i(shader->u_texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frame->name);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    glEnableVertexAttribArray(static_cast<GLuint>(shader->a_position));
    glVertexAttribPointer(static_cast<GLuint>(shader->a_position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer);
    glEnableVertexAttribArray(static_cast<GLuint>(shader->a_texCoord));
    glVertexAttribPointer(static_cast<GLuint>(shader->a_texCoord), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // With an index buffer bound, the null pointer means offset 0 in that buffer.
    glDrawElements(GL_TRIANGLES, kVertexCount, GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableVertexAttribArray(static_cast<GLuint>(shader->a_texCoord));
    glDisableVertexAttribArray(static_cast<GLuint>(shader->a_position));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
