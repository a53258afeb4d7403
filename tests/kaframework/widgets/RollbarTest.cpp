// The age picker: its column, the intro that spins to the dash, the spring onto whole rows and the endless wrap.

#include "kaframework/widgets/Rollbar.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextElement.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace widgettest;

namespace {

std::u32string textOf(BaseElement* row) {
    const auto& runs = static_cast<KaF::TextElement*>(row)->text.runs;
    std::u32string out;
    for (const auto& r : runs) {
        out.append(r.text.begin(), r.text.end());
    }
    return out;
}

class RollbarTest : public WidgetTest {
protected:
    // The picker's atlas: rows 40 high, a 200 x 300 picker at (220, 330).
    Rollbar* picker(int age = 20) {
        Rollbar* r = Rollbar::allocAndAutorelease()->initWithDefaultAge(age);
        r->x = 220;
        r->y = 330;
        show(r);
        return r;
    }
    // The position that centres row m.
    static double centring(int m) { return -40.0 * m; }
};

TEST_F(RollbarTest, OnePassReadsDownFrom99WithTheDashAboveTheDefaultAge) {
    Rollbar* r = picker(20);
    ASSERT_EQ(r->rows.size(), 202u);
    EXPECT_EQ(textOf(r->rows[0]), U"99");
    EXPECT_EQ(textOf(r->rows[78]), U"21");
    EXPECT_EQ(textOf(r->rows[79]), U"-");
    EXPECT_EQ(textOf(r->rows[80]), U"20");
    EXPECT_EQ(textOf(r->rows[100]), U"0");
    EXPECT_EQ(textOf(r->rows[101]), U"99");
    EXPECT_FLOAT_EQ(r->rows[79]->color.a, 0.5f);
    EXPECT_EQ(r->width, 200);
    EXPECT_EQ(r->rowHeight, 40);
    // The glass is 60 high: one row above and one below the centre.
    EXPECT_EQ(r->halfRowCount, 1);
}

TEST_F(RollbarTest, TheIntroSpinsToTheDashThenTakesTouches) {
    Rollbar* r = picker(20);
    EXPECT_FALSE(down(320, 480)) << "not during the intro";
    run(1.2f);
    run(1.0f);
    EXPECT_EQ(r->getNumber(), -1);
    EXPECT_NEAR(r->position, centring(79), 1.0);
    EXPECT_TRUE(down(320, 480));
    up(320, 480);
}

TEST_F(RollbarTest, NumbersAroundTheDash) {
    struct Case {
        int row;
        int number;
    };
    Rollbar* r = picker(20);
    run(1.2f);
    for (const Case& c :
         {Case{79, -1}, Case{78, 21}, Case{80, 20}, Case{0, 99}, Case{100, 0}, Case{180, -1}, Case{201, 0}}) {
        r->position = centring(c.row);
        EXPECT_EQ(r->getNumber(), c.number) << c.row;
    }
}

TEST_F(RollbarTest, AStillReleaseStopsAndSettlesOnARow) {
    Rollbar* r = picker(20);
    run(2.5f);
    ASSERT_TRUE(down(320, 480));
    move(320, 470);
    frame();
    move(320, 457);
    frame();
    move(320, 457);
    up(320, 457);
    EXPECT_EQ(r->velocity, 0) << "the last move did not move";
    run(3);
    const double rows = r->position / 40.0;
    EXPECT_NEAR(rows, std::round(rows), 0.02);
    // The column moved 23 units up with the finger: the row under the dash, 20, settles in the middle.
    EXPECT_EQ(r->getNumber(), 20);
}

TEST_F(RollbarTest, AThrowWrapsEndlessly) {
    Rollbar* r = picker(20);
    run(2.5f);
    for (int pass = 0; pass < 20; ++pass) {
        down(320, 400);
        frame();
        move(320, 440);
        frame();
        move(320, 480);
        up(320, 480);
        run(0.2f);
        EXPECT_LE(r->position, -0.25 * 40 * 202 + 40) << pass;
        EXPECT_GE(r->position, -0.75 * 40 * 202 - 40) << pass;
    }
    run(5);
    const int n = r->getNumber();
    EXPECT_GE(n, -1);
    EXPECT_LE(n, 99);
}

TEST_F(RollbarTest, WithoutItsPicturesThePickerShowsNothing) {
    catalogue->missing = {Rollbar::kAtlas};
    Rollbar* r = Rollbar::allocAndAutorelease()->initWithDefaultAge(20);
    ASSERT_NE(r, nullptr);
    show(r);
    run(0.5f);
    EXPECT_EQ(r->getNumber(), -1);
}

} // namespace
