/*
 * Checks which touch and button handlers of a BaseElement run, in what order, and what the
 * dispatch answers. Handlers append lines to a log shared through the fixture, and the dispatch
 * tests compare it with the expected sequence. Hit zones come from the transform of the last draw,
 * so draw() precedes a touch down. Answer and log are checked separately, because a handler can
 * run without its answer reaching the caller.
 */
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TouchInput : public ::testing::Test {
protected:
    void SetUp() override { KaGLBatch::setDefaultProjectionAndColor(); }

    // A 100 x 100 element at (x, y) whose handlers log their name and answer `takes`.
    BaseElement* touchable(const std::string& name, bool takes, float x = 0, float y = 0) {
        BaseElement* e = BaseElement::create();
        e->setPos({x, y});
        e->setSize({100, 100});
        for (KA_BASE_EVENT event : {KA_TOUCH_DOWN, KA_TOUCH_UP, KA_TOUCH_MOVE, KA_TOUCH_CANCEL}) {
            // The event's number ends the log line: down is 0, up 1, move 2 and cancel 3, so a
            // down on "front" logs "front:0". Name, answer and event are captured by value because
            // they go out of scope before the handler runs.
            e->addTouchHandler(event, [this, name, takes, event](float, float, int) {
                log.push_back(name + ":" + std::to_string(event));
                return takes;
            });
        }
        return e;
    }

    std::vector<std::string> log;
};

} // namespace

TEST_F(TouchInput, EveryHandlerOfAnEventRunsInOrder) {
    BaseElement* e = BaseElement::create();
    e->setSize({100, 100});
    EXPECT_EQ(e->touchFlags & TOUCH_FLAG_OWN_HANDLERS, 0u);
    int first = e->addTouchHandler(KA_TOUCH_DOWN, [this](float, float, int) {
        log.push_back("first");
        return true;
    });
    int second = e->addTouchHandler(KA_TOUCH_DOWN, [this](float, float, int) {
        log.push_back("second");
        return false;
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // Ids are counted per event: two down handlers already hold 1 and 2, yet the first up handler
    // gets 1 again.
    EXPECT_EQ(e->addTouchHandler(KA_TOUCH_UP, [](float, float, int) { return false; }), 1);
    EXPECT_NE(e->touchFlags & TOUCH_FLAG_OWN_HANDLERS, 0u);
    e->draw();
    // The first handler's true neither stops the second nor is undone by its false.
    EXPECT_TRUE(e->processTouchDown(50, 50, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(e->processTouchMove(50, 50, 0)); // no move handlers
}

TEST_F(TouchInput, FrontMostChildTakesTheTouchFirst) {
    BaseElement* root = BaseElement::create();
    root->addChild(touchable("back", true));
    root->addChild(touchable("middle", false));
    root->addChild(touchable("front", true));
    root->draw();

    // Children are asked from the last added to the first, and the walk ends at "front" because it
    // takes the touch.
    EXPECT_TRUE(root->processTouchDown(50, 50, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"front:0"}));

    log.clear();
    root->passTouchEventsToAllChildren = true;
    // With the flag set the walk goes on past a taker, and the answer stays true although "middle"
    // refuses.
    EXPECT_TRUE(root->processTouchDown(50, 50, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"front:0", "middle:0", "back:0"}));

    log.clear();
    EXPECT_TRUE(root->processTouchUp(500, 500, 0)); // up, move and cancel skip the zone test
    EXPECT_EQ(log, (std::vector<std::string>{"front:1", "middle:1", "back:1"}));
}

TEST_F(TouchInput, PassingToAllChildrenHidesTheElementsOwnTouchDown) {
    BaseElement* e = touchable("own", true);
    e->passTouchEventsToAllChildren = true;
    e->addChild(touchable("child", false));
    e->draw();
    // The own handler runs and returns true, but with the flag set the answer to a down comes from
    // the children alone, and the child refuses.
    EXPECT_FALSE(e->processTouchDown(50, 50, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"own:0", "child:0"}));
    // Up, move and cancel keep the own handlers' answer.
    EXPECT_TRUE(e->processTouchUp(50, 50, 0));
}

TEST_F(TouchInput, UpOutsideTheZoneStillReachesTheOwnHandlers) {
    BaseElement* e = touchable("e", true);
    e->draw();
    // x = 150 lies past the right edge at 100, so the down fails the zone test and leaves no log
    // line.
    EXPECT_FALSE(e->processTouchDown(150, 50, 0));
    EXPECT_TRUE(e->processTouchUp(150, 50, 0));
    EXPECT_TRUE(e->processTouchCancel(150, 50, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"e:1", "e:3"}));
}

TEST_F(TouchInput, OtherTouchIdsNeedTheMultiTouchBitOnTheWay) {
    BaseElement* root = BaseElement::create();
    BaseElement* child = touchable("child", true);
    root->addChild(child);
    root->draw();

    // Id 1 is refused while a level on the path lacks the bit, whereas id 0 gets through without
    // it in the other tests.
    EXPECT_FALSE(root->processTouchDown(50, 50, 1));
    child->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    EXPECT_FALSE(root->processTouchDown(50, 50, 1)); // the root refuses it
    EXPECT_TRUE(log.empty());
    root->touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    EXPECT_TRUE(root->processTouchDown(50, 50, 1));
    EXPECT_TRUE(root->processTouchMove(50, 50, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"child:0", "child:2"}));
}

TEST_F(TouchInput, TheTouchableBitNotVisibilityDecides) {
    BaseElement* root = BaseElement::create();
    BaseElement* child = touchable("child", true);
    root->addChild(child);
    root->draw();
    child->visible = false;
    EXPECT_TRUE(root->processTouchDown(50, 50, 0));
    child->visible = true;
    child->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    EXPECT_FALSE(root->processTouchDown(50, 50, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"child:0"}));
}

TEST_F(TouchInput, ZonesFollowTheLastDrawnTransform) {
    BaseElement* e = touchable("e", true, 100, 100);
    EXPECT_FALSE(e->isInTouchZone(150, 150)); // never drawn: no zone
    // This bit overrides the geometry, so even an element without a zone is hit.
    e->touchFlags |= TOUCH_FLAG_ZONE_EVERYWHERE;
    EXPECT_TRUE(e->isInTouchZone(-500, 9000));
    e->touchFlags &= ~TOUCH_FLAG_ZONE_EVERYWHERE;

    struct Case {
        const char* what;
        float rotation, scale;
        Vector point;
        bool hit;
    };
    // The element covers (100, 100)-(200, 200) when unturned; its centre is (150, 150).
    const Case cases[] = {
        {"inside", 0, 1, {150, 150}, true},
        {"outside", 0, 1, {210, 150}, false},
        {"on the right edge counts as outside", 0, 1, {200, 150}, false},
        {"turned 45: near a corner of the unturned square", 45, 1, {105, 105}, false},
        {"turned 45: beyond the unturned edge, inside the diamond", 45, 1, {150, 95}, true},
        {"scaled twice: beyond the unscaled edge", 0, 2, {60, 150}, true},
        {"scaled twice: beyond the scaled edge", 0, 2, {40, 150}, false},
    };
    // Each case redraws because rotation and scale reach the zone through draw(). Turned by 45
    // degrees, the corners lie about 70.7 from the centre along the axes, so a point is inside
    // when |dx| + |dy| is below that: (105, 105) gives 90 and misses, (150, 95) gives 55 and hits.
    // At scale 2 the square spans 50 to 250.
    for (const Case& c : cases) {
        KaGLBatch::setDefaultProjectionAndColor();
        e->rotation = c.rotation;
        e->setScale(c.scale);
        e->draw();
        EXPECT_EQ(e->isInTouchZone(c.point), c.hit) << c.what;
    }

    // Moved after drawing: still hit where it was drawn.
    e->rotation = 0;
    e->setScale(1);
    e->draw();
    e->setPos({400, 400});
    EXPECT_TRUE(e->isInTouchZone(150, 150));
    EXPECT_FALSE(e->isInTouchZone(450, 450));

    // The next draw puts the element at 400 to 500. A margin of 20 widens it sideways only, to 380
    // to 520, so x = 385 hits while y = 385 misses.
    e->touchMarginX = 20;
    e->draw();
    EXPECT_TRUE(e->isInTouchZone(385, 450));
    EXPECT_FALSE(e->isInTouchZone(450, 385));
}

TEST_F(TouchInput, ZoneIncludesChildrenWithHandlers) {
    BaseElement* parent = touchable("parent", true, 0, 0);
    parent->setSize({10, 10});
    BaseElement* child = touchable("child", false, 300, 300);
    parent->addChild(child);
    parent->draw();
    // The point is outside the parent's 10 x 10 but within the child, which spans 300 to 400.
    // Having handlers is what counts, even if they answer false.
    EXPECT_TRUE(parent->isInTouchZone(350, 350));
    parent->touchFlags &= ~TOUCH_FLAG_ZONE_WITH_CHILDREN;
    EXPECT_FALSE(parent->isInTouchZone(350, 350));
}

TEST_F(TouchInput, BackButtonGoesToChildrenLastSlotFirstThenTheOwnHandler) {
    BaseElement* root = BaseElement::create();
    BaseElement* back = BaseElement::create();
    BaseElement* front = BaseElement::create();
    root->addChild(back);
    root->addChild(front);
    back->setButtonHandler(KA_BUTTON_BACK, [this] {
        log.push_back("back");
        return true;
    });
    front->setButtonHandler(KA_BUTTON_BACK, [this] {
        log.push_back("front");
        return false;
    });
    root->setButtonHandler(KA_BUTTON_BACK, [this] {
        log.push_back("root");
        return true;
    });
    // Neither visibility nor the touchable bit is consulted.
    back->visible = false;
    back->touchFlags = 0;
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    EXPECT_EQ(log, (std::vector<std::string>{"front", "back"}));

    log.clear();
    // Setting a handler for the same button replaces the earlier one. This one declines, which
    // lets the event reach the root's own handler.
    back->setButtonHandler(KA_BUTTON_BACK, [this] {
        log.push_back("back again");
        return false;
    });
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    EXPECT_EQ(log, (std::vector<std::string>{"front", "back again", "root"}));
    EXPECT_FALSE(root->processButtonDown(KA_BUTTON_MENU));
}

TEST_F(TouchInput, AHandlerMayReleaseItsElement) {
    BaseElement* root = kaAlloc<BaseElement>()->init();
    BaseElement* popup = kaAlloc<BaseElement>()->init();
    popup->setSize({100, 100});
    root->addChild(popup);
    release(popup); // the slot is its only owner now
    popup->addTouchHandler(KA_TOUCH_DOWN, [root, popup](float, float, int) {
        // This drops the popup's last owner in the middle of its own dispatch. The dispatch must
        // keep the element and its handlers alive until it is done, as the second handler still
        // has to run.
        root->removeChild(popup);
        return true;
    });
    popup->addTouchHandler(KA_TOUCH_DOWN, [this](float, float, int) {
        log.push_back("second handler");
        return false;
    });
    root->draw();
    EXPECT_TRUE(root->processTouchDown(50, 50, 0));
    EXPECT_EQ(root->getChild(0), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"second handler"});
    release(root);
}
