#pragma once
// Small elements of the HUD, the store and the loading screens: a counter that bumps when its value changes, a live
// countdown text, wall-clock timer texts in one registry, a quad-based progress bar with tick marks, a progress bar
// cut from a flash animation through the stencil buffer, an invisible tap area and a full-screen touch shield.

#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/text/Text.h"
#include "kaframework/visual/text/TextBuilder.h"

#include <functional>
#include <list>

class ButtonDelegate;
class FlashAnimation;
class Image;
class KaString;
class MaskedImage;

namespace KaF {
class TextElement;
}

// The owner sets the animation (timeline 2 is the bump) and the holder whose child is the number; both are parts
// of the element's own tree and not retained here.
class HudElement : public BaseElement {
public:
    static constexpr int kBumpTimeline = 2;

    const char* className() const override { return "HudElement"; }
    // The number replaces the holder's children; the bump plays unless the animation is busy.
    void setValue(int value);

    utility::weak<BaseElement> animation;
    utility::weak<BaseElement> textHolder;
};

class CountdownElement : public BaseElement {
public:
    // Seconds since 1970 with microseconds; tests may replace it.
    static double (*clock)();

    static CountdownElement* allocAndAutorelease();

    const char* className() const override { return "CountdownElement"; }
    void dealloc() override;
    void update(float dt) override;

    // The format's "%1" is replaced by the remaining time as a clock text; the template gives the look.
    CountdownElement* initWith(double endTime, KaString* format, const TextBuilder& textTemplate);
    using BaseElement::init;
    void updateText(int seconds);

    KaF::TextElement* currentText = nullptr; // child
    double endTime = 0;
    TextBuilder textTemplate{nullptr};
    utility::shared<KaString> format;
    std::function<void(CountdownElement*)> finishedHandler;
    int shownSeconds = 0;
    bool finished = false;
};

// A legacy text counting down to a wall-clock end; every live one is in one registry.
class TimerElement : public Text {
public:
    // Seconds since 1970; tests may replace it.
    static double (*clock)();

    // Autoreleased and registered; shows its time at once.
    static TimerElement* createWithFontStartEnd(int fontResourceId, int64_t start, int64_t end);
    // Recomputes every registered timer from the clock and tells those that reached 0.
    static void refreshAll();
    static const std::list<TimerElement*>& registered();

    ~TimerElement() override;
    const char* className() const override { return "TimerElement"; }

    std::function<void(TimerElement*)> finishedListener;
    int remainingSeconds = 0;
    int64_t start = 0;
    int64_t end = 0;

private:
    void showRemaining();
};

class ProgressElement : public BaseElement {
public:
    struct Setting {
        int background;
        int fill;
        int end = -1;  // -1: none
        int tick = -1; // -1: none
    };
    // Half the bar per second.
    static constexpr float kGlideSpeed = 0.5f;

    static ProgressElement* allocAndAutorelease();

    const char* className() const override { return "ProgressElement"; }
    void update(float dt) override;

    // Missing pictures leave an empty element (logged).
    ProgressElement* init(int value, int max, const Setting& s);
    using BaseElement::init;
    // The target becomes value / max; the bar glides there.
    void setValue(int value);
    // Shows the fraction (clamped to 0..1) at once.
    void updateProgress(float fraction);

    MaskedImage* fill = nullptr; // part of the tree
    Image* endElement = nullptr; // part of the tree, or null
    float shownFraction = 0;
    int maximum = 0;
    float targetFraction = 0;
};

class ProgressBarFromFL : public BaseElement {
public:
    // Null when the animation resource is missing (logged).
    static ProgressBarFromFL* create(int resource, int scene, const KaString* barName, const KaString* maskName);

    const char* className() const override { return "ProgressBarFromFL"; }
    void dealloc() override;
    // The bar only where the mask, scaled by the progress, covers it.
    void draw() override;

    virtual ProgressBarFromFL* init(int resource, int scene, const KaString* barName, const KaString* maskName);
    using BaseElement::init;

    utility::shared<BaseElement> bar;
    utility::shared<BaseElement> mask;
    float progress = 0;
    float maskBaseScale = 1;
    FlashAnimation* animation = nullptr; // hidden child that holds the bar and the mask
};

class TouchElement : public BaseElement {
public:
    enum HitMode { HIT_RECTANGLE = 0, HIT_TOUCH_ZONE = 1 };

    static TouchElement* create(int id, ButtonDelegate* delegate);

    const char* className() const override { return "TouchElement"; }
    bool processTouchDown(float x, float y, int touchId) override;

    int hitMode = HIT_RECTANGLE;
    int id = 0;
    float xShift = 0;
    float yShift = 0;
    float widthChange = 0;
    float heightChange = 0;
    ButtonDelegate* delegate = nullptr; // not retained
};

class IgnoringRectangleElement : public RectangleElement {
public:
    static IgnoringRectangleElement* create();

    const char* className() const override { return "IgnoringRectangleElement"; }
    IgnoringRectangleElement* init() override;
    bool processTouchDown(float, float, int) override { return true; }
    bool processTouchUp(float, float, int) override { return true; }
    bool processTouchMove(float, float, int) override { return true; }
};
