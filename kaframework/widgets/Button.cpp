/*
 * Turns touches into button presses in two ways, both reporting to the delegate first and the
 * press handlers second. Button overrides the touch methods and shows child 0 or child 1 according
 * to `state`; a finger that slides off ends the press. KaButton registers touch handlers on itself
 * and tracks pressState, where 2 means the finger is down but outside, so sliding back resumes the
 * press.
 */
#include "kaframework/widgets/Button.h"

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaKeepAlive.h"

#include <algorithm>

namespace {

// The sign tells on which side of the line from a to b the point p lies; 0 means on the line.
float crossOf(Vector a, Vector b, Vector p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

} // namespace

// Maps the four corners and tests p against the mapped edges, so rotated and mirrored rectangles
// work as well: only a difference in sign between opposite edges counts, not which one is
// positive. A rectangle of no width or height contains nothing, as its opposite edges coincide and
// give equal signs.
bool pointInMappedRectangle(const Matrix3x3& m, float left, float top, float right, float bottom, Vector p) {
    auto map = [&m](float px, float py) {
        // The matrix is stored by columns, with the translation in elements 6 and 7.
        return Vector(m.m[0] * px + m.m[3] * py + m.m[6], m.m[1] * px + m.m[4] * py + m.m[7]);
    };
    // Example: identity matrix, rectangle 0 to 10 both ways, p at (3, 4). Left and right edges
    // give -30 and 70, top and bottom give 40 and -60; both pairs differ in sign, so p is inside.
    const Vector tl = map(left, top);
    const Vector tr = map(right, top);
    const Vector bl = map(left, bottom);
    const Vector br = map(right, bottom);
    // Between the images of the left and right edges, and between those of the top and bottom edges.
    const bool horizontal = (crossOf(tl, bl, p) > 0) != (crossOf(tr, br, p) > 0);
    const bool vertical = (crossOf(tl, tr, p) > 0) != (crossOf(bl, br, p) > 0);
    return horizontal && vertical;
}

// ---- Button ----

Button* Button::allocAndAutorelease() {
    return kaAllocAndAutorelease<Button>();
}

Button* Button::create(BaseElement* up, BaseElement* down, int id) {
    Button* b = allocAndAutorelease();
    b->initWithUpElementDownElementandID(up, down, id);
    return b;
}

Button* Button::initWithID(int newId) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    id = newId;
    state = 0;
    touchIncreaseLeft = touchIncreaseRight = touchIncreaseTop = touchIncreaseBottom = 0;
    touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    return this;
}

Button* Button::initWithUpElementDownElementandID(BaseElement* up, BaseElement* down, int newId) {
    if (!initWithID(newId)) {
        return nullptr;
    }
    for (BaseElement* e : {up, down}) {
        if (e) {
            e->parentAnchor = TOP | LEFT;
        }
    }
    addChildwithID(up, 0);
    addChildwithID(down, 1);
    // A null `down` skips the setState(0) in addChildwithID, so the looks are set here as well.
    setState(0);
    return this;
}

void Button::addChildwithID(BaseElement* child, int index) {
    BaseElement::addChildwithID(child, index);
    if (!child) {
        return;
    }
    child->parentAnchor = TOP | LEFT;
    // The pressed look, child 1, decides the size of the button; child 0 has no say in it.
    if (index == 1) {
        width = child->width;
        height = child->height;
        setState(0);
    }
}

// A state other than 0 or 1 disables both looks.
void Button::setState(int s) {
    state = s;
    if (BaseElement* up = getChild(0)) {
        up->setEnabled(s == 0);
    }
    if (BaseElement* down = getChild(1)) {
        down->setEnabled(s == 1);
    }
}

void Button::setTouchIncreaseLeftRightTopBottom(float left, float right, float top, float bottom) {
    touchIncreaseLeft = left;
    touchIncreaseRight = right;
    touchIncreaseTop = top;
    touchIncreaseBottom = bottom;
}

bool Button::isInTouchZoneXYforTouchDown(float px, float py, bool forTouchDown) {
    // A press has to start in the exact zone, but once begun it tolerates a drift of
    // kTouchTolerance on every side, so a slight movement does not cancel it.
    const float e = forTouchDown ? 0 : kTouchTolerance;
    return pointInMappedRectangle(touchMatrix, drawX - touchIncreaseLeft - e, drawY - touchIncreaseTop - e,
                                  drawX + width + touchIncreaseRight + e, drawY + height + touchIncreaseBottom + e,
                                  Vector(px, py));
}

void Button::notifyPressed() {
    // The delegate may let go of this button, and pressHandlers is still used afterwards, so the
    // object is held until the end.
    KaKeepAlive alive(this);
    if (delegate) {
        delegate->onButtonPressed(id);
    }
    pressHandlers.call(this);
}

bool Button::processTouchDown(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    // The children see the touch first; their answer does not affect the button's.
    BaseElement::processTouchDown(px, py, touchId);
    if (!acceptsTouch(touchId)) {
        return false;
    }
    if (state == 0 && isInTouchZoneXYforTouchDown(px, py, true)) {
        setState(1);
        return true;
    }
    return false;
}

bool Button::processTouchMove(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    BaseElement::processTouchMove(px, py, touchId);
    if (!acceptsTouch(touchId) || state != 1) {
        return false;
    }
    if (isInTouchZoneXYforTouchDown(px, py, false)) {
        return true;
    }
    // Sliding out ends the press for good: moves and the touch up both need state 1, so coming
    // back does not restore it.
    setState(0);
    return false;
}

bool Button::processTouchUp(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    BaseElement::processTouchUp(px, py, touchId);
    if (!acceptsTouch(touchId) || state != 1) {
        return false;
    }
    // Done before the zone test and the notification, so the button is idle again wherever the
    // finger lifts, and handlers find it ready for another press.
    setState(0);
    if (!isInTouchZoneXYforTouchDown(px, py, false)) {
        return false;
    }
    notifyPressed();
    return true;
}

// ---- KaButton ----

KaButton* KaButton::create(BaseElement* up, BaseElement* down, int id, ButtonDelegate* delegate) {
    KaButton* b = kaAllocAndAutorelease<KaButton>();
    b->init(up, down, id, delegate);
    return b;
}

KaButton* KaButton::init(BaseElement* up, BaseElement* down, int newId, ButtonDelegate* newDelegate) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    pressState = 0;
    // The larger of the two looks in each direction: 100 x 40 and 96 x 44 give 100 x 44. Either
    // look may be null and then counts as 0.
    width = std::max(up ? up->width : 0, down ? down->width : 0);
    height = std::max(up ? up->height : 0, down ? down->height : 0);
    container = BaseElement::create();
    container->width = width;
    container->height = height;
    // Both looks are centred in the container, so swapping looks of different sizes keeps the same
    // middle.
    container->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    container->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    addChild(container);
    upElement = up;
    downElement = down;
    for (BaseElement* e : {up, down}) {
        if (e) {
            e->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            container->addChild(e);
        }
    }
    id = newId;
    if (down) {
        // Starts in the released look, matching pressState 0.
        down->visible = false;
    }
    touchFlags |= TOUCH_FLAG_TOUCHABLE | TOUCH_FLAG_OWN_HANDLERS;
    addTouchHandler(KA_TOUCH_DOWN, [this](float x, float y, int t) { return onDown(x, y, t); });
    addTouchHandler(KA_TOUCH_MOVE, [this](float x, float y, int t) { return onMove(x, y, t); });
    addTouchHandler(KA_TOUCH_UP, [this](float x, float y, int t) { return onUp(x, y, t); });
    delegate = newDelegate;
    return this;
}

void KaButton::animPress() {
    if (upElement) {
        upElement->visible = false;
    }
    if (downElement) {
        downElement->visible = true;
    }
}

// The flag is true for a press that counts and false for one that is left or dropped; both look
// the same here.
void KaButton::animRelease(bool) {
    if (upElement) {
        upElement->visible = true;
    }
    if (downElement) {
        downElement->visible = false;
    }
}

bool KaButton::onDown(float, float, int touch) {
    // One finger at a time: a second one is turned away, so touchId keeps naming the finger that
    // began the press.
    if (pressState != 0) {
        return false;
    }
    touchId = touch;
    pressState = 1;
    animPress();
    return true;
}

// Only crossing the edge of the zone switches the look, between pressState 1 (inside) and 2
// (outside). The touch stays with the button either way.
bool KaButton::onMove(float x, float y, int touch) {
    if (touch != touchId || pressState == 0) {
        return false;
    }
    const bool inside = isInTouchZone(x, y);
    if (pressState == 1 && !inside) {
        animRelease(false);
        pressState = 2;
    } else if (pressState == 2 && inside) {
        animPress();
        pressState = 1;
    }
    return true;
}

bool KaButton::onUp(float x, float y, int touch) {
    if (touch != touchId || pressState == 0) {
        return false;
    }
    if (pressState == 1 && isInTouchZone(x, y)) {
        animRelease(true);
        // Back to 0 before the handlers run, so a handler finds the button released.
        pressState = 0;
        KaKeepAlive alive(this);
        if (delegate) {
            delegate->onButtonPressed(id);
        }
        pressHandlers.call(this);
        return true;
    }
    // In pressState 2 onMove has already restored the released look. A release outside fires
    // nothing but still returns true, as the touch belonged to this button.
    if (pressState == 1) {
        animRelease(false);
    }
    pressState = 0;
    return true;
}
