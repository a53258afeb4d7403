/*
 * Switches a View between its child views and checks hook order, routing and the stages of the
 * transitions. The fixture builds a root with two children that write to one shared log, so its
 * order is the order of calls across all three. showView() and deactivateChild() ask for a switch:
 * without a transition it is complete when the call returns, and with one it usually takes later
 * update() calls. Tests clear the log where earlier lines would blur the step they measure.
 */
#include "kaframework/visual/View.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/ViewTransitions.h"
#include "tests/kaframework/visual/TestCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A view that logs its hooks, its updates and its draws (without GL: it draws nothing itself).
class LoggingView : public View {
public:
    static LoggingView* create(std::vector<std::string>* log, const std::string& name, View* parent = nullptr) {
        LoggingView* v = autorelease(kaAlloc<LoggingView>());
        // Log and name are set before initWithParent(), so a hook that ran during it would already
        // log correctly. The vector is borrowed and has to outlive the view's calls.
        v->log = log;
        v->name_ = name;
        v->initWithParent(parent);
        return v;
    }
    void say(const std::string& what) {
        if (log) {
            log->push_back(name_ + "." + what);
        }
    }
    static std::string nameOf(View* v) {
        // The cast is unchecked, so a view that reaches a transition hook here must be a
        // LoggingView or null.
        auto* l = static_cast<LoggingView*>(v);
        return l ? l->name_ : "none";
    }
    void onShowView(int id) override { say("onShowView(" + std::to_string(id) + ")"); }
    void onActivated() override { say("onActivated"); }
    void onDeactivated() override { say("onDeactivated"); }
    void onViewShown() override {
        say("onViewShown");
        View::onViewShown();
    }
    void onViewHidden() override {
        say("onViewHidden");
        View::onViewHidden();
    }
    void onChildActivated(int id) override { say("onChildActivated(" + std::to_string(id) + ")"); }
    void onChildDeactivated(int id) override { say("onChildDeactivated(" + std::to_string(id) + ")"); }
    void onTransitionStarted(View* from, View* to) override { say("started(" + nameOf(from) + "," + nameOf(to) + ")"); }
    void onTransitionFinished(View* from, View* to) override {
        say("finished(" + nameOf(from) + "," + nameOf(to) + ")");
    }
    // Logs before the base class runs, so a parent's line stands ahead of the child's:
    // "root.update", then "a.update".
    void update(float dt) override {
        say("update");
        View::update(dt);
    }
    void preDraw() override {
        say("draw");
        View::preDraw();
    }

    std::vector<std::string>* log = nullptr;
    std::string name_;
};

class Views : public ::testing::Test {
protected:
    // The screen sizes come first because calculateScreenVariables() works from them, and the root
    // takes its 640 x 960 when it is created. Building the views logs nothing, which the first
    // test relies on by not clearing the log.
    void SetUp() override {
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(640, 960);
        ScreenSizeMgr::calculateScreenVariables();
        KaGLBatch::setDefaultProjectionAndColor();
        root = LoggingView::create(&log, "root");
        a = LoggingView::create(&log, "a", root);
        b = LoggingView::create(&log, "b", root);
        root->addViewWithID(a, 1);
        root->addViewWithID(b, 2);
    }
    // The log from now on.
    void clear() { log.clear(); }

    std::vector<std::string> log;
    LoggingView* root = nullptr;
    LoggingView* a = nullptr;
    LoggingView* b = nullptr;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(Views, ImmediateSwitchCallsEveryHookInOrder) {
    EXPECT_FLOAT_EQ(root->width, 640);
    EXPECT_FLOAT_EQ(root->height, 960);
    // No transition is set, so all seven hooks run inside this call. With no child active, the
    // root itself stands as the view being left.
    root->showView(2);
    EXPECT_EQ(root->getActiveView(), b);
    EXPECT_EQ(log, (Log{"root.onShowView(2)", "root.started(root,b)", "b.onActivated", "root.onViewHidden",
                        "b.onViewShown", "root.onChildActivated(2)", "root.finished(root,b)"}));

    clear();
    // The roles turn round: the root is the view coming back, and b is told it is hidden before it
    // is told it is deactivated.
    root->deactivateChild();
    EXPECT_EQ(root->getActiveView(), nullptr);
    EXPECT_EQ(log, (Log{"root.started(b,root)", "b.onViewHidden", "root.onViewShown", "b.onDeactivated",
                        "root.onChildDeactivated(2)", "root.finished(b,root)"}));
}

TEST_F(Views, ActivateAndDeactivateGoThroughTheParent) {
    a->activate();
    EXPECT_EQ(root->getActiveView(), a);
    a->deactivate();
    EXPECT_EQ(root->getActiveView(), nullptr);

    View* stranger = View::create(); // no parent: nothing happens
    stranger->activate();
    root->showView(stranger);
    root->showView(7);
    EXPECT_EQ(root->getActiveView(), nullptr);

    root->showView(1);
    root->deleteView(1);
    EXPECT_EQ(root->getActiveView(), nullptr);
}

TEST_F(Views, TheActiveChildAloneIsUpdatedDrawnAndTouched) {
    BaseElement* own = BaseElement::create();
    int ownTouches = 0;
    own->setSize({640, 960});
    own->addTouchHandler(KA_TOUCH_DOWN, [&ownTouches](float, float, int) { return ++ownTouches > 0; });
    root->addChild(own);
    int commands = 0;
    // The command counts its runs: it stays at 0 through the update with a active and reaches 1 at
    // the first update after deactivateChild().
    root->scheduleCommand(
        0, [&commands] { ++commands; }, true);
    int childTouches = 0;
    BaseElement* inA = BaseElement::create();
    inA->setSize({640, 960});
    inA->addTouchHandler(KA_TOUCH_DOWN, [&childTouches](float, float, int) { return ++childTouches > 0; });
    a->addChild(inA);

    root->showView(1);
    clear();
    root->update(0.1f);
    root->draw();
    EXPECT_EQ(log, (Log{"root.update", "a.update", "root.draw", "a.draw"}));
    EXPECT_EQ(commands, 0); // the parent's own commands wait
    EXPECT_TRUE(root->processTouchDown(10, 10, 0));
    EXPECT_EQ(childTouches, 1);
    EXPECT_EQ(ownTouches, 0);
    // Drawing through the child must pop whatever it pushes, so both stacks are back at depth 1.
    EXPECT_EQ(KaGLBatch::matrixDepth(), 1u);
    EXPECT_EQ(KaGLBatch::colorDepth(), 1u);

    // The back button goes to the active child view alone.
    bool childBack = false;
    bool ownBack = false;
    inA->setButtonHandler(KA_BUTTON_BACK, [&childBack] { return childBack = true; });
    own->setButtonHandler(KA_BUTTON_BACK, [&ownBack] { return ownBack = true; });
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    EXPECT_TRUE(childBack);
    EXPECT_FALSE(ownBack);

    root->deactivateChild();
    root->update(0.1f);
    EXPECT_EQ(commands, 1);
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    EXPECT_TRUE(ownBack);
}

TEST_F(Views, LegacyImmediateSwitchesAtTheNextUpdate) {
    for (bool drawing : {true, false}) {
        SCOPED_TRACE(drawing ? "drawing" : "no draw");
        root->setTransition(drawing ? LegacyImmediateTransition::create(root)
                                    : NoDrawLegacyImmediateTransition::create(root));
        root->showView(1);
        root->update(0.1f);
        EXPECT_EQ(root->getActiveView(), a);
        // Idle: the view routes to its active child as usual.
        clear();
        root->update(0.1f);
        EXPECT_EQ(log, (Log{"root.update", "a.update"}));

        clear();
        root->showView(2);
        EXPECT_TRUE(root->getTransition()->inProgress());
        EXPECT_EQ(root->getActiveView(), a);
        // In this gap draw() goes to the transition: the drawing kind shows the outgoing a, the
        // other nothing, and "root.draw" is logged in neither case.
        root->draw(); // the frame between start and switch
        Log expected{"root.onShowView(2)", "root.started(a,b)"};
        if (drawing) {
            expected.push_back("a.draw");
        }
        EXPECT_EQ(log, expected);
        // While the switch is pending a touch is refused, but the back button is answered with
        // true though no handler is set.
        EXPECT_FALSE(root->processTouchDown(10, 10, 0));
        EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK)); // swallowed

        root->update(0.1f);
        EXPECT_EQ(root->getActiveView(), b);
        EXPECT_FALSE(root->getTransition()->inProgress());
        // Leaves no child active for the next pass; the update gives the transition the step it
        // needs.
        root->deactivateChild();
        root->update(0.1f);
    }
}

TEST_F(Views, LegacyColourFadeSwitchesOnTheMidpoint) {
    LegacyColorTransition* fade = LegacyColorTransition::create(root, 0.4f, {1, 1, 1, 1}, false);
    root->setTransition(fade);
    root->showView(1);
    EXPECT_FLOAT_EQ(fade->progress, 0);
    root->update(0.16f); // progress 0.4
    EXPECT_EQ(root->getActiveView(), nullptr);
    clear();
    // Progress is elapsed time over duration, so 0.4 + 0.1 / 0.4 = 0.65 passes the midpoint.
    // Setting it back to 0.5 gives the second half its full 0.2 s however long the frame was. The
    // incoming view is updated in this same step.
    root->update(0.1f); // to 0.65: switched, and the switch lands on 0.5
    EXPECT_EQ(root->getActiveView(), a);
    EXPECT_FLOAT_EQ(fade->progress, 0.5f);
    EXPECT_EQ(log, (Log{"root.update", "a.onActivated", "root.onViewHidden", "a.onViewShown",
                        "root.onChildActivated(1)", "a.update"}));
    // 0.5 + 0.18 / 0.4 = 0.95 is not yet the end; the next 0.03 s adds 0.075 and crosses 1.
    root->update(0.18f);
    EXPECT_TRUE(fade->inProgress()); // the second half still lasts 0.2 s
    clear();
    root->update(0.03f);
    EXPECT_FALSE(fade->inProgress());
    EXPECT_EQ(log, (Log{"root.update", "root.finished(root,a)"}));

    // Clamped: a long frame only advances 0.032 s.
    LegacyColorTransition* clamped = LegacyColorTransition::create(root, 0.4f, {1, 1, 1, 1}, true);
    root->setTransition(clamped);
    root->showView(2);
    root->update(0.3f);
    EXPECT_FLOAT_EQ(clamped->progress, 0.08f);
    // Starts at 1 for the update already made. The whole fade needs 0.4 / 0.032 = 12.5 steps, so
    // 13 is the least; the limit of 30 ends the loop if the transition does not.
    int frames = 1;
    for (; frames < 30 && clamped->inProgress(); ++frames) {
        root->update(10);
    }
    // 0.2 s to the switch and 0.2 s after it, in steps of 0.032 s.
    EXPECT_GE(frames, 13);
    EXPECT_EQ(root->getActiveView(), b);
}

TEST_F(Views, ColourTransitionQueuesSwitchesAskedForMeanwhile) {
    ColorTransition* fade = ColorTransition::createWithDelegate(root, 0.5f);
    EXPECT_FLOAT_EQ(fade->overlay->width, 640);
    root->setTransition(fade);
    // Moved off (0, 0) so that the position check further down can tell that the transition reset
    // it.
    a->setPos({30, 40});
    root->showView(1);
    root->showView(2); // queued, as (root, b): a is not active yet
    EXPECT_EQ(fade->pending.size(), 1u);
    root->update(0.2f);
    EXPECT_EQ(root->getActiveView(), nullptr);
    root->update(0.1f);
    EXPECT_EQ(root->getActiveView(), a);
    clear();
    // Time left over from the first fade is not carried on: the queued one starts at progress 0.
    // Its source stays the root, as recorded when it was asked for, though a is active by now.
    root->update(0.25f); // the first ends and the queued one starts in the same update
    EXPECT_EQ(log, (Log{"root.update", "root.finished(root,a)", "root.started(root,b)"}));
    EXPECT_TRUE(fade->inProgress());
    EXPECT_FLOAT_EQ(fade->progress, 0);
    EXPECT_TRUE(fade->pending.empty());
    EXPECT_FLOAT_EQ(a->x, 0); // the incoming view is left at (0, 0)
    EXPECT_FLOAT_EQ(a->y, 0);
    root->update(0.3f);
    EXPECT_EQ(root->getActiveView(), b);
    root->update(0.3f);
    EXPECT_FALSE(fade->inProgress());
}

TEST_F(Views, IrisSwitchesWhenItHasClosed) {
    scenetest::TestCatalogue catalogue;
    // The iris tree: a flash animation whose timeline 0 closes and timeline 1 opens, each a second long.
    FlashAnimation* iris = FlashAnimation::create();
    iris->setSize({640, 960});
    BaseElement* blade = BaseElement::create();
    blade->skipRecursiveTimelines = false;
    iris->addChild(blade);
    for (int clip = 0; clip < 2; ++clip) {
        float from = clip == 0 ? 3 : 1;
        float to = clip == 0 ? 1 : 3;
        Timeline* own = Timeline::createWithMaxKeyFrames(2);
        // The iris's own track keeps the scale at 1 and gives the clip its length of one second;
        // the visible movement is the blade's, under the same clip number.
        own->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 0));
        own->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 1));
        iris->addTimelinewithID(own, clip);
        Timeline* part = Timeline::createWithMaxKeyFrames(2);
        part->addKeyFrame(KeyFrame::makeScale(from, from, 0, 0));
        part->addKeyFrame(KeyFrame::makeScale(to, to, 3, 1));
        blade->addTimelinewithID(part, clip);
    }
    catalogue.addElementTree(AppertureTransition::kIrisResourceId, iris);

    root->showView(1); // a is active; the iris takes over from here
    AppertureTransition* t = AppertureTransition::create(root);
    ASSERT_NE(t->iris, nullptr);
    EXPECT_EQ(t->iris->anchor, HCENTER | VCENTER);
    EXPECT_FLOAT_EQ(t->iris->color.r, 55 / 255.0f);
    EXPECT_FALSE(t->inProgress());
    root->setTransition(t);

    clear();
    root->showView(2);
    EXPECT_EQ(t->phase, 0);
    Log updated;
    int switchStep = -1;
    int endStep = -1;
    for (int i = 0; i < 30 && t->inProgress(); ++i) {
        clear();
        root->update(0.25f);
        // Two steps make 0.5 s. A linear run from 3 to 1 would stand at 2 here, so 1.5 shows the
        // easing, and the resting blade shows that the transition plays a copy.
        if (i == 1) {
            // Half way through the closing clip the copy's blade has eased from 3 to 1.5; the resource tree rests.
            EXPECT_NEAR(t->iris->getChild(0)->scaleX, 1.5f, 1e-4);
            EXPECT_FLOAT_EQ(blade->scaleX, 1);
        }
        for (const std::string& line : log) {
            if (line == "a.update" || line == "b.update") {
                updated.push_back(line);
            }
            if (line == "b.onActivated") {
                switchStep = i;
            }
            if (line == "root.finished(a,b)") {
                endStep = i;
            }
        }
    }
    // The closing timeline ends on the fourth step of 0.25 s, the opening one four steps later.
    EXPECT_EQ(switchStep, 3);
    EXPECT_EQ(endStep, 7);
    // The step that switches still updates a: steps 0 to 3 go to a and 4 to 7 to b, one child per
    // step.
    EXPECT_EQ(updated,
              (Log{"a.update", "a.update", "a.update", "a.update", "b.update", "b.update", "b.update", "b.update"}));
    EXPECT_EQ(root->getActiveView(), b);
}

TEST_F(Views, IrisWithoutItsTreeOrItsClipsSwitchesAtOnce) {
    for (bool withTree : {false, true}) {
        SCOPED_TRACE(withTree ? "a tree without timelines" : "no tree");
        scenetest::TestCatalogue catalogue; // holds no tree 82
        if (withTree) {
            catalogue.addElementTree(AppertureTransition::kIrisResourceId, FlashAnimation::create());
        }
        // In the second pass the transition of the first is still set; having no iris, it switches
        // to a at once as well.
        root->showView(1);
        AppertureTransition* t = AppertureTransition::create(root);
        // A tree without timelines counts as no tree: either way iris stays null, and showView()
        // completes without an update().
        EXPECT_EQ(t->iris, nullptr);
        root->setTransition(t);
        root->showView(2);
        EXPECT_EQ(root->getActiveView(), b);
        EXPECT_FALSE(t->inProgress());
    }
}
