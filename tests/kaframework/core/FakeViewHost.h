#pragma once
// The window system as the GL view sees it, driven by hand: a test sets the drawable's size and fires the
// display link with the timestamps it wants. No GL is touched.

#include "kaframework/core/platform/ViewHost.h"

#include <gtest/gtest.h>

namespace brixtest {

class FakeViewHost : public KaNative::ViewHost {
public:
    float width = 480;
    float height = 720;
    double now = 100.0;
    // A desktop window (any shape followed) rather than a phone's drawable.
    bool anyShape = false;
    int renderbuffersMade = 0;
    int presents = 0;
    std::function<void(double)> link;
    KaNative::TouchReceiver* receiver = nullptr;

    bool makeContextCurrent() override { return true; }
    void clearCurrentContext() override {}
    void drawableSize(float& w, float& h) override {
        w = width;
        h = height;
    }
    bool followsAnyShape() const override { return anyShape; }
    bool createRenderbuffers(int, int) override {
        ++renderbuffersMade;
        return true;
    }
    void destroyRenderbuffers() override {}
    void bindFramebuffer() override {}
    void present() override { ++presents; }
    void startDisplayLink(std::function<void(double)> target) override { link = std::move(target); }
    void stopDisplayLink() override { link = nullptr; }
    bool hasDisplayLink() const override { return static_cast<bool>(link); }
    double timestamp() override { return now; }
    void setTouchReceiver(KaNative::TouchReceiver* r) override { receiver = r; }

    void fire(double t) {
        now = t;
        ASSERT_TRUE(link);
        link(t);
    }
};

} // namespace brixtest
