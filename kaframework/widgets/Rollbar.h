#pragma once
// Rollbar: the vertical number wheel of the age screen. A column of the numbers 99 to 0 with a dash for "no choice"
// above the default age, twice over so it wraps endlessly, dragged and thrown by the finger and sprung onto a whole
// row. It spins in to the dash when made and takes touches once that is over.

#include "kaframework/visual/BaseElement.h"

#include <vector>

class Image;

class Rollbar : public BaseElement {
public:
    static constexpr int kAtlas = 138;
    // Rows of one pass: the numbers 99 to 0 and the dash.
    static constexpr int kPassRows = 101;
    static constexpr float kIntroTime = 1.1f;

    static Rollbar* allocAndAutorelease();

    const char* className() const override { return "Rollbar"; }
    Rollbar* init() override;
    void dealloc() override;
    void update(float dt) override;
    void draw() override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;

    // Missing pictures leave a picker without background, rows or glass (logged); it still answers getNumber.
    virtual Rollbar* initWithDefaultAge(int defaultAge);
    // The number under the centre line; -1 for the dash.
    int getNumber() const;

    double position = 0;
    double previousPosition = 0;
    double velocity = 0;
    double lastTouchY = 0;
    double previousTouchY = 0;
    double lastFrameTime = 0;
    double dragVelocity = 0;
    bool touching = false;
    Rectangle clip;
    int halfRowCount = 0;
    int defaultAge = 20;
    float rowHeight = 0;
    Image* glass = nullptr;
    std::vector<BaseElement*> rows; // children of the picker

private:
    double noTouch() const;
    bool touchUnderWay() const { return lastTouchY > noTouch(); }
    int rowCount() const { return static_cast<int>(rows.size()); }
};
