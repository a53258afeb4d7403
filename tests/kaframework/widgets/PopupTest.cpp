// The classic delegate popup and the framed popup with its builder: spring in and out, answering buttons and the
// back button, stacking on the current screen, closing.

#include "kaframework/widgets/Popup.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace widgettest;

namespace {

// Drives two kinds of popup through scripted frames, touches and back presses. The first tests use
// a plain popup that reports to a delegate: a button press goes through onButtonPressed to the
// listener, and the end of the hide animation reports the close and marks the popup for removal.
// The later tests build framed popups with a builder, whose handlers are lambdas. Time passes in
// run() and frame(), so a test has to run out the show animation, 0.7 s here, before it presses a
// button. Tap points come from drawX and drawY, which calculateTopLeftRecursively brings up to
// date first.
class Listener : public PopupDelegate {
public:
    void popupClosed(Popup*) override { lines.push_back("closed"); }
    void popupClosePressed(Popup*) override { lines.push_back("close pressed"); }
    void popupCustomButtonPressed(Popup*, int id) override { lines.push_back("custom " + std::to_string(id)); }
    // Kept in call order, so a test can check the sequence as well as the content.
    std::vector<std::string> lines;
};

// A concrete popup as the game makes them: it leaves when its hide animation ends.
class LeavingPopup : public Popup {
public:
    // Called for the show timeline too, hence the comparison: without it the popup would leave as
    // soon as it had sprung in. The delegate hears of the close before the removal mark is set.
    void timelineFinished(Timeline* t) override {
        if (t == getTimeline(hideTimelineId)) {
            if (delegate) {
                delegate->popupClosed(this);
            }
            markedForRemoval = true;
        }
    }
};

class PopupTest : public WidgetTest {
protected:
    // Makes a 300 x 200 popup wired to the fixture's listener. It is not on screen until the test
    // calls showInCurrentView.
    LeavingPopup* classic() {
        LeavingPopup* p = kaAllocAndAutorelease<LeavingPopup>();
        p->init(Vector(300, 200));
        p->delegate = &listener;
        return p;
    }
    Listener listener;
};

TEST_F(PopupTest, SpringsInAndIgnoresCloseUntilShown) {
    LeavingPopup* p = classic();
    EXPECT_TRUE(p->modal);
    EXPECT_TRUE(p->childTouchesLocked);
    EXPECT_EQ(p->anchor, HCENTER | VCENTER);
    p->showInCurrentView();
    EXPECT_EQ(p->parent, root());
    // Caught in mid-spring: the scale has left 0 and has not passed 1.1.
    run(0.1f);
    EXPECT_GT(p->scaleX, 0);
    EXPECT_LT(p->scaleX, 1.1f);
    // Id 0 is the close button. Other ids are reported as custom buttons and leave the popup open.
    p->onButtonPressed(0);
    EXPECT_TRUE(listener.lines.empty()) << "ignored during the show animation";
    run(0.1f);
    // 0.2 s of the show animation have passed by now. A restart would put the timeline's time back
    // near 0.
    p->showPopup();
    EXPECT_TRUE(p->isTimelineAtIndexPlaying(0));
    EXPECT_NEAR(p->getTimeline(0)->time, 0.2f, 0.02f) << "a second showPopup does not restart it";
    // Brings the total to 0.7 s, past the end of the show animation, so the next press counts.
    run(0.5f);
    EXPECT_FLOAT_EQ(p->scaleX, 1);
    p->onButtonPressed(0);
    EXPECT_EQ(listener.lines, (std::vector<std::string>{"close pressed"}));
    // 0.15 s into the hide animation the popup has shrunk to about half its size. 0.2 s later it
    // is gone.
    run(0.15f);
    EXPECT_NEAR(p->scaleX, 0.5f, 0.05f);
    run(0.2f);
    EXPECT_EQ(listener.lines.back(), "closed");
    EXPECT_EQ(root()->getChild(0), nullptr) << "removed";
}

TEST_F(PopupTest, CustomButtonsReportAndStay) {
    LeavingPopup* p = classic();
    p->showInCurrentView();
    run(0.7f);
    p->onButtonPressed(3);
    EXPECT_EQ(listener.lines, (std::vector<std::string>{"custom 3"}));
    // Timeline 1 is the hide animation, timeline 0 the show animation.
    EXPECT_FALSE(p->isTimelineAtIndexPlaying(1));
    // From here on both kinds of press must cope with a null delegate, and the close press must
    // still start the hide.
    p->delegate = nullptr;
    p->onButtonPressed(3);
    p->onButtonPressed(0);
    EXPECT_TRUE(p->isTimelineAtIndexPlaying(1)) << "a missing delegate only silences reports";
}

TEST_F(PopupTest, BackButtonModes) {
    struct Case {
        int mode;
        bool handled;
        bool hides;
    };
    // Mode 0 takes the back button and hides the popup, mode 1 takes it and stays, mode 2 lets it
    // pass.
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
        LeavingPopup* p = classic();
        p->backButtonMode = c.mode;
        p->showInCurrentView();
        run(0.7f);
        EXPECT_EQ(back(), c.handled) << c.mode;
        EXPECT_EQ(p->isTimelineAtIndexPlaying(1), c.hides) << c.mode;
        EXPECT_FALSE(p->processButtonDown(KA_BUTTON_MENU));
        // Modes 1 and 2 leave the popup standing, so it is taken away by hand. Otherwise the next
        // case would have two popups on the root.
        root()->removeChild(p);
    }
}

TEST_F(PopupTest, AModalPopupTakesEveryTouch) {
    int fired = 0;
    // The button covers 640 x 960 and lies under the popup, so a touch that gets past the popup at
    // (10, 10) raises the count.
    show(countingButton({640, 960}, &fired));
    LeavingPopup* p = classic();
    p->showInCurrentView();
    run(0.7f);
    EXPECT_TRUE(tap(10, 10)) << "far outside the popup";
    EXPECT_EQ(fired, 0);
    // With both flags cleared the same tap reaches the button. tap() returns true either way, so
    // the count is what tells who took it.
    p->modal = false;
    p->childTouchesLocked = false;
    EXPECT_TRUE(tap(10, 10));
    EXPECT_EQ(fired, 1);
}

// The three pictures set the width, and the given height of 300 is filled by stretching the
// middle. The middle starts at 40 and is 220 high, so it ends at 260 and leaves 40 for the bottom.
TEST_F(PopupTest, FramedFromTopMiddleAndBottom) {
    LeavingPopup* p = kaAllocAndAutorelease<LeavingPopup>();
    p->initWithTopMiddleBottomHeight(quad(kLayoutAtlas, LAYOUT_TOP), quad(kLayoutAtlas, LAYOUT_MIDDLE),
                                     quad(kLayoutAtlas, LAYOUT_BOTTOM), 300);
    EXPECT_EQ(p->width, 100);
    EXPECT_EQ(p->height, 300);
    // Children: the inner element, top, bottom, then the middle.
    ASSERT_EQ(p->childrenCount(), 4);
    BaseElement* middle = p->getChild(3);
    EXPECT_EQ(middle->y, 40);
    EXPECT_EQ(middle->height, 220);
    EXPECT_EQ(p->getChild(1)->anchor, HCENTER | TOP);
    EXPECT_EQ(p->getChild(2)->anchor, HCENTER | BOTTOM);
}

class FramedPopupTest : public WidgetTest {
protected:
    // The frame's caps reach 80 above and 80 below the content in the popup atlas's layout.
    static constexpr float kCaps = 160;

    // Clears the handler on the builder after building, so a further build from the same builder
    // starts without one.
    Pyx3Popup* built(PopupBuilder& b) {
        Pyx3Popup* p = b.build();
        b.onClose = nullptr;
        return p;
    }
    // Relies on the close button being the frame's last child. The cast is unchecked, so use it
    // just for popups that have a frame and a close button: without the button the last child is
    // the content box.
    static AnimatedButtonEx* closeButtonOf(Pyx3Popup* p) {
        return static_cast<AnimatedButtonEx*>(p->frame->getChild(p->frame->childrenCount() - 1));
    }
    // The buttons of row r of the popup's content box.
    static BaseElement* rowOf(Pyx3Popup* p, int r) {
        BaseElement* box = p->frame->getChild(1);
        // Child 0 of the box is not a button row, so row 0 is child 1.
        return box->getChild(1 + r);
    }
};

TEST_F(FramedPopupTest, DescriptionAndCloseButtonHideAndCloseAfter03Seconds) {
    int closes = 0;
    PopupBuilder b;
    b.description = KaString::createWithAscii("Nothing to see");
    b.onClose = [&closes](Pyx3Popup*) { ++closes; };
    Pyx3Popup* p = b.build();
    ASSERT_NE(p->frame, nullptr);
    EXPECT_EQ(p->width, FULLSCREEN.x);
    p->show();
    EXPECT_EQ(p->parent, root());
    run(0.7f);
    EXPECT_FLOAT_EQ(p->frame->scaleX, 1);
    EXPECT_EQ(p->background->color, RGBAColor(1, 1, 1, 1)) << "dim faded in";
    AnimatedButtonEx* close = closeButtonOf(p);
    EXPECT_EQ(close->anchor, TOP | RIGHT);
    EXPECT_EQ(close->pressTimeline, 10);
    close->fireDelegate();
    // Resets the button and lets it go a second time while the popup is already hiding. The count
    // of 1 further down shows that this does not close it twice.
    close->fired = false;
    close->onTouchUp();
    EXPECT_EQ(closes, 0);
    // The parent drops the popup after the close, and the test still reads closed and parent from
    // it. The release at the end balances this.
    retain(p);
    // 0.2 s is short of the 0.3 s delay, and the next 0.15 s bring the total to 0.35 s, just
    // beyond it.
    run(0.2f);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(p->closed);
    run(0.15f);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(p->closed);
    // The popup is already closed, but its parent lets go of it in the next frame.
    frame();
    EXPECT_EQ(p->parent, nullptr) << "dropped by its parent";
    release(p);
}

TEST_F(FramedPopupTest, ATappedCloseButtonHides) {
    PopupBuilder b;
    b.title = KaString::createWithAscii("Title");
    Pyx3Popup* p = b.build();
    p->show();
    run(0.7f);
    AnimatedButtonEx* close = closeButtonOf(p);
    // The tap point is worked out from drawX and drawY, so these must be current before they are
    // read.
    calculateTopLeftRecursively(close);
    const float cx = close->drawX + close->width / 2;
    const float cy = close->drawY + close->height / 2;
    ASSERT_TRUE(down(cx, cy));
    run(0.2f);
    up(cx, cy);
    EXPECT_TRUE(p->frame->isTimelineAtIndexPlaying(Pyx3Popup::kHideTimeline));
    // down() may return true here, because the popup can still swallow the touch. What must not
    // happen is that the close button goes into its pressed state.
    EXPECT_FALSE(down(cx, cy) && close->state == 1) << "no touches after hide";
}

TEST_F(FramedPopupTest, BackHidesClicksAndIsConsumed) {
    PopupBuilder b;
    b.description = KaString::createWithAscii("x");
    Pyx3Popup* p = b.build();
    p->show();
    run(0.7f);
    // Forgets the sounds played so far, so that the one counted below belongs to the back press.
    sounds()->played.clear();
    EXPECT_TRUE(back());
    EXPECT_TRUE(p->frame->isTimelineAtIndexPlaying(Pyx3Popup::kHideTimeline));
    ASSERT_EQ(sounds()->played.size(), 1u);
    // Either of the two click sounds will do.
    EXPECT_TRUE(sounds()->played[0].id == kClickSound1 || sounds()->played[0].id == kClickSound2);
    EXPECT_EQ(sounds()->played[0].volume, 1.0f);
    EXPECT_EQ(sounds()->played[0].loop, 0);
}

TEST_F(FramedPopupTest, RowButtonsRunTheirHandlersAndThePopupStays) {
    std::vector<std::string> pressed;
    PopupBuilder b;
    b.description = KaString::createWithAscii("Choose");
    b.addButtonRow({{KaString::createWithAscii("A"), BH::MEDIUM, [&pressed](Pyx3Popup*) { pressed.push_back("A"); }},
                    {KaString::createWithAscii("B"), BH::MEDIUM, [&pressed](Pyx3Popup*) { pressed.push_back("B"); }}});
    // A null handler is allowed. The end of the test fires this button.
    b.addButton({KaString::createWithAscii("C"), BH::LONG, nullptr});
    Pyx3Popup* p = b.build();
    p->show();
    run(0.7f);
    BaseElement* firstRow = rowOf(p, 0);
    ASSERT_EQ(firstRow->childrenCount(), 2);
    auto* buttonB = static_cast<AnimatedButtonEx*>(firstRow->getChild(1));
    calculateTopLeftRecursively(buttonB);
    const float cx = buttonB->drawX + buttonB->width / 2;
    const float cy = buttonB->drawY + buttonB->height / 2;
    ASSERT_TRUE(down(cx, cy));
    run(0.2f);
    EXPECT_TRUE(up(cx, cy));
    // The press ran B's handler and left A's alone, although both share a row.
    EXPECT_EQ(pressed, (std::vector<std::string>{"B"}));
    // Gives a hide that was started by mistake time to show itself.
    run(0.5f);
    EXPECT_FALSE(p->frame->isTimelineAtIndexPlaying(Pyx3Popup::kHideTimeline));
    EXPECT_EQ(p->parent, root());
    // A button without a handler does nothing.
    auto* buttonC = static_cast<AnimatedButtonEx*>(rowOf(p, 1)->getChild(0));
    buttonC->fired = false;
    // No expectation follows: the test passes if the call returns with the null handler.
    buttonC->fireDelegate();
}

TEST_F(FramedPopupTest, FrameGrowsWithItsContent) {
    BaseElement* block = BaseElement::create();
    block->setSize({100, 150});
    Pyx3Popup* p = Pyx3Popup::allocAndAutorelease()->init(block, {}, false, false);
    // 160 for the caps and 150 for the block make a frame 310 high.
    EXPECT_FLOAT_EQ(p->frame->height, kCaps + 150);
    EXPECT_EQ(p->frame->width, 400);
    // The stretched inner strip fills the frame between the caps.
    BaseElement* strip = p->frame->getChild(0);
    EXPECT_FLOAT_EQ(strip->y, 60);
    // The strip's drawn height is its own height times its scale: 310 - 120 = 190. It starts at 60
    // and ends at 250, which leaves 60 at the bottom as well.
    EXPECT_FLOAT_EQ(strip->height * strip->scaleY, kCaps + 150 - 120);
    // No close button without the flag: the frame holds the strip and the content box.
    EXPECT_EQ(p->frame->childrenCount(), 2);
}

TEST_F(FramedPopupTest, DecorationSpansTheScreenAtTheTopOfTheDim) {
    Pyx3Popup* p = Pyx3Popup::allocAndAutorelease()->init(BaseElement::create(), {}, true, true);
    ASSERT_EQ(p->background->childrenCount(), 2);
    BaseElement* decor = p->background->getChild(1);
    // The decoration is stretched in width alone. Its vertical scale stays 1.
    EXPECT_FLOAT_EQ(decor->width * decor->scaleX, FULLSCREEN.x);
    EXPECT_EQ(decor->scaleY, 1);
    EXPECT_EQ(decor->anchor, HCENTER | TOP);
}

TEST_F(FramedPopupTest, ShownOverTheCurrentScreensTopPopup) {
    Pyx2View* screen = Pyx2View::create();
    root()->addViewWithID(screen, 0);
    root()->showView(0);
    PopupBuilder b;
    b.title = KaString::createWithAscii("First");
    Pyx3Popup* first = b.build();
    first->show();
    EXPECT_EQ(first->parent, screen);
    // The test enters the popup in the screen's list itself. The second show() then finds it there
    // and takes it as parent instead of the screen.
    screen->popups.emplace_back(first);
    Pyx3Popup* second = b.build();
    second->show();
    EXPECT_EQ(second->parent, first) << "stacked on the open popup";
}

// A popup opened in one window shape, the window then made another: the dim reaches the new window's corners, the
// touch shield covers them, the frame stands whole in the window's middle and its button takes a tap where it is
// drawn now.
TEST_F(FramedPopupTest, FollowsTheWindowFromShapeToShape) {
    // The window's size when the popup opens, then the size it is changed to while the popup is
    // up.
    struct Case {
        int width, height, toWidth, toHeight;
    };
    const Case cases[] = {{1280, 720, 700, 700},
                          {360, 900, 900, 400},
                          {360, 900, 1280, 720},
                          {480, 720, 2560, 1080},
                          {900, 400, 360, 900}};
    // White under the popup, so that the dim shows: 0.35 black over it.
    RectangleElement* paper = RectangleElement::create();
    paper->setSize(Vector(20000, 20000));
    // Puts the middle of the paper on the origin, so that it reaches beyond the window in each
    // shape of the table.
    paper->x = paper->y = -10000;
    show(paper);
    // 255 x (1 - 0.35) = 165.75, rounded to 166.
    constexpr int kDimmed = 166;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.toWidth) +
                     "x" + std::to_string(c.toHeight));
        setScreen(c.width, c.height);
        ScreenSizeMgr::updatePhysicalScreen(c.width, c.height);
        int pressed = 0;
        PopupBuilder b;
        b.description = KaString::createWithAscii("Resized");
        b.addButton({KaString::createWithAscii("OK"), BH::LONG, [&pressed](Pyx3Popup*) { ++pressed; }});
        Pyx3Popup* p = built(b);
        p->show();
        run(0.7f);
        setScreen(c.toWidth, c.toHeight);
        ScreenSizeMgr::updatePhysicalScreen(c.toWidth, c.toHeight);
        // One frame for the popup to take up the new window before its pixels are read.
        frame();
        const int w = c.toWidth, h = c.toHeight;
        // The four corners, then the middles of the top and left edges, each one pixel in from the
        // border: the last column is w - 1, so w - 2 is tested.
        for (auto [x, y] : {std::pair{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}, {w / 2, 1}, {1, h / 2}}) {
            EXPECT_PIXEL_NEAR(pixel(x, y), kDimmed, kDimmed, kDimmed, 255, 6) << "at " << x << ", " << y;
        }
        // The same corners in design units. The visible area starts at -SCREEN_OFFSET and is
        // FULLSCREEN in size, so it can begin at negative coordinates.
        const Vector corners[] = {{-SCREEN_OFFSET.x + 1, -SCREEN_OFFSET.y + 1},
                                  {FULLSCREEN.x - SCREEN_OFFSET.x - 1, FULLSCREEN.y - SCREEN_OFFSET.y - 1}};
        for (const Vector& corner : corners) {
            EXPECT_TRUE(down(corner.x, corner.y)) << "a touch at " << corner.x << ", " << corner.y << " gets through";
            up(corner.x, corner.y);
        }
        // Whole and centred: the frame's colour at its edges' middles, and the window's middle in between.
        calculateTopLeftRecursively(p);
        const BaseElement* f = p->frame;
        EXPECT_NEAR(f->drawX + f->width / 2, ScreenSizeMgr::SCREEN.x / 2, 1);
        EXPECT_NEAR(f->drawY + f->height / 2, ScreenSizeMgr::SCREEN.y / 2, 1);
        EXPECT_GE(f->drawY, -SCREEN_OFFSET.y);
        EXPECT_LE(f->drawY + f->height, FULLSCREEN.y - SCREEN_OFFSET.y);
        // Ten units inside the left edge and then the right one, at half height.
        EXPECT_PIXEL_NEAR(designPixel(f->drawX + 10, f->drawY + f->height / 2), 235, 200, 150, 255, 6);
        EXPECT_PIXEL_NEAR(designPixel(f->drawX + f->width - 10, f->drawY + f->height / 2), 235, 200, 150, 255, 6);
        auto* ok = static_cast<AnimatedButtonEx*>(rowOf(p, 0)->getChild(0));
        calculateTopLeftRecursively(ok);
        const float cx = ok->drawX + ok->width / 2, cy = ok->drawY + ok->height / 2;
        ASSERT_TRUE(down(cx, cy));
        run(0.2f);
        up(cx, cy);
        EXPECT_EQ(1, pressed) << "no tap at the button's drawn centre " << cx << ", " << cy;
        // The popup has to be gone before the next shape. A second dim over the first would give
        // 255 x 0.65 x 0.65, about 108, far from the expected 166.
        p->close();
        frame();
    }
    root()->removeChild(paper);
}

TEST_F(FramedPopupTest, WithoutItsAtlasThePopupStillWorks) {
    brixtest::LogCapture log;
    // Has to be set before build(), which is where the popup looks for its frame's pictures.
    catalogue->missing = {Pyx3Popup::kAtlas};
    int closes = 0;
    PopupBuilder b;
    b.description = KaString::createWithAscii("x");
    b.onClose = [&closes](Pyx3Popup*) { ++closes; };
    Pyx3Popup* p = b.build();
    ASSERT_NE(p, nullptr);
    // A popup can exist without a frame, so code that uses p->frame must allow for null.
    EXPECT_EQ(p->frame, nullptr);
    EXPECT_TRUE(log.contains("frame"));
    p->show();
    run(0.1f);
    EXPECT_TRUE(back());
    // The close comes at once. There is no 0.3 s wait as with a frame.
    EXPECT_EQ(closes, 1);
    // Further frames after the close must also run without a frame.
    run(0.1f);
}

} // namespace
