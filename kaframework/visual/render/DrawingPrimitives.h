#pragma once
// The free functions that issue the engine's GL draw calls: outlines and fills in one colour, per-vertex colours,
// textured polygons, circles and ellipses, single and tiled texture quads, and three helpers used around drawing
// (a Bezier point, the scissor in design units, a gradient colour). Positions are in the current frame; every draw
// applies KaGLBatch::getGLMatrix() and reads the top colour. Vertex arrays are the caller's, read during the call.
// Main (GL) thread only.

#include "kaframework/visual/render/Geometry.h"

#include <cstdint>
#include <vector>

class Texture2D;
class TexturedShader;

struct GradientPoint {
    RGBAColor color;
    float position = 0;
};

// GL_LINE_LOOP over n points.
void drawPolygon(const Vector* v, int n, RGBAColor color);
// The fill (GL_TRIANGLE_FAN), then the outline over it.
void drawSolidPolygon(const Vector* v, int n, RGBAColor outline, RGBAColor fill);
void drawSolidPolygonWOBorder(const Vector* v, int n, RGBAColor color, int mode);
// The quad's corners as a loop (top-left, top-right, bottom-right, bottom-left) in the top colour.
void drawGLColorAtQuad(const Quad2D& q, bool filled);
void drawCircle(float x, float y, float r, int segments, RGBAColor color);
void drawSolidEllipseWOBorder(float x, float y, float rx, float ry, int segments, RGBAColor color);
// GL_TRIANGLES with a colour per vertex; mode is not used.
void drawColoredPolygonWOBorder(const Vector* v, const RGBAColor* colors, int n, int mode);
// Textured with the top colour. Inside a single-texture batch the projection alone transforms it. Triangles
// outside a batch are held back and drawn with the following ones of the same texture, shader and colour in one
// call (see flushHeldTexturedQuads).
void drawTexturedPolygonWithShader(const Vector* v, const Vector* tex, int n, int mode, unsigned texture,
                                   TexturedShader* shader);
// GL_TRIANGLES, textured, a colour per vertex; a null shader means the coloured-textured one.
void drawColoredTexturedPolygonWOBorderWithShader(const Vector* v, const RGBAColor* colors, const Vector* tex, int n,
                                                  unsigned texture, int unused, TexturedShader* shader);
// GL_TRIANGLES already in design units (the projection alone transforms them), a colour per vertex, drawn as the
// coloured-textured shader draws them; held back with the textured triangles around them where nothing goes to GL
// at once (the single-texture batch's draw).
void drawDesignColoredTexturedTriangles(const Vector* v, const RGBAColor* colors, const Vector* tex, int n,
                                        unsigned texture);
// Quad -1: the whole texture.
void drawImageQuad(Texture2D* t, int quad, float x, float y);
// Covers (x, y, w, h) with copies of a quad (or the whole texture for -1), starting offsetX / offsetY into it;
// edge tiles are clipped, never scaled.
void drawImageTiled(Texture2D* t, int quad, float x, float y, float w, float h, float offsetX, float offsetY);

// de Casteljau; (0, 0) for fewer than two points.
Vector calcPathBezier(const Vector* points, int n, float t);
// A design-unit rectangle as the GL scissor box (pixels, bottom-left origin). Enabling the test is the caller's;
// ClipScope does both and nests.
void setScissorRectangle(float x, float y, float w, float h);
// The scissor box of that rectangle: x, y, width, height in whole pixels.
void scissorBoxOf(float x, float y, float w, float h, int box[4]);
// The colour at x on a gradient of stops in increasing position; before the first stop it extrapolates.
// An empty gradient answers transparent black, with a log line.
RGBAColor calcGradientColor(const std::vector<GradientPoint>& stops, float x);

// The blending a draw gets: the factors of both channels and whether blending is on at all.
struct BlendFunction {
    unsigned sourceRGB = 0;
    unsigned destinationRGB = 0;
    unsigned sourceAlpha = 0;
    unsigned destinationAlpha = 0;
    bool enabled = true;

    bool operator==(const BlendFunction& o) const = default;
};
// Blending asked for by elements: it reaches GL only when a draw needs it, so that setting a blending and setting
// back the one before around an element that draws nothing held back with it, or between elements that draw with
// the same one, does not cut the run of held quads. Code that sets GL's blending itself flushes first, as for any
// other GL state, and the flush leaves GL with what was last asked for. Inside an ImmediateDrawScope a request goes
// to GL at once.
void requestBlendFunction(unsigned source, unsigned destination);
void requestBlending(bool enabled);
// What the next draw gets: the last request, or GL's own state when none waits.
BlendFunction requestedBlendFunction();

// Draws the textured triangles held back, in the order they came. Every drawing function here calls it before it
// draws or sets state; code that calls GL itself (blending, stencil, scissor, framebuffers, clearing, reading
// pixels, presenting, its own draws) calls it first, so that what was drawn before reaches GL before.
void flushHeldTexturedQuads();
// Inside one, nothing is held back: every draw reaches GL at once, as code wants that changes GL state (stencil,
// blend equation, colour mask, texture wrapping) between its own draws. Scopes nest.
class ImmediateDrawScope {
public:
    ImmediateDrawScope();
    ~ImmediateDrawScope();
    ImmediateDrawScope(const ImmediateDrawScope&) = delete;
    ImmediateDrawScope& operator=(const ImmediateDrawScope&) = delete;
};
// Inside one, the target under the draws is opaque (its alpha 1 wherever they land), as a level's frame over its
// background: additive quads and glows (SRC_ALPHA, ONE) of the plain shader then join a run of premultiplied ones.
// Scopes nest.
class OpaqueTargetScope {
public:
    OpaqueTargetScope();
    ~OpaqueTargetScope();
    OpaqueTargetScope(const OpaqueTargetScope&) = delete;
    OpaqueTargetScope& operator=(const OpaqueTargetScope&) = delete;
};
// Inside one, the stencil was cleared to 0 where it began (a level's frame): a pass that marks the stencil and then
// draws where its mark is takes a value no other pass of the scope used, and need not wipe its mark after (a pass
// of its own). firstMark: the lowest value given, above those the scope's other stencil passes write. An inner scope
// hides the outer one until it ends.
class ClearedStencilScope {
public:
    explicit ClearedStencilScope(int firstMark);
    ~ClearedStencilScope();
    ClearedStencilScope(const ClearedStencilScope&) = delete;
    ClearedStencilScope& operator=(const ClearedStencilScope&) = delete;

private:
    int outerNext_;
};
// A stencil value unused in the current scope; 0 outside one or once the 8 bits' values are used up (then mark with
// a value and wipe the mark after).
int takeStencilMark();

// Vertices held back now.
int heldTexturedVertexCount();
// Forgets them undrawn, and a blending request that waits (a lost context, a reset between tests).
void dropHeldTexturedQuads();

// Why runs of held quads were cut since the process started: a quad of another texture, shader or blending came.
// Benchmarks compare two readings around a frame to see what still breaks its batch.
struct HeldRunCuts {
    uint64_t texture = 0;
    uint64_t shader = 0;
    uint64_t blending = 0;
};
HeldRunCuts heldRunCuts();

// Draw calls issued by the engine's drawing code since the process started: tests and benchmarks compare two
// readings instead of timing anything.
uint64_t kaGLDrawCallCount();
// Every engine glDrawArrays goes through here, so that the count above is complete.
void kaGLDrawArrays(unsigned mode, int first, int count);
