#pragma once
// VBox stacks its children from top to bottom, HBox lines them up from left to right, each with a fixed gap,
// aligning every child on the other axis and making room for scaled children (scaled about their centre). A child
// is arranged when it is added; the box's length along its axis follows its children.
//
// A child scaled on the cross axis is shifted by a compensation for its scale; the box remembers that shift, so
// arranging the same child again starts from its own coordinate instead of adding the shift once more.

#include "kaframework/visual/BaseElement.h"

#include <map>

class XMLNode;

// What the two boxes share; `Vertical` picks the axis.
template <bool Vertical>
class StackBox : public BaseElement {
public:
    void dealloc() override;
    void addChildwithID(BaseElement* child, int index) override;
    void removeChildWithID(int index) override;
    void removeAllChildren() override;

    // Restarts at 0 and arranges every child in slot order, skipping those marked for removal.
    virtual void updateChildrenPosition();

    // Alignment bits on the cross axis; any other value leaves the cross axis alone.
    int alignment = 0;
    // Gap between consecutive children.
    float offset = 0;
    // Where the next child starts along the axis.
    float nextPosition = 0;
    // Removing a child arranges the rest again.
    bool autoRelayout = false;

protected:
    void arrange(BaseElement* child);
    // The cross-axis shift last given to each child.
    std::map<const BaseElement*, float> shifts;
};

class VBox : public StackBox<true> {
public:
    static VBox* allocAndAutorelease();

    const char* className() const override { return "VBox"; }

    virtual VBox* initWithOffsetAlignWidth(float offset, int align, float width);
    // A new autoreleased box from "offset", "align" and "width"; the box it is called on is left alone.
    virtual VBox* createFromXML(XMLNode* node);
};

class HBox : public StackBox<false> {
public:
    static HBox* allocAndAutorelease();

    const char* className() const override { return "HBox"; }

    virtual HBox* initWithOffsetAlignHeight(float offset, int align, float height);
    // A new autoreleased box from "offset", "align" and "height"; the box it is called on is left alone.
    virtual HBox* createFromXML(XMLNode* node);
};
