// Vertical and horizontal boxes: stacking with gaps, cross-axis alignment of scaled children, removal, and the same
// layout however often it is repeated.

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/widgets/Boxes.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace widgettest;

namespace {

// Checks how vertical and horizontal boxes place their children and set their own size. Tests add
// plain blocks of known size and compare positions with sums worked out by hand. A scaled child
// counts with its visible size along the stack, and its position is corrected so that its visible
// edge, not its unscaled one, meets the box. That correction must not pile up when the layout is
// run again, which is why several tests repeat it and compare with the first result.
BaseElement* block(float w, float h, float scaleX = 1, float scaleY = 1) {
    BaseElement* e = BaseElement::create();
    e->setSize({w, h});
    e->scaleX = scaleX;
    e->scaleY = scaleY;
    return e;
}

VBox* vbox(float offset, int align, float width) {
    return VBox::allocAndAutorelease()->initWithOffsetAlignWidth(offset, align, width);
}

// The visible rectangle of a child scaled about its centre, in the box's frame.
struct Visible {
    float left, top, right, bottom;
};
Visible visible(BaseElement* child) {
    // Drawn positions must be current before the child's and the box's are subtracted.
    calculateTopLeftRecursively(child);
    const BaseElement* box = child->parent;
    const float cx = child->drawX - box->drawX + child->width / 2;
    const float cy = child->drawY - box->drawY + child->height / 2;
    // Scaling keeps the centre in place, so the visible half-size is measured from there. The
    // absolute value covers mirrored children: 100 wide at -0.5 shows 25 on each side, just as at
    // 0.5.
    const float hw = std::fabs(child->scaleX) * child->width / 2;
    const float hh = std::fabs(child->scaleY) * child->height / 2;
    return {cx - hw, cy - hh, cx + hw, cy + hh};
}

class BoxTest : public WidgetTest {};

TEST_F(BoxTest, StacksWithGapsAndGrowsWithItsChildren) {
    VBox* box = vbox(10, HCENTER, 200);
    // The width is fixed by the caller, while the height comes from the children and so starts at
    // 0.
    EXPECT_EQ(box->height, 0);
    BaseElement* first = block(100, 40);
    box->addChild(first);
    EXPECT_EQ(box->height, 40);
    BaseElement* second = block(100, 60);
    box->addChild(second);
    // Heights 40 and 60 with one gap of 10. There is no gap before the first child or after the
    // last.
    EXPECT_EQ(box->height, 110);
    EXPECT_EQ(second->y, 50);
    EXPECT_EQ(second->anchor, HCENTER | TOP);
    EXPECT_EQ(second->parentAnchor, HCENTER | TOP);
    EXPECT_EQ(box->width, 200);
}

TEST_F(BoxTest, ScaledChildrenTouchTheEdgeTheyAreAlignedTo) {
    struct Case {
        int align;
        float scaleX;
        float edge; // the visible edge on the alignment side
    };
    // Traced for RIGHT at 0.5: the child shows 50 of its 100 units, from 150 to 200, so its
    // unscaled rectangle has to reach 25 units past the box. At 2.0 with LEFT it shows 200 units,
    // and the unscaled one starts 50 units inside.
    const Case cases[] = {{RIGHT, 0.5f, 200}, {LEFT, 0.5f, 0}, {RIGHT, -0.5f, 200}, {LEFT, 2.0f, 0}};
    for (const Case& c : cases) {
        VBox* box = vbox(0, c.align, 200);
        BaseElement* child = block(100, 40, c.scaleX, 0.5f);
        box->addChild(child);
        const Visible v = visible(child);
        EXPECT_FLOAT_EQ(c.align == RIGHT ? v.right : v.left, c.edge) << c.align << " " << c.scaleX;
        // Half its height in the stack, its visible top on the box's top.
        EXPECT_FLOAT_EQ(v.top, 0) << c.scaleX;
        EXPECT_FLOAT_EQ(box->height, 20) << c.scaleX;
    }
}

TEST_F(BoxTest, RepeatedRelayoutDoesNotMoveScaledChildren) {
    for (int align : {RIGHT, LEFT}) {
        VBox* box = vbox(5, align, 200);
        BaseElement* scaled = block(100, 40, 0.5f, 0.5f);
        box->addChild(block(80, 30));
        box->addChild(scaled);
        // Taken after the first layout, with the correction for scale already in it, so any drift
        // in the repeats shows against it.
        const float x = scaled->x;
        const float y = scaled->y;
        for (int i = 0; i < 5; ++i) {
            box->updateChildrenPosition();
        }
        EXPECT_FLOAT_EQ(scaled->x, x) << align;
        EXPECT_FLOAT_EQ(scaled->y, y) << align;
        // A child its owner moved keeps that move; the compensation is added to it once.
        scaled->x += 7;
        box->updateChildrenPosition();
        box->updateChildrenPosition();
        EXPECT_FLOAT_EQ(scaled->x, x + 7) << align;
    }
    HBox* row = HBox::allocAndAutorelease()->initWithOffsetAlignHeight(0, BOTTOM, 100);
    // The same on the other axis: 60 high at half scale shows 30 units, which leaves 15 to correct
    // at the bottom edge.
    BaseElement* scaled = block(40, 60, 1, 0.5f);
    row->addChild(scaled);
    const float y = scaled->y;
    row->updateChildrenPosition();
    row->updateChildrenPosition();
    EXPECT_FLOAT_EQ(scaled->y, y);
}

TEST_F(BoxTest, ChildrenMarkedForRemovalAreSkippedAndTheGapCloses) {
    VBox* box = vbox(10, HCENTER, 200);
    BaseElement* a = block(10, 40);
    BaseElement* b = block(10, 60);
    BaseElement* c = block(10, 20);
    box->addChild(a);
    box->addChild(b);
    box->addChild(c);
    // The child stays in the box and is only marked. Its 60 units and one gap drop out, so the
    // third child goes to 40 + 10 = 50 and the height is 40 + 10 + 20 = 70.
    b->markedForRemoval = true;
    box->updateChildrenPosition();
    EXPECT_EQ(c->y, 50);
    EXPECT_EQ(box->height, 70);
}

TEST_F(BoxTest, RemovingRelaysOutOnlyWhenAsked) {
    VBox* box = vbox(0, HCENTER, 50);
    BaseElement* a = block(10, 40);
    BaseElement* b = block(10, 60);
    box->addChild(a);
    box->addChild(b);
    box->removeChild(a);
    // Relayout on removal is off by default, so the second child stays where it was, below the
    // space that the first one left.
    EXPECT_EQ(b->y, 40);
    EXPECT_EQ(a->parent, nullptr);
    box->autoRelayout = true;
    // The first child comes back behind the second. Taking it out again with relayout on leaves
    // the second alone at the top, with a height of 60.
    box->addChild(a);
    box->removeChild(a);
    EXPECT_EQ(b->y, 0);
    EXPECT_EQ(box->height, 60);
}

TEST_F(BoxTest, EmptyingRestartsAtTheTop) {
    VBox* box = vbox(10, HCENTER, 50);
    box->addChild(block(10, 40));
    box->addChild(block(10, 40));
    box->removeAllChildren();
    // The two children with their gap: 40 + 10 + 40.
    EXPECT_EQ(box->height, 90) << "kept until the next child is arranged";
    BaseElement* next = block(10, 25);
    box->addChild(next);
    EXPECT_EQ(next->y, 0);
    EXPECT_EQ(box->height, 25);
}

TEST_F(BoxTest, HorizontalBoxMirrorsTheVerticalOne) {
    HBox* row = HBox::allocAndAutorelease()->initWithOffsetAlignHeight(10, VCENTER, 100);
    BaseElement* a = block(40, 30);
    BaseElement* b = block(60, 30, 0.5f, 1);
    row->addChild(a);
    row->addChild(b);
    EXPECT_EQ(b->anchor, LEFT | VCENTER);
    // The first child and the gap end at 50. The second shows 30 of its 60 units, with 15 spare on
    // each side, so it moves back by 15 to make its visible edge start at 50.
    EXPECT_FLOAT_EQ(b->x, 50 - 15);
    // The visible sizes count: 40 + 10 + 30.
    EXPECT_FLOAT_EQ(row->width, 80);
    EXPECT_EQ(row->height, 100);
}

TEST_F(BoxTest, OtherAlignmentsLeaveTheCrossAxisAlone) {
    // An alignment of 0 names no edge or centre, so the child keeps the x and the anchors it was
    // given before it was added.
    VBox* box = vbox(0, 0, 100);
    BaseElement* child = block(10, 10, 0.5f, 1);
    child->x = 33;
    child->setAnchors(BOTTOM | RIGHT);
    box->addChild(child);
    EXPECT_EQ(child->x, 33);
    EXPECT_EQ(child->anchor, BOTTOM | RIGHT);
}

TEST_F(BoxTest, BoxesFromXmlAttributes) {
    const char* xml = "<boxes><v offset=\"12\" align=\"RIGHT\" width=\"150\"/>"
                      "<h offset=\"3\" align=\"BOTTOM\" height=\"40\"/></boxes>";
    auto* doc = static_cast<XMLDocument*>(kaAlloc<XMLDocument>()->init());
    ASSERT_TRUE(doc->parseData(KaData::dataWithBytes(xml, static_cast<int>(std::strlen(xml)))));
    XMLNode* root = doc->root;
    // The box starts with zeros, so the values checked below can only come from the attributes.
    VBox* v = vbox(0, 0, 0)->createFromXML(root->children()->items[0]);
    EXPECT_EQ(v->offset, 12);
    EXPECT_EQ(v->alignment, RIGHT);
    EXPECT_EQ(v->width, 150);
    HBox* h = HBox::allocAndAutorelease()->createFromXML(root->children()->items[1]);
    EXPECT_EQ(h->offset, 3);
    EXPECT_EQ(h->alignment, BOTTOM);
    EXPECT_EQ(h->height, 40);
    // The document was created with an owned reference, which is given back once its nodes have
    // been read.
    release(doc);
}

} // namespace
