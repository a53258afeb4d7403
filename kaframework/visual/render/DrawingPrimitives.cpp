#include "kaframework/visual/render/DrawingPrimitives.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

std::atomic<uint64_t> drawCalls{0};

void useProgram(unsigned program) {
    if (program != currentProgram) {
        glUseProgram(program);
        currentProgram = program;
    }
}

void enable(int location) {
    if (location >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(location));
    }
}

void disable(int location) {
    if (location >= 0) {
        glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
}

void pointAt(int location, int components, const void* data) {
    if (location >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, 0, data);
    }
}

void loadTransform(int location) {
    Matrix3x3 transform = KaGLBatch::getGLMatrix();
    glUniformMatrix3fv(location, 1, GL_FALSE, transform.m);
}

// Inside a single-texture batch the textured draws run in design coordinates: the batched vertices are already
// transformed, so the matrix is the identity for the call.
struct IdentityInsideBatch {
    bool active = isBatchSingleTextureDrawing();
    IdentityInsideBatch() {
        if (active) {
            kaGLBatch.matrixStack.push_back(Matrix3x3::identity());
        }
    }
    ~IdentityInsideBatch() {
        if (active) {
            KaGLBatch::popMatrix();
        }
    }
};

void drawSolid(const Vector* v, int n, RGBAColor c, GLenum mode) {
    if (!v || n <= 0) {
        return;
    }
    flushHeldTexturedQuads();
    SolidShader* shader = SolidShader::instance();
    useProgram(shader->program);
    glUniform4f(shader->u_color, c.r, c.g, c.b, c.a);
    pointAt(shader->a_position, 2, v);
    loadTransform(shader->u_transform);
    enable(shader->a_position);
    kaGLDrawArrays(mode, 0, n);
    disable(shader->a_position);
}

std::vector<Vector> ellipsePoints(float x, float y, float rx, float ry, int segments) {
    std::vector<Vector> points;
    if (segments <= 0) {
        return points;
    }
    points.reserve(static_cast<size_t>(segments));
    const float step = static_cast<float>(2.0 * M_PI / segments);
    float angle = 0;
    for (int i = 0; i < segments; ++i) {
        points.push_back(Vector(std::cos(angle) * rx + x, std::sin(angle) * ry + y));
        angle += step;
    }
    return points;
}

// Values appended a quad at a time and written in place: the room stays between flushes, and growing neither fills
// nor moves what a quad is about to write (a thousand particles hold a thousand quads a frame).
template <class T>
class AppendBuffer {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T* data() { return items_.get(); }
    void clear() { size_ = 0; }
    // Room for n more at the end, counted in; the caller writes them.
    T* grow(size_t n) {
        if (size_ + n > capacity_) {
            const size_t capacity = std::max({2 * capacity_, size_ + n, size_t{256}});
            std::unique_ptr<T[]> items(new T[capacity]);
            std::copy(items_.get(), items_.get() + size_, items.get());
            items_ = std::move(items);
            capacity_ = capacity;
        }
        T* at = items_.get() + size_;
        size_ += n;
        return at;
    }

private:
    std::unique_ptr<T[]> items_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Textured triangles held back so that consecutive quads of one texture, shader and blending go out in one draw.
// Each vertex keeps the transform and the colour it was drawn with (what a direct draw gives to u_transform and
// u_color), and the flush applies them by the same expressions: quads of different elements share the draw and
// land on the same bits as one by one.
struct HeldTexturedQuads {
    unsigned texture = kTextureNotUploaded;
    // What the run is drawn with, and what its last quad asked for: they differ where additive quads ride in a
    // premultiplied run.
    BlendFunction blend;
    BlendFunction asked;
    TexturedShader* shader = nullptr;
    AppendBuffer<Vector> positions;
    AppendBuffer<Vector> texCoords;
    AppendBuffer<RGBAColor> colors;
    // Nine floats a vertex: the matrix's columns.
    AppendBuffer<float> transforms;
    // One a vertex: 1 for a glow folded into the run (see TexturedShader::a_glow), else 0.
    AppendBuffer<float> glows;
};

HeldTexturedQuads held;
HeldRunCuts runCuts;
int immediateScopes = 0;
int opaqueTargetScopes = 0;
// The blending asked for and not yet given to GL.
bool blendPending = false;
BlendFunction pendingBlend;

BlendFunction glBlendState() {
    GLint f[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    glGetIntegerv(GL_BLEND_SRC_RGB, &f[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &f[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &f[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &f[3]);
    return {static_cast<unsigned>(f[0]), static_cast<unsigned>(f[1]), static_cast<unsigned>(f[2]),
            static_cast<unsigned>(f[3]), glIsEnabled(GL_BLEND) == GL_TRUE};
}

void setGLBlendState(const BlendFunction& b) {
    if (b.enabled) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    glBlendFuncSeparate(b.sourceRGB, b.destinationRGB, b.sourceAlpha, b.destinationAlpha);
}

// The shader's colour as the uniform of the plain shaders, or as the constant value of the colour attribute of
// those that keep one in that field (every vertex then gets it). Setting each only where it is one keeps GL from
// refusing a uniform call on an attribute's slot.
void setShaderColor(TexturedShader* shader, RGBAColor c) {
    if (shader->u_color < 0) {
        return;
    }
    if (shader->colorIsAttribute) {
        glVertexAttrib4f(static_cast<GLuint>(shader->u_color), c.r, c.g, c.b, c.a);
    } else {
        glUniform4f(shader->u_color, c.r, c.g, c.b, c.a);
    }
}

void drawTextured(const Vector* v, const Vector* tex, int n, GLenum mode, unsigned texture, TexturedShader* shader,
                  RGBAColor c, const Matrix3x3& transform) {
    useProgram(shader->program);
    setShaderColor(shader, c);
    pointAt(shader->a_position, 2, v);
    pointAt(shader->a_texCoord, 2, tex);
    glUniformMatrix3fv(shader->u_transform, 1, GL_FALSE, transform.m);
    enable(shader->a_position);
    enable(shader->a_texCoord);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(shader->u_texture, 0);
    kaGLDrawArrays(mode, 0, n);
    disable(shader->a_position);
    disable(shader->a_texCoord);
}

constexpr BlendFunction kPremultipliedBlend{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true};
constexpr BlendFunction kAdditiveBlend{GL_ONE, GL_ONE, GL_ONE, GL_ONE, true};
constexpr BlendFunction kGlowBlend{GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE, true};

// Holds n triangles under the top matrix (or the given one) in the top colour (or a colour each).
void holdTexturedTriangles(const Vector* v, const Vector* tex, int n, unsigned texture, TexturedShader* shader,
                           const RGBAColor* colors, const Matrix3x3& m) {
    // A matrix that flattens the plane (a part an animation has scaled to nothing) leaves every triangle without
    // area, and GL draws no pixel of it: held, it would only cut the run around it.
    if (m.m[0] * m.m[4] - m.m[1] * m.m[3] == 0) {
        return;
    }
    const BlendFunction asked = requestedBlendFunction();
    // Over an opaque target an additive quad is a premultiplied one with no alpha: the colour adds, the target's
    // alpha stays 1 either way. A glow adds the colour times its alpha: the same, with the colour premultiplied and
    // the texture's colour scaled by its alpha once more in the shader. The plain shader only: the mask's discards
    // by that alpha.
    const bool plainOverOpaque = opaqueTargetScopes > 0 && shader == TexturedShader::instance(false);
    const bool glow = plainOverOpaque && asked == kGlowBlend && shader->perVertexTransform()->a_glow >= 0;
    const bool folded = glow || (plainOverOpaque && asked == kAdditiveBlend);
    const BlendFunction blend = folded ? kPremultipliedBlend : asked;
    if (!held.positions.empty() && (held.texture != texture || held.shader != shader || !(held.blend == blend))) {
        ++(held.texture != texture ? runCuts.texture : held.shader != shader ? runCuts.shader : runCuts.blending);
        flushHeldTexturedQuads();
    }
    held.blend = blend;
    held.asked = asked;
    held.texture = texture;
    held.shader = shader;
    const size_t count = static_cast<size_t>(n);
    std::copy(v, v + n, held.positions.grow(count));
    std::copy(tex, tex + n, held.texCoords.grow(count));
    RGBAColor* colorsOut = held.colors.grow(count);
    if (colors) {
        std::copy(colors, colors + n, colorsOut);
    } else {
        std::fill(colorsOut, colorsOut + n, KaGLBatch::topColor());
    }
    if (folded) {
        for (RGBAColor* c = colorsOut; c != colorsOut + n; ++c) {
            if (glow) {
                *c = RGBAColor(c->r * c->a, c->g * c->a, c->b * c->a, 0);
            }
            c->a = 0;
        }
    }
    float* glowsOut = held.glows.grow(count);
    std::fill(glowsOut, glowsOut + n, glow ? 1.0f : 0.0f);
    float* out = held.transforms.grow(9 * count);
    for (int i = 0; i < n; ++i, out += 9) {
        std::copy(m.m, m.m + 9, out);
    }
}

} // namespace

void flushHeldTexturedQuads() {
    if (held.positions.empty()) {
        if (blendPending) {
            blendPending = false;
            setGLBlendState(pendingBlend);
        }
        return;
    }
    // The run was held under the blending it had then; what was asked for since waits for the draws after it.
    const bool ownBlend = !(held.blend == held.asked);
    if (blendPending || ownBlend) {
        setGLBlendState(held.blend);
    }
    TexturedShader* shader = held.shader->perVertexTransform();
    useProgram(shader->program);
    pointAt(shader->a_position, 2, held.positions.data());
    pointAt(shader->a_texCoord, 2, held.texCoords.data());
    pointAt(shader->a_vertexColor, 4, held.colors.data());
    pointAt(shader->a_glow, 1, held.glows.data());
    for (int column = 0; column < 3; ++column) {
        const int location = shader->a_transformColumns[column];
        if (location >= 0) {
            glVertexAttribPointer(static_cast<GLuint>(location), 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                                  held.transforms.data() + 3 * column);
            glEnableVertexAttribArray(static_cast<GLuint>(location));
        }
    }
    enable(shader->a_position);
    enable(shader->a_texCoord);
    enable(shader->a_vertexColor);
    enable(shader->a_glow);
    glBindTexture(GL_TEXTURE_2D, held.texture);
    glUniform1i(shader->u_texture, 0);
    kaGLDrawArrays(GL_TRIANGLES, 0, static_cast<int>(held.positions.size()));
    disable(shader->a_position);
    disable(shader->a_texCoord);
    disable(shader->a_vertexColor);
    disable(shader->a_glow);
    for (int location : shader->a_transformColumns) {
        disable(location);
    }
    held.positions.clear();
    held.texCoords.clear();
    held.colors.clear();
    held.transforms.clear();
    held.glows.clear();
    if (blendPending) {
        blendPending = false;
        setGLBlendState(pendingBlend);
    } else if (ownBlend) {
        setGLBlendState(held.asked);
    }
}

namespace {

// Inside an immediate scope nothing is held and the code around sets GL itself between its draws without
// flushing: a request goes to GL at once there, so that it cannot land later over that code's own state.
void request(const BlendFunction& wanted) {
    if (immediateScopes > 0) {
        blendPending = false;
        setGLBlendState(wanted);
        return;
    }
    pendingBlend = wanted;
    blendPending = true;
}

} // namespace

void requestBlendFunction(unsigned source, unsigned destination) {
    BlendFunction wanted = requestedBlendFunction();
    wanted.sourceRGB = wanted.sourceAlpha = source;
    wanted.destinationRGB = wanted.destinationAlpha = destination;
    request(wanted);
}

void requestBlending(bool enabled) {
    BlendFunction wanted = requestedBlendFunction();
    wanted.enabled = enabled;
    request(wanted);
}

// While a run is held and nothing waits, GL still has what the run's last quad asked for: whoever changes GL directly
// flushes first, which ends the run. GL is asked only where no run is held.
BlendFunction requestedBlendFunction() {
    if (blendPending) {
        return pendingBlend;
    }
    return held.positions.empty() ? glBlendState() : held.asked;
}

ImmediateDrawScope::ImmediateDrawScope() {
    flushHeldTexturedQuads();
    ++immediateScopes;
}

ImmediateDrawScope::~ImmediateDrawScope() {
    --immediateScopes;
}

OpaqueTargetScope::OpaqueTargetScope() {
    ++opaqueTargetScopes;
}

OpaqueTargetScope::~OpaqueTargetScope() {
    --opaqueTargetScopes;
}

namespace {

// The next stencil mark to give; 0 outside a cleared-stencil scope.
int nextStencilMark = 0;
constexpr int kLastStencilMark = 0xFF;

} // namespace

ClearedStencilScope::ClearedStencilScope(int firstMark) : outerNext_(nextStencilMark) {
    nextStencilMark = std::clamp(firstMark, 1, kLastStencilMark + 1);
}

ClearedStencilScope::~ClearedStencilScope() {
    nextStencilMark = outerNext_;
}

int takeStencilMark() {
    if (nextStencilMark == 0 || nextStencilMark > kLastStencilMark) {
        return 0;
    }
    return nextStencilMark++;
}

int heldTexturedVertexCount() {
    return static_cast<int>(held.positions.size());
}

void dropHeldTexturedQuads() {
    blendPending = false;
    held.transforms.clear();
    held.positions.clear();
    held.texCoords.clear();
    held.colors.clear();
    held.glows.clear();
}

HeldRunCuts heldRunCuts() {
    return runCuts;
}

uint64_t kaGLDrawCallCount() {
    return drawCalls.load(std::memory_order_relaxed);
}

void kaGLDrawArrays(unsigned mode, int first, int count) {
    drawCalls.fetch_add(1, std::memory_order_relaxed);
    glDrawArrays(mode, first, count);
}

void drawPolygon(const Vector* v, int n, RGBAColor color) {
    drawSolid(v, n, color, GL_LINE_LOOP);
}

void drawSolidPolygon(const Vector* v, int n, RGBAColor outline, RGBAColor fill) {
    drawSolid(v, n, fill, GL_TRIANGLE_FAN);
    drawSolid(v, n, outline, GL_LINE_LOOP);
}

void drawSolidPolygonWOBorder(const Vector* v, int n, RGBAColor color, int mode) {
    drawSolid(v, n, color, static_cast<GLenum>(mode));
}

void drawGLColorAtQuad(const Quad2D& q, bool filled) {
    const Vector corners[4] = {q.tl, q.tr, q.br, q.bl};
    RGBAColor color = KaGLBatch::topColor();
    if (filled) {
        drawSolidPolygonWOBorder(corners, 4, color, GL_TRIANGLE_FAN);
    } else {
        drawPolygon(corners, 4, color);
    }
}

void drawCircle(float x, float y, float r, int segments, RGBAColor color) {
    std::vector<Vector> points = ellipsePoints(x, y, r, r, segments);
    drawPolygon(points.data(), static_cast<int>(points.size()), color);
}

void drawSolidEllipseWOBorder(float x, float y, float rx, float ry, int segments, RGBAColor color) {
    std::vector<Vector> points = ellipsePoints(x, y, rx, ry, segments);
    drawSolidPolygonWOBorder(points.data(), static_cast<int>(points.size()), color, GL_TRIANGLE_FAN);
}

void drawColoredPolygonWOBorder(const Vector* v, const RGBAColor* colors, int n, int) {
    if (!v || !colors || n <= 0) {
        return;
    }
    flushHeldTexturedQuads();
    ColoredShader* shader = ColoredShader::instance();
    useProgram(shader->program);
    pointAt(shader->a_position, 2, v);
    pointAt(shader->a_color, 4, colors);
    loadTransform(shader->u_transform);
    enable(shader->a_position);
    enable(shader->a_color);
    kaGLDrawArrays(GL_TRIANGLES, 0, n);
    disable(shader->a_position);
    disable(shader->a_color);
}

void drawTexturedPolygonWithShader(const Vector* v, const Vector* tex, int n, int mode, unsigned texture,
                                   TexturedShader* shader) {
    if (!v || !tex || n <= 0 || !shader) {
        return;
    }
    if (mode == GL_TRIANGLES && immediateScopes == 0 && !isBatchSingleTextureDrawing() &&
        shader->perVertexTransform()) {
        holdTexturedTriangles(v, tex, n, texture, shader, nullptr, KaGLBatch::getGLMatrix());
        return;
    }
    flushHeldTexturedQuads();
    IdentityInsideBatch identity;
    drawTextured(v, tex, n, static_cast<GLenum>(mode), texture, shader, KaGLBatch::topColor(),
                 KaGLBatch::getGLMatrix());
}

void drawColoredTexturedPolygonWOBorderWithShader(const Vector* v, const RGBAColor* colors, const Vector* tex, int n,
                                                  unsigned texture, int, TexturedShader* shader) {
    if (!v || !colors || !tex || n <= 0) {
        return;
    }
    if (!shader) {
        shader = ColoredTexturedShader::instance();
    }
    flushHeldTexturedQuads();
    IdentityInsideBatch identity;
    useProgram(shader->program);
    pointAt(shader->a_position, 2, v);
    pointAt(shader->a_texCoord, 2, tex);
    pointAt(shader->u_color, 4, colors);
    loadTransform(shader->u_transform);
    enable(shader->a_position);
    enable(shader->a_texCoord);
    enable(shader->u_color);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(shader->u_texture, 0);
    kaGLDrawArrays(GL_TRIANGLES, 0, n);
    disable(shader->a_position);
    disable(shader->a_texCoord);
    disable(shader->u_color);
}

void drawDesignColoredTexturedTriangles(const Vector* v, const RGBAColor* colors, const Vector* tex, int n,
                                        unsigned texture) {
    if (!v || !colors || !tex || n <= 0) {
        return;
    }
    TexturedShader* plain = TexturedShader::instance(false);
    if (immediateScopes > 0 || !plain->perVertexTransform()) {
        drawColoredTexturedPolygonWOBorderWithShader(v, colors, tex, n, texture, 0, nullptr);
        return;
    }
    // The plain shader's expression is the coloured-textured one's: texture times the vertex's colour.
    holdTexturedTriangles(v, tex, n, texture, plain, colors, kaGLBatch.projection * Matrix3x3::identity());
}

void drawImageQuad(Texture2D* t, int quad, float x, float y) {
    if (!t) {
        return;
    }
    if (quad == -1) {
        t->drawAtPoint(Vector(x, y), false);
    } else {
        t->drawQuadAtPoint(quad, Vector(x, y), false);
    }
}

void drawImageTiled(Texture2D* t, int quad, float x, float y, float w, float h, float offsetX, float offsetY) {
    if (!t) {
        return;
    }
    float tw, th;
    if (quad == -1) {
        tw = t->drawWidth;
        th = t->drawHeight;
    } else {
        if (quad < 0 || quad >= t->quadsCount) {
            KaLog::error("drawImageTiled: quad %d outside the %d quads of the texture", quad, t->quadsCount);
            return;
        }
        tw = t->quadRects[static_cast<size_t>(quad)].width;
        th = t->quadRects[static_cast<size_t>(quad)].height;
    }
    if (h <= 0) {
        return;
    }
    // A tile of no size would never cover anything: stop instead of looping for ever.
    if (!(tw > 0) || !(th > 0) || !(tw - offsetX > 0) || !(th - offsetY > 0)) {
        KaLog::error("drawImageTiled: empty tile %gx%g with offset (%g, %g)", tw, th, offsetX, offsetY);
        return;
    }
    // A runaway area would issue millions of draws: refuse it.
    if (static_cast<double>(w) / tw * (static_cast<double>(h) / th) > 1e6) {
        KaLog::error("drawImageTiled: %gx%g tiles of %gx%g is too many", w, h, tw, th);
        return;
    }
    float doneY = 0;
    float rowHeight = th - offsetY;
    float sourceY = offsetY;
    while (true) {
        float doneX = 0;
        float columnWidth = tw - offsetX;
        float sourceX = offsetX;
        while (doneX < w) {
            Rectangle source{sourceX, sourceY, std::fmin(columnWidth, w - doneX), std::fmin(rowHeight, h - doneY)};
            t->drawRectAtPoint(quad, source, Vector(x + doneX, y + doneY), false);
            doneX += columnWidth;
            sourceX = 0;
            columnWidth = tw;
        }
        doneY += rowHeight;
        sourceY = 0;
        if (doneY < h) {
            rowHeight = th;
        } else {
            break;
        }
    }
}

Vector calcPathBezier(const Vector* points, int n, float t) {
    if (!points || n <= 1) {
        return Vector();
    }
    // The same construction as the recursion, level by level in one scratch array.
    std::vector<Vector> level(points, points + n);
    for (int count = n; count > 1; --count) {
        for (int i = 0; i + 1 < count; ++i) {
            level[static_cast<size_t>(i)] =
                level[static_cast<size_t>(i)] * (1 - t) + level[static_cast<size_t>(i) + 1] * t;
        }
    }
    return level[0];
}

void scissorBoxOf(float x, float y, float w, float h, int box[4]) {
    const float s = SCREEN_SCALE.x;
    const float ox = SCREEN_OFFSET.x, oy = SCREEN_OFFSET.y;
    const float H = ScreenSizeMgr::PHYSICAL_SCREEN.y;
    box[0] = static_cast<int>((ox + x) * s);
    box[1] = static_cast<int>(H - ((oy + y) * s + h * s));
    box[2] = static_cast<int>(w * s);
    box[3] = static_cast<int>(h * s);
}

void setScissorRectangle(float x, float y, float w, float h) {
    flushHeldTexturedQuads();
    int box[4];
    scissorBoxOf(x, y, w, h, box);
    glScissor(box[0], box[1], box[2], box[3]);
}

RGBAColor calcGradientColor(const std::vector<GradientPoint>& stops, float x) {
    if (stops.empty()) {
        KaLog::error("calcGradientColor: a gradient without stops");
        return RGBAColor();
    }
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const GradientPoint& a = stops[i];
        const GradientPoint& b = stops[i + 1];
        if (x <= b.position) {
            float span = b.position - a.position;
            if (span < 1.1920929e-7f) {
                return b.color;
            }
            float t = (x - a.position) / span;
            return RGBAColor(a.color.r + (b.color.r - a.color.r) * t, a.color.g + (b.color.g - a.color.g) * t,
                             a.color.b + (b.color.b - a.color.b) * t, a.color.a + (b.color.a - a.color.a) * t);
        }
    }
    return stops.back().color;
}
