/*
 * Builds small element trees, runs them through layout, update, drawing, actions and cloning, and
 * compares fields, or what the probe elements recorded, with numbers worked out by hand. The
 * screen size, the screen registry and the matrix and colour stacks are static, so they carry over
 * from one test to the next. The fixture resets the size and the stacks before a test; a test that
 * changes the physical screen puts it back itself. The camera test runs without the fixture and
 * resets the stacks on its own.
 */
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Camera2D.h"
#include "kaframework/visual/Timeline.h"
#include "tests/kaframework/visual/SceneProbes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using scenetest::mapped;
using scenetest::ProbeElement;

namespace {

class ElementTree : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        // Brings the matrix and colour stacks to a depth of 1, the depth that the drawing tests
        // expect to find again after a draw.
        KaGLBatch::setDefaultProjectionAndColor();
    }

    // A parent standing at (100, 50), 200 x 100, in absolute coordinates.
    BaseElement* makeParent() {
        BaseElement* p = BaseElement::create();
        p->setPos({100, 50});
        p->setSize({200, 100});
        return p;
    }
};

KaString* text(const char* s) {
    return KaString::createWithUtf8(s);
}

// Allows a difference of 0.001, because turned coordinates go through sine and cosine in floats
// and seldom come out exact. The text in what names the failing case of a table.
void expectVector(Vector actual, float x, float y, const char* what = "") {
    EXPECT_NEAR(actual.x, x, 1e-3) << what;
    EXPECT_NEAR(actual.y, y, 1e-3) << what;
}

} // namespace

TEST_F(ElementTree, AnchorsPlaceTheTopLeftCorner) {
    struct Case {
        const char* what;
        int8_t anchor;
        // A signed byte: with bit 7 set the value is negative, yet its TOP and LEFT bits must
        // still count. A test for a positive or an equal value would miss them.
        int8_t parentAnchor;
        float expectedX;
        float expectedY;
    };
    // Child 20 x 10 at (5, 7); parent (100, 50) 200 x 100.
    const Case cases[] = {
        {"no parent anchor: absolute", TOP | LEFT, ANCHOR_NONE, 5, 7},
        {"top-left in top-left", TOP | LEFT, TOP | LEFT, 105, 57},
        {"centred", VCENTER | HCENTER, VCENTER | HCENTER, 195, 102},
        {"bottom-right on bottom-right", BOTTOM | RIGHT, BOTTOM | RIGHT, 285, 147},
        {"top-right at the top centre", TOP | RIGHT, TOP | HCENTER, 185, 57},
        {"bit 7 set: tested bit by bit", TOP | LEFT, static_cast<int8_t>(0x80 | TOP | LEFT), 105, 57},
    };
    for (const Case& c : cases) {
        BaseElement* parent = makeParent();
        BaseElement* child = BaseElement::create();
        child->setPos({5, 7});
        child->setSize({20, 10});
        child->setAnchors(c.anchor, c.parentAnchor);
        parent->addChild(child);
        // The corner is the parent's anchor point plus the child's position minus the child's own
        // anchor offset. Centred, x is 200 + 5 - 10 = 195 and y is 100 + 7 - 5 = 102;
        // bottom-right, x is 300 + 5 - 20 = 285 and y is 150 + 7 - 10 = 147.
        calculateTopLeftRecursively(child);
        EXPECT_FLOAT_EQ(child->drawX, c.expectedX) << c.what;
        EXPECT_FLOAT_EQ(child->drawY, c.expectedY) << c.what;
    }
}

TEST_F(ElementTree, CustomAnchorPoints) {
    BaseElement* parent = makeParent();
    BaseElement* child = BaseElement::create();
    child->setPos({5, 7});
    child->setAnchors(TOP | LEFT, CUSTOM);
    // With a CUSTOM parent anchor these two are the offset from the parent's corner: 100 + 30 + 5
    // = 135 and 50 + 40 + 7 = 97.
    child->parentAnchorX = 30;
    child->parentAnchorY = 40;
    parent->addChild(child);
    calculateTopLeftRecursively(child);
    EXPECT_FLOAT_EQ(child->drawX, 135);
    EXPECT_FLOAT_EQ(child->drawY, 97);

    // AC_SAP makes the anchor CUSTOM: the corner is the anchor point minus (p1, p2).
    child->setAnchors(TOP | LEFT, TOP | LEFT);
    child->handleAction(ActionData::create(AC_SAP, 3, 4, 0, 0));
    EXPECT_EQ(child->anchor, CUSTOM);
    calculateTopLeftRecursively(child);
    // The parent anchor is its top-left corner again, so 30 and 40 no longer count: 100 + 5 - 3 =
    // 102 and 50 + 7 - 4 = 53.
    EXPECT_FLOAT_EQ(child->drawX, 102);
    EXPECT_FLOAT_EQ(child->drawY, 53);
}

TEST_F(ElementTree, TransformsTurnAndScaleAroundThePivot) {
    struct Case {
        const char* what;
        float rotation, scale, translateX;
        int8_t pivotBits; // 0: the default centre
        Vector topLeft;   // where the element's own (100, 50) lands
    };
    // The element: 20 x 10 at (100, 50); its centre is (110, 55).
    const Case cases[] = {
        {"90 degrees about the centre", 90, 1, 0, 0, {115, 45}},
        {"90 degrees about the top-left corner", 90, 1, 0, TOP | LEFT, {100, 50}},
        {"the translation turns with the element", 90, 1, 10, 0, {115, 55}},
        {"twice the size about the centre", 0, 2, 0, 0, {90, 45}},
        {"translation alone", 0, 1, 10, 0, {110, 50}},
    };
    for (const Case& c : cases) {
        // Starts each case from clean stacks, so that a matrix left behind by one case cannot
        // shift the results of the next.
        KaGLBatch::setDefaultProjectionAndColor();
        ProbeElement* e = ProbeElement::create();
        e->setPos({100, 50});
        e->setSize({20, 10});
        e->rotation = c.rotation;
        e->setScale(c.scale);
        e->translateX = c.translateX;
        if (c.pivotBits) {
            e->setRotationCenter(c.pivotBits);
        }
        e->draw();
        // From the centre (110, 55) the corner lies at (-10, -5). A quarter turn takes that to (5,
        // -10), which lands on (115, 45). A translation of 10 along x turns into 10 along y, hence
        // (115, 55). Doubling gives (-20, -10), hence (90, 45).
        expectVector(mapped(e->drawnMatrix, 100, 50), c.topLeft.x, c.topLeft.y, c.what);
        // A draw has to pop whatever it pushed; one level too many or too few would move
        // everything drawn after it.
        EXPECT_EQ(KaGLBatch::matrixDepth(), 1u) << c.what;
        EXPECT_EQ(KaGLBatch::colorDepth(), 1u) << c.what;
    }
}

TEST_F(ElementTree, ChildrenInheritTransformAndColourUnlessToldNot) {
    ProbeElement* parent = ProbeElement::create();
    parent->setSize({20, 20});
    parent->setScale(2);
    parent->color = RGBAColor(1, 0.5f, 0, 0.5f);
    ProbeElement* child = ProbeElement::create();
    parent->addChild(child);

    parent->draw();
    // Premultiplied: (r a, g a, b a, a).
    EXPECT_FLOAT_EQ(parent->drawnColor.r, 0.5f);
    // Green is 0.5 * 0.5 = 0.25, while full red comes down to the alpha, 0.5.
    EXPECT_FLOAT_EQ(parent->drawnColor.g, 0.25f);
    EXPECT_FLOAT_EQ(parent->drawnColor.a, 0.5f);
    // The child has no transformation of its own, so it is drawn with exactly what it inherits.
    EXPECT_TRUE(child->drawnMatrix == parent->drawnMatrix);
    EXPECT_FLOAT_EQ(child->drawnColor.a, 0.5f);

    // With both flags off the parent's matrix and colour must be gone from the stacks before the
    // children are drawn, while the parent itself is still drawn scaled.
    parent->passTransformationsToChildren = false;
    parent->passColorToChildren = false;
    parent->draw();
    EXPECT_TRUE(child->drawnMatrix == Matrix3x3::identity());
    EXPECT_FLOAT_EQ(child->drawnColor.a, 1);
    EXPECT_FALSE(parent->drawnMatrix == Matrix3x3::identity());
    EXPECT_EQ(KaGLBatch::matrixDepth(), 1u);
    EXPECT_EQ(KaGLBatch::colorDepth(), 1u);

    parent->premultiplyAlpha = false;
    parent->draw();
    // Red stays at 1 although alpha is 0.5; with premultiplying it was 0.5.
    EXPECT_FLOAT_EQ(parent->drawnColor.r, 1);
}

TEST_F(ElementTree, UpdateRunsCommandsThenChildrenThenTimelines) {
    std::vector<std::string> log;
    ProbeElement* root = ProbeElement::create(&log, "root");
    root->addChild(ProbeElement::create(&log, "child"));
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    // Both keyframes write the same word, so the single entry expected below also shows that just
    // one of them ran in the step.
    t->addKeyFrame(KeyFrame::makeCustom([&log](float) { log.push_back("timeline"); }, nullptr, 0, 0, 0));
    t->addKeyFrame(KeyFrame::makeCustom([&log](float) { log.push_back("timeline"); }, nullptr, 1, 0, 10));
    root->addAndPlayTimeline(t);
    // A delay of 0 still waits for the next update: the log is emptied after this line and the
    // command turns up in it all the same.
    root->scheduleCommand(0, [&log] { log.push_back("command"); });
    log.clear();

    root->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"root.update", "command", "child.update", "timeline"}));
}

TEST_F(ElementTree, ScheduledCommandsCountDownFixedSteps) {
    BaseElement* e = BaseElement::create();
    int once = 0;
    int repeated = 0;
    bool droppedInside = true;
    EXPECT_TRUE(e->scheduleCommand(0.5f, [&] {
        ++once;
        // Scheduling from inside a running command is refused and answers false. The flag starts
        // as true, so the command must also have been seen to run, which onceAt covers.
        droppedInside = !e->scheduleCommand(0.1f, [] {});
    }));
    e->scheduleCommand(
        0.3f, [&] { ++repeated; }, true);

    std::vector<int> onceAt, repeatedAt;
    for (int step = 1; step <= 6; ++step) {
        // Taken before the step, so that a command that ran shows as a changed count and its step
        // number can be noted.
        int o = once, r = repeated;
        e->update(0.25f);
        if (once != o) {
            onceAt.push_back(step);
        }
        if (repeated != r) {
            repeatedAt.push_back(step);
        }
    }
    // One-shot: the summed dt reaches 0.5 at the second step. Repeating: counted again from the frame it ran in.
    EXPECT_EQ(onceAt, std::vector<int>{2});
    // Time past the due point is not carried over. 0.25 falls short of 0.3, 0.5 passes it, and the
    // count starts again from 0, so the command runs at every second step.
    EXPECT_EQ(repeatedAt, (std::vector<int>{2, 4, 6}));
    EXPECT_TRUE(droppedInside);
    // The repeating command remains; the one-shot is gone, and the one offered from inside it was
    // never queued.
    EXPECT_EQ(e->scheduledCommands.size(), 1u);
}

TEST_F(ElementTree, MarkedChildLeavesAHoleThatTheNextChildFills) {
    std::vector<std::string> log;
    BaseElement* root = BaseElement::create();
    ProbeElement* a = ProbeElement::create(&log, "a");
    ProbeElement* b = ProbeElement::create(&log, "b");
    ProbeElement* c = ProbeElement::create(&log, "c");
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    // The mark is acted on in the parent's update, which detaches the child without updating it
    // and goes on to the ones behind it.
    b->markedForRemoval = true;

    root->update(0.1f);
    EXPECT_EQ(root->getChild(1), nullptr);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 0);
    EXPECT_EQ(c->updates, 1);
    // The count is of slots, the empty one included. Code that walks the children by index must
    // therefore expect null.
    EXPECT_EQ(root->childrenCount(), 3);

    ProbeElement* d = ProbeElement::create(&log, "d");
    // The new child takes the hole at index 1 instead of going to the end. Slots are also the
    // drawing order, so d is drawn between a and c.
    EXPECT_EQ(root->addChild(d), 1);
    log.clear();
    root->draw();
    EXPECT_EQ(log, (std::vector<std::string>{"a.draw", "d.draw", "c.draw"}));
}

TEST_F(ElementTree, VisibilityAndUpdateabilityGateTheWalks) {
    BaseElement* root = BaseElement::create();
    ProbeElement* hidden = ProbeElement::create();
    ProbeElement* frozen = ProbeElement::create();
    root->addChild(hidden);
    root->addChild(frozen);
    hidden->visible = false;
    frozen->updateable = false;
    root->update(0.1f);
    root->draw();
    EXPECT_EQ(hidden->updates, 1); // visibility does not matter to update
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(frozen->updates, 0);
    EXPECT_EQ(frozen->draws, 1);

    // One call closes three gates together: drawing, updating and touch.
    root->setEnabled(false);
    EXPECT_FALSE(root->visible);
    EXPECT_FALSE(root->updateable);
    EXPECT_FALSE(root->touchFlags & TOUCH_FLAG_TOUCHABLE);
    EXPECT_FALSE(root->isEnabled());
    root->setEnabled(true);
    EXPECT_TRUE(root->isEnabled());
}

TEST_F(ElementTree, BoundsOfTurnedElements) {
    BaseElement* e = BaseElement::create();
    e->setPos({100, 50});
    e->setSize({20, 10});
    // Nothing has been drawn yet, so the top-left corner is calculated here before the bounds are
    // asked for.
    calculateTopLeft(e, false);
    Rectangle r = e->getBounds();
    EXPECT_FLOAT_EQ(r.x, 100);
    EXPECT_FLOAT_EQ(r.width, 20);

    // 180 degrees about (120, 60): the rectangle mirrored about the pivot, plus the unrotated top-left corner.
    e->rotation = 180;
    e->setRotationCenter(Vector(10, 5));
    r = e->getBounds();
    EXPECT_NEAR(r.x, 100, 1e-3);
    EXPECT_NEAR(r.y, 50, 1e-3);
    // Mirrored, the rectangle covers 120 to 140 across and 60 to 70 down. Taking in the corner
    // (100, 50) as well stretches it to 100 to 140 and 50 to 70, so 40 x 20.
    EXPECT_NEAR(r.width, 40, 1e-3);
    EXPECT_NEAR(r.height, 20, 1e-3);
}

TEST_F(ElementTree, SizeAndPivotHelpers) {
    BaseElement* e = BaseElement::create();
    e->setSize({40, 20});
    // The pivot is kept as an offset from the centre: half of 40 and half of 20 for the
    // bottom-right corner. An axis without a bit keeps its value, which is why y is still 10 after
    // LEFT.
    e->setRotationCenter(static_cast<int8_t>(BOTTOM | RIGHT));
    expectVector({e->rotationCenterX, e->rotationCenterY}, 20, 10);
    e->setRotationCenter(static_cast<int8_t>(LEFT)); // only x moves
    expectVector({e->rotationCenterX, e->rotationCenterY}, -20, 10);

    // The ratios are 80 / 40 = 2 and 80 / 20 = 4. Kept in proportion, the smaller one serves both
    // axes. The size must stay 40 x 20 here, or the next call would not arrive at (2, 4).
    e->scaleToFitSize({80, 80}, false, true);
    expectVector(e->getScale(), 2, 2);
    // Here the axes scale apart, and the element also takes on the target size.
    e->scaleToFitSize({80, 80}, true, false);
    expectVector(e->getScale(), 2, 4);
    expectVector({e->width, e->height}, 80, 80);
    BaseElement* empty = BaseElement::create();
    // A size of 0 gives no ratio to scale by, so the scale is left at 1.
    empty->scaleToFitSize({80, 80}, true, true);
    expectVector(empty->getScale(), 1, 1);

    BaseElement* box = BaseElement::create();
    box->setPos({10, 10});
    box->setSize({10, 10});
    BaseElement* child = BaseElement::create();
    child->setAnchors(TOP | LEFT, TOP | LEFT);
    child->setPos({15, 5});
    child->setSize({10, 30});
    box->addChild(child);
    // The far edges of the child decide: 15 + 10 = 25 and 5 + 30 = 35, measured from the box's own
    // corner. The box does not move.
    box->setSizeToChildrenBounds();
    expectVector({box->width, box->height}, 25, 35);
    expectVector(box->getPos(), 10, 10);
}

TEST_F(ElementTree, AlignmentTexts) {
    struct Case {
        const char* text;
        int8_t bits;
    };
    const Case cases[] = {
        {"CENTER", HCENTER | VCENTER},
        {"TOP HCENTER", TOP | HCENTER},
        {"LEFT|BOTTOM", LEFT | BOTTOM},
        {"RIGHT", RIGHT},
        {"CUSTOM LEFT", CUSTOM},
        {"VCENTER", VCENTER},
        {"nothing", 0},
    };
    // HCENTER and VCENTER both contain the word CENTER, so a plain search for CENTER would wrongly
    // set both axes for either. A space and a bar both separate words, CUSTOM overrides whatever
    // stands beside it, and unknown text gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(BaseElement::parseAlignmentString(text(c.text)), c.bits) << c.text;
    }
}

TEST_F(ElementTree, NamesAreFoundDepthFirstBelowTheElement) {
    BaseElement* root = BaseElement::create();
    root->setName(text("wanted"));
    BaseElement* first = BaseElement::create();
    BaseElement* deep = BaseElement::create();
    deep->setName(text("wanted"));
    first->addChild(deep);
    BaseElement* second = BaseElement::create();
    second->setName(text("wanted"));
    root->addChild(first);
    root->addChild(second);
    // Three elements bear the name. The root does not count as its own descendant, and the search
    // goes to the bottom of first before it looks at second, so the deeper one wins.
    EXPECT_EQ(root->getChildWithName(text("wanted")), deep);
    EXPECT_EQ(root->getChildWithName(text("missing")), nullptr);
    EXPECT_EQ(deep->getChildWithName(text("wanted")), nullptr);
}

TEST_F(ElementTree, ChildrenLoseTheirParentWhenRemovedOrOrphaned) {
    BaseElement* child = BaseElement::create();
    // The test's own count keeps the child alive through the removal and through the death of its
    // parent, so its parent field can be read afterwards.
    retain(child);
    {
        BaseElement* root = kaAlloc<BaseElement>()->init();
        root->addChild(child);
        root->removeAllChildren();
        EXPECT_EQ(child->parent, nullptr);
        // Removing all children also gives up their slots, so numbering starts again at 0.
        EXPECT_EQ(root->addChild(BaseElement::create()), 0);
        // Slot 0 is taken and 4 is asked for, so slots 1 to 3 are filled with null and the count
        // becomes 5.
        root->addChildwithID(child, 4);
        EXPECT_EQ(root->childrenCount(), 5);
        EXPECT_EQ(root->getChild(3), nullptr);
        // The root dies with the child still in slot 4. It must clear the child's parent field, or
        // the surviving child would point at freed memory.
        release(root);
    }
    EXPECT_EQ(child->parent, nullptr);
    release(child);

    brixtest::LogCapture log;
    BaseElement* root = BaseElement::create();
    root->addChild(nullptr);
    // An element inside itself would send every recursive walk round without end. It is turned
    // away with a log line, as null is.
    root->addChild(root);
    EXPECT_EQ(root->childrenCount(), 0);
    EXPECT_TRUE(log.contains("refused"));
}

TEST_F(ElementTree, DeallocDetachesFromTheScreenRegistry) {
    // The registry is static and may already hold entries, so the test compares with this count
    // and not with 0.
    int before = ScreenSizeMgr::registeredCount();
    BaseElement* e = kaAlloc<BaseElement>()->init();
    e->setPos({100, 900});
    ScreenSizeMgr::attach(e, ScreenSizeMgr::BOTTOM);
    EXPECT_EQ(ScreenSizeMgr::registeredCount(), before + 1);
    // The last release must take the element out of the registry, or the next screen change would
    // write to freed memory.
    release(e);
    EXPECT_EQ(ScreenSizeMgr::registeredCount(), before);
}

TEST_F(ElementTree, ScreenMetricsReanchorRealElements) {
    ScreenSizeMgr::updatePhysicalScreen(640, 960);
    BaseElement* bottom = BaseElement::create();
    bottom->setPos({100, 900});
    BaseElement* band = BaseElement::create();
    band->setSize({640, 20});
    ScreenSizeMgr::attach(bottom, ScreenSizeMgr::BOTTOM);
    ScreenSizeMgr::attach(band, ScreenSizeMgr::FULLSCREEN_WIDTH);
    ScreenSizeMgr::updatePhysicalScreen(640, 1136);
    // Half of the added height: 900 + (1136 - 960) / 2 = 988.
    EXPECT_FLOAT_EQ(bottom->y, 988);
    ScreenSizeMgr::updatePhysicalScreen(1536, 2048);
    // At 3:4 the height stays 960 and the width becomes 960 * 1536 / 2048 = 720. With the height
    // back at 960, bottom returns to 900, so shifts do not add up over several changes.
    EXPECT_NEAR(band->width, 720, 1e-3);
    EXPECT_FLOAT_EQ(bottom->y, 900);
    ScreenSizeMgr::detach(bottom);
    ScreenSizeMgr::detach(band);
    // Puts the shared metrics back for the tests that follow, after both elements are detached so
    // that they are not moved again.
    ScreenSizeMgr::updatePhysicalScreen(640, 960);
}

TEST_F(ElementTree, ActionsChangeTheElement) {
    BaseElement* e = BaseElement::create();
    // The result tells whether the element knows the code, so a wrong code and a missing action
    // can be told from one that was carried out.
    auto act = [e](BaseAction code, float p1, float p2) {
        return e->handleAction(ActionData::create(code, p1, p2, 0, 0));
    };
    EXPECT_TRUE(act(AC_SV, 0, 0));
    EXPECT_FALSE(e->visible);
    EXPECT_TRUE(act(AC_SU, 0, 0));
    EXPECT_FALSE(e->updateable);
    EXPECT_TRUE(act(AC_ST, 0, 0));
    EXPECT_FALSE(e->touchFlags & TOUCH_FLAG_TOUCHABLE);
    // A second parameter of 1 brings back at once the three flags that the actions above switched
    // off one by one with 0.
    EXPECT_TRUE(act(AC_SE, 0, 1));
    EXPECT_TRUE(e->isEnabled());
    // The pivot keeps its fraction and its sign; cut down to an integer it would be 3.
    EXPECT_TRUE(act(AC_SRC, 3.9f, -2));
    expectVector({e->rotationCenterX, e->rotationCenterY}, 3.9f, -2);
    EXPECT_TRUE(act(AC_D, 0, 0));
    EXPECT_FALSE(act(AC_SDQ, 1, 2)); // an image's code
    EXPECT_FALSE(act(static_cast<BaseAction>(40), 0, 0));
    EXPECT_FALSE(e->handleAction(nullptr));
    // Parameters out of every range neither crash nor reach a timeline.
    EXPECT_TRUE(act(AC_PLT, 0, 3e12f));
    // Converting NaN or a float beyond the integer range to an integer is undefined in C++, so the
    // index must be checked while it is still a float. The code itself is known, hence true.
    EXPECT_TRUE(act(AC_PLT, 0, NAN));

    // AC_STT pauses like AC_PAT: a later AC_PLT resumes where it stood.
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makePos(0, 0, 0, 0));
    t->addKeyFrame(KeyFrame::makePos(100, 0, 0, 1));
    e->addTimeline(t);
    act(AC_PLT, 0, 0);
    e->update(0.25f);
    act(AC_STT, 0, 0);
    EXPECT_EQ(t->state, TIMELINE_PAUSED);
    e->update(0.25f);
    // A quarter of the way from 0 to 100; the second update, made while paused, adds nothing.
    EXPECT_FLOAT_EQ(e->x, 25);
    act(AC_PLT, 0, 0);
    e->update(0.25f);
    // 0.25 s before the pause and 0.25 s after it make 50. A restart from 0 would give 25 again.
    EXPECT_FLOAT_EQ(e->x, 50);
}

TEST_F(ElementTree, ClonesCopyStateChildrenAndTimelineSlots) {
    struct Delegate : TimelineDelegate {};
    Delegate delegate;
    BaseElement* e = BaseElement::create();
    e->setName(text("original"));
    e->setPos({3, 4});
    e->rotation = 30;
    e->color = RGBAColor(0.5f, 0.5f, 0.5f, 1);
    e->blendingMode = BLENDING_ADDITIVE;
    e->tag = 9;
    e->touchMarginX = 5;
    e->skipRecursiveTimelines = false;
    e->scheduleCommand(1, [] {});
    e->addTouchHandler(KA_TOUCH_DOWN, [](float, float, int) { return true; });
    e->addChild(BaseElement::create());
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makePos(1, 1, 0, 0));
    // Both timelines end up pointing at this one object, which is not copied, so it has to outlive
    // them.
    t->delegate = &delegate;
    e->addTimelinewithID(t, 2);

    BaseElement* copy = e->clone(true, true, true);
    EXPECT_TRUE(copy->name->isEqualToString(text("original")));
    expectVector(copy->getPos(), 3, 4);
    EXPECT_FLOAT_EQ(copy->rotation, 30);
    EXPECT_EQ(copy->blendingMode, 3);
    EXPECT_FALSE(copy->skipRecursiveTimelines);
    // The tag, touch margins, commands and handlers belong to the original alone: the copy has the
    // defaults.
    EXPECT_EQ(copy->tag, 0);
    EXPECT_FLOAT_EQ(copy->touchMarginX, 0);
    EXPECT_TRUE(copy->scheduledCommands.empty());
    EXPECT_TRUE(copy->touchHandlers.empty());
    EXPECT_TRUE(copy->touchFlags & TOUCH_FLAG_OWN_HANDLERS); // the flags are copied, the handlers are not
    EXPECT_EQ(copy->childrenCount(), 1);
    EXPECT_NE(copy->getChild(0), e->getChild(0));
    EXPECT_EQ(copy->getChild(0)->parent, copy);
    // Slots keep their numbers in the copy: one timeline at index 2 means a count of 3 with null
    // in front of it.
    ASSERT_EQ(copy->getTimelinesCount(), 3);
    EXPECT_EQ(copy->getTimeline(0), nullptr);
    ASSERT_NE(copy->getTimeline(2), nullptr);
    EXPECT_NE(copy->getTimeline(2), t);
    // The copied timeline is bound to the copy. Left bound to e, it would move the original when
    // the copy plays.
    EXPECT_EQ(copy->getTimeline(2)->element, copy);
    EXPECT_EQ(copy->getTimeline(2)->delegate, &delegate);

    BaseElement* bare = e->clone(false, false, false);
    EXPECT_EQ(bare->childrenCount(), 0);
    EXPECT_EQ(bare->getTimelinesCount(), 0);
}

TEST(Camera2D, VelocityTowardsTheTarget) {
    Camera2D* camera = Camera2D::createWithSpeedAndMode(10, 0);
    // The distance to (30, 40) is 50, so a speed of 10 gives (0.6, 0.8) * 10 = (6, 8). The
    // position stays put; just the velocity is set.
    camera->moveToXYImmediate(30, 40, false);
    expectVector(camera->velocity, 6, 8); // constant speed along the way
    expectVector(camera->position, 0, 0);
    camera->mode = 1;
    // Here the offset itself is multiplied by the speed: (3, 4) * 10.
    camera->moveToXYImmediate(3, 4, false);
    expectVector(camera->velocity, 30, 40); // proportional to the distance
    camera->moveToXYImmediate(5, 5, true);
    expectVector(camera->position, 5, 5);
    camera->mode = 0;
    // The distance is 0, and dividing by it to find a direction would give NaN.
    camera->moveToXYImmediate(5, 5, false);
    expectVector(camera->velocity, 0, 0); // at the target: no direction
    camera->mode = 7;
    camera->velocity = Vector(1, 2);
    // A mode that is neither 0 nor 1 leaves the velocity as it was.
    camera->moveToXYImmediate(50, 50, false);
    expectVector(camera->velocity, 1, 2);

    KaGLBatch::setDefaultProjectionAndColor();
    // Stands for the camera's own push, which the cancel below has to take off again.
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(-5, 0));
    camera->cancelCameraTransformation();
    EXPECT_EQ(KaGLBatch::matrixDepth(), 1u);
}
