#pragma once
// Sizes, offsets and anchor points of atlas quads by quad id (made by quadId below). Screens and widgets
// place elements relative to each other with these, using where each quad lies in its uncut picture. Each call
// looks the texture up afresh; a quad that is not loaded answers (0, 0) with an error line.

#include "kaframework/ios/Vector.h"

// The id of quad `index` of image resource `resource`: the resource in the high half, the index in the low half.
// The one place that packs them (a text of a strings resource has an id of the same form).
constexpr int quadId(int resource, int index) {
    return resource << 16 | index;
}

Vector getQuadSize(int quadId);
Vector getQuadOffset(int quadId);
// The quad offset moved to the anchor point named by the bits (half sizes rounded up).
Vector getQuadOffsetEx(int quadId, int anchorBits);
Vector getQuadCenter(int quadId);
// Offset of quad2 minus offset of quad1.
Vector getRelativeQuadOffset(int quad1, int quad2);
// Anchor point bits2 of quad2 minus anchor point bits1 of quad1. A quad id of -1 stands for the other quad's whole
// uncut picture placed at the origin.
Vector getRelativeQuadOffsetEx(int quad1, int bits1, int quad2, int bits2);
