// Building and placing elements by the designers' layout quads, the standard buttons and toggles, and putting
// elements on top of whatever screen shows.

#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "kaframework/widgets/ToggleButton.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace widgettest;

namespace {

// Builds elements, buttons, toggles, boxes and menus through the helper functions and checks the
// sizes, positions and callbacks that come out. The placing helpers work from the layout quad an
// element was made from, so most expected coordinates are differences between quads. Captions,
// pictures and animations come from the fixture's services and catalogue; a test that wants a
// special caption or an absent resource sets it there before it calls the helper. Checks on
// touches and pixels need the element shown first, while plain sizes and offsets can be read
// straight after building.
class HelpersTest : public WidgetTest {
protected:
    // The content element of a standard button: what its animation's "_box" holds.
    static BaseElement* contentOf(AnimatedButtonEx* b) {
        // Nothing on this path is checked for null, so it is only for buttons whose animation was
        // loaded and has a "_box" with a child in it. A button built without its animation has a
        // null animation and must not be passed here.
        return b->animation->getChildWithName(KaString::createWithAscii("_box"))->getChild(0);
    }
};

TEST_F(HelpersTest, CreateElementCentresChildrenOnTheirDesignedPlace) {
    BaseElement* child = EH::createElement(quad(kLayoutAtlas, LAYOUT_CHILD), {});
    // The null in the list is skipped, which is why the parent ends up with one child.
    BaseElement* parent = EH::createElement(quad(kLayoutAtlas, LAYOUT_PARENT), {child, nullptr});
    EXPECT_EQ(parent->width, 200);
    EXPECT_EQ(parent->height, 80);
    EXPECT_EQ(parent->childrenCount(), 1);
    // Works out the draw positions without drawing a frame; the checks below read drawX and drawY.
    // The child's centre is then expected at 20 + 40 / 2 = 40 across and 10 + 20 / 2 = 20 down
    // from the parent's corner.
    calculateTopLeftRecursively(child);
    // The child's quad lies 20 right and 10 below the parent's top-left corner and is 40 x 20.
    EXPECT_FLOAT_EQ(child->drawX + child->width / 2 - parent->drawX, 40);
    EXPECT_FLOAT_EQ(child->drawY + child->height / 2 - parent->drawY, 20);
}

TEST_F(HelpersTest, PivotChildrenKeepTheDesignedGap) {
    VBox* box = VBox::allocAndAutorelease()->initWithOffsetAlignWidth(5, HCENTER, 100);
    BaseElement* a = EH::createElement(quad(kLayoutAtlas, LAYOUT_ROW_A), {});
    BaseElement* b = EH::createElement(quad(kLayoutAtlas, LAYOUT_ROW_B), {});
    PH::addPivotChild(box, a);
    EXPECT_EQ(a->y, 0) << "no gap above the first";
    PH::addPivotChild(box, b);
    // The sum, 55, is made of the first row's height, the box's own offset of 5 and the gap
    // between the two quads in the layout. A plain addChild order would know nothing of that last
    // part, so the pivot quads have to be set on both rows.
    EXPECT_EQ(b->y, 30 + 5 + 20);
    PH::addPivotChild(box, nullptr);
    EXPECT_EQ(box->childrenCount(), 2);
}

TEST_F(HelpersTest, AddElementShiftsByThePivotOffsetOnUncentredAxes) {
    BaseElement* parent = BaseElement::create();
    BaseElement* e = BaseElement::create();
    e->setPivotQuadId(quad(kLayoutAtlas, LAYOUT_CHILD));
    // LEFT is not a centred alignment, so x takes the quad's offset of 120. VCENTER is one, so y
    // stays 0 whatever the quad says.
    PH::addElement(parent, e, LEFT | VCENTER);
    EXPECT_EQ(e->x, 120);
    EXPECT_EQ(e->y, 0);
    EXPECT_EQ(e->parent, parent);
}

TEST_F(HelpersTest, ShowOnTopFindsTheInnermostScreenOrItsTopPopup) {
    BaseElement* first = BaseElement::create();
    PH::showOnTop(first);
    EXPECT_EQ(first->parent, root());

    Pyx2View* screen = Pyx2View::create();
    root()->addViewWithID(screen, 0);
    root()->showView(0);
    ASSERT_EQ(root()->getActiveView(), screen);
    BaseElement* second = BaseElement::create();
    PH::showOnTop(second);
    EXPECT_EQ(second->parent, screen);
    EXPECT_EQ(screen->getChild(screen->childrenCount() - 1), second) << "the last child";

    BaseElement* lower = BaseElement::create();
    BaseElement* upper = BaseElement::create();
    // The popups are only put in the list and never added as children of the screen: the list
    // alone decides, and its last entry counts as the top one.
    screen->popups.emplace_back(lower);
    screen->popups.emplace_back(upper);
    BaseElement* third = BaseElement::create();
    PH::showOnTop(third);
    EXPECT_EQ(third->parent, upper);
}

TEST_F(HelpersTest, TextButtonCaptionShrinksAwayFromAnIcon) {
    services->strings[7] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The same caption without an icon gives the baseline: a centred text in the full 200 x 50
    // box, which runs from x -100 to 100.
    AnimatedButtonEx* plain = BH::createTextButton(BH::LONG, 7, {});
    auto* plainText = static_cast<KaF::TextElement*>(contentOf(plain)->getChild(0));
    const float w = plainText->width;
    const Vector box = plainText->boundingBox;
    EXPECT_EQ(plainText->x, 0);
    EXPECT_EQ(box, Vector(200, 50)) << "the long setting's text quad";
    // The icon's right edge is at -70, so a centred caption overlaps it only when half its width
    // is above 70. A shorter one would not put the narrowing to the test.
    ASSERT_GT(w / 2, 70) << "the caption must reach under the icon";

    Image* icon = EH::createImage(kLeftIcon, {});
    AnimatedButtonEx* withIcon = BH::createTextButton(BH::LONG, 7, {icon});
    // The icon's quad is 40 wide and centred 90 left of the frame's centre: it reaches to x -70.
    EXPECT_FLOAT_EQ(icon->x, -90);
    // The icon was passed in and comes first, so the caption is child 1 here, not child 0 as in
    // the plain button.
    auto* text = static_cast<KaF::TextElement*>(contentOf(withIcon)->getChild(1));
    // The room between the icon's right edge and the box's: -70 to 100.
    EXPECT_FLOAT_EQ(text->boundingBox.x, 170);
    EXPECT_FLOAT_EQ(text->boundingBox.y, 50);
    // The middle of the room that is left: (-70 + 100) / 2 = 15.
    EXPECT_FLOAT_EQ(text->x, 15);
}

// A caption narrower than its box that still reaches under the icon (a short word in a wide script): once laid out
// again in the room beside the icon it ends at the icon's edge instead of running under it.
TEST_F(HelpersTest, AShortCaptionStopsAtTheIconsEdge) {
    // The longest run of letters that fits the long setting's 200-unit text quad at full size.
    std::string caption;
    float w = 0;
    // Adds one letter at a time and keeps the last caption that was no wider than 190, a little
    // under the box's 200. A new button is built for each length, because the caption is looked up
    // by its id when the button is made.
    for (std::string longer = "A"; longer.size() < 40; longer += "A") {
        services->strings[7] = longer;
        auto* t = static_cast<KaF::TextElement*>(contentOf(BH::createTextButton(BH::LONG, 7, {}))->getChild(0));
        if (t->width > 190) {
            break;
        }
        caption = longer;
        w = t->width;
    }
    // Together with the loop's limit this puts the width between 140 and 190: wide enough to run
    // under the icon when centred, yet narrower than the full box.
    ASSERT_GT(w / 2, 70) << "the caption must reach under the icon";
    ASSERT_LT(w, 200) << "the caption must be narrower than its box";

    services->strings[7] = caption;
    Image* icon = EH::createImage(kLeftIcon, {});
    AnimatedButtonEx* withIcon = BH::createTextButton(BH::LONG, 7, {icon});
    auto* text = static_cast<KaF::TextElement*>(contentOf(withIcon)->getChild(1));
    // Lays the text out again in the narrowed box, so that width is that of the final lines. The
    // edges checked below are x minus and plus half of it, with half a unit allowed for rounding.
    text->relayoutText(false);
    // The icon reaches to x -70.
    EXPECT_GE(text->x - text->width / 2, -70 - 0.5f);
    EXPECT_LE(text->x + text->width / 2, 100 + 0.5f);
}

TEST_F(HelpersTest, ButtonsPlaceTheirChildrenByPivotQuads) {
    Image* icon = EH::createImage(kLeftIcon, {});
    AnimatedButtonEx* b = BH::createButton(BH::LONG, icon);
    EXPECT_EQ(b->anchor, HCENTER | VCENTER);
    EXPECT_EQ(b->pressTimeline, 0);
    EXPECT_EQ(b->releaseTimeline, 1);
    EXPECT_EQ(b->id, -1);
    EXPECT_EQ(b->delegate, nullptr);
    EXPECT_EQ(icon->anchor, HCENTER | VCENTER);
    EXPECT_FLOAT_EQ(icon->x, -90);
    EXPECT_FLOAT_EQ(icon->y, 0);

    AnimatedButtonEx* close = BH::createButton(BH::CLOSE, Image::createWithQuad(quad(91, 17)));
    // The picture does not decide this width: the button takes the size of the touch zone in its
    // scene.
    EXPECT_EQ(close->width, 60) << "the close scenes' touch zone";
}

TEST_F(HelpersTest, BoxesAndContainersFromHelpers) {
    BaseElement* narrow = EH::createElement(quad(kLayoutAtlas, LAYOUT_CHILD), {});
    BaseElement* wide = EH::createElement(quad(kLayoutAtlas, LAYOUT_PARENT), {});
    // The null between the two is skipped and adds no gap, so the height is 20 + 4 + 80 = 104 with
    // a single offset. The -1 leaves the alignment to the helper, which centres a column.
    VBox* column = EH::createVBox({narrow, nullptr, wide}, 4, -1);
    EXPECT_EQ(column->width, 200);
    EXPECT_EQ(column->height, 20 + 4 + 80);
    EXPECT_EQ(column->alignment, HCENTER);
    // The originals already sit in the column, so the row gets clones of them.
    HBox* row = EH::createHBox({narrow->clone(true, true, false), wide->clone(true, true, false)}, 6, -1);
    EXPECT_EQ(row->height, 80);
    EXPECT_EQ(row->width, 40 + 6 + 200);

    BaseElement* content = EH::createElement(quad(kLayoutAtlas, LAYOUT_PARENT), {});
    // The size is changed before the container is made, because the container takes its scrolled
    // area from the content, 800 x 900, while its window of 400 x 300 comes from the layout.
    content->setSize({800, 900});
    ScrollableContainer* sc = EH::createSContainer(content);
    EXPECT_EQ(sc->width, 400);
    EXPECT_EQ(sc->height, 300);
    EXPECT_EQ(sc->container->width, 800);
    EXPECT_EQ(sc->getChild(0), content);
    // The content's quad lies 20 left and 200 above the window's top-left corner.
    EXPECT_EQ(content->x, -20);
    EXPECT_EQ(content->y, -200);
}

TEST_F(HelpersTest, AnimationsAreCopiesFittedIntoTheirQuad) {
    FlashAnimation* counter = EH::createAnimation(17, quad(192, 83), true, {});
    ASSERT_NE(counter, nullptr);
    EXPECT_NE(counter, catalogue->getElementResource(17)) << "a copy, never the loaded tree";
    // 200 x 100 into the 100 x 100 quad, keeping its shape.
    EXPECT_FLOAT_EQ(counter->scaleX, 0.5f);
    EXPECT_FLOAT_EQ(counter->scaleY, 0.5f);
    EXPECT_EQ(counter->getPivotQuadId(), quad(192, 83));
    EXPECT_EQ(counter->getTimelinesCount(), 1);
    EXPECT_FLOAT_EQ(EH::createAnimation(17, quad(192, 83), false, {})->scaleX, 1);
}

TEST_F(HelpersTest, UntouchableSwallowsEveryTouchOnIt) {
    int fired = 0;
    show(countingButton({100, 100}, &fired));
    BaseElement* shield = EH::createUntouchable({640, 960});
    // The shield is placed by its centre: half of 640 x 960 from the parent's top-left corner
    // makes it cover the whole design area. It is shown after the button, so it lies on top and
    // gets the tap first.
    shield->x = 320;
    shield->y = 480;
    shield->parentAnchor = TOP | LEFT;
    show(shield);
    EXPECT_TRUE(tap(50, 50));
    EXPECT_EQ(fired, 0);
}

TEST_F(HelpersTest, BackButtonSitsInTheLowerLeftCornerOfTallScreens) {
    setScreen(320, 560);
    ASSERT_GT(SCREEN_OFFSET.y, 0);
    AnimatedButtonEx* b = Factory::backButtonForBidDelegate(3, nullptr, quad(91, 17));
    EXPECT_EQ(b->id, 3);
    EXPECT_EQ(b->pressTimeline, 7);
    show(b);
    EXPECT_FLOAT_EQ(b->drawX, 0);
    // On a tall screen the visible area goes on below the design's 960 units by SCREEN_OFFSET.y,
    // and the button has to reach that lower edge, not the design's.
    EXPECT_FLOAT_EQ(b->drawY + b->height, 960 + SCREEN_OFFSET.y);
    root()->removeChild(b);
    setScreen(320, 480);
}

TEST_F(HelpersTest, AnimatedToggleFromAQuadShowsItsMarkWhenOn) {
    AnimatedToggleButton* t = BH::createAnimatedToggleButton(quad(91, 20));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, -1);
    EXPECT_EQ(t->getPivotQuadId(), -1);
    auto* second = static_cast<AnimatedButtonEx*>(t->secondButton);
    BaseElement* onFace = contentOf(second);
    EXPECT_FLOAT_EQ(onFace->color.a, 0.5f);
    // The face is half transparent, but it keeps that colour to itself, so the mark on it is not
    // dimmed as well.
    EXPECT_FALSE(onFace->passColorToChildren);
    EXPECT_EQ(onFace->childrenCount(), 1) << "the mark";

    class Recorder : public ButtonDelegate {
    public:
        void onButtonPressed(int id) override { last = id; }
        // Starts at a value that differs from the -1 of buttons without an id, so a call that
        // passed on such an id would still be noticed.
        int last = -100;
    } recorder;
    AnimatedToggleButton* round =
        Factory::createRoundAnimatedToggleButtonWithQuadBidDelegate(quad(91, 20), 8, &recorder);
    EXPECT_EQ(static_cast<AnimatedButtonEx*>(round->firstButton)->pressTimeline, 7);
    BaseElement* mark = contentOf(static_cast<AnimatedButtonEx*>(round->secondButton))->getChild(0);
    EXPECT_EQ(mark->parentAnchor, BOTTOM | RIGHT);
    // The toggle is the delegate of its two inner buttons, so this call stands for a press of one
    // of them. The toggle switches over and tells its own delegate its own id, 8, not the 0 it was
    // called with.
    round->onButtonPressed(0);
    EXPECT_EQ(recorder.last, 8);
    EXPECT_TRUE(round->on());
}

TEST_F(HelpersTest, FactoryButtons) {
    AnimatedButtonEx* longButton =
        Factory::createLongAnimatedButtonExWithStringBidDelegate(KaString::createWithAscii("Go"), 5, nullptr);
    // An id of 5 was passed with a null delegate, and the button reports 0; the small button below
    // reports -1 in the same case. Only the bouncing one gives back the id it was handed.
    EXPECT_EQ(longButton->id, 0);
    EXPECT_EQ(longButton->delegate, nullptr);
    EXPECT_EQ(longButton->pressTimeline, 0);
    AnimatedButtonEx* small = Factory::createSmallAnimatedButtonExWithQuadBidDelegate(quad(91, 20), 5, nullptr);
    EXPECT_EQ(small->pressTimeline, 10);
    EXPECT_EQ(small->releaseTimeline, 11);
    EXPECT_EQ(small->id, -1);
    BouncingButton* bouncing = Factory::createBouncingButtonWithQuadBidDelegate(quad(91, 20), 6, nullptr);
    EXPECT_EQ(bouncing->id, 6);
    EXPECT_EQ(bouncing->bounceTimeline, 9);
    EXPECT_FALSE(bouncing->bounce);
    // The button listens to its own bounce timeline, so replacing that delegate would cut it off
    // from the timeline's events.
    EXPECT_EQ(bouncing->animation->getTimeline(9)->delegate, bouncing);
}

// The round factories' buttons take taps over their whole picture where it is larger than their clip's zone
// (60 x 60 in the small clips, 80 x 80 in the others), and none beyond it; the zone still sizes the button.
TEST_F(HelpersTest, RoundButtonsTakeTapsOverTheirWholePicture) {
    const int wide = quad(91, 26); // 240 x 80
    const struct {
        const char* name;
        // Kept as a function so that each button is built in its own round of the loop, not all of
        // them up front.
        std::function<AnimatedButtonEx*()> make;
        float width;
    } cases[] = {
        {"small", [&] { return Factory::createSmallAnimatedButtonExWithQuadBidDelegate(wide, 0, nullptr); }, 60},
        {"bouncing",
         [&] {
             return static_cast<AnimatedButtonEx*>(Factory::createBouncingButtonWithQuadBidDelegate(wide, 0, nullptr));
         },
         80},
        {"back", [&] { return Factory::backButtonForBidDelegate(0, nullptr, wide); }, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedButtonEx* b = c.make();
        ASSERT_NE(nullptr, b);
        EXPECT_FLOAT_EQ(c.width, b->width);
        int fired = 0;
        b->addPressHandler([&](Button*) { ++fired; });
        if (std::string(c.name) != "back") { // the back button keeps to its corner
            b->x = 300;
            b->y = 400;
        }
        show(b);
        // Read after show, since the picture's edges below come from its drawn position.
        BaseElement* picture = contentOf(b);
        ASSERT_NE(nullptr, picture);
        const float left = picture->drawX, right = picture->drawX + picture->width;
        const float top = picture->drawY, bottom = picture->drawY + picture->height;
        const float midX = (left + right) / 2, midY = (top + bottom) / 2;
        for (const auto& [x, y] : {std::pair{left + 3, midY}, std::pair{right - 3, midY}, std::pair{midX, top + 3},
                                   std::pair{midX, bottom - 3}}) {
            fired = 0;
            tap(x, y);
            // Time runs on before the count is read, so a press reported a little after the touch
            // is counted too, both on the picture and beside it.
            run(0.3f);
            EXPECT_EQ(1, fired) << "on the picture at " << x << ", " << y;
        }
        for (const auto& [x, y] : {std::pair{left - 6, midY}, std::pair{right + 6, midY}}) {
            fired = 0;
            tap(x, y);
            run(0.3f);
            EXPECT_EQ(0, fired) << "beside the picture at " << x << ", " << y;
        }
        // The handler refers to this round's counter, so the button has to leave the root before
        // the counter goes out of scope.
        root()->removeChild(b);
    }
}

TEST_F(HelpersTest, MenuBackgroundCoversTheScreenWithCornersOnTop) {
    BaseElement* menu = Factory::createMenuBackground(true);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->width, FULLSCREEN.x);
    EXPECT_EQ(menu->height, FULLSCREEN.y);
    ASSERT_EQ(menu->childrenCount(), 3);
    BaseElement* corner = menu->getChild(1);
    BaseElement* mirrored = menu->getChild(2);
    EXPECT_EQ(corner->x, 0);
    EXPECT_EQ(corner->y, 0);
    // The second corner is the same leaf flipped about its vertical axis and held by its top
    // right, so one picture serves both sides.
    EXPECT_EQ(mirrored->scaleX, -1);
    EXPECT_EQ(mirrored->anchor, TOP | RIGHT);
    EXPECT_EQ(mirrored->x, 0);
    EXPECT_EQ(Factory::createMenuBackground(false)->childrenCount(), 1);
}

// A menu opened in one window shape, the window then made another: the picture fills the new window edge to edge (no
// black bands beside the design's column) and the corner leaves sit on the window's top corners.
TEST_F(HelpersTest, MenuBackgroundFollowsTheWindow) {
    struct Case {
        int width, height, toWidth, toHeight;
    };
    const Case cases[] = {{480, 720, 1200, 400}, {1280, 720, 360, 900}, {360, 900, 2560, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.toWidth) +
                     "x" + std::to_string(c.toHeight));
        setScreen(c.width, c.height);
        ScreenSizeMgr::updatePhysicalScreen(c.width, c.height);
        BaseElement* menu = Factory::createMenuBackground(true);
        ASSERT_NE(menu, nullptr);
        show(menu);
        // The menu is not built again: the new size is set in both places and one frame is drawn,
        // and the existing element has to adapt to it.
        setScreen(c.toWidth, c.toHeight);
        ScreenSizeMgr::updatePhysicalScreen(c.toWidth, c.toHeight);
        frame();
        const int w = c.toWidth, h = c.toHeight;
        // Points one pixel in from the left, right and bottom edges, where a band would show
        // first. The top corners are left out because the leaves cover them.
        for (auto [x, y] : {std::pair{1, h / 2}, {w - 2, h / 2}, {w / 2, h - 2}, {1, h - 2}, {w - 2, h - 2}}) {
            EXPECT_PIXEL_NEAR(pixel(x, y), 40, 40, 80, 255, 4) << "the picture at " << x << ", " << y;
        }
        // Both points are 8 pixels in from their side: pixels count from 0, so in a window 1200
        // wide the right one is 1199 - 8 = 1191, which is w - 9.
        for (auto [x, y] : {std::pair{8, 8}, {w - 9, 8}}) {
            EXPECT_PIXEL_NEAR(pixel(x, y), 200, 150, 60, 255, 4) << "a corner leaf at " << x << ", " << y;
        }
        root()->removeChild(menu);
    }
}

TEST_F(HelpersTest, MissingResourcesGiveNullsAndLogLines) {
    brixtest::LogCapture log;
    catalogue->missing = {91, kButtonAnimation, 145};
    EXPECT_EQ(EH::createImage(quad(91, 17), {}), nullptr);
    EXPECT_EQ(Factory::createMenuBackground(true), nullptr);
    EXPECT_EQ(BH::createAnimatedToggleButton(quad(91, 20)), nullptr);
    EXPECT_EQ(BH::createKaButton(nullptr), nullptr);
    // Unlike the helpers above, this one still returns a button when its animation is absent, and
    // showing and drawing it must cope with the null.
    AnimatedButtonEx* b = BH::createButton(BH::LONG, KaString::createWithAscii("x"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->animation, nullptr);
    show(b);
    frame();
    EXPECT_TRUE(log.contains("91"));
}

} // namespace
