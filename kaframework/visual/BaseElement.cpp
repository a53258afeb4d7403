/*
 * Places, updates, draws and clones a tree of elements and routes input through it. An update runs
 * the scheduled commands, then the children, then the running timelines. Drawing goes from parent
 * to child: preDraw computes the top-left corner from the parent's and pushes matrix and colour,
 * and postDraw draws the children and undoes the state. A timeline is either held in timelines or
 * still waits in the array shared with a template, from which it is copied at first use;
 * currentTimelines lists the ones being run. Nearly everything relies on the arrays that init
 * creates.
 */
#include "kaframework/visual/BaseElement.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kElementPi = 3.14159265358979323846f;

// The registry of re-anchored elements reads and writes elements through this.
class ElementScreenAccess : public ScreenSizeMgr::ElementAccess {
public:
    Vector getPosition(BaseElement* e) override { return {e->x, e->y}; }
    void setX(BaseElement* e, float v) override { e->x = v; }
    void setY(BaseElement* e, float v) override { e->y = v; }
    float getWidth(BaseElement* e) override { return e->width; }
    float getHeight(BaseElement* e) override { return e->height; }
    void setWidth(BaseElement* e, float v) override { e->width = v; }
    void setHeight(BaseElement* e, float v) override { e->height = v; }
    void setScaleX(BaseElement* e, float v) override { e->scaleX = v; }
    void setScaleY(BaseElement* e, float v) override { e->scaleY = v; }
};

// One object for the process, built at the first call, so installScreenAccess and the reset hook
// at the end register the same one.
ElementScreenAccess& screenAccess() {
    static ElementScreenAccess access;
    return access;
}

// Once, whichever thread makes the first element (the loading thread builds element trees too).
void installScreenAccess() {
    static const bool installed = [] {
        ScreenSizeMgr::setElementAccess(&screenAccess());
        return true;
    }();
    (void)installed;
}

// Positions of stopped timelines found by update. One list for all elements; nested updates use it as a stack.
std::vector<int>& finishedTimelineScratch() {
    // The room for four is a starting size only. When more are pushed the storage may move, so
    // update reads its entries by index and keeps no pointer into the list.
    static std::vector<int> scratch = [] {
        std::vector<int> v;
        v.reserve(4);
        return v;
    }();
    return scratch;
}

// The caller owns the result: dealloc releases the array held in children, and removeAllChildren
// releases the one it replaces.
KaArray<BaseElement>* newChildArray() {
    return kaAlloc<KaArray<BaseElement>>()->init();
}

KaArray<Timeline>* newTimelineArray() {
    return kaAlloc<KaArray<Timeline>>()->init();
}

// The first empty slot below the capacity, else the capacity itself.
template <class T>
int firstEmptySlot(KaArray<T>* array) {
    // The scan runs to the capacity, not to lastIndex. With a capacity of 4 and slots 0 and 2
    // filled the answer is 1; with all four filled it is 4, a slot the array does not have yet.
    for (int i = 0; i < array->capacity; ++i) {
        if (!array->items[i]) {
            return i;
        }
    }
    return array->capacity;
}

bool slotFilled(KaArray<Timeline>* array, int id) {
    // The range is tested before items is read, so a negative id or one past lastIndex counts as
    // empty, just like a slot that holds null.
    return id >= 0 && id <= array->lastIndex && array->items[id];
}

// By identity: KaArray::containsObject compares by equality.
bool holds(KaArray<Timeline>* array, const Timeline* t) {
    for (Timeline* item : *array) {
        if (item == t) {
            return true;
        }
    }
    return false;
}

// GL blend factors of the blending modes BLENDING_ALPHA to BLENDING_MULTIPLY.
const GLenum kBlendFactors[BLENDING_MULTIPLY + 1][2] = {
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_SRC_ALPHA, GL_ONE},
    {GL_ONE, GL_ONE},
    {GL_ONE_MINUS_DST_COLOR, GL_ONE},
    {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
};

// The reverse of the table: GL_ONE with GL_ONE answers 3, the index of that row. A pair that is
// not in the table answers BLENDING_AS_IT_IS.
int8_t blendingModeOfFactors(GLint src, GLint dst) {
    for (int i = BLENDING_ALPHA; i <= BLENDING_MULTIPLY; ++i) {
        if (static_cast<GLint>(kBlendFactors[i][0]) == src && static_cast<GLint>(kBlendFactors[i][1]) == dst) {
            return static_cast<int8_t>(i);
        }
    }
    return BLENDING_AS_IT_IS;
}

bool contains(const KaString* text, const char* word) {
    KaString* w = KaString::createWithAscii(word);
    return text->rangeOfString(w).length > 0;
}

// The sign tells on which side of the line through u and v the point p lies. For u (0,0) and v
// (10,0), p (5,3) gives -30 and p (5,-3) gives 30; a point on the line gives 0.
float cross(Vector u, Vector v, Vector p) {
    Vector a = u - v;
    Vector b = p - u;
    return a.x * b.y - a.y * b.x;
}

} // namespace

// A mode outside both cases requests nothing. After BLENDING_OFF it is postDraw that asks for
// blending to be on again.
void applyBlendingMode(int8_t mode) {
    if (mode == BLENDING_OFF) {
        requestBlending(false);
    } else if (mode >= BLENDING_ALPHA && mode <= BLENDING_MULTIPLY) {
        requestBlendFunction(kBlendFactors[mode][0], kBlendFactors[mode][1]);
    }
}

BaseElement* BaseElement::create() {
    return autorelease(kaAlloc<BaseElement>()->init());
}

// Has to run before the element is used, since the other methods read children, timelines and
// currentTimelines without a null test. The three arrays are created only when missing, so a
// second init resets the fields below but keeps children and timelines.
BaseElement* BaseElement::init() {
    installScreenAccess();
    visible = true;
    updateable = true;
    touchMarginX = touchMarginY = 0;
    tag = 0;
    x = y = drawX = drawY = width = height = 0;
    rotation = rotationCenterX = rotationCenterY = 0;
    scaleX = scaleY = 1;
    skewX = skewY = 0;
    color = RGBAColor(1, 1, 1, 1);
    translateX = translateY = 0;
    anchorX = anchorY = parentAnchorX = parentAnchorY = 0;
    anchor = TOP | LEFT;
    // With ANCHOR_NONE, placedTopLeft takes x and y as they are and ignores the parent's
    // rectangle; an element moves with its parent's position only once a parent anchor is set.
    parentAnchor = ANCHOR_NONE;
    passTransformationsToChildren = true;
    passColorToChildren = true;
    passTouchEventsToAllChildren = false;
    // A parent's recursive timeline calls pass this element by until the flag is cleared.
    skipRecursiveTimelines = true;
    markedForRemoval = false;
    blendingMode = BLENDING_AS_IT_IS;
    savedBlendingMode = BLENDING_AS_IT_IS;
    premultiplyAlpha = true;
    touchFlags = TOUCH_FLAG_TOUCHABLE | TOUCH_FLAG_ZONE_WITH_CHILDREN;
    pivotQuadId = -1;
    runningCommands = false;
    if (!children) {
        children = newChildArray();
    }
    if (!timelines) {
        timelines = newTimelineArray();
    }
    if (!currentTimelines) {
        currentTimelines = newTimelineArray();
    }
    return this;
}

void BaseElement::dealloc() {
    // Children and timelines kept alive elsewhere lose their weak link to this element when it is destroyed.
    releaseAndNull(children);
    releaseAndNull(timelines);
    releaseAndNull(currentTimelines);
    releaseAndNull(templateTimelines);
    releaseAndNull(name);
    // The registry of re-anchored elements reads and writes its elements, so this one must leave
    // it while the object still exists. The base dealloc comes last for the same reason.
    ScreenSizeMgr::detach(this);
    KaObject::dealloc();
}

// ---- children ----

void BaseElement::addChildwithID(BaseElement* child, int id) {
    // Ids may leave gaps, and the empty slots between hold null, which is why walks over the
    // children test each item. The bad cases are logged and leave the tree unchanged.
    if (!child || id < 0) {
        KaLog::error("BaseElement::addChildwithID: %s child at slot %d refused", child ? "a" : "no", id);
        return;
    }
    if (child == this) {
        KaLog::error("BaseElement::addChildwithID: an element cannot be its own child");
        return;
    }
    child->parent = this;
    children->setObjectAt(child, id);
}

// Takes the first gap, not the end. After the child in slot 1 of three is removed, the next one
// added gets slot 1 and so draws beneath the child in slot 2.
int BaseElement::addChild(BaseElement* child) {
    int slot = firstEmptySlot(children);
    addChildwithID(child, slot);
    return slot;
}

void BaseElement::addPivotChild(BaseElement* child) {
    if (!child) {
        return;
    }
    // The offset is computed from the child's anchors and the pivot quad ids of both elements, so
    // all of these must be set before the call; later changes to them do not move the child.
    child->setPos(
        getRelativeQuadOffsetEx(getPivotQuadId(), child->parentAnchor, child->getPivotQuadId(), child->anchor));
    addChild(child);
}

void BaseElement::addPivotChildren(const std::vector<BaseElement*>& list) {
    for (BaseElement* child : list) {
        addPivotChild(child);
    }
}

void BaseElement::removeChildWithID(int id) {
    if (id < 0 || id > children->lastIndex) {
        return;
    }
    if (BaseElement* child = children->items[id]) {
        // Only a link that still points here is cleared, as the child may have been added to
        // another parent since. The slot is then emptied, not closed up, so the other children
        // keep their ids.
        if (child->parent == this) {
            child->parent = nullptr;
        }
        children->unsetObjectAtIndex(id);
    }
}

void BaseElement::removeChild(BaseElement* child) {
    for (int i = 0; i <= children->lastIndex; ++i) {
        if (children->items[i] == child) {
            removeChildWithID(i);
            return;
        }
    }
}

void BaseElement::removeAllChildren() {
    // The new array is in place before the old one is released, so code that runs while children
    // are being destroyed finds an empty list and not one that is being taken apart.
    KaArray<BaseElement>* old = children;
    children = newChildArray();
    for (BaseElement* child : *old) {
        if (child && child->parent == this) {
            child->parent = nullptr;
        }
    }
    release(old);
}

BaseElement* BaseElement::getChild(int id) {
    if (id < 0 || id > children->lastIndex) {
        return nullptr;
    }
    return children->items[id];
}

int BaseElement::childrenCount() {
    return children->count();
}

KaArray<BaseElement>* BaseElement::getChildren() {
    return children;
}

// Searches depth first: a child's own name, then everything below that child, then its next
// sibling. With duplicate names the first in this order wins. The element the search starts from
// is not compared.
BaseElement* BaseElement::getChildWithName(const KaString* wanted) {
    if (!wanted) {
        return nullptr;
    }
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (!child) {
            continue;
        }
        if (child->name && child->name->isEqualToString(wanted)) {
            return child;
        }
        if (BaseElement* found = child->getChildWithName(wanted)) {
            return found;
        }
    }
    return nullptr;
}

void BaseElement::onViewShown() {
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        // An invisible child and all below it are not told. onViewHidden makes the same test with
        // the visibility of its own moment, so a child that was hidden in between gets no matching
        // call.
        if (child && child->visible) {
            child->onViewShown();
        }
    }
}

void BaseElement::onViewHidden() {
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (child && child->visible) {
            child->onViewHidden();
        }
    }
}

// ---- placement ----

void BaseElement::setEnabled(bool e) {
    visible = e;
    updateable = e;
    if (e) {
        touchFlags |= TOUCH_FLAG_TOUCHABLE;
    } else {
        touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    }
}

// All three conditions are needed, so an action that clears just one of them, such as AC_SV, AC_ST
// or AC_SU, already makes the element count as disabled.
bool BaseElement::isEnabled() {
    return visible && updateable && (touchFlags & TOUCH_FLAG_TOUCHABLE);
}

void BaseElement::setName(const KaString* newName) {
    // The copy is made before the old name is released, so passing the element's own name works.
    // Null removes the name.
    KaString* copy = newName ? kaAlloc<KaString>()->initWithUtf32(newName->getUtf32(), newName->length()) : nullptr;
    KaString* old = name;
    name = copy;
    if (old) {
        release(old);
    }
}

void BaseElement::setSizeToChildrenBounds() {
    // The element is placed first because the children's corners are computed from its drawX and
    // drawY. The box starts as its own rectangle, so it can grow but not shrink: 100 x 50 at (0,0)
    // with a 40 x 20 child drawn at (80,-10) gives 120 x 60. Only the size is stored; x and y
    // stay, and rotation and scale of the children do not count.
    calculateTopLeft(this, false);
    float left = drawX;
    float top = drawY;
    float right = drawX + width;
    float bottom = drawY + height;
    for (BaseElement* child : *children) {
        if (!child) {
            continue;
        }
        calculateTopLeft(child, false);
        left = std::min(left, child->drawX);
        top = std::min(top, child->drawY);
        right = std::max(right, child->drawX + child->width);
        bottom = std::max(bottom, child->drawY + child->height);
    }
    width = right - left;
    height = bottom - top;
}

void BaseElement::setAnchors(int8_t bits) {
    setAnchors(bits, bits);
}

void BaseElement::setAnchors(int8_t anchorBits, int8_t parentAnchorBits) {
    anchor = anchorBits;
    parentAnchor = parentAnchorBits;
}

void BaseElement::setSize(Vector size) {
    width = size.x;
    height = size.y;
}

void BaseElement::setPos(Vector pos) {
    x = pos.x;
    y = pos.y;
}

void BaseElement::setTranslate(Vector t) {
    translateX = t.x;
    translateY = t.y;
}

void BaseElement::setScale(Vector s) {
    scaleX = s.x;
    scaleY = s.y;
}

void BaseElement::setScale(float s) {
    scaleX = scaleY = s;
}

void BaseElement::setRotationCenter(Vector c) {
    rotationCenterX = c.x;
    rotationCenterY = c.y;
}

// The centre is an offset from the middle of the element, as preDraw adds half the size itself.
// With a width of 100, LEFT gives -50, which puts the pivot on the left edge. The current size is
// used, so set the size first. An axis without a bit keeps its value.
void BaseElement::setRotationCenter(int8_t bits) {
    if (bits & LEFT) {
        rotationCenterX = -width / 2;
    } else if (bits & RIGHT) {
        rotationCenterX = width / 2;
    } else if (bits & HCENTER) {
        rotationCenterX = 0;
    }
    if (bits & TOP) {
        rotationCenterY = -height / 2;
    } else if (bits & BOTTOM) {
        rotationCenterY = height / 2;
    } else if (bits & VCENTER) {
        rotationCenterY = 0;
    }
}

Vector BaseElement::getPos() {
    return {x, y};
}

Vector BaseElement::getScale() {
    return {scaleX, scaleY};
}

void BaseElement::scaleToFitSize(Vector size, bool resize, bool keepAspect) {
    // An element without a width or height has no scale that fits, and the divisions below need
    // both to be non-zero.
    if (width == 0 || height == 0) {
        return;
    }
    float sx = size.x / width;
    float sy = size.y / height;
    if (keepAspect) {
        // The smaller factor fits both ways: 200 x 100 into 100 x 100 gives 0.5 and 1, so both
        // become 0.5 and the result is 100 x 50.
        sx = sy = std::min(sx, sy);
    }
    scaleX = sx;
    scaleY = sy;
    if (resize) {
        setSize({width * scaleX, height * scaleY});
    }
}

int BaseElement::getPivotQuadId() {
    return pivotQuadId;
}

void BaseElement::setPivotQuadId(int quadId) {
    pivotQuadId = quadId;
}

void BaseElement::setTag(int t) {
    tag = t;
}

int BaseElement::getTag() {
    return tag;
}

int8_t BaseElement::parseAlignmentString(const KaString* text) {
    if (!text) {
        return 0;
    }
    // CUSTOM excludes the edge bits, so any text that contains it gives CUSTOM alone, whatever
    // else it names.
    if (contains(text, "CUSTOM")) {
        return CUSTOM;
    }
    // Compared as a whole, because HCENTER and VCENTER contain the same word. "CENTER" sets both
    // centre bits, while "TOP | HCENTER" sets TOP and HCENTER and leaves VCENTER out.
    bool centre = text->isEqualToString(KaString::createWithAscii("CENTER"));
    int bits = 0;
    if (contains(text, "LEFT")) {
        bits |= LEFT;
    } else if (contains(text, "HCENTER") || centre) {
        bits |= HCENTER;
    } else if (contains(text, "RIGHT")) {
        bits |= RIGHT;
    }
    if (contains(text, "TOP")) {
        bits |= TOP;
    } else if (contains(text, "VCENTER") || centre) {
        bits |= VCENTER;
    } else if (contains(text, "BOTTOM")) {
        bits |= BOTTOM;
    }
    return static_cast<int8_t>(bits);
}

// Works on drawX and drawY as they were last computed, so the element must have been placed
// before. Rotation is the only transform that counts here; scale, skew and translation are left
// out.
Rectangle BaseElement::getBounds() {
    if (rotation == 0) {
        return {drawX, drawY, width, height};
    }
    // The table rotation by (360 - rotation) degrees, as the layout code has always measured it.
    const double angle = (360 - rotation) * kElementPi / 180;
    Vector pivot(drawX + width * 0.5f + rotationCenterX, drawY + height * 0.5f + rotationCenterY);
    const Vector corners[4] = {
        {drawX, drawY}, {drawX + width, drawY}, {drawX, drawY + height}, {drawX + width, drawY + height}};
    float left = drawX;
    float top = drawY;
    float right = drawX;
    float bottom = drawY;
    for (const Vector& corner : corners) {
        Vector r = pivot + vectRotate(corner - pivot, angle);
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x);
        bottom = std::max(bottom, r.y);
    }
    return {left, top, right - left, bottom - top};
}

// ---- drawing ----

Vector placedTopLeft(const Rectangle& parentRect, const Placement& e, Vector before) {
    // Two steps: the parent anchor picks a point on the parent's rectangle, then the element's own
    // anchor shifts from that point to the top-left corner. For a parent at (10,20) of 200 x 100,
    // a centred parent anchor and position (0,0) give (110,70); a centred 40 x 20 element then
    // starts at (90,60). An axis for which the parent anchor has no bit begins from the previous
    // draw position.
    const float px = parentRect.x;
    const float py = parentRect.y;
    const float pw = parentRect.width;
    const float ph = parentRect.height;
    float drawX = before.x;
    float drawY = before.y;
    const int8_t pa = e.parentAnchor;
    // Compared as a whole value ahead of the bit tests, so ANCHOR_NONE does not reach the branches
    // that look at single bits.
    if (pa == ANCHOR_NONE) {
        drawX = e.pos.x;
        drawY = e.pos.y;
    } else if (pa & CUSTOM) {
        drawX = px + e.pos.x + e.parentAnchorOffset.x;
        drawY = py + e.pos.y + e.parentAnchorOffset.y;
    } else {
        if (pa & LEFT) {
            drawX = px + e.pos.x;
        } else if (pa & HCENTER) {
            drawX = pw * 0.5f + (px + e.pos.x);
        } else if (pa & RIGHT) {
            drawX = pw + (px + e.pos.x);
        }
        if (pa & TOP) {
            drawY = py + e.pos.y;
        } else if (pa & VCENTER) {
            drawY = ph * 0.5f + (py + e.pos.y);
        } else if (pa & BOTTOM) {
            drawY = ph + (py + e.pos.y);
        }
    }
    const int8_t a = e.anchor;
    if (a & CUSTOM) {
        return {drawX - e.anchorOffset.x, drawY - e.anchorOffset.y};
    }
    // TOP and LEFT need no shift, as the point already is that edge, and they win when a centre or
    // far bit is set as well.
    if (!(a & TOP)) {
        if (a & VCENTER) {
            drawY += e.size.y * -0.5f;
        } else if (a & BOTTOM) {
            drawY -= e.size.y;
        }
    }
    if (!(a & LEFT)) {
        if (a & HCENTER) {
            drawX += e.size.x * -0.5f;
        } else if (a & RIGHT) {
            drawX -= e.size.x;
        }
    }
    return {drawX, drawY};
}

// Reads the parent's drawX and drawY, which must be current. Drawing passes false because the
// parent has just been placed on the way down; a caller outside drawing can pass true to place all
// ancestors first, from the root. Without a parent a default Rectangle is used.
void calculateTopLeft(BaseElement* e, bool recursive) {
    Rectangle parentRect;
    if (BaseElement* p = e->parent) {
        if (recursive) {
            calculateTopLeft(p, true);
        }
        parentRect = {p->drawX, p->drawY, p->width, p->height};
    }
    const Vector topLeft =
        placedTopLeft(parentRect,
                      {e->parentAnchor, Vector(e->parentAnchorX, e->parentAnchorY), Vector(e->x, e->y), e->anchor,
                       Vector(e->anchorX, e->anchorY), Vector(e->width, e->height)},
                      Vector(e->drawX, e->drawY));
    e->drawX = topLeft.x;
    e->drawY = topLeft.y;
}

// Goes up one level only: the parent is placed from the corner its own parent already has, then
// the element from that. Ancestors further up must be current.
void calculateTopLeftRecursively(BaseElement* e) {
    if (e->parent) {
        calculateTopLeft(e->parent, false);
    }
    calculateTopLeft(e, false);
}

// Decides both whether preDraw pushes a matrix and whether restoreTransformations pops one. These
// fields must therefore not change between the two, or the matrix stack loses its balance.
// keepShape counts because it can need a matrix even when the element has no transform of its own.
bool BaseElement::hasTransform() const {
    return rotation != 0 || scaleX != 1 || scaleY != 1 || skewX != 0 || skewY != 0 || translateX != 0 ||
           translateY != 0 || keepShape;
}

void restoreTransformations(BaseElement* e) {
    if (e->hasTransform()) {
        KaGLBatch::popMatrix();
    }
}

// The pivot maps to itself. A rotation of 90 around (50,50) gives a0 = 0, a1 = 1, a3 = -1, a4 = 0
// and the offsets 100 and 0, so the point (50,0) lands on (100,50): clockwise where y grows
// downwards.
Matrix3x3 elementMatrix(float rotation, float skewX, float skewY, float scaleX, float scaleY, Vector pivot,
                        Vector translate) {
    // A = R * K * S, applied around the pivot P: M = [A | P - A P], then M * T(translate).
    float a0 = 1, a1 = 0, a3 = 0, a4 = 1;
    if (rotation != 0) {
        float r = rotation * kElementPi / 180;
        a0 = std::cos(r);
        a1 = std::sin(r);
        a3 = -a1;
        a4 = a0;
    }
    if (skewX != 0 || skewY != 0) {
        float kx = skewX * kElementPi / 180;
        float ky = skewY * kElementPi / 180;
        // skewY turns the x axis and skewX the y axis, each by its own angle, so equal values act
        // like a plain rotation. The product is gathered in new variables because every entry
        // needs the old ones.
        float k0 = std::cos(ky), k1 = std::sin(ky), k3 = -std::sin(kx), k4 = std::cos(kx);
        float b0 = a0 * k0 + a3 * k1, b1 = a1 * k0 + a4 * k1;
        float b3 = a0 * k3 + a3 * k4, b4 = a1 * k3 + a4 * k4;
        a0 = b0, a1 = b1, a3 = b3, a4 = b4;
    }
    a0 *= scaleX;
    a1 *= scaleX;
    a3 *= scaleY;
    a4 *= scaleY;
    const float px = pivot.x;
    const float py = pivot.y;
    Matrix3x3 m;
    m.m[0] = a0;
    m.m[1] = a1;
    m.m[3] = a3;
    m.m[4] = a4;
    // The translation passes through A, so it runs along the element's own turned and scaled axes:
    // with scaleX 2 and no rotation, a translateX of 5 moves it by 10.
    m.m[6] = px - (a0 * px + a3 * py) + (a0 * translate.x + a3 * translate.y);
    m.m[7] = py - (a1 * px + a4 * py) + (a1 * translate.x + a4 * translate.y);
    return m;
}

namespace {

// Around the pivot, the scale that brings the longer axis of `drawnIn` down to the shorter one's length.
Matrix3x3 evenedOut(const Matrix3x3& drawnIn, Vector pivot) {
    // The lengths of the two axes as drawn. For 2 and 1.5 the factors are 0.75 and 1. An axis of
    // length zero cannot be evened out and would divide by zero, so it gets the identity.
    const float lx = std::hypot(drawnIn.m[0], drawnIn.m[1]);
    const float ly = std::hypot(drawnIn.m[3], drawnIn.m[4]);
    if (lx == 0 || ly == 0 || lx == ly) {
        return Matrix3x3::identity();
    }
    const float s = std::min(lx, ly);
    return Matrix3x3::translation(pivot.x, pivot.y) * Matrix3x3::scale(s / lx, s / ly) *
           Matrix3x3::translation(-pivot.x, -pivot.y);
}

} // namespace

void BaseElement::preDraw() {
    calculateTopLeft(this, false);
    if (hasTransform()) {
        const Vector pivot(drawX + width * 0.5f + rotationCenterX, drawY + height * 0.5f + rotationCenterY);
        Matrix3x3 own = elementMatrix(rotation, skewX, skewY, scaleX, scaleY, pivot, Vector(translateX, translateY));
        // The top of the stack is still the matrix the element is drawn in, so this has to come
        // before the push. The correction multiplies from the left: it acts after the element's
        // own transform, along the axes of the surroundings.
        if (keepShape) {
            own = evenedOut(KaGLBatch::topMatrix(), pivot) * own;
        }
        KaGLBatch::applyAndPushMatrix(own);
    }
    // isInTouchZone maps the rectangle through this matrix, so an element with handlers is hit
    // where it was last drawn. Others do not need the copy.
    if (touchFlags & TOUCH_FLAG_OWN_HANDLERS) {
        touchMatrix = KaGLBatch::topMatrix();
    }
    // Premultiplied colour carries the alpha in its channels: (1, 0.5, 0, 0.5) is pushed as (0.5,
    // 0.25, 0, 0.5).
    if (premultiplyAlpha) {
        KaGLBatch::applyAndPushColor({color.r * color.a, color.g * color.a, color.b * color.a, color.a});
    } else {
        KaGLBatch::applyAndPushColor(color);
    }
    if (blendingMode != BLENDING_AS_IT_IS) {
        // Read before the element's own mode is applied, since afterwards the earlier function
        // could no longer be found for postDraw to put back.
        const BlendFunction now = requestedBlendFunction();
        savedBlendingMode =
            blendingModeOfFactors(static_cast<GLint>(now.sourceAlpha), static_cast<GLint>(now.destinationAlpha));
        applyBlendingMode(blendingMode);
    }
}

// Matrix and colour are each popped exactly once, before the children if these are not to inherit
// them and after the children if they are. preDraw must have pushed both.
void BaseElement::restoreAndDrawChildren(bool backToFront) {
    if (!passTransformationsToChildren) {
        restoreTransformations(this);
    }
    if (!passColorToChildren) {
        KaGLBatch::popColor();
    }
    const int n = children->lastIndex + 1;
    for (int k = 0; k < n; ++k) {
        BaseElement* child = children->items[backToFront ? n - 1 - k : k];
        if (child && child->visible) {
            child->draw();
        }
    }
    if (passTransformationsToChildren) {
        restoreTransformations(this);
    }
    if (passColorToChildren) {
        KaGLBatch::popColor();
    }
}

void BaseElement::postDraw() {
    // The children draw before the mode is put back, so those with BLENDING_AS_IT_IS are drawn in
    // this element's mode.
    restoreAndDrawChildren(false);
    if (blendingMode != BLENDING_AS_IT_IS) {
        if (blendingMode == BLENDING_OFF) {
            requestBlending(true);
        }
        if (savedBlendingMode >= BLENDING_ALPHA && savedBlendingMode <= BLENDING_MULTIPLY) {
            applyBlendingMode(savedBlendingMode);
        }
    }
}

void BaseElement::draw() {
    preDraw();
    postDraw();
}

// An element of this class has no picture itself, so it only passes the list on. Invisible
// children are left out, as they are in drawing.
void BaseElement::collectPictures(std::vector<Texture2D*>& into) {
    const int n = children->lastIndex + 1;
    for (int k = 0; k < n; ++k) {
        BaseElement* child = children->items[k];
        if (child && child->visible) {
            child->collectPictures(into);
        }
    }
}

void BaseElement::addPicture(std::vector<Texture2D*>& into, Texture2D* picture) {
    // The search keeps each texture in the list once, in the order of first appearance.
    if (picture && std::find(into.begin(), into.end(), picture) == into.end()) {
        into.push_back(picture);
    }
}

// ---- update ----

bool BaseElement::scheduleCommand(float interval, std::function<void()> command, bool repeat) {
    // A push could move the vector and with it the function that is being executed, so scheduling
    // from inside a command is refused and the caller has to look at the result.
    if (runningCommands) {
        return false;
    }
    scheduledCommands.push_back({repeat, interval, interval, std::move(command)});
    return true;
}

void BaseElement::update(float dt) {
    // Most elements of an animation tree are parts waiting for their timeline: nothing to run, nothing to keep alive.
    if (scheduledCommands.empty() && children->lastIndex < 0 && currentTimelines->lastIndex < 0) {
        return;
    }
    // A command, child or timeline may drop the last hold on this element, while the code below
    // still reads its members.
    KaKeepAlive alive(this);
    if (!scheduledCommands.empty()) {
        runningCommands = true;
        // No command is appended while they run, so the vector stays where it is.
        for (size_t i = 0; i < scheduledCommands.size(); ++i) {
            ScheduledCommand& c = scheduledCommands[i];
            // With an interval of 1 and updates of 0.4 the command runs in the third, when
            // remaining reaches about -0.2. A repeating one then starts from 1 again: the
            // overshoot is dropped, and one update runs it at most once however large dt is.
            c.remaining -= dt;
            if (c.remaining <= 0) {
                if (c.command) {
                    c.command();
                }
                ScheduledCommand& after = scheduledCommands[i];
                if (after.repeat) {
                    after.remaining = after.interval;
                }
            }
        }
        // Finished commands go only after the loop, so the indices used in it stay valid.
        scheduledCommands.erase(std::remove_if(scheduledCommands.begin(), scheduledCommands.end(),
                                               [](const ScheduledCommand& c) { return !c.repeat && c.remaining <= 0; }),
                                scheduledCommands.end());
        runningCommands = false;
    }

    // Both limits are needed. The first leaves children appended during the loop for the next
    // update, the second stops the walk if the array gets shorter. removeChild empties a slot
    // without moving the others, so no child is skipped.
    const int lastChild = children->lastIndex;
    for (int i = 0; i <= lastChild && i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (!child) {
            continue;
        }
        if (child->markedForRemoval) {
            removeChild(child);
        } else if (child->updateable) {
            child->update(dt);
        }
    }

    std::vector<int>& finished = finishedTimelineScratch();
    // Entries below base belong to updates further out that are still running; this call touches
    // only its own and cuts the list back to base at the end.
    const size_t base = finished.size();
    const int lastTimeline = currentTimelines->lastIndex;
    for (int i = 0; i <= lastTimeline && i <= currentTimelines->lastIndex; ++i) {
        Timeline* t = currentTimelines->items[i];
        if (!t) {
            continue;
        }
        updateTimeline(t, dt);
        // The slot is compared before the state is read, because a callback run by the timeline
        // may have taken it out of the list, and then t need not exist any more.
        if (i <= currentTimelines->lastIndex && currentTimelines->items[i] == t && t->state == TIMELINE_STOPPED) {
            finished.push_back(i);
        }
    }
    for (size_t k = base; k < finished.size(); ++k) {
        // Each removal moves the later entries down by one. For stopped positions 1 and 3, the
        // first removal moves 3 to 2, which is 3 minus the one already removed.
        int index = finished[k] - static_cast<int>(k - base);
        if (index <= currentTimelines->lastIndex) {
            currentTimelines->removeObjectAtIndex(index);
        }
    }
    finished.resize(base);
}

// ---- timelines ----

Timeline* BaseElement::ownTimelineAt(int id) const {
    return slotFilled(timelines, id) ? timelines->items[id] : nullptr;
}

// Answers the template's timeline only while this element has not claimed the slot. An empty mark
// vector means that no slot has been marked, so all of them are still shared.
Timeline* BaseElement::pendingTemplateTimeline(int id) const {
    if (!templateTimelines || id < 0 || id > templateTimelines->lastIndex) {
        return nullptr;
    }
    const auto slot = static_cast<size_t>(id);
    return slot < templateSlotMarks.size() && templateSlotMarks[slot] == kTemplateSlotTaken
               ? nullptr
               : templateTimelines->items[id];
}

void BaseElement::markTemplateSlot(int id, int8_t mark) {
    if (!templateTimelines || id < 0 || id > templateTimelines->lastIndex) {
        return;
    }
    // The marks are made when the first is needed, one for each template slot. Ids outside the
    // template need none, since there is nothing to hide there.
    if (templateSlotMarks.empty()) {
        templateSlotMarks.assign(static_cast<size_t>(templateTimelines->lastIndex) + 1, kTemplateSlotShared);
    }
    templateSlotMarks[static_cast<size_t>(id)] = mark;
}

void BaseElement::takeTemplateSlot(int id) {
    markTemplateSlot(id, kTemplateSlotTaken);
}

Timeline* BaseElement::copyTemplateSlot(int id, BaseElement* owner, bool shareActions) const {
    Timeline* source = pendingTemplateTimeline(id);
    if (!source) {
        return nullptr;
    }
    Timeline* copy = source->clone(owner, shareActions);
    copy->delegate = source->delegate;
    const auto slot = static_cast<size_t>(id);
    // A mark of zero or more is a loop type that was set while the slot was still shared; it
    // replaces the one the template's timeline has.
    if (slot < templateSlotMarks.size() && templateSlotMarks[slot] >= 0) {
        copy->loopType = static_cast<uint8_t>(templateSlotMarks[slot]);
    }
    return copy;
}

Timeline* BaseElement::timelineAt(int id) {
    if (Timeline* own = ownTimelineAt(id)) {
        return own;
    }
    // The first use turns the shared timeline into the element's own. addTimelinewithID marks the
    // slot as taken, so later calls find the copy above. Code that only wants to know whether a
    // timeline exists uses holdsTimelineAt or ownTimelineAt, which copy nothing.
    Timeline* copy = copyTemplateSlot(id, this, true);
    if (copy) {
        addTimelinewithID(copy, id);
    }
    return copy;
}

int BaseElement::timelineSlotsEnd() const {
    // One past the highest slot of either array. With no own timelines (lastIndex -1) and a
    // template whose lastIndex is 2 this is 3; without both it is 0.
    return std::max(timelines->lastIndex, templateTimelines ? templateTimelines->lastIndex : -1) + 1;
}

bool BaseElement::holdsTimelineAt(int id) const {
    return ownTimelineAt(id) || pendingTemplateTimeline(id);
}

int BaseElement::addTimeline(Timeline* t) {
    // A slot that is empty here may still stand for a template's timeline, which a new one would
    // hide. With nothing of its own and template slots 0 and 1 pending, the search goes from 0 to
    // 1 to 2 and takes 2.
    int slot = firstEmptySlot(timelines);
    while (pendingTemplateTimeline(slot)) {
        ++slot;
        while (ownTimelineAt(slot)) {
            ++slot;
        }
    }
    addTimelinewithID(t, slot);
    return slot;
}

void BaseElement::addTimelinewithID(Timeline* t, int id) {
    if (id < 0) {
        KaLog::error("BaseElement::addTimelinewithID: slot %d refused", id);
        return;
    }
    if (t) {
        t->element = this;
    }
    // Claimed even when t is null: storing null is how a slot is kept empty, and without the mark
    // the template's timeline would show through.
    takeTemplateSlot(id);
    timelines->setObjectAt(t, id);
}

int BaseElement::addAndPlayTimeline(Timeline* t) {
    int slot = addTimeline(t);
    playTimeline(slot);
    return slot;
}

void BaseElement::playTimeline(int id) {
    Timeline* t = timelineAt(id);
    if (!t) {
        return;
    }
    KaKeepAlive alive(t);
    // The element's own stop, by index: a flash animation's stops its parts too, so playing a clip again restarts
    // every part at 0, a paused one included.
    if (t->state != TIMELINE_PAUSED && holds(currentTimelines, t)) {
        stopTimeline(getTimelineIndex(t));
    }
    t->playTimeline();
    // A second entry would make update advance the timeline twice per frame. A paused or just
    // stopped timeline can still be in the list.
    if (!holds(currentTimelines, t)) {
        currentTimelines->addObject(t);
    }
}

void BaseElement::pauseTimeline(int id) {
    if (Timeline* t = getTimeline(id)) {
        // Only the state changes. The timeline stays in currentTimelines, where
        // unpauseAllTimelines finds it by this state. Pausing a template's timeline copies it
        // first, since the shared one must not change.
        t->state = TIMELINE_PAUSED;
    }
}

void BaseElement::stopTimeline(int id) {
    // A template's timeline not yet copied is not playing.
    Timeline* t = ownTimelineAt(id);
    if (t && holds(currentTimelines, t)) {
        stopTimeline(t);
    }
}

void BaseElement::stopTimeline(Timeline* t) {
    if (!t) {
        return;
    }
    // The entry in currentTimelines is left for update to remove, so timelines can be stopped
    // while that list is being walked, as stopAllTimelines does.
    t->state = TIMELINE_STOPPED;
    t->deactivateTracks();
}

void BaseElement::playAllTimelines() {
    for (int i = 0, end = timelineSlotsEnd(); i < end; ++i) {
        playTimeline(i);
    }
}

void BaseElement::pauseAllTimelines() {
    for (int i = 0; i <= currentTimelines->lastIndex; ++i) {
        Timeline* t = currentTimelines->items[i];
        // A stopped timeline may still wait in the list for its removal. Were it set to paused,
        // unpauseAllTimelines would start it again.
        if (t && t->state == TIMELINE_PLAYING) {
            pauseTimeline(getTimelineIndex(t));
        }
    }
}

void BaseElement::unpauseAllTimelines() {
    for (int i = 0; i <= currentTimelines->lastIndex; ++i) {
        Timeline* t = currentTimelines->items[i];
        if (t && t->state == TIMELINE_PAUSED) {
            playTimeline(getTimelineIndex(t));
        }
    }
}

void BaseElement::stopAllTimelines() {
    for (int i = 0; i <= currentTimelines->lastIndex; ++i) {
        if (Timeline* t = currentTimelines->items[i]) {
            stopTimeline(getTimelineIndex(t));
        }
    }
}

bool BaseElement::isTimelineAtIndexPlaying(int id) {
    Timeline* t = ownTimelineAt(id);
    return t && t->state == TIMELINE_PLAYING && holds(currentTimelines, t);
}

void BaseElement::removeTimeline(int id) {
    if (!slotFilled(timelines, id)) {
        // The template is shared with other elements, so its timeline is not removed but hidden
        // from this one by the mark.
        takeTemplateSlot(id);
        return;
    }
    if (isTimelineAtIndexPlaying(id)) {
        stopTimeline(id);
    }
    timelines->unsetObjectAtIndex(id);
}

void BaseElement::removeTimeline(Timeline* t) {
    if (!t) {
        return;
    }
    // The slots after it move down one: a template's among them are copied first.
    getTimelines();
    int index = getTimelineIndex(t);
    if (index < 0) {
        return;
    }
    if (t->state == TIMELINE_PLAYING && t->element) {
        t->element->stopTimeline(t->element->getTimelineIndex(t));
    }
    // Unlike removal by id this closes the gap: after index 1 of three is removed, the timeline at
    // 2 answers to 1, so ids kept elsewhere may need adjusting.
    timelines->removeObjectAtIndex(index);
}

void BaseElement::removeAllTimelines(bool recursive) {
    for (int i = 0, end = timelineSlotsEnd(); i < end; ++i) {
        removeTimeline(i);
    }
    // Goes to every child, whatever its skipRecursiveTimelines says.
    if (recursive) {
        for (int i = 0; i <= children->lastIndex; ++i) {
            if (BaseElement* child = children->items[i]) {
                child->removeAllTimelines(true);
            }
        }
    }
}

Timeline* BaseElement::getTimeline(int id) {
    return timelineAt(id);
}

int BaseElement::getTimelineIndex(Timeline* t) {
    // Only the element's own timelines are searched, as those of the template belong to another
    // element. The answer -1 is harmless to pass on: the play, pause and stop methods here do
    // nothing for it.
    for (int i = 0; i <= timelines->lastIndex; ++i) {
        if (timelines->items[i] == t) {
            return i;
        }
    }
    return -1;
}

int BaseElement::getTimelinesCount() {
    return timelineSlotsEnd();
}

KaArray<Timeline>* BaseElement::getTimelines() {
    // The caller may reach every slot: each is copied first.
    if (templateTimelines) {
        for (int i = 0; i <= templateTimelines->lastIndex; ++i) {
            timelineAt(i);
        }
        // As many slots as before, emptied ones included.
        if (timelines->lastIndex < templateTimelines->lastIndex) {
            timelines->setObjectAt(nullptr, templateTimelines->lastIndex);
        }
        // With every slot copied the element stands alone: nothing is pending any more, and the
        // marks would describe an array it no longer holds.
        releaseAndNull(templateTimelines);
        templateSlotMarks.clear();
    }
    return timelines;
}

int BaseElement::getCurrentTimelinesCount() {
    return currentTimelines->count();
}

KaArray<Timeline>* BaseElement::getCurrentTimelines() {
    return currentTimelines;
}

// The recursive forms use this class's own operations: subclasses (FlashAnimation) route their overrides here.
void BaseElement::playTimelineRecursively(int id) {
    if (holdsTimelineAt(id)) {
        BaseElement::playTimeline(id);
    }
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        // A child with the flag set also cuts off everything below it, even descendants that have
        // the flag cleared.
        if (child && !child->skipRecursiveTimelines) {
            child->playTimelineRecursively(id);
        }
    }
}

void BaseElement::pauseTimelineRecursively(int id) {
    if (Timeline* t = timelineAt(id)) {
        t->state = TIMELINE_PAUSED;
    }
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (child && !child->skipRecursiveTimelines) {
            child->pauseTimelineRecursively(id);
        }
    }
}

void BaseElement::stopTimelineRecursively(int id) {
    if (slotFilled(timelines, id)) {
        BaseElement::stopTimeline(id);
    }
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (child && !child->skipRecursiveTimelines) {
            child->stopTimelineRecursively(id);
        }
    }
}

void BaseElement::setTimelineLoopTypeRecursively(int id, TimeLineLoopType loopType) {
    if (Timeline* t = ownTimelineAt(id)) {
        t->loopType = loopType;
    } else if (pendingTemplateTimeline(id)) {
        // The shared timeline itself must stay as it is for the other copies, so the loop type is
        // noted in the mark and applied when the slot is copied.
        markTemplateSlot(id, static_cast<int8_t>(loopType));
    }
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (child && !child->skipRecursiveTimelines) {
            child->setTimelineLoopTypeRecursively(id, loopType);
        }
    }
}

// ---- actions ----

bool BaseElement::handleAction(ActionData* d) {
    // The result tells whether the action was known, not whether it had an effect: playing a
    // timeline that does not exist still answers true.
    if (!d) {
        return false;
    }
    switch (d->type) {
    case AC_SE:
        setEnabled(d->p2 != 0);
        return true;
    case AC_SV:
        visible = d->p2 != 0;
        return true;
    case AC_ST:
        if (d->p2 != 0) {
            touchFlags |= TOUCH_FLAG_TOUCHABLE;
        } else {
            touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
        }
        return true;
    case AC_SU:
        updateable = d->p2 != 0;
        return true;
    case AC_PLT:
        playTimeline(truncateToInt(d->p2));
        return true;
    case AC_PAT:
    case AC_STT:
        pauseTimeline(truncateToInt(d->p2));
        return true;
    case AC_JTF:
        if (Timeline* t = getTimeline(truncateToInt(d->p1))) {
            int track = truncateToInt(d->p2);
            // The number is checked before the cast, so only existing tracks reach the timeline; a
            // bad one is logged and the action still counts as handled.
            if (track >= 0 && track < TRACKS_COUNT) {
                t->jumpToTrackKeyFrame(static_cast<TrackType>(track), truncateToInt(d->p3));
            } else {
                KaLog::error("BaseElement::handleAction: no track %d to jump in", track);
            }
        }
        return true;
    case AC_D:
        return true;
    case AC_SAP:
        // With CUSTOM, placedTopLeft subtracts the offset from the anchor point: p1 = 10 and p2 =
        // 5 put the top-left corner 10 to the left of it and 5 above.
        anchor = CUSTOM;
        anchorX = d->p1;
        anchorY = d->p2;
        return true;
    case AC_SRC:
        rotationCenterX = d->p1;
        rotationCenterY = d->p2;
        return true;
    default:
        return false;
    }
}

// ---- input ----

int BaseElement::addTouchHandler(KA_BASE_EVENT event, TouchHandler handler) {
    auto& list = touchHandlers[event];
    // Handles count up from 1 separately for each event, so a handle identifies a handler only
    // together with its event.
    int handle = list.empty() ? 1 : list.back().first + 1;
    list.emplace_back(handle, std::move(handler));
    // From now on preDraw stores the touch matrix, and a parent's touch zone can include this
    // element.
    touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    return handle;
}

void BaseElement::setButtonHandler(KA_BASE_BUTTON_EVENT event, ButtonHandler handler) {
    buttonHandlers[event] = std::move(handler);
}

bool BaseElement::invokeTouchHandlers(KA_BASE_EVENT event, float px, float py, int touchId) {
    auto it = touchHandlers.find(event);
    if (it == touchHandlers.end() || it->second.empty()) {
        return false;
    }
    KaKeepAlive alive(this);
    bool handled = false;
    // A handler may add handlers; list nodes stay where they are, so iteration goes on safely.
    for (auto& entry : it->second) {
        // Every handler runs, even after one has answered true; the result says whether at least
        // one did. Empty functions are passed over.
        if (entry.second && entry.second(px, py, touchId)) {
            handled = true;
        }
    }
    return handled;
}

bool BaseElement::processTouchDown(float px, float py, int touchId) {
    KaKeepAlive alive(this);
    bool accepted = acceptsTouch(touchId);
    // The zone matters for the element's own handlers only. A touch outside it still goes to the
    // children, which may lie beyond the parent's rectangle.
    if (accepted && (touchFlags & TOUCH_FLAG_OWN_HANDLERS) && !touchHandlers.empty() && isInTouchZone(Vector(px, py))) {
        if (invokeTouchHandlers(KA_TOUCH_DOWN, px, py, touchId) && !passTouchEventsToAllChildren) {
            return true;
        }
    }
    if (!accepted) {
        return false;
    }
    bool any = false;
    // Walks from the last child to the first, so the one drawn on top is asked before those
    // beneath it. A handler may shorten the array meanwhile, hence the check against lastIndex in
    // each round.
    for (int i = children->lastIndex; i >= 0; --i) {
        if (i > children->lastIndex) {
            continue;
        }
        BaseElement* child = children->items[i];
        if (child && (child->touchFlags & TOUCH_FLAG_TOUCHABLE) && child->processTouchDown(px, py, touchId)) {
            if (!passTouchEventsToAllChildren) {
                return true;
            }
            any = true;
        }
    }
    return any;
}

bool BaseElement::dispatchTouch(KA_BASE_EVENT event, float px, float py, int touchId) {
    KaKeepAlive alive(this);
    bool accepted = acceptsTouch(touchId);
    bool own = false;
    // No zone test here: up, move and cancel reach the handlers wherever the finger is, so a touch
    // that has left the element can still be ended.
    if (accepted && !touchHandlers.empty()) {
        own = invokeTouchHandlers(event, px, py, touchId);
        if (own && !passTouchEventsToAllChildren) {
            return true;
        }
    }
    if (!accepted) {
        return false;
    }
    bool any = own;
    for (int i = children->lastIndex; i >= 0; --i) {
        if (i > children->lastIndex) {
            continue;
        }
        BaseElement* child = children->items[i];
        if (!child || !(child->touchFlags & TOUCH_FLAG_TOUCHABLE)) {
            continue;
        }
        bool taken = false;
        // Calls the child's public methods and not dispatchTouch, so that a subclass which
        // overrides one of them gets the event.
        switch (event) {
        case KA_TOUCH_UP:
            taken = child->processTouchUp(px, py, touchId);
            break;
        case KA_TOUCH_MOVE:
            taken = child->processTouchMove(px, py, touchId);
            break;
        default:
            taken = child->processTouchCancel(px, py, touchId);
            break;
        }
        if (taken) {
            if (!passTouchEventsToAllChildren) {
                return true;
            }
            any = true;
        }
    }
    return any;
}

bool BaseElement::processTouchUp(float px, float py, int touchId) {
    return dispatchTouch(KA_TOUCH_UP, px, py, touchId);
}

bool BaseElement::processTouchMove(float px, float py, int touchId) {
    return dispatchTouch(KA_TOUCH_MOVE, px, py, touchId);
}

bool BaseElement::processTouchCancel(float px, float py, int touchId) {
    return dispatchTouch(KA_TOUCH_CANCEL, px, py, touchId);
}

bool BaseElement::processButtonDownInChildren(KA_BASE_BUTTON_EVENT event) {
    for (int i = children->lastIndex; i >= 0; --i) {
        if (i > children->lastIndex) {
            continue;
        }
        BaseElement* child = children->items[i];
        if (child && child->processButtonDown(event)) {
            return true;
        }
    }
    return false;
}

bool BaseElement::invokeButtonHandler(KA_BASE_BUTTON_EVENT event) {
    auto it = buttonHandlers.find(event);
    if (it == buttonHandlers.end() || !it->second) {
        return false;
    }
    // A copy: the handler may replace itself.
    ButtonHandler handler = it->second;
    return handler();
}

bool BaseElement::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    KaKeepAlive alive(this);
    // Children go first, the last one before the others, so the innermost handler that answers
    // true wins and the element's own is a fallback.
    if (processButtonDownInChildren(event)) {
        return true;
    }
    return invokeButtonHandler(event);
}

bool BaseElement::isInTouchZone(Vector p) {
    if (touchFlags & TOUCH_FLAG_ZONE_EVERYWHERE) {
        return true;
    }
    // The rectangle is widened by the margins before it is mapped, so the margins are scaled and
    // turned with the element.
    float left = drawX - touchMarginX;
    float right = drawX + width + touchMarginX;
    float top = drawY - touchMarginY;
    float bottom = drawY + height + touchMarginY;
    const Matrix3x3& m = touchMatrix;
    auto map = [&m](float px, float py) {
        return Vector(m.m[0] * px + m.m[3] * py + m.m[6], m.m[1] * px + m.m[4] * py + m.m[7]);
    };
    Vector a = map(right, bottom);
    Vector b = map(right, top);
    Vector c = map(left, bottom);
    Vector d = map(left, top);
    // The point is inside when it lies between both pairs of opposite edges, that is on different
    // sides of the two lines. For a box from 0 to 10 under the identity matrix, (5,5) gives 50 and
    // -50 for right and left; (15,5) gives -50 and -150, the same sign, so it is outside. This
    // also holds for turned and mirrored boxes.
    if ((cross(a, b, p) > 0) != (cross(c, d, p) > 0) && (cross(b, d, p) > 0) != (cross(a, c, p) > 0)) {
        return true;
    }
    // Lets the zone reach as far as children that stick out, but only those with handlers of their
    // own.
    if (touchFlags & TOUCH_FLAG_ZONE_WITH_CHILDREN) {
        for (int i = children->lastIndex; i >= 0; --i) {
            BaseElement* child = children->items[i];
            if (child && (child->touchFlags & TOUCH_FLAG_OWN_HANDLERS) && child->isInTouchZone(p)) {
                return true;
            }
        }
    }
    return false;
}

// ---- copying ----

BaseElement* BaseElement::clone(bool withChildren, bool withTimelines, bool shareActions) {
    // Makes a plain BaseElement, so a subclass overrides clone to create its own type, as
    // Animation does. Children are cloned through the virtual call and keep theirs.
    BaseElement* copy = create();
    cloneIvarsFor(copy, withChildren, withTimelines, shareActions);
    return copy;
}

void BaseElement::cloneIvarsFor(BaseElement* target, bool withChildren, bool withTimelines, bool shareActions) const {
    if (!target || target == this) {
        return;
    }
    // The copy gets no parent, touch or button handlers, scheduled commands or running timelines;
    // whoever needs them sets them up on the copy.
    target->visible = visible;
    target->touchFlags = touchFlags;
    target->updateable = updateable;
    // The name object is shared, not copied. That works because setName replaces the object and
    // does not edit it.
    retainInto(target->name, name);
    target->x = x;
    target->y = y;
    target->drawX = drawX;
    target->drawY = drawY;
    target->width = width;
    target->height = height;
    target->rotation = rotation;
    target->rotationCenterX = rotationCenterX;
    target->rotationCenterY = rotationCenterY;
    target->translateX = translateX;
    target->translateY = translateY;
    target->scaleX = scaleX;
    target->scaleY = scaleY;
    target->skewX = skewX;
    target->skewY = skewY;
    target->keepShape = keepShape;
    target->color = color;
    target->parentAnchor = parentAnchor;
    target->anchor = anchor;
    target->anchorX = anchorX;
    target->anchorY = anchorY;
    target->parentAnchorX = parentAnchorX;
    target->parentAnchorY = parentAnchorY;
    target->passTransformationsToChildren = passTransformationsToChildren;
    target->passColorToChildren = passColorToChildren;
    target->passTouchEventsToAllChildren = passTouchEventsToAllChildren;
    target->blendingMode = blendingMode;
    target->premultiplyAlpha = premultiplyAlpha;
    target->skipRecursiveTimelines = skipRecursiveTimelines;
    target->markedForRemoval = markedForRemoval;
    target->pivotQuadId = pivotQuadId;
    if (withChildren) {
        for (int i = 0; i <= children->lastIndex; ++i) {
            if (BaseElement* child = children->items[i]) {
                // Added at the first free slot, so gaps are not reproduced: children at 0 and 2
                // arrive in an empty target at 0 and 1.
                target->addChild(child->clone(true, withTimelines, shareActions));
            }
        }
    }
    if (withTimelines) {
        // With shared actions this element is a template that stays as it is: the copy takes its timelines as
        // they are (those of its own template, for a copy) and copies each when it first uses it. Timelines this
        // element holds of its own are copied now.
        const bool lazily = shareActions && !target->templateTimelines && target->timelines->lastIndex < 0;
        if (lazily) {
            // A copy of a copy takes the first template's array, not a chain of templates. The
            // marks go with it, so slots claimed or given a loop type here count the same in the
            // target.
            KaArray<Timeline>* shared = templateTimelines ? templateTimelines : timelines;
            retainInto(target->templateTimelines, shared);
            if (templateTimelines) {
                target->templateSlotMarks = templateSlotMarks;
            }
        }
        for (int i = 0, end = timelineSlotsEnd(); i < end; ++i) {
            Timeline* t = ownTimelineAt(i);
            // Suppose slot 1 of a three-slot template was already copied here. Then only slot 1 is
            // cloned now, with the changes made to it, while 0 and 2 stay shared. An element
            // without a template shares all of its slots and clones none.
            if (lazily && (!templateTimelines || !t)) {
                // The template's, or emptied here (the copied marks say which).
                continue;
            }
            Timeline* copy = nullptr;
            if (t) {
                copy = t->clone(target, shareActions);
                copy->delegate = t->delegate;
            } else {
                copy = copyTemplateSlot(i, target, shareActions);
            }
            // Runs for a null copy too, so an empty slot stays empty and the indices match the
            // source.
            target->addTimelinewithID(copy, i);
        }
    }
}

// Registers directly, because the static in installScreenAccess is initialised only once and would
// not do it again.
PROCESS_HOOK_RESET(ProcessHook::ElementAccess, [] { ScreenSizeMgr::setElementAccess(&screenAccess()); })
