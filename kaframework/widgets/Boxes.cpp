/*
 * Lays children out one after another along one axis and aligns them on the other. Adding a child
 * places just that child at nextPosition and moves nextPosition on, while updateChildrenPosition
 * starts again from 0 and places them all. Both go through arrange, which remembers each child's
 * cross-axis shift in `shifts`, so an entry has to go when its child does.
 */
#include "kaframework/widgets/Boxes.h"

#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"

#include <cmath>

template <bool Vertical>
void StackBox<Vertical>::dealloc() {
    shifts.clear();
    BaseElement::dealloc();
}

template <bool Vertical>
void StackBox<Vertical>::addChildwithID(BaseElement* child, int index) {
    BaseElement::addChildwithID(child, index);
    // Only a child that really sits in the slot is arranged; otherwise it would take up room
    // without being in the box.
    if (child && index >= 0 && getChild(index) == child) {
        arrange(child);
    }
}

template <bool Vertical>
void StackBox<Vertical>::removeChildWithID(int index) {
    if (BaseElement* child = getChild(index)) {
        // The map is keyed by address, so a leftover entry would be subtracted from a later child
        // that got the same address.
        shifts.erase(child);
    }
    BaseElement::removeChildWithID(index);
    // Without a relayout the gap stays and nextPosition is not lowered, so a new child still goes
    // after the old end.
    if (autoRelayout) {
        updateChildrenPosition();
    }
}

template <bool Vertical>
void StackBox<Vertical>::removeAllChildren() {
    shifts.clear();
    BaseElement::removeAllChildren();
    nextPosition = 0;
}

template <bool Vertical>
void StackBox<Vertical>::updateChildrenPosition() {
    nextPosition = 0;
    for (int i = 0; i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (child && !child->markedForRemoval) {
            arrange(child);
        }
    }
}

template <bool Vertical>
void StackBox<Vertical>::arrange(BaseElement* c) {
    // A mirrored child has a negative scale but takes the same room.
    const float sx = std::fabs(c->scaleX);
    const float sy = std::fabs(c->scaleY);
    // Cross axis: x of a VBox child, y of an HBox child.
    float& cross = Vertical ? c->x : c->y;
    // Half of what scaling about the centre takes off: a child 100 wide at scale 0.8 draws 10
    // short on each side, so it moves 10 towards the edge it is aligned to. Centred children need
    // no shift.
    const float crossCompensation = Vertical ? (1 - sx) * c->width / 2 : (1 - sy) * c->height / 2;
    const int before = Vertical ? RIGHT : BOTTOM;
    const int middle = Vertical ? HCENTER : VCENTER;
    const int after = Vertical ? LEFT : TOP;
    const int along = Vertical ? TOP : LEFT;
    float shift = 0;
    bool aligned = true;
    if (alignment == before) {
        c->setAnchors(static_cast<int8_t>(before | along));
        shift = crossCompensation;
    } else if (alignment == middle) {
        c->setAnchors(static_cast<int8_t>(middle | along));
    } else if (alignment == after) {
        c->setAnchors(static_cast<int8_t>(after | along));
        shift = -crossCompensation;
    } else {
        aligned = false;
    }
    if (aligned) {
        // The child's own coordinate: what it holds less the shift this box gave it last time; a move by its owner
        // since then is kept.
        auto found = shifts.find(c);
        // With its own x at 5 and a shift of 10 the child sits at 15; arranged again, 15 - 10
        // gives 5 back, not 25 after the new shift.
        const float base = found != shifts.end() ? cross - found->second : cross;
        cross = base + shift;
        shifts[c] = shift;
    }

    float& along_ = Vertical ? c->y : c->x;
    const float extent = Vertical ? c->height : c->width;
    const float scale = Vertical ? sy : sx;
    // Example: height 40 at scale 0.5, gap 10, starting at 0. The child goes to -10, so its drawn
    // part covers 0 to 20; nextPosition becomes 30 and the box 20 long, without the trailing gap.
    along_ = nextPosition - (1 - scale) * extent / 2;
    nextPosition += scale * extent + offset;
    (Vertical ? height : width) = nextPosition - offset;
}

// The template's methods are defined in this source file, so both versions must be instantiated
// here for other files to link.
template class StackBox<true>;
template class StackBox<false>;

VBox* VBox::allocAndAutorelease() {
    return kaAllocAndAutorelease<VBox>();
}

VBox* VBox::initWithOffsetAlignWidth(float newOffset, int align, float newWidth) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    offset = newOffset;
    alignment = align;
    width = newWidth;
    nextPosition = 0;
    return this;
}

// A null node gives zeros throughout, and alignment 0 leaves the children's x alone.
VBox* VBox::createFromXML(XMLNode* node) {
    VBox* box = allocAndAutorelease();
    box->initWithOffsetAlignWidth(
        node ? node->floatAttr(KaString::createWithAscii("offset"), 0) : 0,
        node ? BaseElement::parseAlignmentString(node->stringAttr(KaString::createWithAscii("align"), nullptr)) : 0,
        node ? node->floatAttr(KaString::createWithAscii("width"), 0) : 0);
    return box;
}

HBox* HBox::allocAndAutorelease() {
    return kaAllocAndAutorelease<HBox>();
}

HBox* HBox::initWithOffsetAlignHeight(float newOffset, int align, float newHeight) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    offset = newOffset;
    alignment = align;
    height = newHeight;
    nextPosition = 0;
    return this;
}

HBox* HBox::createFromXML(XMLNode* node) {
    HBox* box = allocAndAutorelease();
    box->initWithOffsetAlignHeight(
        node ? node->floatAttr(KaString::createWithAscii("offset"), 0) : 0,
        node ? BaseElement::parseAlignmentString(node->stringAttr(KaString::createWithAscii("align"), nullptr)) : 0,
        node ? node->floatAttr(KaString::createWithAscii("height"), 0) : 0);
    return box;
}
