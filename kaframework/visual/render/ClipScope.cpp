#include "kaframework/visual/render/ClipScope.h"

#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

#include <algorithm>

ClipScope::ClipScope(float x, float y, float width, float height) {
    // The box clips only what is drawn inside the scope.
    flushHeldTexturedQuads();
    enclosed_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, enclosingBox_);
    int box[4];
    scissorBoxOf(x, y, width, height, box);
    if (enclosed_) {
        const int left = std::max(box[0], enclosingBox_[0]);
        const int bottom = std::max(box[1], enclosingBox_[1]);
        const int right = std::min(box[0] + box[2], enclosingBox_[0] + enclosingBox_[2]);
        const int top = std::min(box[1] + box[3], enclosingBox_[1] + enclosingBox_[3]);
        box[0] = left;
        box[1] = bottom;
        box[2] = right - left;
        box[3] = top - bottom;
    }
    glEnable(GL_SCISSOR_TEST);
    // Nothing to show is an empty box, never a negative one (GL refuses those and would leave the old box).
    glScissor(box[0], box[1], std::max(box[2], 0), std::max(box[3], 0));
}

ClipScope::~ClipScope() {
    flushHeldTexturedQuads();
    glScissor(enclosingBox_[0], enclosingBox_[1], enclosingBox_[2], enclosingBox_[3]);
    if (!enclosed_) {
        glDisable(GL_SCISSOR_TEST);
    }
}
