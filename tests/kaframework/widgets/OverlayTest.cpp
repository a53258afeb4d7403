// The busy overlay, shared by counting: it darkens at once, swallows touches and the back button, and fades out when
// the last user lets go.

#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/Processing.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

// Takes and gives back holds on the one supervisor and watches the overlay it owns. The first
// acquire builds the overlay and later ones only raise the count; the yield that brings the count
// to 0 clears the supervisor's pointer at once, while the element stays in the tree until its fade
// is over. A test that looks at an overlay after the last yield therefore needs its own retain,
// paired with a release.
class OverlayTest : public WidgetTest {
protected:
    Pyx2ProcessingSupervisor* supervisor() { return Pyx2ProcessingSupervisor::instance(); }
    // Whether the element is still in the root's tree.
    bool onScreen(BaseElement* e) { return e->parent == root(); }
};

TEST_F(OverlayTest, TwoHoldsNeedTwoYields) {
    supervisor()->acquire();
    Pyx3Processing* overlay = supervisor()->overlay.get();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(onScreen(overlay));
    supervisor()->acquire();
    EXPECT_EQ(supervisor()->overlay.get(), overlay) << "one overlay for both";
    EXPECT_EQ(supervisor()->count, 2);
    // The supervisor lets go at the second yield and the root at the end of the fade, but colour
    // and parent are still read after both.
    retain(overlay);
    supervisor()->yield();
    run(0.5f);
    EXPECT_TRUE(onScreen(overlay));
    EXPECT_FLOAT_EQ(overlay->color.a, 0.7f);
    supervisor()->yield();
    EXPECT_EQ(supervisor()->overlay.get(), nullptr);
    EXPECT_EQ(supervisor()->count, 0);
    run(0.1f);
    // The fade goes from 0.7 to 0 in 0.2 seconds, so after 0.1 the alpha is 0.7 / 2 = 0.35. The
    // next 0.2 seconds run well past its end.
    EXPECT_NEAR(overlay->color.a, 0.35f, 0.02f) << "half way through the fade";
    run(0.2f);
    EXPECT_FALSE(onScreen(overlay)) << "removed at the end of its fade";
    release(overlay);
}

TEST_F(OverlayTest, AYieldWithoutAHoldDoesNothing) {
    supervisor()->yield();
    EXPECT_EQ(supervisor()->count, 0);
    EXPECT_EQ(supervisor()->overlay.get(), nullptr);
    EXPECT_EQ(root()->childrenCount(), 0);
}

TEST_F(OverlayTest, DarkensAtOnceAndShowsFlaskAndCaption) {
    supervisor()->acquire();
    Pyx3Processing* overlay = supervisor()->overlay.get();
    EXPECT_TRUE(overlay->name->isEqualToString(KaString::createWithAscii("processing")));
    run(0.1f);
    EXPECT_FLOAT_EQ(overlay->color.a, 0.7f);
    EXPECT_EQ(overlay->color.r, 0);
    BaseElement* flask = overlay->getChild(0);
    ASSERT_NE(flask, nullptr);
    EXPECT_EQ(flask->getChildWithName(KaString::createWithAscii("flask"))->blendingMode, 7);
    EXPECT_EQ(flask->getChildWithName(KaString::createWithAscii("bubbles"))->blendingMode, 3);
    EXPECT_EQ(flask->getTimeline(0)->loopType, TIMELINE_REPLAY);
    auto* caption = static_cast<KaF::TextElement*>(overlay->getChild(1));
    std::u32string text;
    // The caption is stored as runs, so they are joined first and the comparison does not depend
    // on where the text is split.
    for (const auto& r : caption->text.runs) {
        text.append(r.text.begin(), r.text.end());
    }
    EXPECT_EQ(text, U"Please wait");
    // Over the whole physical screen.
    EXPECT_EQ(overlay->width, FULLSCREEN.x);
    EXPECT_EQ(overlay->height, FULLSCREEN.y);
}

TEST_F(OverlayTest, SwallowsTapsAndTheBackButton) {
    int fired = 0;
    Button* below = countingButton({100, 100}, &fired);
    show(below);
    supervisor()->acquire();
    frame();
    EXPECT_TRUE(tap(50, 50));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(below->state, 0);
    EXPECT_TRUE(back());
    EXPECT_NE(supervisor()->overlay.get(), nullptr) << "neither a tap nor back closes it";
    supervisor()->yield();
    // The overlay is still on the root while it fades, so the button is tapped only after the fade
    // has run out.
    run(0.3f);
    tap(50, 50);
    EXPECT_EQ(fired, 1);
}

TEST_F(OverlayTest, AHoldDuringTheFadeMakesANewOverlay) {
    supervisor()->acquire();
    Pyx3Processing* old = supervisor()->overlay.get();
    retain(old);
    supervisor()->yield();
    run(0.1f);
    supervisor()->acquire();
    Pyx3Processing* fresh = supervisor()->overlay.get();
    // The supervisor forgot the old overlay at the yield, so this hold cannot bring it back. For a
    // while both are on the root, and the end of the old one's fade must remove only that one.
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(onScreen(old));
    run(0.2f);
    EXPECT_FALSE(onScreen(old));
    EXPECT_TRUE(onScreen(fresh));
    release(old);
}

TEST_F(OverlayTest, GoesOverTheTopPopupOfTheScreen) {
    Pyx2View* screen = Pyx2View::create();
    root()->addViewWithID(screen, 0);
    root()->showView(0);
    BaseElement* popup = BaseElement::create();
    screen->addChild(popup);
    screen->popups.emplace_back(popup);
    supervisor()->acquire();
    // The popup takes the overlay as its child, so the overlay lies above the popup and not just
    // above the screen.
    EXPECT_EQ(supervisor()->overlay->parent, popup);
}

TEST_F(OverlayTest, WithoutItsAnimationTheOverlayStillDarkens) {
    brixtest::LogCapture log;
    catalogue->missing = {Pyx3Processing::kFlaskAnimation};
    supervisor()->acquire();
    ASSERT_NE(supervisor()->overlay.get(), nullptr);
    EXPECT_TRUE(log.contains("62"));
    run(0.2f);
    // Only the flask depends on the animation; the darkening is the overlay's own colour and
    // reaches the usual 0.7.
    EXPECT_FLOAT_EQ(supervisor()->overlay->color.a, 0.7f);
    supervisor()->yield();
    run(0.3f);
}

} // namespace
