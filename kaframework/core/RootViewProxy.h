#pragma once
// KaF::RootViewProxy: brackets every drawn frame (clear to black, premultiplied blending, the default
// projection) and carries a developer frame-rate counter, drawn only while shown and given a text element.
// The application object makes and owns it; the facade calls it.

#include "kaframework/visual/text/AttributedText.h"

#include <cstdint>

class KaObject;

namespace KaF {

class TextElement;

class RootViewProxy {
public:
    RootViewProxy() = default;
    // Releases the object reference and the text element; the attribute lets go of its font.
    virtual ~RootViewProxy();
    RootViewProxy(const RootViewProxy&) = delete;
    RootViewProxy& operator=(const RootViewProxy&) = delete;

    virtual void onBeforeDraw();
    virtual void onAfterDraw();
    // Counts frames; every fifth call sets the counter's text to the frames per second since the last one.
    virtual void calculateFPS(float dt);
    virtual void drawFPS() const;
    // Viewport over the whole physical screen, then the default projection and colour.
    virtual void setDefaultProjection() const;

    bool showFPS = false;
    int32_t frameCount = 0;
    int32_t lastFrameRate = 0;
    float accumulatedTime = 0.0f;
    // Both must be set (retained) for the counter to be drawn.
    KaObject* reference = nullptr;
    TextAttribute fpsAttribute;
    TextElement* fpsText = nullptr;
};

} // namespace KaF
