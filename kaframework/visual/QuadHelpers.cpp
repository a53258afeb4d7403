#include "kaframework/visual/QuadHelpers.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/Texture2D.h"

#include <cmath>

namespace {

struct QuadFacts {
    Texture2D* texture = nullptr;
    Vector offset;
    Vector size;
};

bool lookUp(int quadId, QuadFacts& out) {
    Texture2D* t = textureOfResource(quadId >> 16);
    if (!t) {
        return false;
    }
    int index = quadId & 0xffff;
    if (index >= t->quadsCount) {
        KaLog::error("quad %d of image %d: the atlas has %d quads", index, quadId >> 16, t->quadsCount);
        return false;
    }
    out.texture = t;
    out.offset = t->quadOffsets[index];
    out.size = {t->quadRects[index].width, t->quadRects[index].height};
    return true;
}

// Half sizes are rounded up in double precision and added in double precision, as the layout tools did.
Vector anchorPoint(Vector p, Vector size, int bits) {
    double x = p.x;
    double y = p.y;
    if (bits & BOTTOM) {
        y += size.y;
    }
    if (bits & VCENTER) {
        y += std::ceil(size.y * 0.5);
    }
    if (bits & RIGHT) {
        x += size.x;
    }
    if (bits & HCENTER) {
        x += std::ceil(size.x * 0.5);
    }
    return {static_cast<float>(x), static_cast<float>(y)};
}

} // namespace

Vector getQuadSize(int quadId) {
    QuadFacts q;
    return lookUp(quadId, q) ? q.size : Vector();
}

Vector getQuadOffset(int quadId) {
    QuadFacts q;
    return lookUp(quadId, q) ? q.offset : Vector();
}

Vector getQuadOffsetEx(int quadId, int anchorBits) {
    QuadFacts q;
    return lookUp(quadId, q) ? anchorPoint(q.offset, q.size, anchorBits) : Vector();
}

Vector getQuadCenter(int quadId) {
    return getQuadOffsetEx(quadId, HCENTER | VCENTER);
}

Vector getRelativeQuadOffset(int quad1, int quad2) {
    return getQuadOffset(quad2) - getQuadOffset(quad1);
}

Vector getRelativeQuadOffsetEx(int quad1, int bits1, int quad2, int bits2) {
    if (quad1 == -1 && quad2 == -1) {
        KaLog::error("getRelativeQuadOffsetEx: both quads are the whole picture");
        return {};
    }
    QuadFacts a;
    QuadFacts b;
    if (quad1 != -1 && !lookUp(quad1, a)) {
        return {};
    }
    if (quad2 != -1 && !lookUp(quad2, b)) {
        return {};
    }
    // The whole uncut picture of the other quad's texture, at the origin.
    if (quad1 == -1) {
        a.size = {b.texture->uncutWidth, b.texture->uncutHeight};
    }
    if (quad2 == -1) {
        b.size = {a.texture->uncutWidth, a.texture->uncutHeight};
    }
    return anchorPoint(b.offset, b.size, bits2) - anchorPoint(a.offset, a.size, bits1);
}
