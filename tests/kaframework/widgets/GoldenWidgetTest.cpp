// Widgets drawn on the headless context with real fonts and compared with pictures reviewed by eye
// (tests/fixtures/widgets). With BRIX_DUMP_DIR set, each screen is also written there for review.

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "kaframework/widgets/SmallWidgets.h"
#include "kaframework/widgets/ToggleButton.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace widgettest;

namespace {

RectangleElement* rectangle(float x, float y, float w, float h, RGBAColor colour) {
    RectangleElement* r = RectangleElement::create();
    r->setSize({w, h});
    r->setPos({x, y});
    r->color = colour;
    return r;
}

class GoldenWidgetTest : public WidgetTest {
protected:
    bool realFonts() const override { return true; }
    // Text edges may move a step between rasteriser versions: a few pixels may differ.
    ::testing::AssertionResult matches(const std::string& name) {
        return regionMatches("widgets/" + name, 0, 0, 320, 480, 24, 150);
    }
};

TEST_F(GoldenWidgetTest, FramedPopupWithTitleDescriptionAndAButtonRow) {
    root()->addChild(rectangle(0, 0, 640, 960, {0.2f, 0.5f, 0.6f, 1}));
    PopupBuilder b;
    b.title = KaString::createWithAscii("Level complete");
    b.description = KaString::createWithAscii("You found every star!");
    b.addButtonRow({{KaString::createWithAscii("Retry"), BH::MEDIUM, nullptr},
                    {KaString::createWithAscii("Next"), BH::MEDIUM, nullptr}});
    Pyx3Popup* popup = b.build();
    popup->show();
    run(0.7f);
    EXPECT_TRUE(matches("framed-popup"));
}

TEST_F(GoldenWidgetTest, ScrollContainerClippedMidScroll) {
    // A frame around the window shows where the clipping must cut.
    root()->addChild(rectangle(110, 320, 420, 320, {0.5f, 0.5f, 0.5f, 1}));
    ScrollableContainer* sc = ScrollableContainer::allocAndAutorelease();
    sc->initWithWidthHeightContainerWidthHeight(400, 300, 1200, 900);
    sc->x = 120;
    sc->y = 330;
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 12; ++column) {
            const float shade = ((row + column) % 2) ? 0.9f : 0.3f;
            sc->addChild(rectangle(column * 100.0f, row * 100.0f, 100, 100, {shade, column / 12.0f, row / 9.0f, 1}));
        }
    }
    root()->addChild(sc);
    sc->setScroll({150, 75});
    frame();
    EXPECT_TRUE(matches("scroll-clipped"));
}

TEST_F(GoldenWidgetTest, SlideSwitchHalfWay) {
    SwitchButton* s = SwitchButton::allocAndAutorelease();
    s->init(KaString::createWithAscii("Off"), KaString::createWithAscii("On"));
    s->x = 170;
    s->y = 430;
    root()->addChild(s);
    s->knob->x = 0;
    frame();
    EXPECT_TRUE(matches("switch-half-way"));
}

TEST_F(GoldenWidgetTest, ProgressBarAt30Percent) {
    const ProgressElement::Setting setting{quad(kProgressAtlas, 0), quad(kProgressAtlas, 1), quad(kProgressAtlas, 2),
                                           quad(kProgressAtlas, 3)};
    ProgressElement* p = ProgressElement::allocAndAutorelease()->init(3, 10, setting);
    // Centred on the screen by its anchors.
    root()->addChild(p);
    frame();
    EXPECT_TRUE(matches("progress-30"));
}

} // namespace
