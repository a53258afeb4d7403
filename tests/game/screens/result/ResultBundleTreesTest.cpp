// The result screen over the bundle's own trees of its animations and backgrounds (read from their sources, with
// the test bundle's flat pictures): the screen finds every holder and point it looks up, each scene it waits on
// ends, so a win runs through the stars, the way and a reward to the buttons, and the buttons come up inside the
// screen, apart from each other and clear of the hint's board, and answer a tap.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "game/screens/result/StarsWay.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/screens/result/ResultTestSupport.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace resulttest {
namespace {

// Trees 64 and 67 from bundle-src/elements; anything else from the catalogue underneath.
class BundleTrees : public brixtest::TestResources {
public:
    BundleTrees() : TestResources(nullptr, PREVIOUS) {
        addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements", {{64, "result_bgr"}, {67, "result_2"}});
    }
};

struct Box {
    float left, top, right, bottom;
};

// Where an element is drawn, in design units, scaled about its centre as its own and its parents' scales say.
Box drawnBox(BaseElement* e) {
    float sx = 1;
    float sy = 1;
    for (BaseElement* p = e; p; p = p->parent) {
        sx *= p->scaleX;
        sy *= p->scaleY;
    }
    const float cx = e->drawX + e->width / 2;
    const float cy = e->drawY + e->height / 2;
    return {cx - e->width * sx / 2, cy - e->height * sy / 2, cx + e->width * sx / 2, cy + e->height * sy / 2};
}

bool overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class ResultBundleTreesTest : public ResultScreenTest {
protected:
    void SetUp() override {
        ResultScreenTest::SetUp();
        trees = std::make_unique<BundleTrees>();
    }
    void TearDown() override {
        root()->removeAllChildren();
        trees.reset();
        ResultScreenTest::TearDown();
    }
    std::unique_ptr<BundleTrees> trees;
};

TEST_F(ResultBundleTreesTest, AWinRunsThroughItsStarsAndRewardsToButtonsThatAnswer) {
    struct Case {
        const char* what;
        int stored, stars, previousBest;
        std::map<int, Reward> rewards;
        Pyx3ResultScreen::ButtonsLayout layout;
        bool hint;
    };
    const Case cases[] = {
        {"two new stars crossing a reward",
         13,
         2,
         0,
         {{15, Reward("stardust", 20)}},
         Pyx3ResultScreen::NEXT_LEVEL_FIRST,
         true},
        {"three new stars, level select first", 4, 3, 0, {}, Pyx3ResultScreen::LEVEL_SELECT_FIRST, false},
        {"a replay without a new star", 6, 1, 2, {}, Pyx3ResultScreen::NEXT_LEVEL_FIRST, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCurrentLevel(0, 5);
        setCollectedStars(c.stored);
        Configuration::instance()->resultRewards = c.rewards;
        playStars = c.stars;
        gameView.events.clear();
        Pyx3ResultScreen* s = makeScreen();
        ASSERT_NE(nullptr, s);
        ASSERT_NE(nullptr, s->replayButton);
        ASSERT_NE(nullptr, s->nextLevelButton);
        ASSERT_NE(nullptr, s->levelSelectButton);
        ASSERT_NE(nullptr, s->hintButton);
        EXPECT_EQ(StarsWay::POINTS + StarsWay::EXTRA_SLOTS, static_cast<int>(s->starsWay->steps));

        s->onShowWith(c.previousBest, c.layout);
        const int panel = c.layout == Pyx3ResultScreen::NEXT_LEVEL_FIRST ? 9 : 10;
        bool giftOpened = false;
        bool panelCame = false;
        // The whole show ends: the stars landed and flown, the gift (if any) shut, the buttons up and still.
        ASSERT_TRUE(runUntil(
            [&] {
                giftOpened = giftOpened || s->gift->visible;
                panelCame = panelCame || s->buttonsPanel->isTimelineAtIndexPlaying(panel);
                return panelCame && !s->buttonsPanel->isTimelineAtIndexPlaying(panel) && !s->busy &&
                       !s->rewardsPending && !s->gift->visible;
            },
            15));
        run(2);
        run(1);
        EXPECT_EQ(!c.rewards.empty(), giftOpened);
        EXPECT_EQ(c.stars - c.previousBest > 0 ? c.stars - c.previousBest : 0, s->starsWay->shifted);
        EXPECT_EQ(c.hint, (s->hint->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0);

        BaseElement* buttons[] = {s->replayButton, s->nextLevelButton, s->levelSelectButton};
        for (int i = 0; i < 3; ++i) {
            const Box b = drawnBox(buttons[i]);
            EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= 640 && b.bottom <= 960)
                << i << ": " << b.left << "," << b.top << " - " << b.right << "," << b.bottom;
            EXPECT_GT(b.right - b.left, 40) << i; // grown in, not left at the scale of its start
            for (int j = 0; j < i; ++j) {
                EXPECT_FALSE(overlap(b, drawnBox(buttons[j]))) << i << " and " << j;
            }
            if (c.hint) {
                EXPECT_FALSE(overlap(b, drawnBox(s->hintButton))) << i;
            }
        }
        // Next level, for the one in the middle at this layout or beside it at the other.
        ButtonLock::instance()->unlock();
        EXPECT_TRUE(tapElement(s->nextLevelButton));
        run(0.5f);
        EXPECT_EQ(std::vector<int>{Pyx3ResultScreen::NEXT_LEVEL}, gameView.events);
        root()->removeChild(s);
    }
}

} // namespace
} // namespace resulttest
