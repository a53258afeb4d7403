// The screen base: popups that freeze the screen beneath them and take its input, the child path opened again on
// activation, and the loading parameters taken at init.

#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/ViewTransitions.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An element that writes down what reaches it and closes itself on request, as a popup does.
class ProbePopup : public RectangleElement {
public:
    // The popup comes back autoreleased, so the caller has no count to give back. The log is
    // borrowed and must outlive the popup's last event.
    static ProbePopup* make(std::vector<std::string>* log, const std::string& name) {
        ProbePopup* p = kaAllocAndAutorelease<ProbePopup>();
        p->init();
        p->log = log;
        p->name = name;
        return p;
    }
    // Closing only sets a mark; the screen takes a marked popup off its stack in its own update.
    // The entry is logged before that, so a popup shows up in the log of the update in which it
    // leaves.
    void update(float dt) override {
        log->push_back(name + " update");
        if (closeOnUpdate) {
            markedForRemoval = true;
        }
        RectangleElement::update(dt);
    }
    // True reports the button as handled, so it goes no further. The popup stays on the stack
    // until the screen's next update and is updated once more there.
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override {
        log->push_back(name + " back");
        // Back closes the popup, as the game's popups do.
        markedForRemoval = true;
        return true;
    }
    bool processTouchDown(float, float, int) override {
        log->push_back(name + " touch");
        return true;
    }
    // Null until make fills it in; the overrides use it unchecked, so a popup has to come from
    // make.
    std::vector<std::string>* log = nullptr;
    std::string name;
    bool closeOnUpdate = false;
};

// Stands for the screen's ordinary content: its counters show whether updates and touches get past
// the popups.
class ProbeChild : public BaseElement {
public:
    void update(float dt) override {
        ++updates;
        BaseElement::update(dt);
    }
    bool processTouchDown(float, float, int) override {
        ++touches;
        return true;
    }
    int updates = 0;
    int touches = 0;
};

ProbeChild* probeChild() {
    ProbeChild* c = kaAllocAndAutorelease<ProbeChild>();
    c->init();
    return c;
}

TEST(Pyx2View, WhilePopupsAreOpenOnlyTheyUpdateAndAClosedOneLeavesInTheSameUpdate) {
    std::vector<std::string> log;
    Pyx2View* screen = Pyx2View::create();
    ProbeChild* child = probeChild();
    screen->addChild(child);
    ProbePopup* lower = ProbePopup::make(&log, "lower");
    ProbePopup* upper = ProbePopup::make(&log, "upper");
    screen->pushPopup(lower);
    screen->pushPopup(upper);
    EXPECT_TRUE(screen->snapshotRequest);

    screen->update(0.1f);
    EXPECT_EQ(child->updates, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"lower update", "upper update"}));

    upper->closeOnUpdate = true;
    log.clear();
    screen->update(0.1f);
    // The upper popup is still updated in the call that removes it; when the call returns, the
    // lower one is on top.
    EXPECT_EQ(log, (std::vector<std::string>{"lower update", "upper update"}));
    EXPECT_EQ(screen->topPopup(), lower);

    lower->closeOnUpdate = true;
    screen->update(0.1f);
    EXPECT_EQ(screen->topPopup(), nullptr);
    // The content stays frozen for the whole update in which the last popup leaves and resumes
    // with the next one.
    EXPECT_EQ(child->updates, 0);
    screen->update(0.1f);
    EXPECT_EQ(child->updates, 1);
}

TEST(Pyx2View, InputGoesToTheTopPopupAndBackClosesThemInOrder) {
    std::vector<std::string> log;
    Pyx2View* screen = Pyx2View::create();
    ProbeChild* child = probeChild();
    // Large enough to lie under the touch at (10, 10), so only the popups can keep that touch from
    // the child. The last touch, with none open, does reach it.
    child->setSize({2000, 2000});
    screen->addChild(child);
    screen->pushPopup(ProbePopup::make(&log, "first"));
    screen->pushPopup(ProbePopup::make(&log, "second"));

    EXPECT_TRUE(screen->processTouchDown(10, 10, 0));
    // In round one Back marks "second", and the update still reaches both popups before it leaves.
    // In round two only "first" remains to take Back and the update.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(screen->processButtonDown(KA_BUTTON_BACK));
        screen->update(0.016f);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"second touch", "second back", "first update", "second update",
                                             "first back", "first update"}));
    EXPECT_EQ(child->touches, 0);
    EXPECT_EQ(screen->topPopup(), nullptr);
    screen->processTouchDown(10, 10, 0);
    EXPECT_EQ(child->touches, 1);
}

TEST(Pyx2View, TheChildPathOpensWithoutAVisibleSwitchAndHandsOnTheRest) {
    View* root = View::create();
    root->setTransition(ImmediateTransition::createWithDelegate(root));
    Pyx2View* screen = Pyx2View::create();
    Pyx2View* five = Pyx2View::create();
    Pyx2View* three = Pyx2View::create();
    five->addViewWithID(three, 3);
    five->setTransition(ImmediateTransition::createWithDelegate(five));
    screen->addViewWithID(five, 5);
    ViewTransitionInterface* own = ImmediateTransition::createWithDelegate(screen);
    screen->setTransition(own);
    root->addViewWithID(screen, 0);
    // The path is read from its end: 5 is opened here, and the remaining {3} is handed to that
    // child as its own path.
    screen->childPath = {3, 5};

    root->showView(0);
    EXPECT_TRUE(screen->childPath.empty());
    EXPECT_EQ(five->childPath, std::vector<int>{3});
    // A transition that draws nothing takes the place of the screen's own while the path is
    // opened, so the switch is not seen. It is prepared by showView but carried out in the next
    // update.
    ASSERT_NE(screen->getTransition(), own);
    EXPECT_STREQ(screen->getTransition()->className(), "NoDrawLegacyImmediateTransition");

    screen->update(0.016f);
    EXPECT_EQ(screen->getActiveView(), five);
    // The child opens its own path in the same way, one frame later.
    screen->update(0.016f);
    EXPECT_EQ(five->getActiveView(), three);
    EXPECT_TRUE(five->childPath.empty());
    // The screen's own transition must be back once the path is open, or later switches would go
    // without it.
    EXPECT_EQ(screen->getTransition(), own);
    EXPECT_EQ(screen->savedTransition, nullptr);
}

TEST(Pyx2View, AScreenKeepsTheLoadingParametersOfItsMoment) {
    KaDictionary* params = KaDictionary::create();
    params->setObjectforKey(KaString::createWithAscii("7"), KaString::createWithAscii("pack"));
    // The hook is static, hence shared by all screens, and is asked when a screen is created. A
    // screen keeps what it got then, so changing the hook later does not touch it.
    Pyx2View::rootLoadingParams = [&] { return params; };
    Pyx2View* screen = Pyx2View::create();
    retain(screen);
    // This also replaces the lambda that refers to a local of this test, which must not stay
    // behind in the static hook.
    Pyx2View::rootLoadingParams = [] { return static_cast<KaDictionary*>(nullptr); };
    Pyx2View* later = Pyx2View::create();
    EXPECT_EQ(screen->loadingParams, params);
    EXPECT_EQ(later->loadingParams, nullptr);
    // A plain screen has no view id and needs nothing.
    EXPECT_EQ(screen->id(), -1);
    EXPECT_TRUE(screen->requiredResources().resources.empty());
    release(screen);
}

// The drawing test reads pixels back, so it needs the GL fixture that the tests above do without.
class Pyx2ViewDraw : public brixtest::GLTest {};

TEST_F(Pyx2ViewDraw, TwoPopupsDrawOnlyTheUpperOverTheFrozenScreen) {
    std::vector<std::string> log;
    Pyx2View* screen = Pyx2View::create();
    RectangleElement* face = RectangleElement::create();
    face->setSize({640, 960});
    face->rectangleColor = RGBAColor(1, 0, 0, 1);
    screen->addChild(face);
    ProbePopup* lower = ProbePopup::make(&log, "lower");
    // Lower (green) covers x 0 to 200 and upper (blue) x 300 to 500, both down to y 200. So the
    // points (100, 100), (400, 100) and (320, 600) probe the lower popup, the upper popup and the
    // bare red screen.
    lower->setPos({0, 0});
    lower->setSize({200, 200});
    lower->rectangleColor = RGBAColor(0, 1, 0, 1);
    ProbePopup* upper = ProbePopup::make(&log, "upper");
    upper->setPos({300, 0});
    upper->setSize({200, 200});
    upper->rectangleColor = RGBAColor(0, 0, 1, 1);
    screen->pushPopup(lower);
    screen->pushPopup(upper);

    // The first draw has to come before the colour change: it takes the picture of the red face
    // that later frames show under the popups.
    beginFrame();
    screen->draw();
    // The screen changes beneath its popups: the picture under them does not.
    face->rectangleColor = RGBAColor(1, 1, 0, 1);
    beginFrame();
    screen->draw();
    EXPECT_PIXEL_NEAR(designPixel(400, 100), 0, 0, 255, 255, 4);
    EXPECT_PIXEL_NEAR(designPixel(100, 100), 255, 0, 0, 255, 4); // the lower popup is not drawn
    EXPECT_PIXEL_NEAR(designPixel(320, 600), 255, 0, 0, 255, 4);

    upper->closeOnUpdate = true;
    screen->update(0.016f);
    beginFrame();
    screen->draw();
    // With the upper popup gone the lower one is drawn. Where the upper one was, the old red shows
    // although the face is yellow by now: closing one of two popups does not renew the picture.
    EXPECT_PIXEL_NEAR(designPixel(100, 100), 0, 255, 0, 255, 4);
    EXPECT_PIXEL_NEAR(designPixel(400, 100), 255, 0, 0, 255, 4);

    lower->closeOnUpdate = true;
    // Removing the last popup ends the freeze, so the next draw shows the face itself in its
    // present yellow.
    screen->update(0.016f);
    beginFrame();
    screen->draw();
    EXPECT_PIXEL_NEAR(designPixel(100, 100), 255, 255, 0, 255, 4); // live again
}

} // namespace
