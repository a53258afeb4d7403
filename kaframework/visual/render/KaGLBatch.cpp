/*
 * Holds the matrix and colour stacks and the projection that draws read, and gathers quads into
 * the single-texture batch. Pushes multiply onto the top entry, so the top already combines all
 * the levels below it, and getGLMatrix puts the projection in front. Appending to the batch
 * applies the top matrix and colour to the vertices at once, so later stack changes do not affect
 * them. A batch runs from start through appends to finish, which draws and empties it.
 */
#include "kaframework/visual/render/KaGLBatch.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

Matrix3x3 Matrix3x3::translation(float x, float y) {
    Matrix3x3 t;
    t.m[6] = x;
    t.m[7] = y;
    return t;
}

Matrix3x3 Matrix3x3::scale(float sx, float sy) {
    Matrix3x3 t;
    t.m[0] = sx;
    t.m[4] = sy;
    return t;
}

Matrix3x3 Matrix3x3::operator*(const Matrix3x3& o) const {
    Matrix3x3 r;
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            // Column-major: entry col * 3 + row. The right operand acts first: translation(10, 0)
            // * scale(2, 2) takes (1, 1) to (12, 2), while the reverse order gives (22, 2).
            r.m[col * 3 + row] = m[row] * o.m[col * 3] + m[3 + row] * o.m[col * 3 + 1] + m[6 + row] * o.m[col * 3 + 2];
        }
    }
    return r;
}

Vector Matrix3x3::transform(Vector p) const {
    // The bottom row is left out and nothing is divided by it, which holds for affine matrices,
    // whose bottom row is 0, 0, 1.
    return {m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7]};
}

bool Matrix3x3::operator==(const Matrix3x3& o) const {
    for (int i = 0; i < 9; ++i) {
        if (m[i] != o.m[i]) {
            return false;
        }
    }
    return true;
}

namespace {

// The whole physical screen (design area and margins) onto clip space, y down.
Matrix3x3 defaultProjection() {
    float ox = SCREEN_OFFSET.x, oy = SCREEN_OFFSET.y;
    float W = FULLSCREEN.x, H = FULLSCREEN.y;
    if (W <= 0 || H <= 0) {
        // No metrics yet (static initialisation, or a test without a screen): the bare design area.
        ox = oy = 0;
        W = 640;
        H = 960;
    }
    // The negative y scale turns y-down design units into clip space, where y points up. In the
    // 640 x 960 fallback (0, 0) lands on (-1, 1) and (640, 960) on (1, -1).
    Matrix3x3 p = Matrix3x3::scale(2 / W, -2 / H);
    // The offsets move the design origin in from the screen corner: with W = 720 and ox = 40, x =
    // -40 maps to -1 and x = 680 to 1.
    p.m[6] = 2 * ox / W - 1;
    p.m[7] = 1 - 2 * oy / H;
    return p;
}

} // namespace

// Built at static initialisation. The screen metrics are constant-initialised, so they can be read here whatever
// the order of initialisation; before launch they are zero and the projection falls back to the design area.
KaGLBatch kaGLBatch;
unsigned currentProgram = 0;

KaGLBatch::KaGLBatch() {
    matrixStack.push_back(Matrix3x3::identity());
    colorStack.push_back(RGBAColor(1, 1, 1, 1));
    projection = defaultProjection();
}

void KaGLBatch::setDefaultProjectionAndColor() {
    KaGLBatch& b = kaGLBatch;
    // Swapping with a temporary also frees the storage, which clear() would keep. Both stacks need
    // their bottom entry back before anything calls back() on them.
    std::vector<Matrix3x3>().swap(b.matrixStack);
    std::vector<RGBAColor>().swap(b.colorStack);
    b.matrixStack.push_back(Matrix3x3::identity());
    b.colorStack.push_back(RGBAColor(1, 1, 1, 1));
    b.projection = defaultProjection();
}

void KaGLBatch::applyTranslate(float x, float y) {
    Matrix3x3& top = kaGLBatch.matrixStack.back();
    // Both coordinates are computed before entries 6 and 7 are overwritten, because transform
    // reads them. Under a scale of 2, a translation of (5, 0) adds 10 to entry 6. No new level is
    // pushed, so the shift lasts until this entry is popped or the stacks are reset.
    Vector t = top.transform(Vector(x, y));
    top.m[6] = t.x;
    top.m[7] = t.y;
    top.m[8] = top.m[2] * x + top.m[5] * y + top.m[8];
}

void KaGLBatch::applyAndPushMatrix(const Matrix3x3& m) {
    kaGLBatch.matrixStack.push_back(kaGLBatch.matrixStack.back() * m);
}

void KaGLBatch::applyAndPushColor(RGBAColor c) {
    kaGLBatch.colorStack.push_back(kaGLBatch.colorStack.back() * c);
}

void KaGLBatch::popMatrix() {
    // The bottom entry must stay, because the accessors and pushes call back() without checking
    // for an empty stack.
    if (kaGLBatch.matrixStack.size() <= 1) {
        KaLog::error("KaGLBatch::popMatrix: unbalanced pop refused");
        return;
    }
    kaGLBatch.matrixStack.pop_back();
}

void KaGLBatch::popColor() {
    if (kaGLBatch.colorStack.size() <= 1) {
        KaLog::error("KaGLBatch::popColor: unbalanced pop refused");
        return;
    }
    kaGLBatch.colorStack.pop_back();
}

Matrix3x3 KaGLBatch::getGLMatrix() {
    return kaGLBatch.projection * kaGLBatch.matrixStack.back();
}

// The reference points into the vector, so a push or pop can invalidate it; copy the matrix to
// keep it across either.
const Matrix3x3& KaGLBatch::topMatrix() {
    return kaGLBatch.matrixStack.back();
}

RGBAColor KaGLBatch::topColor() {
    return kaGLBatch.colorStack.back();
}

size_t KaGLBatch::matrixDepth() {
    return kaGLBatch.matrixStack.size();
}

size_t KaGLBatch::colorDepth() {
    return kaGLBatch.colorStack.size();
}

// ---- single-texture batch

namespace {

struct SingleTextureBatch {
    bool on = false;
    unsigned texture = kTextureNotUploaded;
    std::vector<Vector> positions;
    std::vector<Vector> texCoords;
    std::vector<RGBAColor> colors;

    void clear() {
        positions.clear();
        texCoords.clear();
        colors.clear();
    }
};

SingleTextureBatch batch;

} // namespace

void startBatchSingleTextureDrawing() {
    // What was held before goes out before the batch's own draw, or joins it.
    batch.on = true;
    // Vertices left from a batch that was not finished are discarded here, not drawn.
    batch.clear();
}

void finishBatchSingleTextureDrawing() {
    // The positions already include their model matrices from the append. The arrays are cleared
    // after the draw, which reads them through these pointers.
    if (!batch.positions.empty()) {
        drawDesignColoredTexturedTriangles(batch.positions.data(), batch.colors.data(), batch.texCoords.data(),
                                           static_cast<int>(batch.positions.size()), batch.texture);
    }
    batch.on = false;
    batch.texture = kTextureNotUploaded;
    batch.clear();
}

bool isBatchSingleTextureDrawing() {
    return batch.on;
}

void appendToSingleTextureBatch(unsigned texture, const Vector* positions, const Vector* texCoords, int n) {
    batch.texture = texture;
    // One draw call cannot carry a matrix per quad, so the transform happens here: under a
    // translation of (10, 20), vertex (1, 2) is stored as (11, 22).
    const Matrix3x3& m = KaGLBatch::topMatrix();
    RGBAColor color = KaGLBatch::topColor();
    for (int i = 0; i < n; ++i) {
        batch.positions.push_back(m.transform(positions[i]));
        batch.texCoords.push_back(texCoords[i]);
        batch.colors.push_back(color);
    }
}

int singleTextureBatchVertexCount() {
    return static_cast<int>(batch.positions.size());
}

unsigned singleTextureBatchTexture() {
    return batch.texture;
}

// Unlike finishBatchSingleTextureDrawing, the reset throws waiting vertices away without drawing
// them.
PROCESS_HOOK_RESET(ProcessHook::DrawingState, [] {
    KaGLBatch::setDefaultProjectionAndColor();
    currentProgram = 0;
    dropHeldTexturedQuads();
    batch.on = false;
    batch.texture = kTextureNotUploaded;
    batch.clear();
})
