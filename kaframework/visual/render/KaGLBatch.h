#pragma once
// The one drawing state that every draw reads: the projection from design units to clip space, the stack of model
// matrices, the stack of colours, the GL program last made current, and the single-texture batch that gathers the
// quads of one texture into one draw call. GL ES 2 has no fixed-function matrix or colour state; this is it.
// Main (GL) thread only.

#include "kaframework/visual/render/Geometry.h"

#include <cstddef>
#include <vector>

// A 2-D affine transform of (x, y, 1): nine floats in column-major order, translation in entries 6 and 7.
// Handed to the shaders' u_transform as it is.
struct Matrix3x3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static constexpr Matrix3x3 identity() { return Matrix3x3{}; }
    static Matrix3x3 translation(float x, float y);
    static Matrix3x3 scale(float sx, float sy);

    Matrix3x3 operator*(const Matrix3x3& o) const;
    // The point (x, y, 1) transformed.
    Vector transform(Vector p) const;
    bool operator==(const Matrix3x3& o) const;
};

class KaGLBatch {
public:
    // Empty stacks, then the default projection, identity and white.
    KaGLBatch();

    // Empties both stacks (and their storage), pushes identity and (1, 1, 1, 1), and recomputes the projection from
    // the screen metrics. Before the metrics exist it maps the 640 x 960 design area onto the whole target.
    static void setDefaultProjectionAndColor();
    // top = top * T(x, y), in place.
    static void applyTranslate(float x, float y);
    // Pushes top * m (m acts first, in the element's own frame).
    static void applyAndPushMatrix(const Matrix3x3& m);
    // Pushes top * c, component by component.
    static void applyAndPushColor(RGBAColor c);
    // A pop that would empty a stack is refused with a log line: the bottom entry stays.
    static void popMatrix();
    static void popColor();
    // projection * top: what every draw gives to u_transform.
    static Matrix3x3 getGLMatrix();

    static const Matrix3x3& topMatrix();
    static RGBAColor topColor();
    static size_t matrixDepth();
    static size_t colorDepth();

    std::vector<Matrix3x3> matrixStack;
    std::vector<RGBAColor> colorStack;
    Matrix3x3 projection;
};

// The global drawing state, built at static initialisation.
extern KaGLBatch kaGLBatch;

// The GL program most recently made current by the drawing functions; 0 makes the next draw select its program
// again (the context rebuild resets it).
extern unsigned currentProgram;

// The GL name that marks "no texture" in the batch and "not uploaded" in a texture.
constexpr unsigned kTextureNotUploaded = 0x10000;

// Single-texture batch. While it is on, textured quad draws only append vertices; finish draws them in one call,
// which joins the textured quads held back before and after it where texture and blending allow.
void startBatchSingleTextureDrawing();
void finishBatchSingleTextureDrawing();
bool isBatchSingleTextureDrawing();
// Appends n vertices of one texture, each position transformed by the top matrix, each with the top colour.
// A vertex of another texture replaces the batch texture: the whole batch is then drawn with the last one.
void appendToSingleTextureBatch(unsigned texture, const Vector* positions, const Vector* texCoords, int n);
// Vertices waiting in the batch, and the batch texture (kTextureNotUploaded when none).
int singleTextureBatchVertexCount();
unsigned singleTextureBatchTexture();
