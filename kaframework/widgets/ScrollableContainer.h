#pragma once
// ScrollableContainer: a window (its own size) onto a larger content element, the container, its only direct
// child, that the finger drags, flings and lets bounce back at the edges. It holds touch downs back for a short
// delay so that a tap reaches the content's own widgets while a drag scrolls; it can glide to scroll points (page
// positions), draws the content clipped to the window and skips content children outside it. Children added to
// it go into the container. The delegate is not retained.

#include "kaframework/visual/BaseElement.h"

#include <functional>
#include <vector>

class ScrollableContainer;

class ScrollbarProvider {
public:
    virtual ~ScrollbarProvider() = default;
    virtual void provideScrollPosMaxScrollPosScrollCoeff(Vector* scroll, Vector* maxScroll, Vector* coefficient) = 0;
};

class ScrollableContainerDelegate {
public:
    virtual ~ScrollableContainerDelegate() = default;
    virtual void scrollPointReached(ScrollableContainer* container, int index) {}
    virtual void scrollPointTargeted(ScrollableContainer* container, int index) {}
};

class ScrollableContainer : public BaseElement, public ScrollbarProvider {
public:
    // Bounce-back speed: this many times the distance past the edge per second, plus the constant.
    static constexpr float kBounceFactor = 5;
    static constexpr float kBounceBase = 50;
    // Delivery delay of the touch up that follows a tap shorter than the touch delay.
    static constexpr float kDelayedTouchUp = 0.2f;
    static constexpr Vector kNoTouch{-1000, -1000};

    static ScrollableContainer* allocAndAutorelease();

    const char* className() const override { return "ScrollableContainer"; }
    void dealloc() override;
    void draw() override;
    void postDraw() override;
    void update(float dt) override;
    BaseElement* getChildWithName(const KaString* name) override;
    void onViewShown() override;
    void addChildwithID(BaseElement* child, int id) override;
    int addChild(BaseElement* child) override;
    void removeChildWithID(int id) override;
    void removeChild(BaseElement* child) override;
    BaseElement* getChild(int id) override;
    int childrenCount() override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;

    virtual ScrollableContainer* initWithWidthHeightContainer(float width, float height, BaseElement* container);
    virtual ScrollableContainer* initWithWidthHeightContainerWidthHeight(float width, float height,
                                                                         float containerWidth, float containerHeight);
    virtual void turnScrollPointsOnWithCapacity(int capacity);
    // Answers the new point's index.
    virtual int addScrollPointAtXY(float x, float y);
    virtual void addScrollPointAtXYwithID(float x, float y, int index);
    // -1 while scroll points are off.
    virtual int getTotalScrollPoints();
    // The container position of the point (the negated scroll offset).
    virtual Vector getScrollPoint(int index);
    virtual Vector getScroll();
    virtual void setScroll(Vector scroll);
    virtual Vector getMaxScroll();
    virtual void placeToScrollPoint(int index);
    virtual void moveToScrollPointmoveMultiplier(int index, float multiplier);
    // Answers the movement actually applied.
    virtual Vector moveContainerBy(Vector delta);
    virtual void startMovingToSpointInDirection(Vector direction);
    void provideScrollPosMaxScrollPosScrollCoeff(Vector* scroll, Vector* maxScroll, Vector* coefficient) override;
    // The target chosen for a fling in the direction (the nearest point for (0, 0)); -1 when none.
    virtual int calculateNearsetScrollPointInDirection(Vector direction);
    virtual void moveToPointDeltaSpeed(Vector point, float dt, float speed);

    BaseElement* container = nullptr;
    ScrollableContainerDelegate* delegate = nullptr;
    int touchState = 0; // 0 no touch, 1 touched, 2 dragging
    float dragStartThresholdX = 0;
    float dragStartThresholdY = 0;
    float edgeResistance = 2;
    float overscrollMarginX = 0;
    float overscrollMarginY = 0;
    float inertiaMultiplier = 50;
    float inertiaWindow = 0.1f;
    float dragScale = 1;
    bool snapWhileCoasting = false;
    bool bounceHorizontally = false;
    bool bounceVertically = false;
    float cancelDistanceX = 0;
    float cancelDistanceY = 0;
    float maxDragStep = 0;
    float touchDelay = 0.1f;
    bool resetOnShow = true;
    bool childrenFirstDown = false;
    bool childrenFirstMove = false;
    bool childrenFirstUp = false;
    bool alwaysCancel = false;
    bool dragDisabled = false;
    float snapVelocityThresholdX = 0;
    float snapVelocityThresholdY = 0;
    Vector lastTouch = kNoTouch;
    Vector touchDownPoint;
    Vector velocity;
    Vector lastMoveDelta;
    float moveWindowTimer = 0;
    bool movingToScrollPoint = false;
    int targetScrollPoint = -1;
    int previousTargetScrollPoint = -1;
    float moveSpeedMultiplier = 1;
    std::vector<Vector> scrollPoints;
    int scrollPointCount = -1;
    bool delayedTouchPassed = false;
    float delayTimer = 0;
    Vector delayedTouch;
    int delayedTouchId = 0;
    Vector accumulatedDrag;
    bool positionLimits = false;
    Vector minimumPosition;
    Vector maximumPosition;
    struct PendingTouchUp {
        float x;
        float y;
        int touchId;
        float delay;
    };
    std::vector<PendingTouchUp> pendingTouchUps;
    std::function<void(int)> scrollPointReachedHandler;
    std::function<void(int)> scrollPointTargetedHandler;

private:
    Vector position() const;
    void setPosition(Vector p);
    void reachedScrollPoint(int index);
    void targetedScrollPoint(int index);
    // The content's touches, through the container.
    bool passDown(float x, float y, int touchId);
};
