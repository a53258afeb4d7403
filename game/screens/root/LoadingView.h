#pragma once
// What a loading screen shows. AbstractLoadingView ignores the progress and counts as ended at once (the simple
// loading screen's white page). LoadingView is the loader: a background, the animated loader and a progress bar
// that runs up towards the loading percentage by at least 1.8 points a frame; at 100 the end effect plays with its
// sound, and when it is over the page turns white and the animation counts as ended. An end effect that is missing
// from the bundle, empty, or still running after kEndEffectLimit seconds ends the animation anyway, so a loading
// screen never waits for its own picture. Main thread only.

#include "kaframework/visual/BaseElement.h"

class BaseElement;
class ProgressBarFromFL;
class RectangleElement;

class AbstractLoadingView : public BaseElement {
public:
    static AbstractLoadingView* create();

    const char* className() const override { return "AbstractLoadingView"; }
    virtual void setPercent(float percent) {}
    virtual void reset() {}
    virtual bool isAnimationEnded() { return true; }
};

class LoadingView : public AbstractLoadingView {
public:
    // The loader's element tree, the completion sound, the layout and background atlases.
    static constexpr int kLoaderTree = 19;
    static constexpr int kEndSound = 281;
    static constexpr int kLayout = 122;
    static constexpr int kBackground = 123;
    // The caption's string index and colour.
    static constexpr int kCaptionString = 33;
    // The longest the end effect may run before the animation counts as ended, seconds of frame time.
    static constexpr float kEndEffectLimit = 3.0f;
    // The smallest rise of the shown percentage in one frame.
    static constexpr float kMinimumStep = 1.8f;

    // Built from the catalogue's art; parts whose resources are missing are left out (logged).
    static LoadingView* create();

    const char* className() const override { return "LoadingView"; }
    void dealloc() override;
    void update(float dt) override;
    void setPercent(float percent) override { targetPercent = percent; }
    void reset() override;
    bool isAnimationEnded() override { return animationEnded; }

    float shownPercent = 0;
    float targetPercent = 0;
    bool completionStarted = false;
    bool animationEnded = false;
    // Children of the view (not retained here); the bar is a plain rectangle when the loader tree has none.
    BaseElement* progressBar = nullptr;
    BaseElement* loaderAnimation = nullptr;
    RectangleElement* flashRectangle = nullptr;

private:
    void build();
    void showProgress(float fraction);
    void completeProgress();
    void endAnimation();
    float endEffectTime_ = -1;
};
