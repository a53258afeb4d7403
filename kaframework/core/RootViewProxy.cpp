/*
 * Sets up GL state around a frame and draws the optional frame-rate counter inside it. Textured
 * quads may be held back for batching, so each method that changes blending flushes them first and
 * they are drawn under the state they were meant for.
 */
#include "kaframework/core/RootViewProxy.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/text/TextElement.h"

#include <GLES2/gl2.h>

namespace KaF {

RootViewProxy::~RootViewProxy() {
    releaseAndNull(reference);
    releaseAndNull(fpsText);
    fpsAttribute.font = nullptr;
}

void RootViewProxy::onBeforeDraw() {
    flushHeldTexturedQuads();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    setDefaultProjection();
}

void RootViewProxy::onAfterDraw() {
    if (showFPS) {
        drawFPS();
    }
    // The frame is complete before it is shown.
    flushHeldTexturedQuads();
    glDisable(GL_BLEND);
}

void RootViewProxy::calculateFPS(float dt) {
    if (!fpsText) {
        return;
    }
    // The fifth call is due: five frames in 0.08 s give 62.5, cut to 62. Without fpsText nothing
    // is counted.
    bool due = frameCount >= 4;
    ++frameCount;
    accumulatedTime += dt;
    if (!due) {
        return;
    }
    lastFrameRate = accumulatedTime > 0.0f ? static_cast<int32_t>(static_cast<float>(frameCount) / accumulatedTime) : 0;
    frameCount = 0;
    accumulatedTime = 0.0f;
    KaString* text = KaString::format("%1", lastFrameRate);
    fpsText->setAttributedText(AttributedText::createWithStringAndAttribute(text, fpsAttribute));
}

void RootViewProxy::drawFPS() const {
    if (!fpsText || !reference) {
        return;
    }
    // Held quads expect premultiplied blending, so they go out before the switch to straight
    // alpha, which stays set until the next onBeforeDraw.
    flushHeldTexturedQuads();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fpsText->draw();
}

void RootViewProxy::setDefaultProjection() const {
    glViewport(0, 0, static_cast<GLsizei>(ScreenSizeMgr::PHYSICAL_SCREEN.x),
               static_cast<GLsizei>(ScreenSizeMgr::PHYSICAL_SCREEN.y));
    KaGLBatch::setDefaultProjectionAndColor();
}

} // namespace KaF
